#include "sale_writes.h"

#include "core/http/db_paths.h"
#include "repository/database_write.h"

namespace tindrel::SaleWrites {

namespace {

const QString kSales = QStringLiteral("Sales Transition");

} // namespace

QCoro::Task<ExactWrites::ChangeResult> takeInvoiceNumber(QString changeId) {
    return ExactWrites::takeNumber(QStringLiteral("invoiceCounter"), std::move(changeId));
}

QCoro::Task<WriteResult> storeSale(QString saleKey, SaleTransactionModel record) {
    record.keyId.reset();
    return ExactWrites::create(QStringList(kSales), std::move(saleKey), record.toJson());
}

QCoro::Task<NodeRead> readNode(QString node) {
    NodeRead out;
    out.entries = Json::object();
    const QStringList path = DbPath::node(node);
    DatabaseWrite::ValueRead read = co_await DatabaseWrite::read(DatabaseWrite::Base::Shop, path);
    out.result = read.result;
    if (read.result.ok() && read.value.is_object())
        out.entries = std::move(read.value);
    co_return out;
}

std::optional<QString> productKeyFor(const Json& products, const QString& code) {
    if (!products.is_object())
        return std::nullopt;
    for (auto it = products.begin(); it != products.end(); ++it) {
        const Json* c = findMember(it.value(), "productCode");
        if (c && !c->is_null() && textualForm(*c) == code)
            return QString::fromStdString(it.key());
    }
    return std::nullopt;
}

std::optional<QString> customerKeyFor(const Json& customers, const QString& phone) {
    if (!customers.is_object())
        return std::nullopt;
    std::optional<QString> found;
    for (auto it = customers.begin(); it != customers.end(); ++it) {
        const Json* p = findMember(it.value(), "phoneNumber");
        if (p && !p->is_null() && textualForm(*p) == phone)
            found = QString::fromStdString(it.key());
    }
    return found;
}

QCoro::Task<WriteResult> lowerStock(QString productKey, qint64 quantity, QString changeId) {
    const ExactWrites::ChangeResult r = co_await ExactWrites::moveProductStock(
        std::move(productKey), -double(quantity), std::move(changeId), ExactWrites::Reading::Lenient);
    co_return r.result;
}

QCoro::Task<WriteResult> raiseDue(QString customerKey, double amount, QString changeId) {
    const ExactWrites::ChangeResult r = co_await ExactWrites::moveCustomerDue(
        std::move(customerKey), amount, std::move(changeId), ExactWrites::Reading::Lenient);
    co_return r.result;
}

QCoro::Task<WriteResult> confirmProforma(QString proformaKey) {
    QStringList path(QStringLiteral("Proforma"));
    path.append(std::move(proformaKey));
    return DatabaseWrite::patch(DatabaseWrite::Base::Shop, std::move(path), Json{{"status", "confirmed"}});
}

} // namespace tindrel::SaleWrites
