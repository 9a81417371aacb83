#include "screens/auth/login_repo.h"

#include "core/app_store.h"
#include "core/auth/cloud_auth.h"
#include "core/http/cloud_request.h"
#include "core/http/db_paths.h"
#include "core/platform/platform_services.h"
#include "core/session.h"
#include "core/util/json.h"
#include "model/record_reading.h"
#include "provider/providers.h"
#include "screens/auth/auth_navigation.h"
#include "screens/auth/auth_validation.h"
#include "shell/overlay/app_overlay.h"

namespace tindrel {

using shell::AppOverlay;

namespace {
constexpr int kSnackMs = 3000;

// Form encoding of a query component: every reserved character, double quotes
// included, percent-encoded, and a blank as "+".
QString formEncoded(const QString& value) {
    QByteArray encoded = QUrl::toPercentEncoding(value);
    encoded.replace("%20", "+");
    return QString::fromLatin1(encoded);
}

// Lowers the busy flag on every way out of the attempt.
struct BusyFlag {
    BusyFlag() { appStore().setIsLoading(true); }
    ~BusyFlag() { appStore().setIsLoading(false); }
};

// Undoes a half-done sign-in: no session, no stored keys (the last e-mail stays).
QCoro::Task<> undoSignIn() {
    try {
        co_await CloudAuth::instance().signOut();
    } catch (const std::exception&) {
    }
    Session& s = session();
    s.userKey.clear();
    s.isSubUser = false;
    s.subUserTitle.clear();
    s.finalUserRoleModel = UserRoleModel::ownerRole();
    QStringList keys;
    keys << PrefKeys::userId << PrefKeys::subUserTitle << PrefKeys::isSubUser << PrefKeys::loginOrNot;
    for (const QString& key : keys) {
        try {
            co_await Preferences::remove(key);
        } catch (const std::exception&) {
        }
    }
}
} // namespace

LogInRepo& logInProvider() {
    static LogInRepo repo;
    return repo;
}

QUrl LogInRepo::roleQueryUrl(const QString& normalizedEmail) {
    QUrl url = DbPath::root(DbPath::node(QStringLiteral("Admin Panel/User Role")));
    const QString query = QStringLiteral("orderBy=") + formEncoded(QStringLiteral("\"email\"")) +
                          QStringLiteral("&equalTo=") + formEncoded(dumpJsonText(jsonString(normalizedEmail)));
    url.setQuery(query, QUrl::StrictMode);
    return url;
}

QString LogInRepo::shopKeyClaim(const QString& idToken) {
    const QStringList parts = idToken.split(QLatin1Char('.'));
    if (parts.size() != 3)
        return {};
    const QByteArray payload = QByteArray::fromBase64(parts[1].toLatin1(), QByteArray::Base64UrlEncoding);
    const std::optional<Json> claims = parseJson(QByteArrayView(payload));
    if (!claims || !claims->is_object())
        return {};
    const auto it = claims->find("shopKey");
    if (it == claims->end() || !it->is_string())
        return {};
    return fromStdString(it->get<std::string>());
}

QCoro::Task<bool> LogInRepo::checkSubUser(QString signedInUid, QStringList otherForms) {
    const QString mail = normalizedEmail(email);
    // Anyone may write a role entry naming anyone: only the shop the account was made for,
    // which the server puts in the ID token, can be this account's shop.
    QString boundShop;
    try {
        const QString token = co_await CloudAuth::instance().idToken(false);
        if (token.isEmpty())
            throw RoleLookupError();
        boundShop = shopKeyClaim(token);
    } catch (const RoleLookupError&) {
        throw;
    } catch (const std::exception&) {
        throw RoleLookupError();
    }

    // Entries written by hand or by older versions may keep the address as typed: ask for
    // the lower-cased form and for each other spelling known, and compare without case.
    QStringList forms{mail};
    for (const QString& form : otherForms) {
        const QString trimmed = form.trimmed();
        if (!trimmed.isEmpty() && !forms.contains(trimmed))
            forms << trimmed;
    }

    std::optional<UserRoleModel> found;
    bool unusable = false; // an entry for this account that cannot open its shop
    for (const QString& form : forms) {
        HttpResponse response;
        try {
            response = co_await CloudRequest::get(roleQueryUrl(form));
        } catch (const std::exception&) {
            throw RoleLookupError();
        }
        // The index is only ever read by this query: a refusal (400, 401...) is a failure, never a reason to read it
        // whole.
        if (response.status != 200)
            throw RoleLookupError();
        const QByteArray body = response.body.trimmed();
        if (body == "null")
            continue;
        if (!body.startsWith('{'))
            throw RoleLookupError();
        const bool readable = forEachMember(body, [&](const std::string& key, Json&& value) {
            if (found || !value.is_object())
                return;
            std::optional<UserRoleModel> role;
            try {
                role = tryReadRecord<UserRoleModel>(value);
            } catch (const std::exception&) {
            }
            if (!role) // a malformed entry is skipped
                return;
            if (normalizedEmail(role->email) != mail)
                return;
            // An entry naming another account is a stale one (the address was reused): not this account's.
            if (role->userUid && !role->userUid->isEmpty() && *role->userUid != signedInUid)
                return;
            if (!role->userUid || role->userUid->isEmpty() || role->databaseId.isEmpty() ||
                role->databaseId != boundShop) { // boundShop is empty for an owner's own account
                unusable = true;
                return;
            }
            role->keyId = fromStdString(key);
            found = std::move(role);
        });
        if (!readable && !found)
            throw RoleLookupError();
        if (found)
            break;
    }
    // An account made for a shop never opens a shop of its own, nor does one whose role is unusable.
    if (!found && (unusable || !boundShop.isEmpty()))
        throw RoleUnusableError();
    if (!found)
        co_return false;
    Session& s = session();
    s.finalUserRoleModel = *found;
    s.userKey = found->databaseId;
    s.subUserTitle = found->userTitle;
    co_return true;
}

void LogInRepo::refreshAll() {
    invalidateShopLists();
}

QCoro::Task<bool> LogInRepo::signIn(QPointer<QWidget> context) {
    enum class Failure { None, Auth, Role, Unusable, Other };
    BusyFlag busy;
    const QString typed = email.trimmed();
    email = normalizedEmail(email);
    const QString mail = email;
    const QString pass = password;
    password.clear(); // not kept beyond the attempt

    Failure failure = Failure::None;
    QString code;
    bool authenticated = false;
    try {
        const AuthCredential credential = co_await CloudAuth::instance().signInWithEmailAndPassword(mail, pass);
        authenticated = true;
        const QString uid = credential.user.uid;
        QStringList spellings;
        spellings << typed << credential.user.email;
        const bool subUser = co_await checkSubUser(uid, spellings);
        const QString key = subUser ? session().userKey : uid;
        const QString title = subUser ? session().subUserTitle : QString();
        if (!subUser) // an earlier sub-user's role never outlives its session
            session().finalUserRoleModel = UserRoleModel::ownerRole();
        co_await setUserDataOnLocalData(subUser, title, key);
        Session& s = session();
        s.userKey = key;
        s.isSubUser = subUser;
        s.subUserTitle = title;
        const QString loginKey = PrefKeys::loginOrNot;
        co_await Preferences::set(loginKey, QCborValue(true));
    } catch (const AuthException& e) {
        failure = Failure::Auth;
        code = e.code();
    } catch (const RoleLookupError&) {
        failure = Failure::Role;
    } catch (const RoleUnusableError&) {
        failure = Failure::Unusable;
    } catch (const std::exception&) {
        failure = Failure::Other;
    }

    if (failure == Failure::None) {
        appStore().setIsLoading(false);
        AppOverlay::showSuccess(kWelcome);
        refreshAll();
        if (context)
            navigateFromAuth(context, AuthDestination::Dashboard);
        co_return true;
    }

    if (authenticated)
        co_await undoSignIn();
    appStore().setIsLoading(false);
    QString toast;
    QString snack;
    switch (failure) {
    case Failure::Auth:
        toast = snack = authErrorMessage(code);
        break;
    case Failure::Role:
        toast = snack = kRoleUnreadable;
        break;
    case Failure::Unusable:
        toast = snack = kRoleUnusable;
        break;
    default:
        toast = kFailed;
        snack = kOops;
        break;
    }
    AppOverlay::showError(toast);
    if (context)
        AppOverlay::showSnackBar(snack, kSnackMs, context);
    co_return false;
}

} // namespace tindrel
