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

// The stored sale with the record's fields laid over it.
Json merged(Json stored, const Json& record) {
    if (!stored.is_object())
        stored = Json::object();
    for (auto it = record.begin(); it != record.end(); ++it) {
        if (it.value().is_null())
            stored.erase(it.key());
        else
            stored[it.key()] = it.value();
    }
    // A record that has had exactly-once changes counts this write as one:
    // the rules accept its change count only one past the stored one.
    if (auto markers = stored.find(ExactWrites::kMarkersKey); markers != stored.end() && markers->is_object()) {
        if (auto seq = markers->find("seq"); seq != markers->end() && seq->is_number_integer())
            *seq = seq->get<std::int64_t>() + 1;
    }
    return stored;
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
    for (int round = 0; round < kMaxRounds; ++round) {
        HttpHeaders readHeaders;
        readHeaders.append({QByteArray("X-Firebase-ETag"), QByteArray("true")});
        HttpResponse current;
        try {
            current = co_await CloudRequest::get(url, readHeaders);
        } catch (const RequestError&) {
            out.result = WriteResult::noAnswer();
            co_return out;
        }
        const std::optional<Json> value = parseJson(QByteArrayView(current.body));
        const QByteArray etag = current.header("ETag");
        if (current.status != 200 || !value || etag.isEmpty()) {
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
        HttpHeaders headers;
        headers.append({QByteArray("if-match"), etag});
        HttpResponse answer;
        // Once sent, a later round may find this very write applied (a re-sent
        // attempt answers 412): the sale is then no longer pending because of it.
        mustBePending = false;
        try {
            answer = co_await CloudRequest::put(url, dumpJson(merged(*value, fields)), headers);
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
        if (answer.status == 412)
            continue; // changed between the read and the write: read it again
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
