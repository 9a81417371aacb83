/*
 * Sends password-reset e-mails from two places: a dialog opened over a window, and a page that
 * swaps between a wide and a narrow layout. Both check the field first and then go through
 * requestPasswordReset, which turns service errors into a text to show, no value meaning success.
 * The dialog's ring follows the loading flag shared through AppStore, while the page's card relies
 * on its disabled button and a BusyScope. The widgets' coroutines hold a QPointer to their widget
 * and test it after waiting, before touching any member. On success the dialog closes and the card
 * goes to the sign-in page; on failure both stay open for another try.
 */
#include "screens/auth/forgot_password.h"

#include "core/app_store.h"
#include "core/auth/cloud_auth.h"
#include "core/connectivity.h"
#include "screens/auth/auth_icons.h"
#include "screens/auth/auth_navigation.h"
#include "screens/auth/auth_validation.h"
#include "shell/dialogs/app_dialog.h"
#include "shell/kit/buttons.h"
#include "shell/kit/figure_kit.h"
#include "shell/kit/icons.h"
#include "shell/kit/input_decoration.h"
#include "shell/kit/kit_font.h"
#include "shell/kit/text_block.h"
#include "shell/overlay/app_overlay.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace tindrel {

using shell::plainLabel;

using shell::AppOverlay;
using shell::kitFont;

namespace {
constexpr int kSnackMs = 3000;
const char* const kOops = "Oups, erreur";
const char* const kSendFailed = "Échec de l'envoi. Réessayez.";

} // namespace

QString passwordResetErrorMessage(const QString& code) {
    // On a reset the unknown address deserves its own words; every other code reads as at sign-in.
    if (code == QLatin1String("user-not-found"))
        return QStringLiteral("Aucun utilisateur trouvé pour cet e-mail.");
    return authErrorMessage(code);
}

// Standard exceptions end here as a returned text, so callers need no try block and can reset
// their busy state in straight-line code. The address is taken by value because a reference could
// dangle once the coroutine is suspended.
QCoro::Task<std::optional<QString>> requestPasswordReset(QString email) {
    const QString address = email.trimmed();
    QString failure;
    try {
        co_await CloudAuth::instance().sendPasswordResetEmail(address);
        co_return std::nullopt;
    } catch (const AuthException& e) {
        failure = passwordResetErrorMessage(e.code());
    } catch (const std::exception&) {
        // The constant is a narrow UTF-8 string with accents, so it is decoded as UTF-8; Latin-1
        // would garble the "É".
        failure = QString::fromUtf8(kSendFailed);
    }
    co_return failure;
}

// ---------------------------------------------------------------------------

ForgotPasswordComponent::ForgotPasswordComponent(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("forgotPasswordComponent"));
    // A QWidget subclass does not paint a style sheet background without this attribute. The "#"
    // selector below must match the object name, and it keeps the white box off the child widgets.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#forgotPasswordComponent { background: white; border-radius: 16px; }"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 24);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    auto* title = plainLabel(QStringLiteral("Mot de passe oublié?"), this);
    title->setFont(kitFont(18, 700));
    title->setStyleSheet(QStringLiteral("color: #0F172A;"));
    m_close = new QPushButton(this);
    m_close->setObjectName(QStringLiteral("forgotPasswordClose"));
    m_close->setFlat(true);
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->setIcon(shell::kitIcon(shell::KitIcon::Close, QColor::fromRgba(0xFF9E9E9E), 22));
    m_close->setIconSize(QSize(22, 22));
    m_close->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    // Tab skips the cross, and clicking it does not take the focus out of the field.
    m_close->setFocusPolicy(Qt::NoFocus);
    // The hosting page is looked up at click time; when none is found the click does nothing.
    connect(m_close, &QPushButton::clicked, this, [this] {
        if (auto* page = shell::DialogPage::of(this))
            page->close();
    });
    header->addWidget(title, 1);
    header->addWidget(m_close);
    column->addLayout(header);

    auto* text = plainLabel(
        QStringLiteral("Un lien de réinitialisation du mot de passe sera envoyé à l’adresse e-mail saisie ci-dessous."),
        this);
    text->setWordWrap(true);
    text->setFont(kitFont(14));
    text->setStyleSheet(QStringLiteral("color: #64748B;"));
    column->addWidget(text);

    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("forgotPasswordEmail"));
    shell::inputDecoration(m_edit, shell::KitIcon::Inbox);
    // The icon is swapped on the first action the decoration added; the test is needed because
    // constFirst on an empty list is undefined.
    if (!m_edit->actions().isEmpty()) // the shared decoration, with the envelope in front
        m_edit->actions().constFirst()->setIcon(authIcon(AuthIcon::Envelope, QColor::fromRgba(0xFF64748B), 20));
    m_edit->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    m_edit->setFocusPolicy(Qt::StrongFocus);
    column->addWidget(m_edit);
    // Hidden while there is no error, so the layout reserves no room for it; errorText relies on
    // that same hidden flag.
    m_error = plainLabel(QString(), this);
    m_error->setObjectName(QStringLiteral("forgotPasswordError"));
    m_error->setFont(kitFont(12));
    m_error->setStyleSheet(QStringLiteral("color: #DC2626;"));
    m_error->hide();
    column->addWidget(m_error);
    // Checked as soon as the user has changed the field, and on submission.
    connect(m_edit, &QLineEdit::textEdited, this, [this] {
        // textEdited fires for typing but not for setText, so filling the field from code shows no
        // error.
        m_touched = true;
        validate();
    });
    // Enter goes straight to submit, without the connectivity check made by send. The returned
    // task can be dropped, as a QCoro task starts at once and runs on without its handle.
    connect(m_edit, &QLineEdit::returnPressed, this, [this] { submit(); });

    m_send = new QPushButton(QStringLiteral("Envoyer"), this);
    m_send->setObjectName(QStringLiteral("forgotPasswordSend"));
    m_send->setCursor(Qt::PointingHandCursor);
    m_send->setMinimumHeight(44);
    m_send->setFont(kitFont(15, 700));
    m_send->setStyleSheet(QStringLiteral("QPushButton { background: #004476; color: white; border: none; "
                                         "border-radius: 10px; } QPushButton:disabled { background: #5F87A5; }"));
    connect(m_send, &QPushButton::clicked, this, [this] { send(); });
    column->addSpacing(6);
    column->addWidget(m_send);

    // The kit's turning ring, shown over the form while a request runs.
    m_spinner = new shell::ArcSpinner(QColor::fromRgba(shell::kOverviewBoxColor), 50, 4, 10, this);
    // The ring belongs to no layout, so setLoading and resizeEvent place it by hand.
    m_spinner->hide();
    // The signal only tells of later changes, so the current state is read once here. The flag is
    // shared by the whole app: a loading started elsewhere, such as a sign-in, shows the ring too.
    setLoading(appStore().isLoading());
    connect(&appStore(), &AppStore::isLoadingChanged, this, &ForgotPasswordComponent::setLoading);
}

// isHidden looks at the label's own flag, so the text is returned even before the dialog is on
// screen.
QString ForgotPasswordComponent::errorText() const {
    return m_error->isHidden() ? QString() : m_error->text();
}

bool ForgotPasswordComponent::loadingShown() const {
    // isVisible also depends on the ancestors, so this stays false until the dialog itself is
    // shown.
    return m_spinner->isVisible();
}

// A present message means a refused address: label and field border state are set together from
// it, and both are cleared again once the text passes.
bool ForgotPasswordComponent::validate() {
    const ValidationResult message = forgotPasswordEmailValidation(m_edit->text());
    m_error->setText(message.value_or(QString()));
    m_error->setVisible(message.has_value());
    shell::setInputError(m_edit, message.has_value());
    return !message.has_value();
}

void ForgotPasswordComponent::setLoading(bool loading) {
    m_spinner->setVisible(loading);
    if (loading)
        m_spinner->raise();
    // Centres the ring: in a form 400 wide, a ring 50 wide goes to x = (400 - 50) / 2 = 175.
    m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
}

void ForgotPasswordComponent::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
}

QCoro::Task<> ForgotPasswordComponent::send() {
    // The dialog can be closed and deleted during the wait; this pointer then turns null and the
    // coroutine ends without using its members.
    QPointer<ForgotPasswordComponent> self(this);
    if (m_running)
        co_return;
    // Blocks a second click while the connection is being checked; m_running is not set until
    // submit.
    m_send->setEnabled(false);
    const bool online = co_await checkInternet();
    if (!self)
        co_return;
    // Enter may have started a submit during the check. The button then stays disabled, and the
    // submit below returns at once because m_running is set.
    m_send->setEnabled(!m_running);
    if (!online) {
        AppOverlay::showInfo(kOfflineText);
        co_return;
    }
    co_await submit();
}

QCoro::Task<> ForgotPasswordComponent::submit() {
    QPointer<ForgotPasswordComponent> self(this);
    // Stops a second request from a repeated Enter, which the disabled button alone would not
    // prevent.
    if (m_running || !validate())
        co_return;
    m_running = true;
    m_send->setEnabled(false);
    appStore().setIsLoading(true);
    const QString typed = m_edit->text();
    const std::optional<QString> failure = co_await requestPasswordReset(typed);
    // Lowered before the widget test: the flag outlives the dialog, and returning first would
    // leave the app marked as loading.
    appStore().setIsLoading(false);
    if (!self)
        co_return;
    m_running = false;
    m_send->setEnabled(true);
    if (failure) {
        // The dialog stays open with the typed address, so the user can try again.
        AppOverlay::showError(*failure);
        co_return;
    }
    AppOverlay::showSuccess(kSent, 3000);
    // Closing comes last, since nothing after it may count on the dialog still existing.
    if (auto* page = shell::DialogPage::of(this))
        page->close();
}

shell::DialogPage* openForgotPasswordDialog(QWidget* context) {
    // Without a context the width falls back to 1366. It is read once at opening, so later window
    // resizes do not change the dialog.
    const int windowWidth = context && context->window() ? context->window()->width() : 1366;
    return shell::openAppDialog(
        [windowWidth](shell::DialogPage*) {
            auto* dialog = new ForgotPasswordComponent;
            // Takes 30 % of the window but at least 340: 1366 gives 409, while 1000 would give 300
            // and so becomes 340.
            dialog->setFixedWidth(qMax(340, int(windowWidth * 0.3)));
            QPointer<QLineEdit> edit = dialog->emailEdit();
            // Focus waits for the next turn of the event loop, after the dialog has been returned
            // to its host. Passing the dialog as context drops the timer if it is deleted first.
            QTimer::singleShot(0, dialog, [edit] {
                if (edit)
                    edit->setFocus(Qt::OtherFocusReason);
            });
            return dialog;
        },
        context, true);
}

// ---------------------------------------------------------------------------

PasswordResetCard::PasswordResetCard(bool wide, QWidget* parent)
    : QWidget(parent)
    , m_wide(wide) {
    setObjectName(QStringLiteral("passwordResetCard"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#passwordResetCard { background: white; border-radius: 16px; }"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(32, 28, 32, 28);
    column->setSpacing(14);

    auto* logo = new QLabel(this);
    logo->setFixedSize(100, 100);
    logo->setAlignment(Qt::AlignCenter);
    const QPixmap picture(QStringLiteral(":/images/logo.png"));
    // The label keeps its fixed 100 x 100 size, so a missing picture leaves a blank without
    // shifting the layout.
    if (!picture.isNull())
        logo->setPixmap(picture.scaled(100, 100, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    column->addWidget(logo, 0, Qt::AlignHCenter);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: #E5E7EB;"));
    column->addWidget(divider);
    auto* title = plainLabel(QStringLiteral("Réinitialisez votre mot de passe"), this);
    title->setFont(kitFont(21, 700));
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    title->setStyleSheet(QStringLiteral("color: #0F172A;"));
    column->addWidget(title);

    auto* label = plainLabel(QStringLiteral("E-mail"), this);
    label->setFont(kitFont(13, 600));
    label->setStyleSheet(QStringLiteral("color: #64748B;"));
    column->addWidget(label);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("resetEmail"));
    m_edit->setPlaceholderText(QStringLiteral("Entrez votre adresse email"));
    m_edit->addAction(authIcon(AuthIcon::Envelope, QColor::fromRgba(0xFF64748B), 20), QLineEdit::LeadingPosition);
    m_edit->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    m_edit->setMinimumHeight(44);
    m_edit->setFont(kitFont(15));
    m_edit->setStyleSheet(
        QStringLiteral("QLineEdit { border: 1px solid #E5E7EB; border-radius: 8px; padding: 0 8px; "
                       "background: white; color: #0F172A; } QLineEdit:focus { border-color: #16A34A; }"));
    // textChanged also fires for setText, so m_email follows the field however it is filled.
    connect(m_edit, &QLineEdit::textChanged, this, [this](const QString& text) { m_email = text; });
    connect(m_edit, &QLineEdit::returnPressed, this, [this] { reset(); });
    column->addWidget(m_edit);
    m_error = plainLabel(QString(), this);
    m_error->setObjectName(QStringLiteral("resetEmailError"));
    m_error->setFont(kitFont(12));
    m_error->setStyleSheet(QStringLiteral("color: #DC2626;"));
    m_error->hide();
    column->addWidget(m_error);

    shell::BoxDecoration blue;
    blue.color = QColor::fromRgba(0xFF2563EB);
    blue.radius = 10;
    m_reset = new shell::ButtonGlobal(
        QStringLiteral("Réinitialiser le mot de passe"), blue, [this] { reset(); }, this);
    m_reset->setObjectName(QStringLiteral("resetSubmit"));
    m_reset->setMinimumHeight(48);
    column->addSpacing(6);
    column->addWidget(m_reset);
    shell::BoxDecoration grey;
    grey.color = QColor::fromRgba(0xFF94A3B8);
    grey.radius = 10;
    m_cancel = new shell::ButtonGlobal(
        QStringLiteral("Annuler"), grey, [this] { navigateFromAuth(this, AuthDestination::BackToSignIn); }, this);
    m_cancel->setObjectName(QStringLiteral("resetCancel"));
    m_cancel->setMinimumHeight(44);
    column->addWidget(m_cancel, 0, Qt::AlignHCenter);
}

QString PasswordResetCard::errorText() const {
    return m_error->isHidden() ? QString() : m_error->text();
}
// Defined here because the header only forward-declares ButtonGlobal, and the conversion to
// QPushButton needs its full type.
QPushButton* PasswordResetCard::resetButton() const {
    return m_reset;
}
QPushButton* PasswordResetCard::cancelButton() const {
    return m_cancel;
}

// The two layouts differ only by the final full stop.
QString PasswordResetCard::successText() const {
    return m_wide ? QStringLiteral("Veuillez vérifier votre boîte de réception.")
                  : QStringLiteral("Veuillez vérifier votre boîte de réception");
}

void PasswordResetCard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int windowWidth = window() ? window()->width() : width();
    // The share is of the window, not of the card: a wide card in a 1366 window gives 273, a
    // narrow one in a 1000 window 300, and 120 is the floor.
    m_cancel->setFixedWidth(qMax(120, int(windowWidth * (m_wide ? 0.2 : 0.3))));
}

// Run on submission rather than while typing, so a shown error stays until the next attempt. An
// empty result from the validator means the address is accepted.
bool PasswordResetCard::validateAndSave() {
    const ValidationResult message = resetPageEmailValidation(m_edit->text());
    m_error->setText(message.value_or(QString()));
    m_error->setVisible(message.has_value());
    if (!message)
        m_email = m_edit->text();
    return !message.has_value();
}

QCoro::Task<> PasswordResetCard::reset() {
    QPointer<PasswordResetCard> self(this);
    // The disabled button doubles as the running mark, which also stops Enter from starting a
    // second request.
    if (!m_reset->isEnabled() || !validateAndSave())
        co_return;
    m_reset->setEnabled(false);
    // The field stays editable during the request and rewrites m_email, so the address is copied
    // first.
    const QString address = m_email;
    std::optional<QString> failure;
    {
        // The inner block ends this scope as soon as the answer is in, before the widget test and
        // before any message is shown.
        shell::BusyScope busy(kBusy);
        failure = co_await requestPasswordReset(address);
    }
    if (!self)
        co_return;
    m_reset->setEnabled(true);
    if (failure) {
        AppOverlay::showError(*failure);
        AppOverlay::showSnackBar(*failure, kSnackMs, this);
        co_return;
    }
    AppOverlay::showSuccess(successText());
    // Leaving the page is the last step, because the card may not outlive it.
    navigateFromAuth(this, AuthDestination::SignInPage);
}

// ---------------------------------------------------------------------------

ResetPassword::ResetPassword(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("resetPasswordPage"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#resetPasswordPage { background: #F4F6FA; }"));
    auto* scroll = new QScrollArea(this);
    // Lets the holder grow to the viewport, so its two stretches centre the card vertically; when
    // the window is too low, the area scrolls instead.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Both the viewport and the holder must be transparent for the page's grey to show through.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* holder = new QWidget;
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(24, 24, 24, 24);
    column->addStretch(1);
    m_card = new PasswordResetCard(false, holder);
    m_card->setFixedWidth(480);
    column->addWidget(m_card, 0, Qt::AlignHCenter);
    column->addStretch(1);
    // The holder was made without a parent; the scroll area takes ownership of it here.
    scroll->setWidget(holder);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(scroll);
}

ForgotPassword::ForgotPassword(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("forgotPasswordPage"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#forgotPasswordPage { background: #F4F6FA; }"));
    // Both layouts are built at once and switching only changes which one is shown, so each card
    // keeps its own text and state.
    m_wide = new QWidget(this);
    auto* wideColumn = new QVBoxLayout(m_wide);
    wideColumn->addStretch(1);
    m_wideCard = new PasswordResetCard(true, m_wide);
    wideColumn->addWidget(m_wideCard, 0, Qt::AlignHCenter);
    wideColumn->addStretch(1);
    m_narrow = new ResetPassword(this);
    m_stack = new QStackedLayout(this);
    m_stack->addWidget(m_narrow);
    m_stack->addWidget(m_wide);
    // A starting choice only; the first resizeEvent picks the layout from the real width.
    m_stack->setCurrentWidget(m_wide);
}

bool ForgotPassword::isWide() const {
    return m_stack->currentWidget() == m_wide;
}

// Callers should ask again after a resize, since the answer changes with the layout shown.
PasswordResetCard* ForgotPassword::currentCard() const {
    return isWide() ? m_wideCard : m_narrow->card();
}

void ForgotPassword::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int w = event->size().width();
    // The limit itself counts as wide: 1100 shows the wide card, 1099 the narrow page.
    m_stack->setCurrentWidget(w >= kWideFrom ? m_wide : static_cast<QWidget*>(m_narrow));
    // Half the page width, so 1366 gives 683. It is set even while the narrow page shows, so the
    // wide card is already sized when it returns.
    m_wideCard->setFixedWidth(w / 2);
}

} // namespace tindrel
