#include "repository/finance_writes.h"

#include "core/cash_journal.h"
#include "core/http/cloud_request.h"
#include "core/http/db_paths.h"
#include "core/session.h"
#include "core/util/dates.h"
#include "model/record_reading.h"
#include "repository/database_write.h"
#include "repository/exact_writes.h"
#include "repository/node_reader.h"

#include <QHash>
#include <functional>
#include <optional>

namespace tindrel::FinanceWrites {

namespace {

using Base = DatabaseWrite::Base;

// What a walk of a whole node gave: every entry with its key, in node order.
struct NodeRead {
    bool ok = false;
    WriteResult failure;
    QList<QPair<QString, Json>> entries;
};

QCoro::Task<NodeRead> readWholeNode(QString node) {
    NodeRead read;
    QUrl url;
    try {
        url = DbPath::shop({node});
    } catch (const InvalidPathError&) {
        read.failure = WriteResult::badInput();
        co_return read;
    }
    HttpResponse answer;
    try {
        answer = co_await CloudRequest::get(url);
    } catch (const RequestError&) {
        read.failure = WriteResult::noAnswer();
        co_return read;
    }
    if (answer.status != 200) {
        read.failure = WriteResult::refused(answer.status);
        co_return read;
    }
    try {
        repository::WalkCount count;
        repository::walkEntries(
            node, QByteArrayView(answer.body), false,
            [&](const std::string& key, Json&& value) {
                if (!value.is_object())
                    return false;
                read.entries.append({fromStdString(key), std::move(value)});
                return true;
            },
            count);
    } catch (const std::exception&) {
        // A node cut short or unreadable: nothing in it can be trusted to be the last match.
        read.failure = WriteResult::refused(answer.status);
        co_return read;
    }
    read.ok = true;
    co_return read;
}

using Matcher = std::function<bool(const Json& entry)>;

QCoro::Task<Lookup> findLast(QString node, Matcher matches) {
    const NodeRead read = co_await readWholeNode(node);
    Lookup lookup;
    if (!read.ok) {
        lookup.failure = read.failure;
        co_return lookup;
    }
    lookup.outcome = Lookup::Outcome::NotFound;
    for (const auto& [key, value] : read.entries) {
        if (matches(value)) {
            lookup.outcome = Lookup::Outcome::Found;
            lookup.key = key; // a later match replaces an earlier one
        }
    }
    co_return lookup;
}

Matcher entryMatcher(const char* labelKey, const char* dateKey, QString label, QString amount, QString date,
                     QString paymentType) {
    return [=](const Json& e) {
        return fields::textual(e, labelKey) == label && fields::textual(e, "amount") == amount &&
               fields::textual(e, dateKey) == date && fields::textual(e, "paymentType") == paymentType;
    };
}

Matcher expenseMatcher(const ExpenseModel& r) {
    return entryMatcher("expanseFor", "expenseDate", r.expanseFor, r.amount, r.expenseDate, r.paymentType);
}
Matcher incomeMatcher(const IncomeModel& r) {
    return entryMatcher("incomeFor", "incomeDate", r.incomeFor, r.amount, r.incomeDate, r.paymentType);
}

// The id of an entry's movement: "j" its creation, "e" + the edit's id an
// edit, "x" its deletion.
QString movementId(const QString& entryKey, const QString& step) {
    return entryKey + step;
}

// Deletions sent without a clear answer, by the content they were found with:
// the entry's key, so a second press finishes that one.
QHash<QString, QString>& unclearDeletions() {
    static QHash<QString, QString> keys;
    return keys;
}

QString contentOf(const QString& node, const QString& label, const QString& amount, const QString& date,
                  const QString& paymentType) {
    return QStringList{session().userKey, node, label, amount, date, paymentType}.join(QChar(0x1F));
}

// Whether the entry is still stored; none when that cannot be told.
QCoro::Task<std::optional<bool>> entryExists(QString node, QString key) {
    QUrl url;
    try {
        const QStringList path{node, key};
        url = DbPath::shop(path);
    } catch (const InvalidPathError&) {
        co_return std::nullopt;
    }
    HttpResponse answer;
    try {
        answer = co_await CloudRequest::get(url);
    } catch (const RequestError&) {
        co_return std::nullopt;
    }
    const std::optional<Json> value = answer.status == 200 ? parseJson(QByteArrayView(answer.body)) : std::nullopt;
    if (!value)
        co_return std::nullopt;
    co_return !value->is_null();
}

// Deletes the entry found by content (or the one an unclear earlier press
// deleted), then queues `reversal` under the entry's deletion id.
QCoro::Task<ContentChange> deleteFound(QString node, Matcher matches, QString content, DailyTransactionModel reversal) {
    ContentChange change;
    QString key = unclearDeletions().value(content);
    bool gone = false;
    if (!key.isEmpty()) {
        const std::optional<bool> stored = co_await entryExists(node, key);
        if (!stored) {
            change.result = WriteResult::noAnswer();
            co_return change;
        }
        gone = !*stored; // deleted by the press whose answer was lost
    } else {
        const Lookup lookup = co_await findLast(node, std::move(matches));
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
    if (!gone) {
        const QStringList path{node, key};
        change.result = co_await DatabaseWrite::remove(Base::Shop, path);
    }
    if (!change.result.ok()) {
        if (change.result.outcome == WriteResult::Outcome::NoAnswer)
            unclearDeletions().insert(content, key);
        else
            unclearDeletions().remove(content);
        change.outcome = ContentChange::Outcome::Failed;
        co_return change;
    }
    unclearDeletions().remove(content);
    if (reversal.paymentIn != 0 || reversal.paymentOut != 0)
        postDailyTransaction(std::move(reversal), movementId(key, QStringLiteral("x")));
    change.outcome = ContentChange::Outcome::Written;
    co_return change;
}

// Rewrites the entry, then queues the movement of the difference, if any.
QCoro::Task<WriteResult> editFound(QString node, QString key, Json record, QString editId,
                                   DailyTransactionModel movement) {
    if (!isValidKey(editId))
        co_return WriteResult::badInput();
    const QStringList path{node, key};
    const WriteResult written = co_await DatabaseWrite::patch(Base::Shop, path, std::move(record));
    if (written.ok() && (movement.paymentIn != 0 || movement.paymentOut != 0))
        postDailyTransaction(std::move(movement), movementId(key, QStringLiteral("e") + editId));
    co_return written;
}

Json categoryRecord(FinanceSide side, const QString& name, const QString& description) {
    if (side == FinanceSide::Expense)
        return ExpenseCategoryModel{name, description}.toJson();
    return IncomeCategoryModel{name, description}.toJson();
}

} // namespace

QCoro::Task<WriteResult> createExpense(QString key, ExpenseModel expense) {
    const QStringList node{entriesNode(FinanceSide::Expense)};
    const WriteResult stored = co_await ExactWrites::create(node, key, expense.toJson());
    if (stored.ok())
        postDailyTransaction(journalEntryFor(expense), movementId(key, QStringLiteral("j")));
    co_return stored;
}

QCoro::Task<WriteResult> createIncome(QString key, IncomeModel income) {
    const QStringList node{entriesNode(FinanceSide::Income)};
    const WriteResult stored = co_await ExactWrites::create(node, key, income.toJson());
    if (stored.ok())
        postDailyTransaction(journalEntryFor(income), movementId(key, QStringLiteral("j")));
    co_return stored;
}

QCoro::Task<Lookup> findExpense(ExpenseModel record) {
    return findLast(entriesNode(FinanceSide::Expense), expenseMatcher(record));
}

QCoro::Task<Lookup> findIncome(IncomeModel record) {
    return findLast(entriesNode(FinanceSide::Income), incomeMatcher(record));
}

QCoro::Task<WriteResult> editExpense(QString key, QString editId, ExpenseModel original, ExpenseModel record) {
    DailyTransactionModel movement = journalEntryForEdit(original, record, storedDateTextNow());
    return editFound(entriesNode(FinanceSide::Expense), std::move(key), record.toJson(), std::move(editId),
                     std::move(movement));
}

QCoro::Task<WriteResult> editIncome(QString key, QString editId, IncomeModel original, IncomeModel record) {
    DailyTransactionModel movement = journalEntryForEdit(original, record, storedDateTextNow());
    return editFound(entriesNode(FinanceSide::Income), std::move(key), record.toJson(), std::move(editId),
                     std::move(movement));
}

QCoro::Task<ContentChange> deleteExpense(ExpenseModel record) {
    const QString node = entriesNode(FinanceSide::Expense);
    return deleteFound(node, expenseMatcher(record),
                       contentOf(node, record.expanseFor, record.amount, record.expenseDate, record.paymentType),
                       journalEntryForRemoval(record, storedDateTextNow()));
}

QCoro::Task<ContentChange> deleteIncome(IncomeModel record) {
    const QString node = entriesNode(FinanceSide::Income);
    return deleteFound(node, incomeMatcher(record),
                       contentOf(node, record.incomeFor, record.amount, record.incomeDate, record.paymentType),
                       journalEntryForRemoval(record, storedDateTextNow()));
}

QCoro::Task<WriteResult> createCategory(FinanceSide side, QString key, QString name, QString description) {
    return ExactWrites::create({categoriesNode(side)}, key, categoryRecord(side, name, description));
}

QCoro::Task<Lookup> findCategory(FinanceSide side, QString name) {
    return findLast(categoriesNode(side), [name](const Json& e) { return fields::textual(e, "categoryName") == name; });
}

QCoro::Task<WriteResult> patchCategory(FinanceSide side, QString key, QString name, QString description) {
    return DatabaseWrite::patch(Base::Shop, {categoriesNode(side), key}, categoryRecord(side, name, description));
}

QCoro::Task<ContentChange> deleteCategory(FinanceSide side, QString name) {
    // The entries are read now, not taken from a list loaded earlier: an entry
    // filed meanwhile still keeps its category.
    const NodeRead entries = co_await readWholeNode(entriesNode(side));
    ContentChange change;
    if (!entries.ok) {
        change.result = entries.failure;
        co_return change;
    }
    QStringList used;
    for (const auto& entry : entries.entries)
        used << fields::textual(entry.second, "category");
    if (!categoryUnused(used, name)) {
        change.outcome = ContentChange::Outcome::InUse;
        change.inUse = int(used.count(name));
        co_return change;
    }
    Matcher byName = [name](const Json& e) { return fields::textual(e, "categoryName") == name; };
    const Lookup found = co_await findLast(categoriesNode(side), std::move(byName));
    if (found.outcome == Lookup::Outcome::Failed) {
        change.result = found.failure;
        co_return change;
    }
    if (found.outcome == Lookup::Outcome::NotFound) {
        change.outcome = ContentChange::Outcome::NotFound;
        co_return change;
    }
    const QStringList path{categoriesNode(side), found.key};
    change.result = co_await DatabaseWrite::remove(Base::Shop, path);
    change.outcome = change.result.ok() ? ContentChange::Outcome::Written : ContentChange::Outcome::Failed;
    co_return change;
}

} // namespace tindrel::FinanceWrites
