/*
 * Validates, creates, updates and deletes a shop's sub-users, and turns each outcome into French
 * text. A sub-user is a sign-in account plus two copies of its role, one in the shop's own node
 * and one in a shared index, and no single request writes all three. The coroutines therefore run
 * the steps in a fixed order and report how far they got in a RoleChange. For a creation, the
 * NewSubUser inside that result must be passed back on the next press, because it holds the keys
 * and the account that let the work resume. The functions keep no state of their own between
 * calls.
 */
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

// A status of 0 means there is no HTTP status to show; accountRefusalText then picks the sentence
// without a number.
RoleChange failedWith(RoleChange::Failure failure, int status = 0) {
    RoleChange change;
    change.failure = failure;
    change.status = status;
    return change;
}

// Used by createSubUser for failures where the dialog must get its keys and account back; the
// plain overload returns an empty pending.
RoleChange failedWith(RoleChange::Failure failure, const NewSubUser& pending) {
    RoleChange change = failedWith(failure);
    change.pending = pending;
    return change;
}

// The keys of the role copies the shop holds for an account.
struct Copies {
    // Empty when the matching list has no entry for the account, which createSubUser reads as a
    // copy still to be written.
    std::optional<QString> shopKey;
    std::optional<QString> sharedKey;
};

// Reads both role lists in full and matches on the account's uid. The first entry with a key wins;
// an entry without a key is skipped, since nothing could be written to it again.
QCoro::Task<Copies> copiesOf(QString uid) {
    Copies found;
    for (const UserRoleModel& r : co_await userRoleRepo().getAllUserRole()) {
        if (r.userUid == uid && r.keyId && !found.shopKey)
            found.shopKey = r.keyId;
    }
    for (const UserRoleModel& r : co_await userRoleRepo().getAllUserRoleFromAdmin()) {
        if (r.userUid == uid && r.keyId && !found.sharedKey)
            found.sharedKey = r.keyId;
    }
    co_return found;
}

// A database write's failure in the terms of a role change.
RoleChange fromWrite(const WriteResult& result) {
    // Callers pass failed results only. NoAnswer is kept apart because the write may have been
    // applied; every other outcome becomes Refused with its status.
    if (result.outcome == WriteResult::Outcome::NoAnswer)
        return failedWith(RoleChange::Failure::NoAnswer);
    return failedWith(RoleChange::Failure::Refused, result.status);
}

RoleChange accountRefusal(const ApiResData& created, const NewSubUser& pending) {
    // The server can report a taken address by the flag or by the error code, so both are tested.
    // createSubUser makes the same test before it looks for an account to resume, and the two must
    // stay in step.
    const bool taken = created.emailInUse || created.errorCode == QLatin1String("auth/email-already-exists");
    RoleChange refused = failedWith(taken ? RoleChange::Failure::EmailInUse : RoleChange::Failure::AccountRefused,
                                    created.result.status);
    refused.code = created.errorCode;
    refused.pending = pending;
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
    // The prefix covers the whole family of ID token errors, which all have the same remedy:
    // signing in again.
    if (code.startsWith(QLatin1String("auth/id-token")) || code == QLatin1String("auth/argument-error"))
        return QString::fromUtf8("Votre session a expiré. Reconnectez-vous puis réessayez.");
    // Reached only by codes not handled above. With status 500 the text ends in "(500)"; with 0
    // the number is left out.
    if (change.status > 0)
        return QString::fromUtf8("Le serveur des comptes a refusé la création du compte (%1).").arg(change.status);
    return QString::fromUtf8("Le serveur des comptes a refusé la création du compte.");
}

} // namespace

// Each bool is a copy taken at the time of the call, so a list obtained earlier does not follow
// later changes to the role.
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
    // Has to come after the loop, because it overrides whatever the loop gave this flag. With on =
    // true and includeArticleList = false it ends up false; with on = false it is false either
    // way.
    r.purchaseArticleListPermission = includeArticleList && on;
}

// Looks for an @ and nothing more, so "a@b" passes here and the account server has the last word.
// Trimming and lower-casing happen later, in createSubUser.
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
    // Three characters or fewer stop here; from four on, accountPasswordStrength decides, and no
    // value from it means the password is accepted.
    if (password.size() <= 3)
        return QStringLiteral("Veuillez entrer un mot de passe plus grand");
    // Caught here rather than by the account server, which would refuse it after the busy notice.
    return accountPasswordStrength(password).value_or(QString());
}

QString checkRolePasswordConfirmation(const QString& password, const QString& confirmation) {
    if (confirmation.isEmpty())
        return QStringLiteral("Le mot de passe ne peut pas être vide");
    // Compared before the length test, so a short confirmation that differs is reported as a
    // mismatch rather than as too short.
    if (confirmation != password)
        return QStringLiteral("Mot de passe and confirm password does not match");
    if (confirmation.size() <= 3)
        return QStringLiteral("Veuillez entrer un mot de passe plus grand");
    return {};
}

QString checkRoleTitle(const QString& title) {
    // Trimmed first, so a title made only of spaces counts as empty.
    if (title.trimmed().isEmpty())
        return QString::fromUtf8("Le titre ou nom de l'utilisateur ne peut pas être vide");
    return {};
}

QString roleChangeText(const RoleChange& change) {
    using F = RoleChange::Failure;
    // There is no default case, so a compiler that checks enum switches can point out a Failure
    // added without its text; the return after the switch covers values outside the enum.
    switch (change.failure) {
    case F::None:
        return {};
    case F::NotSignedIn:
        return QString::fromUtf8("Vous devez être connecté.");
    case F::NoAnswer:
        // Only a creation can carry a pending account. Updates and deletions leave pending empty
        // and get the plain offline text.
        if (change.pending.accountPending())
            return QString::fromUtf8("Le serveur n'a pas répondu : l'utilisateur n'est peut-être pas entièrement créé. "
                                     "Vérifiez votre connexion puis appuyez de nouveau sur « Créer ».");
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
    case F::AccountKept:
        return QString::fromUtf8("Le serveur des comptes a refusé la suppression du compte (%1).").arg(change.status);
    }
    return QString::fromUtf8("Oups, erreur");
}

// Fills only empty keys, so calling it on every press is harmless: the first press picks both, and
// later ones keep them and write to the same two places.
void NewSubUser::chooseKeys() {
    if (shopKey.isEmpty())
        shopKey = ExactWrites::newKey();
    if (sharedKey.isEmpty())
        sharedKey = ExactWrites::newKey();
}

// Resumes from whatever pending holds. Say the first press creates the account but its answer is
// lost: pending returns with accountEmail set and accountUid empty. The second press is told the
// address is taken, finds the account by signing in, sees that a copy is missing and goes on to
// the role writes. Parameters are taken by value because the coroutine outlives its caller's
// arguments across each co_await.
QCoro::Task<RoleChange> createSubUser(QString email, QString password, UserRoleModel role, NewSubUser pending) {
    const std::optional<AuthUser> owner = CloudAuth::instance().currentUser();
    if (!owner)
        co_return failedWith(RoleChange::Failure::NotSignedIn, pending);
    const QString address = email.trimmed().toLower();
    pending.chooseKeys();
    // The dialog keeps the address while an account may exist for it; any other is a new one.
    if (pending.accountEmail != address) {
        // Only the account is forgotten; the two role keys stay, as they are not tied to an
        // address.
        pending.accountEmail.clear();
        pending.accountUid.clear();
    }
    // With the uid already known, a press skips the account server and goes straight to the role
    // writes.
    if (pending.accountUid.isEmpty()) {
        // Must be read before the next line sets accountEmail, after which accountPending() is
        // true in every case.
        const bool askedBefore = pending.accountPending(); // and got no answer
        // Set before the request goes out, so a lost answer returns a pending that says an account
        // may exist.
        pending.accountEmail = address;
        const ApiResData created = co_await ApiService::createUser(address, password);
        if (created.data) {
            pending.accountUid = created.data->userRecord.uid;
        } else if (created.result.outcome == WriteResult::Outcome::NoAnswer) {
            co_return failedWith(RoleChange::Failure::NoAnswer, pending);
        } else if (created.result.outcome == WriteResult::Outcome::BadInput) {
            // This request made no account, but an earlier unanswered one may have. The address is
            // therefore forgotten only when no such request came before.
            if (!askedBefore)
                pending.accountEmail.clear();
            co_return failedWith(RoleChange::Failure::NotSignedIn, pending);
        } else {
            const bool taken = created.emailInUse || created.errorCode == QLatin1String("auth/email-already-exists");
            std::optional<QString> ours;
            if (taken) {
                // An earlier attempt's account (a press that got no answer, or a request the
                // network re-sent after applying it), or someone else's: only an account of
                // this shop that the same password opens, and that is no whole sub-user yet, is
                // ours to finish. Copies an earlier dialog left of it are finished, not doubled.
                const ApiService::AccountOwner found = co_await ApiService::accountOf(address, password);
                if (found.result.outcome == WriteResult::Outcome::NoAnswer)
                    co_return failedWith(RoleChange::Failure::NoAnswer, pending);
                // The account must belong to the signed-in owner's shop; a password that opens it
                // is not enough.
                if (found.result && found.shopKey == owner->uid) {
                    const Copies copies = co_await copiesOf(found.uid);
                    // An account with both copies is a finished sub-user, so the press is reported
                    // as a taken address instead of overwriting its role.
                    if (!(copies.shopKey && copies.sharedKey)) {
                        ours = found.uid;
                        // A copy that exists lends its key, and a missing one keeps the key chosen
                        // above. With a shop copy under K1 and no shared copy, shopKey becomes K1
                        // and sharedKey stays as it was.
                        pending.shopKey = copies.shopKey.value_or(pending.shopKey);
                        pending.sharedKey = copies.sharedKey.value_or(pending.sharedKey);
                    }
                }
            }
            if (!ours) {
                // The address is not ours to finish, so accountPending() turns false and the form
                // may be edited again.
                pending.accountEmail.clear();
                co_return accountRefusal(created, pending);
            }
            pending.accountUid = *ours;
        }
    }
    // Nothing below needs the password, so the coroutine does not hold it during the role writes.
    password.clear();

    role.email = address;
    // Ties the role to the owner's shop; findSharedRoleKey later matches on this field.
    role.databaseId = owner->uid;
    role.userUid = pending.accountUid;
    role.keyId.reset();

    // Both copies, each under its kept key, so that a press after an unclear answer stores no second one.
    WriteResult written = co_await UserRoleWrites::createShopRole(pending.shopKey, role);
    // The shared copy is tried only once the shop copy is stored, so written ends up holding the
    // first failure or the final success.
    if (written)
        written = co_await UserRoleWrites::createSharedRole(pending.sharedKey, role);
    if (written)
        co_return RoleChange{};
    // Nothing is undone here, since the write may have gone through. The uid and both keys go back
    // in pending, and the next press repeats the writes under the same keys.
    if (written.outcome == WriteResult::Outcome::NoAnswer)
        co_return failedWith(RoleChange::Failure::NoAnswer, pending); // the next press finishes it
    // Refused: both copies or none, and no account without its role.
    co_await UserRoleWrites::deleteSharedRole(pending.sharedKey);
    co_await UserRoleWrites::deleteShopRole(pending.shopKey);
    // When the account cannot be deleted, the next press uses it rather than making another.
    if (co_await ApiService::deleteUser(pending.accountUid)) {
        // Cleared only once the deletion is confirmed. Otherwise accountUid stays set, and the
        // next press skips account creation.
        pending.accountEmail.clear();
        pending.accountUid.clear();
    }
    co_return failedWith(RoleChange::Failure::RoleNotStored, pending);
}

QCoro::Task<std::optional<QString>> findSharedRoleKey(UserRoleModel role) {
    const QList<UserRoleModel> shared = co_await userRoleRepo().getAllUserRoleFromAdmin();
    for (const UserRoleModel& r : shared) {
        // The shared index also holds other shops' roles, so the e-mail alone could pick the wrong
        // one. The e-mail comparison is exact, including case.
        if (r.email == role.email && r.databaseId == session().userKey && r.keyId)
            co_return r.keyId;
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> findShopRoleKey(UserRoleModel role) {
    const QList<UserRoleModel> own = co_await userRoleRepo().getAllUserRole();
    for (const UserRoleModel& r : own) {
        // No shop test is needed as in findSharedRoleKey, since this list is the shop's own.
        if (r.email == role.email && r.keyId)
            co_return r.keyId;
    }
    co_return std::nullopt;
}

QCoro::Task<RoleChange> updateSubUser(QString shopKey, QString sharedKey, UserRoleModel role) {
    if (role.userTitle.trimmed().isEmpty())
        co_return failedWith(RoleChange::Failure::EmptyTitle);
    // The shop copy goes first, and its failure leaves the shared copy untouched. If only the
    // shared patch fails, the shop copy already has the new values; calling again with the same
    // role patches both.
    const WriteResult own = co_await UserRoleWrites::patchShopRole(shopKey, role);
    if (!own)
        co_return fromWrite(own);
    const WriteResult shared = co_await UserRoleWrites::patchSharedRole(sharedKey, role);
    if (!shared)
        co_return fromWrite(shared);
    co_return RoleChange{};
}

QCoro::Task<RoleChange> deleteSubUser(QString sharedKey, UserRoleModel role) {
    // Both identifiers are checked before anything is sent, because a deleted account cannot be
    // brought back if the shop copy's key then turns out to be missing.
    if (!role.userUid || role.userUid->isEmpty() || !role.keyId)
        co_return failedWith(RoleChange::Failure::NoAccountId);
    const WriteResult account = co_await ApiService::deleteUser(*role.userUid);
    // A 404 means the account no longer exists, as after an earlier call that ended in RoleLeft.
    // Counting it as done lets a repeated call reach the copies that remain.
    const bool alreadyGone = account.outcome == WriteResult::Outcome::Refused && account.status == 404;
    if (!account && !alreadyGone) {
        if (account.outcome == WriteResult::Outcome::NoAnswer)
            co_return failedWith(RoleChange::Failure::NoAnswer);
        co_return failedWith(RoleChange::Failure::AccountKept, account.status);
    }
    const WriteResult own = co_await UserRoleWrites::deleteShopRole(*role.keyId);
    // Runs even when the shop copy's deletion failed, so one failure does not leave both copies
    // behind.
    const WriteResult shared = co_await UserRoleWrites::deleteSharedRole(sharedKey);
    if (!own || !shared)
        co_return failedWith(RoleChange::Failure::RoleLeft);
    co_return RoleChange{};
}

} // namespace tindrel
