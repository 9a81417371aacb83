#include "sale_edit_writes.h"

#include "core/http/cloud_request.h"
#include "core/http/db_paths.h"
#include "model/record_reading.h"

namespace tindrel::SaleEditWrites {

namespace {

constexpr int kMaxRounds = 6;

bool pendingOf(const Json& sale) {
    const Json* p = findMember(sale, "pending");
    return p && p->is_boolean() && p->get<bool>();
}

bool canceledOf(const Json& sale) {
    const Json* c = findMember(sale, "canceled");
    return c && c->is_boolean() && c->get<bool>();
}

// The record's fields (null removes a field) and the change count one past the
// one read: the rules accept it only while nobody else changed the sale since,
// and the write names only the sale's own fields, so a seller whose role edits
// sales on hold may make it.
Json editOf(const Json& record, std::int64_t readCount) {
    Json body = record;
    const std::string prefix = std::string(ExactWrites::kMarkersKey) + "/";
    body[prefix + "seq"] = readCount + 1;
    return body;
}

} // namespace

QCoro::Task<SaleWrite> rewriteSale(QString saleKey, SaleTransactionModel record, bool mustBePending,
                                   std::optional<QString> seller) {
    SaleWrite out;
    QUrl url;
    try {
        if (!isValidKey(saleKey)) {
            out.status = SaleWrite::Status::Gone;
            out.result = WriteResult::badInput();
            co_return out;
        }
        url = DbPath::shop(QStringList{QStringLiteral("Sales Transition"), saleKey});
    } catch (const InvalidPathError&) {
        out.result = WriteResult::badInput();
        co_return out;
    }
    record.keyId.reset();
    const Json fields = record.toJson();
    bool unclear = false;
    std::optional<std::int64_t> refusedAt; // the change count read before a refused write
    int refusedStatus = 0;
    for (int round = 0; round < kMaxRounds; ++round) {
        HttpResponse current;
        try {
            current = co_await CloudRequest::get(url);
        } catch (const RequestError&) {
            out.result = WriteResult::noAnswer();
            co_return out;
        }
        const std::optional<Json> value = parseJson(QByteArrayView(current.body));
        if (current.status != 200 || !value) {
            out.result = unclear ? WriteResult::noAnswer() : WriteResult::refused(current.status);
            co_return out;
        }
        if (!value->is_object()) {
            // Deleted meanwhile: never written under a key that is no longer a sale.
            out.status = SaleWrite::Status::Gone;
            out.result = WriteResult::refused(404);
            co_return out;
        }
        if (seller) {
            const Json* stored = findMember(*value, "sellerName");
            if (!stored || stored->is_null() || textualForm(*stored) != *seller) {
                out.status = SaleWrite::Status::NotOwn;
                out.result = WriteResult::refused(403);
                co_return out;
            }
        }
        if (mustBePending && (!pendingOf(*value) || canceledOf(*value))) {
            out.status = SaleWrite::Status::NotPending;
            out.result = WriteResult::refused(409);
            co_return out;
        }
        const std::int64_t count = ExactWrites::sequenceOf(*value);
        if (refusedAt && *refusedAt == count) {
            // Refused while nothing else changed the sale: the rules refuse this writer.
            out.result = WriteResult::refused(refusedStatus);
            co_return out;
        }
        HttpResponse answer;
        // Once sent, a later round may find this very write applied: the sale is
        // then no longer pending because of it.
        mustBePending = false;
        try {
            answer = co_await CloudRequest::patch(url, dumpJson(editOf(fields, count)));
        } catch (const RequestError&) {
            // It may have been applied: the next round reads the sale again, and
            // writing the same fields twice changes nothing.
            unclear = true;
            continue;
        }
        if (answer.ok()) {
            out.status = SaleWrite::Status::Written;
            out.result = WriteResult::written(answer.status, saleKey);
            co_return out;
        }
        if (answer.status == 401 || answer.status == 403) {
            // Another write moved the change count first, or the rules refuse us:
            // the next read tells which.
            refusedAt = count;
            refusedStatus = answer.status;
            continue;
        }
        out.result = unclear ? WriteResult::noAnswer() : WriteResult::refused(answer.status);
        co_return out;
    }
    out.result = unclear ? WriteResult::noAnswer() : WriteResult::refused(412);
    co_return out;
}

QCoro::Task<WriteResult> moveStock(QString productKey, qint64 delta, QString changeId) {
    const ExactWrites::ChangeResult r = co_await ExactWrites::moveProductStock(
        std::move(productKey), double(delta), std::move(changeId), ExactWrites::Reading::Lenient);
    co_return r.result;
}

QCoro::Task<WriteResult> moveDue(QString customerKey, double delta, QString changeId) {
    const ExactWrites::ChangeResult r = co_await ExactWrites::moveCustomerDue(
        std::move(customerKey), delta, std::move(changeId), ExactWrites::Reading::Lenient);
    co_return r.result;
}

} // namespace tindrel::SaleEditWrites
