#pragma once

#include "model/shop_models.h"

#include <QList>
#include <QPair>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>
#include <stdexcept>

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

// A role change that could not be made; the text is for the owner.
class RoleSaveError : public std::runtime_error {
public:
    explicit RoleSaveError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// Creates the sign-in account and both copies of the role. If a role copy
// cannot be written the account is deleted again, so no account exists
// without its role. False when the account server refused (its notice is
// already shown); throws RoleSaveError or RequestError on other failures.
QCoro::Task<bool> createSubUser(QString email, QString password, UserRoleModel role);

// The role's entry in the shared index: matched on its e-mail and on the
// shop key; none when not found.
QCoro::Task<std::optional<QString>> findSharedRoleKey(UserRoleModel role);
// The role's entry in the shop's node: the first with the same e-mail.
QCoro::Task<std::optional<QString>> findShopRoleKey(UserRoleModel role);

// Writes the title, role name and flags to both copies of the role.
QCoro::Task<> updateSubUser(QString shopKey, QString sharedKey, UserRoleModel role);

// Deletes the sign-in account, then both copies of the role. False when the
// account server refused (nothing is deleted then).
QCoro::Task<bool> deleteSubUser(QString sharedKey, UserRoleModel role);

} // namespace tindrel
