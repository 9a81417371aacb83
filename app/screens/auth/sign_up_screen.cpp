/*
 * Builds the sign-up form with an animated password strength meter and runs the account creation.
 * Each change of the password text goes to the meter, which cross-fades its bar colours and folds
 * open or shut with two separate animations. Enter in the confirmation field and the button both
 * call submit(), which checks the fields and the terms, marks the screen busy, tests the
 * connection and hands the values to the shared sign-up repository. The repository reports the
 * outcome and navigates; the screen just ends its busy state if it still exists.
 */
#include "screens/auth/sign_up_screen.h"

#include "core/connectivity.h"
#include "screens/auth/auth_navigation.h"
#include "screens/auth/auth_validation.h"
#include "screens/auth/auth_widgets.h"
#include "screens/auth/signup_repo.h"
#include "shell/kit/kit_font.h"
#include "shell/overlay/app_overlay.h"
#include "shell/theme/colors.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace tindrel {

using shell::kitFont;

namespace {
constexpr int kMeterHeight = 30; // 4 px above the bars and the label, 26 for them
const QColor kGreyBar = QColor::fromRgba(0xFFE5E7EB);

} // namespace

PasswordStrengthMeter::PasswordStrengthMeter(QWidget* parent)
    : QWidget(parent)
    , m_colour(new QVariantAnimation(this))
    , m_fold(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("passwordStrength"));
    // Start and target are both grey, so the bars have a valid colour before the first password
    // arrives.
    for (int i = 0; i < 4; ++i)
        m_from[i] = m_to[i] = kGreyBar;
    m_colour->setDuration(kAnimationMs);
    // This animation only drives a 0 to 1 position; paintEvent() mixes each bar's start and target
    // colour with it.
    m_colour->setStartValue(0.0);
    m_colour->setEndValue(1.0);
    connect(m_colour, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_colourT = v.toDouble();
        update();
    });
    m_fold->setDuration(kAnimationMs);
    // The fold changes the widget's real height, so the layout below moves along with it. At
    // m_height 0.5 the meter is 15 px tall.
    connect(m_fold, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_height = v.toDouble();
        setFixedHeight(qRound(kMeterHeight * m_height));
        update();
    });
    // Starts folded, in step with m_height being 0.
    setFixedHeight(0);
}

QString PasswordStrengthMeter::label() const {
    return strengthLabel(m_score);
}

QColor PasswordStrengthMeter::barTarget(int i) const {
    // An index outside 0 to 3 is clamped to the nearest bar.
    return m_to[qBound(0, i, 3)];
}

void PasswordStrengthMeter::setPassword(const QString& password) {
    const bool show = !password.isEmpty();
    const int score = passwordStrength(password);
    // Typing that leaves the score unchanged does not restart the colours. An emptied field always
    // does, so the bars get fresh targets while the meter folds away.
    if (score != m_score || !show) {
        for (int i = 0; i < 4; ++i) {
            // The colour now on screen becomes the new start, so a change in the middle of an
            // animation does not jump. This must happen before the target is replaced and the
            // position reset.
            m_from[i] = shell::colors::mix(m_from[i], m_to[i], m_colourT);
            // The first bars up to the score share one colour and the rest are grey: with a score
            // of 3, bars 0 to 2 are coloured and bar 3 is grey.
            m_to[i] = i < score ? QColor::fromRgba(strengthColor(score)) : kGreyBar;
        }
        m_colourT = 0;
        m_colour->stop();
        m_colour->start();
    }
    m_score = score;
    // The fold runs only when the text changes between empty and not empty. It starts from the
    // current height, so clearing the field at 0.4 folds from 0.4 back to 0 instead of jumping to
    // full height first.
    if (show != m_shown) {
        m_shown = show;
        m_fold->stop();
        m_fold->setStartValue(m_height);
        m_fold->setEndValue(show ? 1.0 : 0.0);
        m_fold->start();
    }
    update();
}

QSize PasswordStrengthMeter::sizeHint() const {
    return {300, qRound(kMeterHeight * m_height)};
}
QSize PasswordStrengthMeter::minimumSizeHint() const {
    return {100, 0};
}

void PasswordStrengthMeter::paintEvent(QPaintEvent*) {
    // Nothing to draw while folded away.
    if (height() <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setClipRect(rect());
    const QFont font = kitFont(12, 600);
    const QString text = label();
    // The label's width is measured on one fixed text rather than the current one, so the bars
    // keep their width as the label changes. The 12 px are the gap between bars and label.
    const int labelWidth = QFontMetrics(font).horizontalAdvance(QStringLiteral("Très faible")) + 12;
    const double barsWidth = width() - labelWidth;
    const double gap = 6;
    // Four bars share what three gaps leave: with 220 px for the bars, each is (220 - 18) / 4 =
    // 50.5 px wide.
    const double barWidth = (barsWidth - 3 * gap) / 4;
    // Centres the 5 px bars in the 26 px below the top margin: 4 + 21 / 2 = 14.5. It uses the full
    // height, not the current one, so the content is clipped during a fold rather than squeezed.
    const double y = 4 + (kMeterHeight - 4 - 5) / 2.0;
    for (int i = 0; i < 4; ++i) {
        QPainterPath bar;
        bar.addRoundedRect(QRectF(i * (barWidth + gap), y, barWidth, 5), 2.5, 2.5);
        p.fillPath(bar, shell::colors::mix(m_from[i], m_to[i], m_colourT));
    }
    p.setFont(font);
    p.setPen(QColor::fromRgba(strengthColor(m_score)));
    p.drawText(QRectF(barsWidth + 12, 4, labelWidth - 12, kMeterHeight - 4), Qt::AlignVCenter | Qt::AlignLeft, text);
}

// ---------------------------------------------------------------------------

SignUp::SignUp(QWidget* parent)
    : QWidget(parent)
    , m_form(new shell::TextFieldGroup) {
    setObjectName(QStringLiteral("signUpScreen"));
    auto* form = new QWidget;
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    const shell::TextField::Options email = emailFieldOptions(QStringLiteral("Adresse e-mail professionnelle"));
    m_email = new shell::TextField(email, form);
    m_email->setObjectName(QStringLiteral("signUpEmail"));

    m_eye = makeFieldIconButton(AuthIcon::EyeOff, QString());
    shell::TextField::Options password = passwordFieldOptions(m_eye, QStringLiteral("newPassword"));
    // The callback looks m_meter up when it runs, so the meter may be created after the field, as
    // long as no text changes in between.
    password.onChanged = [this](const QString& text) { m_meter->setPassword(text); };
    m_password = new shell::TextField(password, form);
    m_password->setObjectName(QStringLiteral("signUpPassword"));
    connect(m_eye, &QPushButton::clicked, this, &SignUp::togglePasswords);

    m_meter = new PasswordStrengthMeter(form);

    shell::TextField::Options confirm;
    confirm.label = QStringLiteral("Confirmer le mot de passe");
    confirm.icon = fieldIcon(AuthIcon::LockReset);
    // Compares with the password as it stands when the check runs, not as it was when the field
    // was built.
    confirm.validator = [this](const QString& text) -> ValidationResult {
        if (text.isEmpty())
            return QStringLiteral("Ce champ est requis");
        if (text != m_password->text())
            return QStringLiteral("Les mots de passe ne correspondent pas");
        return std::nullopt;
    };
    confirm.obscureText = true;
    confirm.keyboardType = shell::TextField::InputKind::Password;
    confirm.autofillHints = QStringList{QStringLiteral("newPassword")};
    confirm.onSubmitted = [this](const QString&) { submit(); };
    m_confirm = new shell::TextField(confirm, form);
    m_confirm->setObjectName(QStringLiteral("signUpConfirm"));
    m_form->add(m_email);
    m_form->add(m_password);
    m_form->add(m_confirm);

    m_terms = new QCheckBox(QStringLiteral("J'accepte les conditions d'utilisation."), form);
    m_terms->setObjectName(QStringLiteral("termsBox"));
    // The box starts checked. It is not part of the field group, so submit() tests it separately.
    m_terms->setChecked(true);
    m_terms->setFont(kitFont(14));
    m_terms->setStyleSheet(QStringLiteral("QCheckBox { color: #0F172A; }"));

    m_submit = new PrimaryButton(QStringLiteral("Créer mon compte"), AuthIcon::Rocket, form);
    m_submit->setObjectName(QStringLiteral("signUpSubmit"));
    connect(m_submit, &QPushButton::clicked, this, [this] { submit(); });

    // The meter folds to nothing under the password, so it brings no gap of its own.
    auto* passwordBlock = new QWidget(form);
    auto* passwordColumn = new QVBoxLayout(passwordBlock);
    passwordColumn->setContentsMargins(0, 0, 0, 0);
    passwordColumn->setSpacing(0);
    passwordColumn->addWidget(m_password);
    passwordColumn->addWidget(m_meter);
    column->addWidget(m_email);
    column->addWidget(passwordBlock);
    column->addWidget(m_confirm);
    column->addWidget(m_terms);
    column->addSpacing(4);
    column->addWidget(m_submit);

    auto* footer = new QWidget;
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(0, 0, 0, 0);
    footerRow->addStretch(1);
    auto* question = new QLabel(QStringLiteral("Vous avez déjà un compte ?"), footer);
    question->setTextFormat(Qt::PlainText);
    question->setFont(kitFont(14));
    question->setStyleSheet(QStringLiteral("color: #64748B;"));
    m_signIn = new QPushButton(QStringLiteral("Se connecter"), footer);
    m_signIn->setObjectName(QStringLiteral("backToSignIn"));
    m_signIn->setCursor(Qt::PointingHandCursor);
    m_signIn->setFont(kitFont(14, 700));
    m_signIn->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: #16A34A; "
                                           "padding: 4px 4px; } QPushButton:hover { text-decoration: underline; }"));
    connect(m_signIn, &QPushButton::clicked, this, [this] { navigateFromAuth(this, AuthDestination::BackToSignIn); });
    footerRow->addWidget(question);
    footerRow->addWidget(m_signIn);
    footerRow->addStretch(1);

    m_layout =
        new AuthLayout(QStringLiteral("Créer votre compte"),
                       QStringLiteral("Quelques secondes suffisent pour démarrer avec Tindrel."), form, footer, this);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(m_layout);
    // Each call places its second widget right after its first, so the two in this order give
    // e-mail, password, confirmation.
    setTabOrder(m_email->lineEdit(), m_password->lineEdit());
    setTabOrder(m_password->lineEdit(), m_confirm->lineEdit());
}

SignUp::~SignUp() {
    // Created without a parent, so the screen has to free the group itself.
    delete m_form;
}

// One eye button governs both fields, so the password and its confirmation are always hidden or
// shown together.
void SignUp::togglePasswords() {
    m_passwordsHidden = !m_passwordsHidden;
    m_password->setObscureText(m_passwordsHidden);
    m_confirm->setObscureText(m_passwordsHidden);
    setFieldIconButton(m_eye, m_passwordsHidden ? AuthIcon::EyeOff : AuthIcon::Eye, QString());
}

// Keeps the flag and the button's look in step. The flag is what stops submit(), since Enter in
// the confirmation field bypasses the button.
void SignUp::setBusy(bool busy) {
    m_busy = busy;
    m_submit->setLoading(busy);
}

QCoro::Task<> SignUp::submit() {
    QPointer<SignUp> self(this);
    if (m_busy)
        co_return;
    if (!m_form->validate())
        co_return;
    // Tested after the fields, so their errors come first and the terms message appears once they
    // are valid.
    if (!m_terms->isChecked()) {
        shell::AppOverlay::showInfo(kAcceptTerms);
        co_return;
    }
    // Busy from here on, so a second press during the connection test sends nothing.
    setBusy(true);
    const bool online = co_await checkInternet();
    // The screen may have been closed during the test; no member may be used after that.
    if (!self)
        co_return;
    if (!online) {
        setBusy(false);
        shell::AppOverlay::showInfo(kOfflineText);
        co_return;
    }
    SignUpRepo& repo = signUpProvider();
    repo.email = normalizedEmail(m_email->text());
    repo.password = m_password->text();
    QPointer<QWidget> context(this);
    // signUp() may navigate away and destroy the screen, so the busy state is ended through the
    // guard and not through this.
    co_await repo.signUp(context);
    if (self)
        self->setBusy(false);
}

} // namespace tindrel
