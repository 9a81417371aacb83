#include "repository/profile_writes.h"

#include "core/http/db_paths.h"
#include "repository/database_write.h"

namespace tindrel::ProfileWrites {

using DatabaseWrite::Base;

QCoro::Task<WriteResult> patchProfile(Json fields) {
    return DatabaseWrite::patch(Base::Shop, DbPath::node(QStringLiteral("Personal Information")), std::move(fields));
}

QCoro::Task<WriteResult> postSeller(SellerInfoModel seller) {
    return DatabaseWrite::post(Base::Root, DbPath::node(QStringLiteral("Admin Panel/Seller List")), seller.toJson());
}

} // namespace tindrel::ProfileWrites
