#pragma once

// The saves of the expense and income ledgers, each an entry's write then its
// cash movement. Once a write is known to be stored, a new entry moves the
// journal by its amount ("Dépense" out, "Revenu" in), an edit by the
// difference of the amounts, a deletion by the amount taken back, each an
// entry of the same type. Each movement's id is made from the entry's key (and
// the edit's id), so a second press after a lost answer books it once. Each
// save answers and throws nothing; the writes are repository/finance_writes.h.

#include "core/write_result.h"
#include "model/finance_models.h"
#include "repository/finance_writes.h"

#include <QString>
#include <qcoro/qcorotask.h>

namespace tindrel::FinanceSaves {

// Stores the new entry under `key` (chosen by the form before its first press
// and kept until the save succeeds), then queues its journal entry.
QCoro::Task<WriteResult> createExpense(QString key, ExpenseModel expense);
QCoro::Task<WriteResult> createIncome(QString key, IncomeModel income);

// Rewrites the found entry with the record (a new "time"), then queues the
// movement of the difference between `original` (the entry as the form read
// it) and the record. `editId` is chosen by the form before its first press
// and kept until the save succeeds.
QCoro::Task<WriteResult> editExpense(QString key, QString editId, ExpenseModel original, ExpenseModel record);
QCoro::Task<WriteResult> editIncome(QString key, QString editId, IncomeModel original, IncomeModel record);

// Deletes the last entry equal to the record, then queues the movement taking
// its amount back. A deletion whose answer was lost is remembered while the
// program runs: pressed again, it finishes that entry (found gone, it is not
// looked for again by content) instead of answering NotFound.
QCoro::Task<FinanceWrites::ContentChange> deleteExpense(ExpenseModel record);
QCoro::Task<FinanceWrites::ContentChange> deleteIncome(IncomeModel record);

} // namespace tindrel::FinanceSaves
