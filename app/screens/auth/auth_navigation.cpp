#include "screens/auth/auth_navigation.h"

#include "screens/auth/new_login_screen.h"
#include "shell/frame/navigator.h"
#include "shell/frame/route_table.h"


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

// The application's navigator: named routes for the route moves, pages pushed as they are otherwise.
void navigateWithFrame(QWidget* from, AuthDestination to)
{
    shell::Navigator* navigator = shell::Navigator::of(from);
    if (!navigator)
        return;
    switch (to) {
    case AuthDestination::Dashboard:
        navigator->replaceCurrent(authRouteName(to));
        break;
    case AuthDestination::SignUpRoute:
        navigator->pushNamed(authRouteName(to));
        break;
    case AuthDestination::BackToSignIn:
        // A reset page opened as the first route has nothing below it: the sign-in takes its place.
        if (!navigator->pop())
            navigator->replaceAll(authRouteName(to));
        break;
    case AuthDestination::SignInPage:
        shell::pushPage(from, new NewLoginScreen);
        break;
    case AuthDestination::ProfileSetup:
        shell::pushPage(from, makeProfileSetupPage());
        break;
    case AuthDestination::DashboardPage:
        shell::pushPage(from, makeDashboardPage());
        break;
    }
}

void navigateFromAuth(QWidget* from, AuthDestination to)
{
    if (installedNavigator())
        installedNavigator()(from, to);
    else
        navigateWithFrame(from, to);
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
    return shell::buildRoutePage(authRouteName(AuthDestination::Dashboard));
}

} // namespace tindrel
