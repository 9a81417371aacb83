#include "repository/purchase_cancel_writes.h"

#include "core/http/db_paths.h"
#include "repository/database_write.h"
#include "repository/exact_writes.h"

namespace tindrel::PurchaseCancelWrites {

QCoro::Task<SaleCancelWrites::RecordRead> readPurchase(PurchaseBook book, QString purchaseKey) {
    return SaleCancelWrites::readRecord(book.node, std::move(purchaseKey));
}

QCoro::Task<WriteResult> takeBack(PurchaseBook book, QString itemKey, double quantity, QString changeId) {
    if (!isValidKey(itemKey))
        co_return WriteResult::badInput();
    const QStringList location{book.catalogue, itemKey};
    const ExactWrites::ChangeResult r = co_await ExactWrites::takeStockIfHeld(location, quantity, std::move(changeId));
    co_return r.result;
}

QCoro::Task<WriteResult> markStep(PurchaseBook book, QString purchaseKey, QString step) {
    return SaleCancelWrites::markStepIn(book.node, std::move(purchaseKey), std::move(step));
}

QCoro::Task<WriteResult> markCancelled(PurchaseBook book, QString purchaseKey) {
    if (!isValidKey(purchaseKey))
        co_return WriteResult::badInput();
    Json fields = Json::object();
    fields["canceled"] = true;
    fields["cancelProgress"] = nullptr;
    const QStringList path{book.node, purchaseKey};
    co_return co_await DatabaseWrite::patch(DatabaseWrite::Base::Shop, path, std::move(fields));
}

QCoro::Task<WriteResult> deletePurchase(PurchaseBook book, QString purchaseKey) {
    return SaleCancelWrites::removeRecord(book.node, std::move(purchaseKey));
}

} // namespace tindrel::PurchaseCancelWrites
