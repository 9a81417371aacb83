#include "screens/auth/auth_navigation.h"


#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace tindrel {

namespace {
AuthNavigator& installedNavigator()
{
    static AuthNavigator navigator;
    return navigator;
}
AuthPageFactory& profileFactory()
{
    static AuthPageFactory factory;
    return factory;
}
AuthPageFactory& dashboardFactory()
{
    static AuthPageFactory factory;
    return factory;
}

QWidget* placeholderPage(const QString& objectName, const QString& title, const QString& text)
{
    auto* page = new QWidget;
    page->setObjectName(objectName);
    page->setAutoFillBackground(true);
    page->setStyleSheet(QStringLiteral("background: #F4F6FA;"));
    auto* layout = new QVBoxLayout(page);
    layout->addStretch(1);
    auto* heading = new QLabel(title, page);
    heading->setTextFormat(Qt::PlainText);
    heading->setAlignment(Qt::AlignCenter);
    heading->setStyleSheet(QStringLiteral("color: #0F172A; font-size: 24px; font-weight: 800;"));
    auto* body = new QLabel(text, page);
    body->setTextFormat(Qt::PlainText);
    body->setAlignment(Qt::AlignCenter);
    body->setWordWrap(true);
    body->setStyleSheet(QStringLiteral("color: #64748B; font-size: 14px;"));
    layout->addWidget(heading);
    layout->addWidget(body);
    layout->addStretch(1);
    return page;
}
} // namespace

QString authRouteName(AuthDestination to)
{
    switch (to) {
    case AuthDestination::Dashboard:
        return QStringLiteral("/dashBoard");
    case AuthDestination::SignUpRoute:
        return QStringLiteral("/signup");
    case AuthDestination::BackToSignIn:
    case AuthDestination::SignInPage:
        return QStringLiteral("/login");
    case AuthDestination::ProfileSetup:
    case AuthDestination::DashboardPage:
        break;
    }
    return {};
}

void setAuthNavigator(AuthNavigator navigator) { installedNavigator() = std::move(navigator); }

void navigateFromAuth(QWidget* from, AuthDestination to)
{
    if (installedNavigator())
        installedNavigator()(from, to);
}

void setProfileSetupPageFactory(AuthPageFactory factory) { profileFactory() = std::move(factory); }

QWidget* makeProfileSetupPage()
{
    if (profileFactory())
        return profileFactory()();
    // Until the shop profile set-up is registered, the account still exists and
    // the owner is signed in; the profile can be completed later from the editor.
    return placeholderPage(QStringLiteral("profileSetupPlaceholder"),
                           QStringLiteral("Configuration de la boutique"),
                           QStringLiteral("La configuration du profil de la boutique n'est pas encore disponible."));
}

void setDashboardPageFactory(AuthPageFactory factory) { dashboardFactory() = std::move(factory); }

QWidget* makeDashboardPage()
{
    if (dashboardFactory())
        return dashboardFactory()();
    return placeholderPage(QStringLiteral("dashboardPlaceholder"), QStringLiteral("Tableau de bord"), QString());
}

} // namespace tindrel
