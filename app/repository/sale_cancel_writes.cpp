#include "sale_cancel_writes.h"

#include "core/http/cloud_request.h"
#include "core/http/db_paths.h"
#include "repository/database_write.h"
#include "repository/exact_writes.h"

namespace tindrel::SaleCancelWrites {

namespace {

const QString kSales = QStringLiteral("Sales Transition");
const QString kProgress = QStringLiteral("cancelProgress");

QStringList salePath(const QString& saleKey) {
    return QStringList{kSales, saleKey};
}

} // namespace

QCoro::Task<SaleRead> readSale(QString saleKey) {
    SaleRead out;
    QUrl url;
    try {
        if (!isValidKey(saleKey)) {
            out.result = WriteResult::badInput();
            co_return out;
        }
        url = DbPath::shop(salePath(saleKey));
    } catch (const InvalidPathError&) {
        out.result = WriteResult::badInput();
        co_return out;
    }
    HttpResponse answer;
    try {
        answer = co_await CloudRequest::get(url);
    } catch (const RequestError&) {
        out.result = WriteResult::noAnswer();
        co_return out;
    }
    if (!answer.ok()) {
        out.result = WriteResult::refused(answer.status);
        co_return out;
    }
    const std::optional<Json> parsed = parseJson(QByteArrayView(answer.body));
    if (!parsed || !(parsed->is_object() || parsed->is_null())) {
        out.result = WriteResult::refused(answer.status);
        co_return out;
    }
    out.exists = parsed->is_object();
    if (out.exists)
        out.record = *parsed;
    out.result = WriteResult::written(answer.status, saleKey);
    co_return out;
}

QString stepId(const QString& step) {
    return QStringLiteral("c") + step;
}

bool stepMarked(const Json& record, const QString& step) {
    const Json* marks = findMember(record, "cancelProgress");
    if (!marks || !marks->is_object())
        return false;
    const Json* mark = findMember(*marks, stepId(step).toStdString());
    return mark && mark->is_boolean() && mark->get<bool>();
}

QCoro::Task<WriteResult> restock(QString productKey, qint64 quantity, QString changeId) {
    const ExactWrites::ChangeResult r = co_await ExactWrites::moveProductStock(
        std::move(productKey), double(quantity), std::move(changeId), ExactWrites::Reading::Lenient);
    co_return r.result;
}

QCoro::Task<WriteResult> lowerDue(QString customerKey, double amount, QString changeId) {
    const ExactWrites::ChangeResult r = co_await ExactWrites::moveCustomerDue(
        std::move(customerKey), -amount, std::move(changeId), ExactWrites::Reading::Lenient);
    co_return r.result;
}

QCoro::Task<WriteResult> markStep(QString saleKey, QString step) {
    QStringList path = salePath(saleKey);
    path.append(kProgress);
    Json fields = Json::object();
    fields[stepId(step).toStdString()] = true;
    co_return co_await DatabaseWrite::patch(DatabaseWrite::Base::Shop, std::move(path), std::move(fields));
}

QCoro::Task<WriteResult> markCancelled(QString saleKey) {
    Json fields = Json::object();
    fields["canceled"] = true;
    fields["pending"] = false;
    fields[kProgress.toStdString()] = nullptr;
    co_return co_await DatabaseWrite::patch(DatabaseWrite::Base::Shop, salePath(saleKey), std::move(fields));
}

QCoro::Task<WriteResult> deleteSale(QString saleKey) {
    if (!isValidKey(saleKey))
        co_return WriteResult::badInput();
    co_return co_await DatabaseWrite::remove(DatabaseWrite::Base::Shop, salePath(saleKey));
}

} // namespace tindrel::SaleCancelWrites
