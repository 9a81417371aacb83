#pragma once

#include "model/shop_models.h"

#include <QList>
#include <qcoro/qcorotask.h>

namespace tindrel {

// Sub-user roles: the shop's node "User Role" and the shared index
// "Admin Panel/User Role". Neither read fails towards its caller: a status
// other than 200 is no roles, and a failure ends with the roles read so far.
// Every role keeps its entry key in keyId.
class UserRoleRepo {
public:
    QCoro::Task<QList<UserRoleModel>> getAllUserRole() const;
    // The shared index entries of the signed-in shop (those whose databaseId is
    // the shop key), asked of the database by query: the index is never read
    // whole, since it lists every shop's sub-users.
    QCoro::Task<QList<UserRoleModel>> getAllUserRoleFromAdmin() const;
};

UserRoleRepo& userRoleRepo();

} // namespace tindrel
