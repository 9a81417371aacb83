#include "repository/finance_writes.h"

#include "core/http/cloud_request.h"
#include "core/http/db_paths.h"
#include "model/record_reading.h"
#include "repository/database_write.h"
#include "repository/exact_writes.h"
#include "repository/node_reader.h"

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

Json categoryRecord(FinanceSide side, const QString& name, const QString& description) {
    if (side == FinanceSide::Expense)
        return ExpenseCategoryModel{name, description}.toJson();
    return IncomeCategoryModel{name, description}.toJson();
}

} // namespace

QCoro::Task<WriteResult> storeEntry(FinanceSide side, QString key, Json record) {
    return ExactWrites::create({entriesNode(side)}, std::move(key), std::move(record));
}

QCoro::Task<Lookup> findExpense(ExpenseModel record) {
    return findLast(entriesNode(FinanceSide::Expense), expenseMatcher(record));
}

QCoro::Task<Lookup> findIncome(IncomeModel record) {
    return findLast(entriesNode(FinanceSide::Income), incomeMatcher(record));
}

QCoro::Task<WriteResult> rewriteEntry(FinanceSide side, QString key, Json record) {
    return DatabaseWrite::patch(Base::Shop, {entriesNode(side), key}, std::move(record));
}

QCoro::Task<std::optional<bool>> entryExists(FinanceSide side, QString key) {
    QUrl url;
    try {
        const QStringList path{entriesNode(side), key};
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

QCoro::Task<WriteResult> removeEntry(FinanceSide side, QString key) {
    return DatabaseWrite::remove(Base::Shop, {entriesNode(side), key});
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
