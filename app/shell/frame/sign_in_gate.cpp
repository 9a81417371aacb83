#include "shell/frame/sign_in_gate.h"

#include "core/auth/cloud_auth.h"
#include "shell/frame/navigator.h"
#include "shell/kit/buttons.h"
#include "shell/kit/kit_font.h"
#include "shell/theme/colors.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tindrel::shell {

namespace {
constexpr QRgb kGrey = 0xFF9E9E9E;
}

MessagePage::MessagePage(const QString& message, const QString& buttonLabel, QWidget* parent)
    : QWidget(parent) {
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(colors::kPageBackground));
    setPalette(pal);
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    m_message = new QLabel(message, this);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setFont(kitFont(18, 600));
    m_message->setStyleSheet(QStringLiteral("color: #0F172A;"));
    layout->addWidget(m_message);
    layout->addSpacing(20);
    m_button = new ButtonGlobalWithoutIcon(
        buttonLabel, BoxDecoration{QColor::fromRgba(kGrey), Qt::transparent, 0, 8},
        [this] {
            if (Navigator* nav = Navigator::of(this))
                nav->replaceCurrent(QStringLiteral("/login"));
        },
        this);
    m_button->setMinimumHeight(48);
    layout->addWidget(m_button, 0, Qt::AlignHCenter);
    layout->addStretch(1);
}

void MessagePage::fitButton() {
    const int windowWidth = window() ? window()->width() : width();
    m_button->setFixedWidth(qMax(80, int(windowWidth * 0.3)));
}

void MessagePage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitButton();
}

void MessagePage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    fitButton();
}

MessagePage* makeRedirectionPage(QWidget* parent) {
    auto* page = new MessagePage(kSignInRequiredText, QStringLiteral("Se connecter"), parent);
    page->setObjectName(QStringLiteral("redirectionPage"));
    return page;
}

MessagePage* makeUnknownRoutePage(QWidget* parent) {
    auto* page = new MessagePage(kUnknownRouteText, QStringLiteral("Retour"), parent);
    page->setObjectName(QStringLiteral("unknownRoutePage"));
    return page;
}

SignInGate::SignInGate(Factory screen, QWidget* parent)
    : QWidget(parent)
    , m_factory(std::move(screen)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The connection ends with the gate: one subscription per gated page.
    connect(&CloudAuth::instance(), &CloudAuth::authStateChanged, this, &SignInGate::follow);
    follow();
}

void SignInGate::follow() {
    const CloudAuth& auth = CloudAuth::instance();
    const bool signedIn = auth.stateKnown() && auth.currentUser().has_value();
    if (signedIn == bool(m_screen) && (signedIn || m_redirection))
        return;
    if (signedIn) {
        if (m_redirection) {
            m_redirection->hide();
            m_redirection->deleteLater();
        }
        QWidget* screen = m_factory ? m_factory() : new QWidget;
        m_screen = screen;
        layout()->addWidget(screen);
        setFocusProxy(screen); // focus given to the page goes to the screen
        screen->show();
    } else {
        if (m_screen) {
            // Freed on the event loop: a sign-out may come from inside the screen.
            m_screen->hide();
            m_screen->deleteLater();
            m_screen = nullptr;
        }
        m_redirection = makeRedirectionPage(this);
        setFocusProxy(m_redirection);
        layout()->addWidget(m_redirection);
        m_redirection->show();
    }
}

} // namespace tindrel::shell
