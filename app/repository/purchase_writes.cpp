#include "purchase_writes.h"

#include "core/http/db_paths.h"
#include "model/serial_picking.h"

namespace tindrel {

PurchaseBook PurchaseBook::products() {
    return {QStringLiteral("Purchase Transition"),
            QStringLiteral("Products"),
            QStringLiteral("Achat"),
            QStringLiteral("purchaseInvoiceCounter"),
            false,
            false};
}

PurchaseBook PurchaseBook::articles() {
    return {QStringLiteral("Purchase Article Transition"),
            QStringLiteral("Articles"),
            QStringLiteral("Article"),
            QStringLiteral("purchaseArticleInvoiceCounter"),
            true,
            true};
}

namespace PurchaseWrites {

namespace {

// Built outside the coroutines: GCC 12 mishandles an initializer list inside a co_await expression.
QStringList itemPath(const PurchaseBook& book, const QString& itemKey) {
    QStringList path(book.catalogue);
    path.append(itemKey);
    return path;
}

} // namespace

QCoro::Task<ExactWrites::ChangeResult> takeInvoiceNumber(PurchaseBook book, QString changeId) {
    return ExactWrites::takeNumber(book.counterKey, std::move(changeId));
}

QCoro::Task<WriteResult> storePurchase(PurchaseBook book, QString purchaseKey, Json record) {
    return ExactWrites::create(QStringList(book.node), std::move(purchaseKey), std::move(record));
}

QCoro::Task<WriteResult> raiseLine(PurchaseBook book, QString itemKey, LineRaise line, QString changeId) {
    if (!isValidKey(itemKey))
        co_return WriteResult::badInput();
    Json prices = Json::object();
    prices["productSalePrice"] = line.salePrice.toStdString();
    prices["productPurchasePrice"] = line.purchasePrice.toStdString();
    prices["productDealerPrice"] = line.dealerPrice.toStdString();
    prices["productWholeSalePrice"] = line.wholesalePrice.toStdString();
    const QStringList path = itemPath(book, itemKey);
    const ExactWrites::ChangeResult r =
        co_await ExactWrites::moveStockWith(path, double(line.quantity), std::move(prices), std::move(changeId));
    co_return r.result;
}

QStringList serialsToAdd(const QStringList& typed) {
    QStringList out;
    for (const QString& s : typed) {
        if (!s.trimmed().isEmpty() && !out.contains(s))
            out << s;
    }
    return out;
}

QCoro::Task<WriteResult> addSerials(PurchaseBook book, QString itemKey, QStringList serials, QString changeId) {
    const QStringList added = serialsToAdd(serials);
    if (added.isEmpty())
        co_return WriteResult::written(200, itemKey);
    if (!isValidKey(itemKey))
        co_return WriteResult::badInput();
    ExactWrites::Compute compute = [added](const Json& current) -> std::optional<ExactWrites::Step> {
        // A stored value that is no list holds no number to keep.
        Json next = serialsMoved(current.is_array() ? current : Json(), QStringList(), added);
        const Json count(std::int64_t(next.size()));
        return ExactWrites::Step{std::move(next), count};
    };
    const QStringList path = itemPath(book, itemKey);
    const ExactWrites::ChangeResult r = co_await ExactWrites::change(path, QStringLiteral("serialNumber"),
                                                                     std::move(changeId), std::move(compute), true);
    co_return r.result;
}

QCoro::Task<WriteResult> raiseSupplierDue(QString customerKey, double amount, QString changeId) {
    const ExactWrites::ChangeResult r = co_await ExactWrites::moveCustomerDue(
        std::move(customerKey), amount, std::move(changeId), ExactWrites::Reading::Lenient);
    co_return r.result;
}

} // namespace PurchaseWrites

} // namespace tindrel
