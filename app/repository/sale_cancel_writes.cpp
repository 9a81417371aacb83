#include "sale_cancel_writes.h"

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
    return readRecord(kSales, std::move(saleKey));
}

QCoro::Task<RecordRead> readRecord(QString node, QString key) {
    RecordRead out;
    if (!isValidKey(key)) {
        out.result = WriteResult::badInput();
        co_return out;
    }
    const QStringList path{node, key};
    DatabaseWrite::ValueRead read = co_await DatabaseWrite::read(DatabaseWrite::Base::Shop, path);
    out.result = read.result;
    if (!read.result.ok())
        co_return out;
    out.result.key = key;
    out.exists = read.value.is_object();
    if (out.exists)
        out.record = std::move(read.value);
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
    return markStepIn(kSales, std::move(saleKey), std::move(step));
}

QCoro::Task<WriteResult> markStepIn(QString node, QString key, QString step) {
    QStringList path{node, key};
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
    return removeRecord(kSales, std::move(saleKey));
}

QCoro::Task<WriteResult> removeRecord(QString node, QString key) {
    if (!isValidKey(key))
        co_return WriteResult::badInput();
    const QStringList path{node, key};
    co_return co_await DatabaseWrite::remove(DatabaseWrite::Base::Shop, path);
}

} // namespace tindrel::SaleCancelWrites
