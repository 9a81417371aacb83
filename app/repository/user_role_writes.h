#pragma once

// The writes of sub-user roles. A role has two copies: one in the shop's node
// "User Role", one in the shared index "Admin Panel/User Role" that sign-in
// reads. Each write returns a WriteResult and shows nothing.

#include "core/write_result.h"
#include "model/shop_models.h"

#include <QString>
#include <qcoro/qcorotask.h>

namespace tindrel::UserRoleWrites {

// A new copy of the whole role; the result's key is the entry the database made.
QCoro::Task<WriteResult> postShopRole(UserRoleModel role);
// A new shop copy under a key chosen before the first press (ExactWrites::newKey),
// stored once however many presses and unanswered attempts it takes.
QCoro::Task<WriteResult> createShopRole(QString key, UserRoleModel role);
// The same for the index copy. The owner may not read an index entry itself, only
// its own entries by query (databaseId = role.databaseId): after an unclear attempt,
// or a refusal that an applied earlier attempt also causes, that query tells
// whether the entry is stored before anything is written again.
QCoro::Task<WriteResult> createSharedRole(QString key, UserRoleModel role);

// The title, role name and permission flags of an existing copy, and only those.
QCoro::Task<WriteResult> patchShopRole(QString key, UserRoleModel role);
QCoro::Task<WriteResult> patchSharedRole(QString key, UserRoleModel role);

QCoro::Task<WriteResult> deleteShopRole(QString key);
QCoro::Task<WriteResult> deleteSharedRole(QString key);

} // namespace tindrel::UserRoleWrites
