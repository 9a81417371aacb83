#pragma once

// The writes of a purchase's cancel and delete, for either book (products or
// articles). A cancel takes each line's quantity back out of the stock of the
// items that carry the line's code and hold that much, and takes the
// purchase's due off the supplier, each as an exactly-once change whose id is
// made from the purchase's key; each step is marked done on the purchase
// itself ("cancelProgress", as a sale's cancel does), so a cancel tried again
// after a failure, even in a later run of the app, skips what is done. The
// flag write that ends the cancel clears those marks.

#include "core/util/json.h"
#include "core/write_result.h"
#include "repository/purchase_writes.h"
#include "repository/sale_cancel_writes.h"

#include <QString>
#include <qcoro/qcorotask.h>

namespace tindrel::PurchaseCancelWrites {

// The stored purchase as the database holds it.
QCoro::Task<SaleCancelWrites::RecordRead> readPurchase(PurchaseBook book, QString purchaseKey);

// Takes `quantity` back out of the item's stock when it holds at least that
// much. BadInput when the item is gone or holds less: nothing is written.
QCoro::Task<WriteResult> takeBack(PurchaseBook book, QString itemKey, double quantity, QString changeId);

// Marks `step` done on the stored purchase.
QCoro::Task<WriteResult> markStep(PurchaseBook book, QString purchaseKey, QString step);

// {"canceled": true}, the step marks removed.
QCoro::Task<WriteResult> markCancelled(PurchaseBook book, QString purchaseKey);

// Removes the stored purchase.
QCoro::Task<WriteResult> deletePurchase(PurchaseBook book, QString purchaseKey);

} // namespace tindrel::PurchaseCancelWrites
