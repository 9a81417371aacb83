#pragma once

// The writes of a finished pending sale. The sale is rewritten at the key it
// was read with, never found again by its invoice number; stock and due move
// through the exactly-once writes, each under an id made from the edit's own
// id, so a step run again after a failure or a lost answer never counts twice.

#include "core/write_result.h"
#include "model/trade_models.h"
#include "repository/exact_writes.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <qcoro/qcorotask.h>

namespace tindrel::SaleEditWrites {

struct SaleWrite {
    enum class Status {
        Written,
        Gone,       // no sale at that key any more: nothing written
        NotPending, // the sale was finished or cancelled meanwhile: nothing written
        NotOwn,     // a sub-user's edit of another seller's sale: nothing written
        Failed,     // refused or unanswered
    };
    Status status = Status::Failed;
    WriteResult result;
    bool ok() const { return status == Status::Written; }
};

// Rewrites the sale at `saleKey` with every field of `record` (fields the
// record leaves empty are removed, others stored alongside are kept), in one
// write of those fields that the rules take only while the sale's change count
// is still the one read just before. `mustBePending`: refuse a
// sale that is no longer on hold (false when this edit already wrote it and
// its answer was lost). `seller`: when set, refuse a sale stored under
// another seller name (a sub-user edits only its own sales).
QCoro::Task<SaleWrite> rewriteSale(QString saleKey, SaleTransactionModel record, bool mustBePending,
                                   std::optional<QString> seller = std::nullopt);

// Moves a product's stock by `delta` (stored text read leniently).
QCoro::Task<WriteResult> moveStock(QString productKey, qint64 delta, QString changeId);

// Moves a party's due by `delta`, decimals kept (stored text read leniently).
QCoro::Task<WriteResult> moveDue(QString customerKey, double delta, QString changeId);

} // namespace tindrel::SaleEditWrites
