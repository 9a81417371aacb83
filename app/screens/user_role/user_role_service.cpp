#include "user_role_service.h"

#include "core/account_server.h"
#include "core/auth/cloud_auth.h"
#include "core/http/cloud_request.h"
#include "core/http/db_paths.h"
#include "core/session.h"
#include "repository/user_role_repo.h"

#include <algorithm>

namespace tindrel {

namespace {

QUrl shopRoles(const std::optional<QString>& key = std::nullopt)
{
    QStringList path;
    path.append(QString::fromLatin1("User Role"));
    if (key)
        path.append(*key);
    return DbPath::shop(path);
}

QUrl sharedRoles(const std::optional<QString>& key = std::nullopt)
{
    QStringList path = DbPath::node(QString::fromLatin1("Admin Panel/User Role"));
    if (key)
        path.append(*key);
    return DbPath::root(path);
}

QString pushedKey(const HttpResponse& r)
{
    if (!r.ok())
        return QString();
    const std::optional<Json> body = parseJson(QByteArrayView(r.body));
    const Json* name = body ? findMember(*body, "name") : nullptr;
    return name ? stringValue(*name) : QString();
}

Json roleChanges(const UserRoleModel& r)
{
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

} // namespace

QList<QPair<QString, bool>> userPermissions(const UserRoleModel& r)
{
    return {
        {QStringLiteral("Ventes"), r.salePermission},
        {QStringLiteral("Clients & fournisseurs"), r.partiesPermission},
        {QStringLiteral("Achats"), r.purchasePermission},
        {QStringLiteral("Produits"), r.productPermission},
        {QStringLiteral("Liste des ventes"), r.salesListPermission},
        {QString::fromUtf8("Liste d'achats"), r.purchaseListPermission},
        {QStringLiteral("Paiements dus"), r.dueListPermission},
        {QStringLiteral("Stock"), r.stockPermission},
        {QStringLiteral("Rapports"), r.reportsPermission},
        {QString::fromUtf8("Perte / bénéfice"), r.lossProfitPermission},
        {QString::fromUtf8("Dépenses"), r.addExpensePermission},
        {QStringLiteral("Revenus"), r.incomePermission},
        {QStringLiteral("Registre"), r.ledgerPermission},
        {QStringLiteral("Transactions quotidiennes"), r.dailyTransActionPermission},
        {QStringLiteral("Profil"), r.profileEditPermission},
    };
}

bool grantsAnyPermission(const UserRoleModel& r)
{
    // The article purchase list comes with the article purchases; it grants nothing alone.
    return std::any_of(UserRoleModel::kPermissionFlags.begin(), UserRoleModel::kPermissionFlags.end(),
                       [&r](bool UserRoleModel::*flag) { return flag != &UserRoleModel::purchaseArticleListPermission && r.*flag; });
}

void setAllPermissions(UserRoleModel& r, bool on, bool includeArticleList)
{
    for (bool UserRoleModel::*flag : UserRoleModel::kPermissionFlags)
        r.*flag = on;
    r.purchaseArticleListPermission = includeArticleList && on;
}

QString checkRoleEmail(const QString& email)
{
    if (email.isEmpty())
        return QStringLiteral("L'e-mail ne peut pas être vide");
    if (!email.contains(QLatin1Char('@')))
        return QStringLiteral("Veuillez entrer un email valide");
    return {};
}

QString checkRolePassword(const QString& password)
{
    if (password.isEmpty())
        return QStringLiteral("Le mot de passe ne peut pas être vide");
    if (password.size() <= 3)
        return QStringLiteral("Veuillez entrer un mot de passe plus grand");
    return {};
}

QString checkRolePasswordConfirmation(const QString& password, const QString& confirmation)
{
    if (confirmation.isEmpty())
        return QStringLiteral("Le mot de passe ne peut pas être vide");
    if (confirmation != password)
        return QStringLiteral("Mot de passe and confirm password does not match");
    if (confirmation.size() <= 3)
        return QStringLiteral("Veuillez entrer un mot de passe plus grand");
    return {};
}

QString checkRoleTitle(const QString& title)
{
    if (title.trimmed().isEmpty())
        return QString::fromUtf8("Le titre ou nom de l'utilisateur ne peut pas être vide");
    return {};
}

QCoro::Task<bool> createSubUser(QString email, QString password, UserRoleModel role)
{
    const std::optional<AuthUser> owner = CloudAuth::instance().currentUser();
    if (!owner)
        throw RoleSaveError(QString::fromUtf8("Vous devez être connecté."));
    const QString address = email.trimmed().toLower();
    const ApiResData created = co_await ApiService::createUser(address, password);
    password.clear();
    if (!created.data)
        co_return false;

    role.email = address;
    role.databaseId = owner->uid;
    role.userUid = created.data->userRecord.uid;
    role.keyId.reset();
    const QByteArray body = dumpJson(role.toJson());

    // Both copies or none: a role that cannot be stored takes its account with it.
    QString shopKey;
    bool stored = false;
    try {
        shopKey = pushedKey(co_await CloudRequest::post(shopRoles(), body));
        if (!shopKey.isEmpty())
            stored = !pushedKey(co_await CloudRequest::post(sharedRoles(), body)).isEmpty();
    } catch (...) {
        stored = false;
    }
    if (stored)
        co_return true;

    try {
        if (!shopKey.isEmpty())
            co_await CloudRequest::del(shopRoles(shopKey));
        co_await ApiService::deleteUser(created.data->userRecord.uid);
    } catch (...) {
        // Reported below; the owner can delete what is left from the list.
    }
    throw RoleSaveError(QString::fromUtf8("Le rôle n'a pas pu être enregistré. Réessayez."));
}

QCoro::Task<std::optional<QString>> findSharedRoleKey(UserRoleModel role)
{
    const QList<UserRoleModel> shared = co_await userRoleRepo().getAllUserRoleFromAdmin();
    for (const UserRoleModel& r : shared) {
        if (r.email == role.email && r.databaseId == session().userKey && r.keyId)
            co_return r.keyId;
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> findShopRoleKey(UserRoleModel role)
{
    const QList<UserRoleModel> own = co_await userRoleRepo().getAllUserRole();
    for (const UserRoleModel& r : own) {
        if (r.email == role.email && r.keyId)
            co_return r.keyId;
    }
    co_return std::nullopt;
}

QCoro::Task<> updateSubUser(QString shopKey, QString sharedKey, UserRoleModel role)
{
    if (role.userTitle.trimmed().isEmpty())
        throw RoleSaveError(QString::fromUtf8("Le titre de l'utilisateur ne peut pas être vide"));
    const QByteArray body = dumpJson(roleChanges(role));
    const HttpResponse own = co_await CloudRequest::patch(shopRoles(shopKey), body);
    if (!own.ok())
        throw RoleSaveError(QString::fromUtf8("La mise à jour a été refusée (%1).").arg(own.status));
    const HttpResponse shared = co_await CloudRequest::patch(sharedRoles(sharedKey), body);
    if (!shared.ok())
        throw RoleSaveError(QString::fromUtf8("La mise à jour a été refusée (%1).").arg(shared.status));
}

QCoro::Task<bool> deleteSubUser(QString sharedKey, UserRoleModel role)
{
    if (!role.userUid || role.userUid->isEmpty() || !role.keyId)
        throw RoleSaveError(QString::fromUtf8("Contactez le développeur pour cette suppression."));
    if (!(co_await ApiService::deleteUser(*role.userUid)))
        co_return false;
    const HttpResponse own = co_await CloudRequest::del(shopRoles(*role.keyId));
    const HttpResponse shared = co_await CloudRequest::del(sharedRoles(sharedKey));
    if (!own.ok() || !shared.ok())
        throw RoleSaveError(QString::fromUtf8("Le compte est supprimé mais son rôle n'a pas pu être effacé."));
    co_return true;
}

} // namespace tindrel
