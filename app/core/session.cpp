#include "session.h"

#include "core/cloud_options.h"
#include "core/platform/platform_services.h"

namespace tindrel {

Session& session() {
    static Session s;
    return s;
}

QString databaseUrl() {
    return cloudOptions().databaseUrl;
}

QString sellerName() {
    return session().isSubUser ? session().subUserTitle : QStringLiteral("Admin");
}

QCoro::Task<> setUserDataOnLocalData(bool isSubUser, QString subUserTitle, QString userId) {
    co_await Preferences::set(PrefKeys::userId, userId);
    co_await Preferences::set(PrefKeys::subUserTitle, subUserTitle);
    co_await Preferences::set(PrefKeys::isSubUser, isSubUser);
    printUserData();
}

QCoro::Task<> printUserData() {
    const QCborMap all = co_await Preferences::getAll();
    const QCborValue key = all.value(PrefKeys::userId);
    const QCborValue title = all.value(PrefKeys::subUserTitle);
    const QCborValue sub = all.value(PrefKeys::isSubUser);
    session().userKey = key.isString() ? key.toString() : QString();
    session().subUserTitle = title.isString() ? title.toString() : QString();
    session().isSubUser = sub.isBool() ? sub.toBool() : false;
}

QCoro::Task<> clearUserDataOnLocalData() {
    co_await Preferences::remove(PrefKeys::userId);
    co_await Preferences::remove(PrefKeys::subUserTitle);
    co_await Preferences::remove(PrefKeys::isSubUser);
    co_await Preferences::clear();
    printUserData();
}

} // namespace tindrel
