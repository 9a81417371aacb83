/*
 * Writes an expense or income entry and, once the write is known to be stored, hands the matching
 * cash movement to the journal. The public functions turn a model into its Json and its movement,
 * then share one coroutine per action for both ledgers. The write is awaited first, so a failed
 * one returns its result and moves no cash. Deletion also keeps a program-wide table of unclear
 * attempts, consulted before any search by content.
 */
#include "services/finance_saves.h"

#include "core/http/db_paths.h"
#include "core/session.h"
#include "core/util/dates.h"
#include "model/finance_rules.h"
#include "services/cash_journal.h"
#include "services/keyed_saves.h"

#include <functional>
#include <optional>

namespace tindrel::FinanceSaves {

namespace {

using FinanceWrites::ContentChange;
using FinanceWrites::Lookup;

// The step names of an entry's movement: "j" its creation, "e" + the edit's id
// an edit, "x" its deletion.
const QString kCreated = QStringLiteral("j");
// An entry can be edited many times but created and deleted once, so this step alone carries an
// extra id: entry "K" edited as "E1" books under "KeE1", its next edit "E2" under "KeE2".
const QString kEdited = QStringLiteral("e");
const QString kDeleted = QStringLiteral("x");

// Deletions sent without a clear answer, by the content they were found with:
// the entry's key, so a second press finishes that one.
services::KeyedSaves<QString>& unclearDeletions() {
    static services::KeyedSaves<QString> keys;
    return keys;
}

// The user and the ledger's node are part of the text, so equal fields in the other ledger or
// under another user don't pick up a remembered key. The separator keeps "ab" + "c" distinct from
// "a" + "bc".
QString contentOf(FinanceSide side, const QString& label, const QString& amount, const QString& date,
                  const QString& paymentType) {
    return QStringList{session().userKey, entriesNode(side), label, amount, date, paymentType}.join(QChar(0x1F));
}

// An edit that leaves the amount as it was has both sides at 0 and queues nothing.
void postMovement(DailyTransactionModel movement, QString id) {
    if (movement.paymentIn != 0 || movement.paymentOut != 0)
        postDailyTransaction(std::move(movement), std::move(id));
}

// Parameters are taken by value because the coroutine's frame must own them past the first
// suspension. The movement is posted without the zero test of postMovement().
QCoro::Task<WriteResult> createEntry(FinanceSide side, QString key, Json record, DailyTransactionModel movement) {
    const WriteResult stored = co_await FinanceWrites::storeEntry(side, key, std::move(record));
    if (stored.ok())
        postDailyTransaction(std::move(movement), services::stepId(key, kCreated));
    co_return stored;
}

// Rewrites the entry, then queues the movement of the difference, if any.
QCoro::Task<WriteResult> editEntry(FinanceSide side, QString key, Json record, QString editId,
                                   DailyTransactionModel movement) {
    // Tested before the write, since the movement's id is built from it: a bad id found later
    // would leave the entry rewritten with no movement to match.
    if (!isValidKey(editId))
        co_return WriteResult::badInput();
    const WriteResult written = co_await FinanceWrites::rewriteEntry(side, key, std::move(record));
    // The movement is not awaited, so the answer tells of the entry's write alone.
    if (written.ok())
        postMovement(std::move(movement), services::stepId(key, kEdited + editId));
    co_return written;
}

// Deletes the entry found by content (or the one an unclear earlier press
// deleted), then queues `reversal` under the entry's deletion id.
QCoro::Task<ContentChange> deleteEntry(FinanceSide side, std::function<QCoro::Task<Lookup>()> find, QString content,
                                       DailyTransactionModel reversal) {
    ContentChange change;
    // An empty key means that no unclear deletion is remembered for this content.
    QString key = unclearDeletions().progress(content);
    bool gone = false;
    if (!key.isEmpty()) {
        const std::optional<bool> stored = co_await FinanceWrites::entryExists(side, key);
        // Still unknown whether the entry is there: the key stays remembered, and the next press
        // asks again.
        if (!stored) {
            change.result = WriteResult::noAnswer();
            co_return change;
        }
        gone = !*stored; // deleted by the press whose answer was lost
    } else {
        const Lookup lookup = co_await find();
        if (lookup.outcome == Lookup::Outcome::Failed) {
            change.result = lookup.failure;
            co_return change;
        }
        if (lookup.outcome == Lookup::Outcome::NotFound) {
            change.outcome = ContentChange::Outcome::NotFound;
            co_return change;
        }
        key = lookup.key;
    }
    // No co_await inside a conditional expression: GCC 12 mishandles its temporaries.
    change.result = WriteResult::written(200, key);
    // The result was preset to a stored one, so an entry already gone passes the check below and
    // still gets its reversal, which the unclear press returned too early to queue.
    if (!gone)
        change.result = co_await FinanceWrites::removeEntry(side, key);
    if (!change.result.ok()) {
        // Only a lost answer leaves the deletion undecided. After a definite failure the key is
        // dropped, and the next press searches by content again.
        if (change.result.outcome == WriteResult::Outcome::NoAnswer)
            unclearDeletions().keep(content, key);
        else
            unclearDeletions().forget(content);
        change.outcome = ContentChange::Outcome::Failed;
        co_return change;
    }
    // Needed when two entries have the same content: with the first one's key forgotten, a new
    // press finds the second instead of taking it for the one already gone.
    unclearDeletions().forget(content);
    postMovement(std::move(reversal), services::stepId(key, kDeleted));
    change.outcome = ContentChange::Outcome::Written;
    co_return change;
}

} // namespace

QCoro::Task<WriteResult> createExpense(QString key, ExpenseModel expense) {
    return createEntry(FinanceSide::Expense, std::move(key), expense.toJson(), journalEntryFor(expense));
}

QCoro::Task<WriteResult> createIncome(QString key, IncomeModel income) {
    return createEntry(FinanceSide::Income, std::move(key), income.toJson(), journalEntryFor(income));
}

QCoro::Task<WriteResult> editExpense(QString key, QString editId, ExpenseModel original, ExpenseModel record) {
    // The difference comes from the two models passed in, not from a fresh read, so a retry with
    // the same arguments gives the same amount: an expense changed from 100 to 130 moves 30.
    DailyTransactionModel movement = journalEntryForEdit(original, record, storedDateTextNow());
    return editEntry(FinanceSide::Expense, std::move(key), record.toJson(), std::move(editId), std::move(movement));
}

QCoro::Task<WriteResult> editIncome(QString key, QString editId, IncomeModel original, IncomeModel record) {
    DailyTransactionModel movement = journalEntryForEdit(original, record, storedDateTextNow());
    return editEntry(FinanceSide::Income, std::move(key), record.toJson(), std::move(editId), std::move(movement));
}

QCoro::Task<ContentChange> deleteExpense(ExpenseModel record) {
    const FinanceSide side = FinanceSide::Expense;
    // Captures the record by value: the search runs inside deleteEntry(), which may resume after
    // this function has returned and its parameter is gone.
    std::function<QCoro::Task<Lookup>()> find = [record] { return FinanceWrites::findExpense(record); };
    return deleteEntry(side, std::move(find),
                       contentOf(side, record.expanseFor, record.amount, record.expenseDate, record.paymentType),
                       journalEntryForRemoval(record, storedDateTextNow()));
}

QCoro::Task<ContentChange> deleteIncome(IncomeModel record) {
    const FinanceSide side = FinanceSide::Income;
    std::function<QCoro::Task<Lookup>()> find = [record] { return FinanceWrites::findIncome(record); };
    // The content uses the record's own texts, so a second press resumes an unclear deletion when
    // label, amount, date and payment type are all unchanged.
    return deleteEntry(side, std::move(find),
                       contentOf(side, record.incomeFor, record.amount, record.incomeDate, record.paymentType),
                       journalEntryForRemoval(record, storedDateTextNow()));
}

} // namespace tindrel::FinanceSaves
