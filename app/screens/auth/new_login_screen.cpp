/*
 * Builds the sign-in form and runs the sign-in attempt. The constructor fetches the last used
 * e-mail in the background to pre-fill its field. Enter in the password field and the button both
 * lead to submit(), which validates, tests the connection, fills the shared login repository,
 * remembers the e-mail and then signs in. Both coroutines can outlive the screen, so after a wait
 * they check a QPointer before touching a member.
 */
#include "screens/auth/new_login_screen.h"

#include "core/app_store.h"
#include "core/connectivity.h"
#include "core/platform/platform_services.h"
#include "core/session.h"
#include "screens/auth/auth_navigation.h"
#include "screens/auth/auth_widgets.h"
#include "screens/auth/forgot_password.h"
#include "screens/auth/login_repo.h"
#include "shell/kit/kit_font.h"
#include "shell/overlay/app_overlay.h"
#include "shell/update_check.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace tindrel {

using shell::kitFont;

NewLoginScreen::NewLoginScreen(QWidget* parent)
    : QWidget(parent)
    , m_form(new shell::TextFieldGroup) {
    setObjectName(QStringLiteral("newLoginScreen"));
    auto* form = new QWidget;
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    const shell::TextField::Options email = emailFieldOptions(QStringLiteral("Adresse e-mail"));
    m_email = new shell::TextField(email, form);
    m_email->setObjectName(QStringLiteral("loginEmail"));

    // The eye button is made before the field because the field's options take it.
    m_eye = makeFieldIconButton(AuthIcon::EyeOff, QStringLiteral("Afficher"));
    shell::TextField::Options password = passwordFieldOptions(m_eye, QStringLiteral("password"));
    password.onSubmitted = [this](const QString&) { submit(); };
    m_password = new shell::TextField(password, form);
    m_password->setObjectName(QStringLiteral("loginPassword"));
    connect(m_eye, &QPushButton::clicked, this, &NewLoginScreen::togglePassword);
    m_form->add(m_email);
    m_form->add(m_password);

    m_forgot = new QPushButton(QStringLiteral("Mot de passe oublié ?"), form);
    m_forgot->setObjectName(QStringLiteral("forgotPasswordButton"));
    m_forgot->setCursor(Qt::PointingHandCursor);
    m_forgot->setFont(kitFont(14, 600));
    m_forgot->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: #16A34A; "
                                           "padding: 4px 6px; } QPushButton:hover { text-decoration: underline; }"));
    connect(m_forgot, &QPushButton::clicked, this, &NewLoginScreen::openForgotPassword);

    m_submit = new PrimaryButton(QStringLiteral("Se connecter"), AuthIcon::ArrowForward, form);
    m_submit->setObjectName(QStringLiteral("loginSubmit"));
    // The signal below reports later changes only, so a load already under way is copied by hand
    // first.
    m_submit->setLoading(appStore().isLoading());
    connect(&appStore(), &AppStore::isLoadingChanged, m_submit, &PrimaryButton::setLoading);
    connect(m_submit, &QPushButton::clicked, this, [this] { submit(); });

    column->addWidget(m_email);
    column->addWidget(m_password);
    column->addWidget(m_forgot, 0, Qt::AlignRight);
    column->addSpacing(4);
    column->addWidget(m_submit);

    auto* footer = new QWidget;
    footer->setObjectName(QStringLiteral("loginFooter"));
    footer->setAttribute(Qt::WA_StyledBackground, true);
    // The id selector keeps the background and border off the label and button inside the footer.
    footer->setStyleSheet(QStringLiteral("#loginFooter { background: #F0FDF4; border: 1px solid #BBF7D0; "
                                         "border-radius: 12px; }"));
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(16, 10, 10, 10);
    auto* question = new QLabel(QStringLiteral("Pas encore de compte ?"), footer);
    question->setTextFormat(Qt::PlainText);
    question->setFont(kitFont(14));
    question->setStyleSheet(QStringLiteral("color: #0F172A; background: transparent; border: none;"));
    m_createAccount = new QPushButton(QStringLiteral("Créer un compte"), footer);
    m_createAccount->setObjectName(QStringLiteral("createAccountButton"));
    m_createAccount->setCursor(Qt::PointingHandCursor);
    m_createAccount->setFont(kitFont(14, 700));
    m_createAccount->setStyleSheet(QStringLiteral(
        "QPushButton { background: #DCFCE7; color: #15803D; border: none; border-radius: 10px; padding: 8px 14px; }"
        "QPushButton:hover { background: #BBF7D0; }"));
    connect(m_createAccount, &QPushButton::clicked, this, &NewLoginScreen::createAccount);
    footerRow->addWidget(question, 1);
    footerRow->addWidget(m_createAccount);

    m_layout =
        new AuthLayout(QStringLiteral("Bon retour 👋"),
                       QStringLiteral("Connectez-vous pour gérer votre stock et vos ventes."), form, footer, this);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(m_layout);
    // Puts the password's line edit directly after the e-mail's, whatever order the widgets were
    // created in.
    setTabOrder(m_email->lineEdit(), m_password->lineEdit());

    checkVersion(QPointer<QWidget>(this)); // acts at most once per run
    // Must come after the fields exist: the coroutine starts at once and may reach them before it
    // first suspends. The returned task is dropped and the coroutine runs on alone.
    loadLastEmail();
}

NewLoginScreen::~NewLoginScreen() {
    // The group is created without a parent, so it is freed by hand, before the base destructor
    // deletes the fields added to it.
    delete m_form;
}

QCoro::Task<> NewLoginScreen::loadLastEmail() {
    QPointer<NewLoginScreen> self(this);
    const QString key = PrefKeys::lastLoginEmail;
    QCborValue stored;
    try {
        stored = co_await Preferences::get(key);
    } catch (const std::exception&) {
        co_return;
    }
    // A missing or non-string value leaves the field as it is, just like an empty one.
    if (!self || !stored.isString() || stored.toString().isEmpty())
        co_return;
    // Text typed before the preference arrived stays as typed.
    if (!self->m_email->text().isEmpty())
        co_return;
    self->m_email->setText(stored.toString());
    // With the e-mail filled in, the password is the next thing to type. Focus moves there only
    // while it is still empty and the screen is visible.
    if (self->m_password->text().isEmpty() && self->isVisible())
        self->m_password->lineEdit()->setFocus(Qt::OtherFocusReason);
}

void NewLoginScreen::togglePassword() {
    m_passwordHidden = !m_passwordHidden;
    m_password->setObscureText(m_passwordHidden);
    // The label names what the next press does: "Afficher" while the text is hidden, "Masquer"
    // while it shows.
    if (m_passwordHidden)
        setFieldIconButton(m_eye, AuthIcon::EyeOff, QStringLiteral("Afficher"));
    else
        setFieldIconButton(m_eye, AuthIcon::Eye, QStringLiteral("Masquer"));
}

void NewLoginScreen::openForgotPassword() {
    openForgotPasswordDialog(this);
}

void NewLoginScreen::createAccount() {
    // The e-mail keeps its text; the password and its error message are cleared before the screen
    // is left.
    m_password->setText(QString());
    m_password->clearError();
    navigateFromAuth(this, AuthDestination::SignUpRoute);
}

QCoro::Task<> NewLoginScreen::submit() {
    QPointer<NewLoginScreen> self(this);
    // The store's flag covers loading reported app-wide, m_submitting this screen's own attempt,
    // including the connection test. Enter does not pass through the button, so the button's
    // loading look alone would not stop a second attempt.
    if (appStore().isLoading() || m_submitting)
        co_return;
    if (!m_form->validate())
        co_return;
    m_submitting = true;
    // Resets the flag on every way out of the coroutine, an exception included. The QPointer keeps
    // it from writing to a screen destroyed during a wait.
    struct Release {
        QPointer<NewLoginScreen> screen;
        ~Release() {
            if (screen)
                screen->m_submitting = false;
        }
    };
    Release release;
    release.screen = self;
    const bool online = co_await checkInternet();
    if (!self)
        co_return;
    if (!online) {
        shell::AppOverlay::showInfo(kOfflineText);
        co_return;
    }
    // The repository is shared, so it is filled only once the connection test has passed.
    LogInRepo& repo = logInProvider();
    repo.email = normalizedEmail(self->m_email->text());
    repo.password = self->m_password->text();
    repo.screen = self.data();
    const QString key = PrefKeys::lastLoginEmail;
    const QString mail = repo.email;
    try {
        co_await Preferences::set(key, QCborValue(mail));
    } catch (const std::exception&) {
        // Remembering the e-mail is a convenience; the sign-in goes on.
    }
    // Without the screen no sign-in follows, so the password is not left behind in the shared
    // repository.
    if (!self) {
        repo.password.clear();
        co_return;
    }
    QPointer<QWidget> context(self.data());
    // Awaited rather than started and dropped, so m_submitting stays true until the sign-in has
    // ended.
    co_await repo.signIn(context);
}

} // namespace tindrel
