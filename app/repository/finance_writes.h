#pragma once

// The one-node reads and writes of the expense and income ledgers and of their
// categories. The entries and categories keep no key in memory: an edit or a
// delete first finds its entry by content (the last match in the node's order
// wins). Each write answers and throws nothing; the creates are exactly-once
// (ExactWrites::create). An entry's save with its cash movement is
// services/finance_saves.h.

#include "core/write_result.h"
#include "model/finance_models.h"
#include "model/finance_rules.h"

#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

namespace tindrel::FinanceWrites {

// The entry found for an edit or a delete.
struct Lookup {
    enum class Outcome { Found, NotFound, Failed };
    Outcome outcome = Outcome::Failed;
    QString key;         // when found
    WriteResult failure; // when the node could not be read (Refused with its status, or NoAnswer)
    bool found() const { return outcome == Outcome::Found; }
};

// A change made on an entry found by content.
struct ContentChange {
    enum class Outcome { Written, NotFound, InUse, Failed };
    Outcome outcome = Outcome::Failed;
    WriteResult result; // the failure when Failed
    int inUse = 0;      // entries filed under the category when InUse
    bool ok() const { return outcome == Outcome::Written; }
};

// Stores a new entry of the side under `key`, exactly once.
QCoro::Task<WriteResult> storeEntry(FinanceSide side, QString key, Json record);

// The last entry of the node whose label, amount text, date text and payment
// type equal the record's, as text.
QCoro::Task<Lookup> findExpense(ExpenseModel record);
QCoro::Task<Lookup> findIncome(IncomeModel record);

// Rewrites the entry at `key` with the record's fields.
QCoro::Task<WriteResult> rewriteEntry(FinanceSide side, QString key, Json record);

// Whether the entry at `key` is still stored; none when that cannot be told.
QCoro::Task<std::optional<bool>> entryExists(FinanceSide side, QString key);

// Removes the entry at `key`.
QCoro::Task<WriteResult> removeEntry(FinanceSide side, QString key);

// A new category under `key` (kept by the form until the save succeeds).
QCoro::Task<WriteResult> createCategory(FinanceSide side, QString key, QString name, QString description);
// The last category of the node carrying exactly that name.
QCoro::Task<Lookup> findCategory(FinanceSide side, QString name);
QCoro::Task<WriteResult> patchCategory(FinanceSide side, QString key, QString name, QString description);
// Deletes the last category carrying the name, unless an entry of its side is
// filed under it (read again now: InUse) or none carries it (NotFound).
QCoro::Task<ContentChange> deleteCategory(FinanceSide side, QString name);

} // namespace tindrel::FinanceWrites
