#pragma once

// Every write of the expense and income ledgers and of their categories. The
// entries and categories keep no key in memory: an edit or a delete first
// finds its entry by content (the last match in the node's order wins). Each
// write answers and throws nothing; the creates are exactly-once
// (ExactWrites::create), and only a new expense or income moves the cash
// journal and balance, once its record is known to be stored.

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

// Rewrites the found entry with the record (a new "time"); the journal and the balance stay.
QCoro::Task<WriteResult> patchExpense(QString key, ExpenseModel record);
QCoro::Task<WriteResult> patchIncome(QString key, IncomeModel record);

// Deletes the last entry equal to the record; the journal and the balance stay.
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
