#pragma once

// Every write of the expense and income ledgers and of their categories. The
// entries and categories keep no key in memory: an edit or a delete first
// finds its entry by content (the last match in the node's order wins). Each
// write answers and throws nothing; the creates are exactly-once
// (ExactWrites::create).
//
// The cash balance follows the entries: once a write is known to be stored, a
// new entry moves the journal by its amount ("Dépense" out, "Revenu" in), an
// edit by the difference of the amounts, a deletion by the amount taken back,
// each an entry of the same type. Each movement's id is made from the entry's
// key (and the edit's id), so a second press after a lost answer books it once.

#include "model/finance_models.h"
#include "model/finance_rules.h"
#include "repository/write_result.h"

#include <QString>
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

// Stores the new entry under `key` (chosen by the form before its first press
// and kept until the save succeeds), then queues its journal entry.
QCoro::Task<WriteResult> createExpense(QString key, ExpenseModel expense);
QCoro::Task<WriteResult> createIncome(QString key, IncomeModel income);

// The last entry of the node whose label, amount text, date text and payment
// type equal the record's, as text.
QCoro::Task<Lookup> findExpense(ExpenseModel record);
QCoro::Task<Lookup> findIncome(IncomeModel record);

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
QCoro::Task<ContentChange> deleteExpense(ExpenseModel record);
QCoro::Task<ContentChange> deleteIncome(IncomeModel record);

// A new category under `key` (kept by the form until the save succeeds).
QCoro::Task<WriteResult> createCategory(FinanceSide side, QString key, QString name, QString description);
// The last category of the node carrying exactly that name.
QCoro::Task<Lookup> findCategory(FinanceSide side, QString name);
QCoro::Task<WriteResult> patchCategory(FinanceSide side, QString key, QString name, QString description);
// Deletes the last category carrying the name, unless an entry of its side is
// filed under it (read again now: InUse) or none carries it (NotFound).
QCoro::Task<ContentChange> deleteCategory(FinanceSide side, QString name);

} // namespace tindrel::FinanceWrites
