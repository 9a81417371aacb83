#include "user_role_service.h"

#include "core/account_server.h"
#include "core/auth/cloud_auth.h"
#include "core/connectivity.h"
#include "core/session.h"
#include "repository/exact_writes.h"
#include "repository/user_role_repo.h"
#include "repository/user_role_writes.h"
#include "screens/auth/auth_validation.h"

#include <algorithm>

namespace tindrel {

namespace {

RoleChange failedWith(RoleChange::Failure failure, int status = 0) {
    RoleChange change;
    change.failure = failure;
    change.status = status;
    return change;
}

// A database write's failure in the terms of a role change.
RoleChange fromWrite(const WriteResult& result) {
    if (result.outcome == WriteResult::Outcome::NoAnswer)
        return failedWith(RoleChange::Failure::NoAnswer);
    return failedWith(RoleChange::Failure::Refused, result.status);
}

RoleChange accountRefusal(const ApiResData& created) {
    RoleChange refused =
        failedWith(created.emailInUse ? RoleChange::Failure::EmailInUse : RoleChange::Failure::AccountRefused,
                   created.result.status);
    refused.code = created.errorCode;
    return refused;
}

// The account server's refusal in French; its codes are those of the account
// administration API.
QString accountRefusalText(const RoleChange& change) {
    const QString code = change.code;
    if (code == QLatin1String("auth/invalid-password"))
        return authErrorMessage(QStringLiteral("weak-password"));
    if (code == QLatin1String("auth/email-already-exists"))
        return QString::fromUtf8("L'adresse e-mail est déjà utilisée par un autre compte.");
    if (code == QLatin1String("auth/invalid-email"))
        return QString::fromUtf8("L'adresse e-mail n'est pas valide.");
    if (code == QLatin1String("auth/insufficient-permission"))
        return QString::fromUtf8("Seul le propriétaire de la boutique peut créer des comptes.");
    if (code.startsWith(QLatin1String("auth/id-token")) || code == QLatin1String("auth/argument-error"))
        return QString::fromUtf8("Votre session a expiré. Reconnectez-vous puis réessayez.");
    if (change.status > 0)
        return QString::fromUtf8("Le serveur des comptes a refusé la création du compte (%1).").arg(change.status);
    return QString::fromUtf8("Le serveur des comptes a refusé la création du compte.");
}

} // namespace

QList<QPair<QString, bool>> userPermissions(const UserRoleModel& r) {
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

bool grantsAnyPermission(const UserRoleModel& r) {
    // The article purchase list comes with the article purchases; it grants nothing alone.
    return std::any_of(
        UserRoleModel::kPermissionFlags.begin(), UserRoleModel::kPermissionFlags.end(),
        [&r](bool UserRoleModel::*flag) { return flag != &UserRoleModel::purchaseArticleListPermission && r.*flag; });
}

void setAllPermissions(UserRoleModel& r, bool on, bool includeArticleList) {
    for (bool UserRoleModel::*flag : UserRoleModel::kPermissionFlags)
        r.*flag = on;
    r.purchaseArticleListPermission = includeArticleList && on;
}

QString checkRoleEmail(const QString& email) {
    if (email.isEmpty())
        return QStringLiteral("L'e-mail ne peut pas être vide");
    if (!email.contains(QLatin1Char('@')))
        return QStringLiteral("Veuillez entrer un email valide");
    return {};
}

QString checkRolePassword(const QString& password) {
    if (password.isEmpty())
        return QStringLiteral("Le mot de passe ne peut pas être vide");
    if (password.size() <= 3)
        return QStringLiteral("Veuillez entrer un mot de passe plus grand");
    // Caught here rather than by the account server, which would refuse it after the busy notice.
    return accountPasswordStrength(password).value_or(QString());
}

QString checkRolePasswordConfirmation(const QString& password, const QString& confirmation) {
    if (confirmation.isEmpty())
        return QStringLiteral("Le mot de passe ne peut pas être vide");
    if (confirmation != password)
        return QStringLiteral("Mot de passe and confirm password does not match");
    if (confirmation.size() <= 3)
        return QStringLiteral("Veuillez entrer un mot de passe plus grand");
    return {};
}

QString checkRoleTitle(const QString& title) {
    if (title.trimmed().isEmpty())
        return QString::fromUtf8("Le titre ou nom de l'utilisateur ne peut pas être vide");
    return {};
}

QString roleChangeText(const RoleChange& change) {
    using F = RoleChange::Failure;
    switch (change.failure) {
    case F::None:
        return {};
    case F::NotSignedIn:
        return QString::fromUtf8("Vous devez être connecté.");
    case F::NoAnswer:
        return kOfflineText;
    case F::EmailInUse:
        return QString::fromUtf8("L'adresse e-mail est déjà utilisée par un autre compte.");
    case F::AccountRefused:
        return accountRefusalText(change);
    case F::RoleNotStored:
        return QString::fromUtf8("Le rôle n'a pas pu être enregistré. Réessayez.");
    case F::EmptyTitle:
        return QString::fromUtf8("Le titre de l'utilisateur ne peut pas être vide");
    case F::Refused:
        return QString::fromUtf8("La mise à jour a été refusée (%1).").arg(change.status);
    case F::NoAccountId:
        return QString::fromUtf8("Contactez le développeur pour cette suppression.");
    case F::RoleLeft:
        return QString::fromUtf8("Le compte est supprimé mais son rôle n'a pas pu être effacé.");
    }
    return QString::fromUtf8("Oups, erreur");
}

QCoro::Task<RoleChange> createSubUser(QString email, QString password, UserRoleModel role, QString shopKey) {
    const std::optional<AuthUser> owner = CloudAuth::instance().currentUser();
    if (!owner)
        co_return failedWith(RoleChange::Failure::NotSignedIn);
    const QString address = email.trimmed().toLower();
    const ApiResData created = co_await ApiService::createUser(address, password);
    password.clear();
    if (!created.data) {
        if (created.result.outcome == WriteResult::Outcome::NoAnswer)
            co_return failedWith(RoleChange::Failure::NoAnswer);
        if (created.result.outcome == WriteResult::Outcome::BadInput)
            co_return failedWith(RoleChange::Failure::NotSignedIn);
        co_return accountRefusal(created);
    }

    role.email = address;
    role.databaseId = owner->uid;
    role.userUid = created.data->userRecord.uid;
    role.keyId.reset();

    // Both copies or none: a role that cannot be stored takes its account with it.
    if (shopKey.isEmpty())
        shopKey = ExactWrites::newKey();
    const WriteResult own = co_await UserRoleWrites::createShopRole(shopKey, role);
    if (own) {
        const WriteResult shared = co_await UserRoleWrites::postSharedRole(role);
        if (shared && !shared.key.isEmpty())
            co_return RoleChange{};
    }
    // Unanswered may still mean stored: the known key removes the shop's copy either way.
    co_await UserRoleWrites::deleteShopRole(shopKey);
    // A failure here leaves what the owner can still delete from the list; reported below.
    co_await ApiService::deleteUser(created.data->userRecord.uid);
    co_return failedWith(RoleChange::Failure::RoleNotStored);
}

QCoro::Task<std::optional<QString>> findSharedRoleKey(UserRoleModel role) {
    const QList<UserRoleModel> shared = co_await userRoleRepo().getAllUserRoleFromAdmin();
    for (const UserRoleModel& r : shared) {
        if (r.email == role.email && r.databaseId == session().userKey && r.keyId)
            co_return r.keyId;
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> findShopRoleKey(UserRoleModel role) {
    const QList<UserRoleModel> own = co_await userRoleRepo().getAllUserRole();
    for (const UserRoleModel& r : own) {
        if (r.email == role.email && r.keyId)
            co_return r.keyId;
    }
    co_return std::nullopt;
}

QCoro::Task<RoleChange> updateSubUser(QString shopKey, QString sharedKey, UserRoleModel role) {
    if (role.userTitle.trimmed().isEmpty())
        co_return failedWith(RoleChange::Failure::EmptyTitle);
    const WriteResult own = co_await UserRoleWrites::patchShopRole(shopKey, role);
    if (!own)
        co_return fromWrite(own);
    const WriteResult shared = co_await UserRoleWrites::patchSharedRole(sharedKey, role);
    if (!shared)
        co_return fromWrite(shared);
    co_return RoleChange{};
}

QCoro::Task<RoleChange> deleteSubUser(QString sharedKey, UserRoleModel role) {
    if (!role.userUid || role.userUid->isEmpty() || !role.keyId)
        co_return failedWith(RoleChange::Failure::NoAccountId);
    const WriteResult account = co_await ApiService::deleteUser(*role.userUid);
    if (!account) {
        if (account.outcome == WriteResult::Outcome::NoAnswer)
            co_return failedWith(RoleChange::Failure::NoAnswer);
        co_return failedWith(RoleChange::Failure::AccountRefused, account.status);
    }
    const WriteResult own = co_await UserRoleWrites::deleteShopRole(*role.keyId);
    const WriteResult shared = co_await UserRoleWrites::deleteSharedRole(sharedKey);
    if (!own || !shared)
        co_return failedWith(RoleChange::Failure::RoleLeft);
    co_return RoleChange{};
}

} // namespace tindrel
