#pragma once

#include "model/shop_models.h"

#include <QString>
#include <qcoro/qcorotask.h>

namespace tindrel {

// The process-wide session: which shop the app reads and writes and who is
// signed in. Sign-in and sign-up fill it, sign-out empties it.
struct Session {
    QString userKey; // the shop key; empty while nobody is signed in
    bool isSubUser = false;
    QString subUserTitle;
    UserRoleModel finalUserRoleModel = UserRoleModel::ownerRole();
};

Session& session();

// Base URL of the cloud database, without a trailing "/".
QString databaseUrl();

// Who a stored record names as its seller: the sub-user's title, or "Admin".
QString sellerName();

// Preference keys of the app.
namespace PrefKeys {
inline const QString userId = QStringLiteral("userId");
inline const QString subUserTitle = QStringLiteral("subUserTitle");
inline const QString isSubUser = QStringLiteral("isSubUser");
inline const QString loginOrNot = QStringLiteral("loginOrNot");
inline const QString lastLoginEmail = QStringLiteral("last_login_email");
inline const QString lowStockThreshold = QStringLiteral("low_stock_threshold");
} // namespace PrefKeys

// Saves the session keys, then reloads the globals from them (not awaited).
QCoro::Task<> setUserDataOnLocalData(bool isSubUser, QString subUserTitle, QString userId);
// Reloads userKey, subUserTitle and isSubUser from the preferences.
QCoro::Task<> printUserData();
// Removes the session keys and every other preference, then reloads (not awaited).
QCoro::Task<> clearUserDataOnLocalData();

} // namespace tindrel
