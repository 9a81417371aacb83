#pragma once

#include "model/shop_models.h"

#include <QList>
#include <QPair>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

namespace tindrel {

// The fifteen permission labels shown on a sub-user's card, with their flags.
QList<QPair<QString, bool>> userPermissions(const UserRoleModel& role);

// Whether any of the seventeen flags a role dialog can grant is on
// (the article purchase list flag does not count).
bool grantsAnyPermission(const UserRoleModel& role);

// Turns every flag a role dialog sets through "Tout" on or off.
void setAllPermissions(UserRoleModel& role, bool on, bool includeArticleList);

// Field checks of the new sub-user form; empty text when accepted.
QString checkRoleEmail(const QString& email);
QString checkRolePassword(const QString& password);
QString checkRolePasswordConfirmation(const QString& password, const QString& confirmation);
QString checkRoleTitle(const QString& title);

// What the new sub-user dialog keeps from its first press until its save
// succeeds, so a press after an unclear answer finishes the same sub-user:
// the keys of both role copies, chosen before the first attempt, and the
// account made (or perhaps made) for an address.
struct NewSubUser {
    QString shopKey;
    QString sharedKey;
    QString accountEmail; // set before the account is asked for; cleared when it surely was not made
    QString accountUid;   // the account, once known

    // The keys, chosen now when not yet chosen.
    void chooseKeys();
    // Whether the e-mail and password must stay as they are: an account may exist for them.
    bool accountPending() const { return !accountEmail.isEmpty(); }
};

// How a role change ended. Nothing here shows a notice: the dialogs turn a
// failure into its French text (roleChangeText).
struct RoleChange {
    enum class Failure {
        None,
        NotSignedIn,    // no owner signed in: nothing was sent
        NoAnswer,       // a write got no answer
        EmailInUse,     // the account server knows the address already
        AccountRefused, // the account server refused the account
        RoleNotStored,  // the account was made but a role copy was not (the account is deleted again)
        EmptyTitle,     // nothing was sent
        Refused,        // the database refused a role copy (status)
        NoAccountId,    // the role names no account: nothing was sent
        RoleLeft,       // the account is deleted but a role copy could not be
        AccountKept,    // the account server refused to delete the account (status): nothing was deleted
    };
    Failure failure = Failure::None;
    int status = 0;
    QString code;       // the account server's error code of an AccountRefused, when it gave one
    NewSubUser pending; // of a create: what the dialog keeps for its next press

    bool ok() const { return failure == Failure::None; }
    explicit operator bool() const { return ok(); }
};

// The fixed French text of a failed role change; empty for success.
QString roleChangeText(const RoleChange& change);

// Creates the sign-in account and both copies of the role, exactly once
// however many presses it takes: `pending` is what the previous press left
// (RoleChange::pending), empty at the first. A refused role copy takes the
// account with it, so no account stays without its role; after an unclear
// answer everything is kept for the next press, which finds what was stored:
// the account by signing in with the same address and password (the account
// server only says the address is taken), the role copies by their keys.
QCoro::Task<RoleChange> createSubUser(QString email, QString password, UserRoleModel role, NewSubUser pending = {});

// The role's entry in the shared index: matched on its e-mail and on the
// shop key; none when not found.
QCoro::Task<std::optional<QString>> findSharedRoleKey(UserRoleModel role);
// The role's entry in the shop's node: the first with the same e-mail.
QCoro::Task<std::optional<QString>> findShopRoleKey(UserRoleModel role);

// Writes the title, role name and flags to both copies of the role.
QCoro::Task<RoleChange> updateSubUser(QString shopKey, QString sharedKey, UserRoleModel role);

// Deletes the sign-in account, then both copies of the role. When the account
// server refuses, nothing is deleted; an account it no longer knows (an earlier
// press whose answer was lost) leaves the role copies to delete.
QCoro::Task<RoleChange> deleteSubUser(QString sharedKey, UserRoleModel role);

} // namespace tindrel
