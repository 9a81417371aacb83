/*
 * Creates the account with the cloud service, fills the session for an owner, saves the user data
 * locally and opens the next page. The outcome is carried in local flags, so messages about a
 * failure and the navigation come after the busy scope has closed.
 */
#include "screens/auth/signup_repo.h"

#include "core/auth/cloud_auth.h"
#include "core/session.h"
#include "screens/auth/auth_navigation.h"
#include "screens/auth/auth_validation.h"
#include "shell/overlay/app_overlay.h"

namespace tindrel {

using shell::AppOverlay;

SignUpRepo& signUpProvider() {
    // One instance for the whole process, created on first use; a caller fills its fields before
    // calling signUp().
    static SignUpRepo repo;
    return repo;
}

QCoro::Task<bool> SignUpRepo::signUp(QPointer<QWidget> context) {
    email = normalizedEmail(email);
    // The attempt works on copies, so the shared password member is already empty before the first
    // wait.
    const QString mail = email;
    const QString pass = password;
    password.clear();

    bool created = false;
    bool isNew = false;
    QString authCode;
    bool authFailure = false;
    {
        shell::BusyScope busy(kBusy);
        try {
            const AuthCredential credential = co_await CloudAuth::instance().createUserWithEmailAndPassword(mail, pass);
            // Set before anything else can throw: from here on a failure no longer counts as a
            // failed sign-up.
            created = true;
            isNew = credential.isNewUser;
            AppOverlay::showSuccess(kDone);
            const QString uid = credential.user.uid;
            Session& s = session();
            s.userKey = uid;
            s.subUserTitle.clear();
            s.isSubUser = false;
            s.finalUserRoleModel = UserRoleModel::ownerRole(); // a new account is an owner
            const QString noTitle;
            co_await setUserDataOnLocalData(false, noTitle, uid);
        } catch (const AuthException& e) {
            authFailure = true;
            // The code is copied because the exception ends with this handler.
            authCode = e.code();
        } catch (const std::exception&) {
        }
    }

    if (created) {
        // Even if saving the preferences failed, the account exists and the session is set: go on.
        if (context)
            navigateFromAuth(context, isNew ? AuthDestination::ProfileSetup : AuthDestination::DashboardPage);
        co_return true;
    }
    // An authentication error shows the same text in both places; any other failure uses the two
    // fixed texts.
    const QString toast = authFailure ? authErrorMessage(authCode) : kFailed;
    const QString snack = authFailure ? toast : kOops;
    AppOverlay::showError(toast);
    if (context)
        AppOverlay::showSnackBar(snack, 3000, context);
    co_return false;
}

} // namespace tindrel
