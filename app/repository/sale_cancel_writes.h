#pragma once

// The writes of a sale's cancel and delete. A cancel puts each line's quantity
// back into stock and takes the sale's due off the customer, each as an
// exactly-once change whose id is made from the sale's key, and marks each
// step done on the sale itself ("cancelProgress"), so a cancel tried again
// after a failure, even in a later run of the app, skips what is done. The
// flags write that ends the cancel clears those marks.

#include "core/util/json.h"
#include "core/write_result.h"

#include <QString>
#include <qcoro/qcorotask.h>

namespace tindrel::SaleCancelWrites {

// The stored sale as the database holds it.
struct SaleRead {
    WriteResult result;
    bool exists = false;
    Json record; // an object when it exists
};
QCoro::Task<SaleRead> readSale(QString saleKey);
// The same for a record of another node (a purchase, by its book's node).
using RecordRead = SaleRead;
QCoro::Task<RecordRead> readRecord(QString node, QString key);

// The name a cancel step is marked under on the stored sale ("c" + line for a
// line's restock, "cd" for the customer's due); with the sale's key before it,
// the step's change id, distinct from the ids of the save.
QString stepId(const QString& step);

// Whether the stored sale marks `step` done by an earlier cancel attempt.
bool stepMarked(const Json& record, const QString& step);

// Puts `quantity` back into a product's stock, the stored text read leniently.
QCoro::Task<WriteResult> restock(QString productKey, qint64 quantity, QString changeId);

// Lowers a party's due by `amount` (decimals kept), the stored text read leniently.
QCoro::Task<WriteResult> lowerDue(QString customerKey, double amount, QString changeId);

// Marks `step` done on the stored sale, or on the record `key` of `node`.
QCoro::Task<WriteResult> markStep(QString saleKey, QString step);
QCoro::Task<WriteResult> markStepIn(QString node, QString key, QString step);

// {"canceled": true, "pending": false}, the step marks removed.
QCoro::Task<WriteResult> markCancelled(QString saleKey);

// Removes the stored sale, or the record `key` of `node`.
QCoro::Task<WriteResult> deleteSale(QString saleKey);
QCoro::Task<WriteResult> removeRecord(QString node, QString key);

} // namespace tindrel::SaleCancelWrites
