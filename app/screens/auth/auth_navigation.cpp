#include "screens/auth/auth_navigation.h"

#include "screens/auth/new_login_screen.h"
#include "screens/profile/profile_pages.h"
#include "shell/frame/navigator.h"
#include "shell/frame/route_table.h"

#include <QWidget>

namespace tindrel {

namespace {
AuthNavigator& installedNavigator() {
    static AuthNavigator navigator;
    return navigator;
}
AuthPageFactory& profileFactory() {
    static AuthPageFactory factory;
    return factory;
}
AuthPageFactory& dashboardFactory() {
    static AuthPageFactory factory;
    return factory;
}

} // namespace

QString authRouteName(AuthDestination to) {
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

void setAuthNavigator(AuthNavigator navigator) {
    installedNavigator() = std::move(navigator);
}

// The application's navigator: named routes for the route moves, pages pushed as they are otherwise.
void navigateWithFrame(QWidget* from, AuthDestination to) {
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

void navigateFromAuth(QWidget* from, AuthDestination to) {
    if (installedNavigator())
        installedNavigator()(from, to);
    else
        navigateWithFrame(from, to);
}

void setProfileSetupPageFactory(AuthPageFactory factory) {
    profileFactory() = std::move(factory);
}

QWidget* makeProfileSetupPage() {
    if (profileFactory())
        return profileFactory()();
    return new ProfileAdd;
}

void setDashboardPageFactory(AuthPageFactory factory) {
    dashboardFactory() = std::move(factory);
}

QWidget* makeDashboardPage() {
    if (dashboardFactory())
        return dashboardFactory()();
    return shell::buildRoutePage(authRouteName(AuthDestination::Dashboard));
}

} // namespace tindrel
