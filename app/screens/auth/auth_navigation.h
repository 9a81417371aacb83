#pragma once

// Every move the account screens make goes through navigateFromAuth, so the
// screens do not depend on how the application frame navigates.

#include <QString>
#include <functional>

class QWidget;

namespace tindrel {

enum class AuthDestination {
    Dashboard,     // replace the current page with the route "/dashBoard"
    SignUpRoute,   // push the route "/signup"
    BackToSignIn,  // close the current page (the sign-in screen lies below)
    SignInPage,    // push a new sign-in screen page over the current one
    ProfileSetup,  // push the shop profile set-up page
    DashboardPage, // push the dashboard page (a pre-existing account after sign-up)
};

// The route name of a destination ("/dashBoard", "/signup", "/login"), empty for page pushes.
QString authRouteName(AuthDestination to);

using AuthNavigator = std::function<void(QWidget* from, AuthDestination to)>;
// Replaces the application frame's navigator (tests record the moves); an
// empty one restores the frame's.
void setAuthNavigator(AuthNavigator navigator);
void navigateFromAuth(QWidget* from, AuthDestination to);

// The shop profile set-up page after sign-up (ProfileAdd unless another
// factory is set).
using AuthPageFactory = std::function<QWidget*()>;
void setProfileSetupPageFactory(AuthPageFactory factory);
QWidget* makeProfileSetupPage();
// The dashboard page pushed after a sign-up on an existing account (the
// gated "/dashBoard" screen unless another factory is set).
void setDashboardPageFactory(AuthPageFactory factory);
QWidget* makeDashboardPage();

} // namespace tindrel
