#pragma once

// The rewrite of a stored purchase by its edit. The purchase is found by its
// database key, never by its invoice number, and rewritten in one exactly-once
// change conditional on what was read just before: the lines and due it held
// then (the basis the stock and the supplier's due are corrected from) are kept
// in the change's marker, so a retry after a lost answer gets the same basis
// back instead of reading the already rewritten purchase.

#include "core/write_result.h"
#include "model/product_models.h"
#include "model/trade_models.h"
#include "repository/purchase_writes.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

namespace tindrel::PurchaseEditWrites {

struct Rewrite {
    enum class Status {
        Written,
        Gone,     // no purchase at that key any more: nothing written
        Canceled, // cancelled meanwhile (its stock already taken back): nothing written
        Failed,   // refused or unanswered
    };
    Status status = Status::Failed;
    WriteResult result;
    // What the purchase held just before it was rewritten.
    QList<ProductModel> storedLines; // code, name, quantity and serial numbers of each line
    double storedDue = 0;
    bool ok() const { return status == Status::Written; }
};

// Rewrites the fields an edit changes (lines, discount, total, due, change,
// paid flag, payment type, seller, time, and the amount paid where the book's
// edit keeps it following the due) of the purchase at `purchaseKey` in the
// book's node, under `changeId`. The supplier, number, date and cancel flag
// stay as stored.
QCoro::Task<Rewrite> rewritePurchase(PurchaseBook book, QString purchaseKey, PurchaseTransactionModel record,
                                     QString changeId);

// Moves a stock item's stock by `delta` (stored text read leniently). BadInput
// when the item is gone: it is never recreated.
QCoro::Task<WriteResult> moveItemStock(PurchaseBook book, QString itemKey, qint64 delta, QString changeId);

} // namespace tindrel::PurchaseEditWrites
