#include "user_role_repo.h"

#include "core/session.h"
#include "repository/node_reader.h"

namespace tindrel {

using repository::NodeSpec;

namespace {

NodeSpec roleNode(const char* node, NodeSpec::Place place) {
    NodeSpec spec;
    spec.node = QString::fromLatin1(node);
    spec.place = place;
    spec.status = NodeSpec::Status::Require200;
    spec.keepKey = true;
    spec.onFailure = NodeSpec::OnFailure::Caught;
    return spec;
}

} // namespace

QCoro::Task<QList<UserRoleModel>> UserRoleRepo::getAllUserRole() const {
    return repository::readNode<UserRoleModel>(roleNode("User Role", NodeSpec::Place::Shop));
}

QCoro::Task<QList<UserRoleModel>> UserRoleRepo::getAllUserRoleFromAdmin() const {
    NodeSpec spec = roleNode("Admin Panel/User Role", NodeSpec::Place::Root);
    spec.query.append({QStringLiteral("orderBy"), QStringLiteral("\"databaseId\"")});
    spec.query.append({QStringLiteral("equalTo"), dumpJsonText(jsonString(session().userKey))});
    spec.needsShop = true; // without a shop there is nothing of its own to ask for
    return repository::readNode<UserRoleModel>(spec);
}

UserRoleRepo& userRoleRepo() {
    static UserRoleRepo repo;
    return repo;
}

} // namespace tindrel
