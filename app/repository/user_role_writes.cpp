#include "repository/user_role_writes.h"

#include "core/http/db_paths.h"
#include "repository/database_write.h"
#include "repository/exact_writes.h"

namespace tindrel::UserRoleWrites {

namespace {

using DatabaseWrite::Base;

QStringList shopRoles() {
    return {QStringLiteral("User Role")};
}
QStringList sharedRoles() {
    return DbPath::node(QStringLiteral("Admin Panel/User Role"));
}

// One entry: an empty key is refused by the path check, so it never stands for the whole node.
QStringList entry(QStringList node, const QString& key) {
    node.append(key.isNull() ? QStringLiteral("") : key);
    return node;
}

// What the role dialogs change; the e-mail and the account ids stay as created.
Json roleChanges(const UserRoleModel& r) {
    Json j = Json::object();
    j["userTitle"] = toStdString(r.userTitle);
    j["salePermission"] = r.salePermission;
    j["partiesPermission"] = r.partiesPermission;
    j["purchasePermission"] = r.purchasePermission;
    j["purchaseArticlePermission"] = r.purchaseArticlePermission;
    j["purchaseArticleListPermission"] = r.purchaseArticleListPermission;
    j["productPermission"] = r.productPermission;
    j["articlePermission"] = r.articlePermission;
    j["profileEditPermission"] = r.profileEditPermission;
    j["addExpensePermission"] = r.addExpensePermission;
    j["lossProfitPermission"] = r.lossProfitPermission;
    j["dueListPermission"] = r.dueListPermission;
    j["stockPermission"] = r.stockPermission;
    j["reportsPermission"] = r.reportsPermission;
    j["salesListPermission"] = r.salesListPermission;
    j["purchaseListPermission"] = r.purchaseListPermission;
    j["userRoleName"] = toStdString(r.userRoleName.value_or(QString()));
    j["dailyTransActionPermission"] = r.dailyTransActionPermission;
    j["incomePermission"] = r.incomePermission;
    j["ledgerPermission"] = r.ledgerPermission;
    return j;
}

Json newRole(UserRoleModel role) {
    role.keyId.reset(); // the key is the entry's name, never a field of it
    return role.toJson();
}

} // namespace

QCoro::Task<WriteResult> postShopRole(UserRoleModel role) {
    return DatabaseWrite::post(Base::Shop, shopRoles(), newRole(std::move(role)));
}

QCoro::Task<WriteResult> postSharedRole(UserRoleModel role) {
    return DatabaseWrite::post(Base::Root, sharedRoles(), newRole(std::move(role)));
}

QCoro::Task<WriteResult> createShopRole(QString key, UserRoleModel role) {
    return ExactWrites::create(shopRoles(), std::move(key), newRole(std::move(role)));
}

QCoro::Task<WriteResult> patchShopRole(QString key, UserRoleModel role) {
    return DatabaseWrite::patch(Base::Shop, entry(shopRoles(), key), roleChanges(role));
}

QCoro::Task<WriteResult> patchSharedRole(QString key, UserRoleModel role) {
    return DatabaseWrite::patch(Base::Root, entry(sharedRoles(), key), roleChanges(role));
}

QCoro::Task<WriteResult> deleteShopRole(QString key) {
    return DatabaseWrite::remove(Base::Shop, entry(shopRoles(), key));
}

QCoro::Task<WriteResult> deleteSharedRole(QString key) {
    return DatabaseWrite::remove(Base::Root, entry(sharedRoles(), key));
}

} // namespace tindrel::UserRoleWrites
