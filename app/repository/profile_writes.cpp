#include "repository/profile_writes.h"

#include "core/http/cloud_request.h"
#include "core/http/db_paths.h"
#include "repository/database_write.h"

namespace tindrel::ProfileWrites {

using DatabaseWrite::Base;

QCoro::Task<WriteResult> patchProfile(Json fields) {
    return DatabaseWrite::patch(Base::Shop, DbPath::node(QStringLiteral("Personal Information")), std::move(fields));
}

QCoro::Task<WriteResult> patchNewProfile(Json fields) {
    HttpResponse stored;
    try {
        stored = co_await CloudRequest::get(DbPath::shop(DbPath::node(QStringLiteral("Personal Information"))));
    } catch (const RequestError&) {
        co_return WriteResult::noAnswer();
    }
    if (!stored.ok())
        co_return WriteResult::refused(stored.status);
    const std::optional<Json> current = parseJson(QByteArrayView(stored.body));
    if (!current)
        co_return WriteResult::refused(stored.status);
    static const char* const kKept[] = {"invoiceCounter", "purchaseInvoiceCounter", "purchaseArticleInvoiceCounter",
                                        "dueInvoiceCounter"};
    for (const char* key : kKept)
        if (findMember(*current, key))
            fields.erase(key);
    if (findMember(*current, "remainingShopBalance")) {
        fields.erase("remainingShopBalance");
        fields.erase("shopOpeningBalance");
    }
    co_return co_await patchProfile(std::move(fields));
}

namespace {

// Whether the database still takes the signed-in user's token: a read of the shop's own profile.
QCoro::Task<bool> tokenAccepted() {
    try {
        const QUrl url = DbPath::shop({QStringLiteral("Personal Information"), QStringLiteral("companyName")});
        co_return (co_await CloudRequest::get(url)).status == 200;
    } catch (const std::exception&) {
        co_return false;
    }
}

} // namespace

QCoro::Task<WriteResult> putSeller(QString key, SellerInfoModel seller) {
    QUrl url;
    try {
        if (!isValidKey(key))
            co_return WriteResult::badInput();
        QStringList path = DbPath::node(QStringLiteral("Admin Panel/Seller List"));
        path.append(key);
        url = DbPath::root(path);
    } catch (const InvalidPathError&) {
        co_return WriteResult::badInput();
    }
    const QByteArray body = dumpJson(seller.toJson());
    // A PUT at a kept key never stores a second entry; the request helper re-sends
    // it once, and so does this loop, after an attempt that got no answer.
    for (int attempt = 0; attempt < 2; ++attempt) {
        HttpResponse answer;
        try {
            answer = co_await CloudRequest::put(url, body);
        } catch (const RequestError&) {
            continue;
        }
        if (answer.ok())
            co_return WriteResult::written(answer.status, key);
        if (answer.status == 401 && co_await tokenAccepted())
            co_return WriteResult::written(200, key);
        co_return WriteResult::refused(answer.status);
    }
    co_return WriteResult::noAnswer();
}

} // namespace tindrel::ProfileWrites
