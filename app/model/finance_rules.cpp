#include "model/finance_rules.h"

#include "core/util/dates.h"
#include "core/util/numbers.h"

#include <QHash>
#include <algorithm>
#include <cmath>

namespace tindrel {

namespace {

DailyTransactionModel movement(const QString& name, const QString& date, const QString& id, double total, double amount,
                               bool in) {
    DailyTransactionModel e;
    e.name = name;
    e.date = date;
    e.id = id;
    e.type = in ? QStringLiteral("Revenu") : QString::fromUtf8("Dépense");
    e.total = total;
    e.paymentIn = in ? amount : 0;
    e.paymentOut = in ? 0 : amount;
    e.remainingBalance = amount; // replaced by the balance after the movement
    return e;
}

DailyTransactionModel journalEntry(const QString& name, const QString& date, const QString& amountText, bool in) {
    const double amount = entryAmount(amountText);
    return movement(name, date, date, amount, amount, in);
}

bool isAsciiWord(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
}

bool isNullText(const QString& text) {
    return text.isEmpty() || text == QLatin1String("null");
}

} // namespace

double entryAmount(const QString& amountText) {
    return readTypedNumber(amountText).value_or(0);
}

DailyTransactionModel journalEntryForEdit(const ExpenseModel& before, const ExpenseModel& after, const QString& now) {
    const double amount = moneyAmount(entryAmount(after.amount) - entryAmount(before.amount));
    DailyTransactionModel e =
        movement(after.expanseFor, now, after.expenseDate, entryAmount(after.amount), amount, false);
    e.expenseModel = after;
    return e;
}

DailyTransactionModel journalEntryForEdit(const IncomeModel& before, const IncomeModel& after, const QString& now) {
    const double amount = moneyAmount(entryAmount(after.amount) - entryAmount(before.amount));
    DailyTransactionModel e = movement(after.incomeFor, now, after.incomeDate, entryAmount(after.amount), amount, true);
    e.incomeModel = after;
    return e;
}

DailyTransactionModel journalEntryForRemoval(const ExpenseModel& removed, const QString& now) {
    const double amount = entryAmount(removed.amount);
    DailyTransactionModel e = movement(removed.expanseFor, now, removed.expenseDate, amount, -amount, false);
    e.expenseModel = removed;
    return e;
}

DailyTransactionModel journalEntryForRemoval(const IncomeModel& removed, const QString& now) {
    const double amount = entryAmount(removed.amount);
    DailyTransactionModel e = movement(removed.incomeFor, now, removed.incomeDate, amount, -amount, true);
    e.incomeModel = removed;
    return e;
}

QString entriesNode(FinanceSide side) {
    return side == FinanceSide::Expense ? QStringLiteral("Expense") : QStringLiteral("Income");
}

QString categoriesNode(FinanceSide side) {
    return side == FinanceSide::Expense ? QStringLiteral("Expense Category") : QStringLiteral("Income Category");
}

DailyTransactionModel journalEntryFor(const ExpenseModel& expense) {
    DailyTransactionModel e = journalEntry(expense.expanseFor, expense.expenseDate, expense.amount, false);
    e.expenseModel = expense;
    return e;
}

DailyTransactionModel journalEntryFor(const IncomeModel& income) {
    DailyTransactionModel e = journalEntry(income.incomeFor, income.incomeDate, income.amount, true);
    e.incomeModel = income;
    return e;
}

ValidationResult checkEntryName(const QString& text) {
    // A name of blanks alone would give a row nobody can read or find again.
    if (isNullText(text) || text.trimmed().isEmpty())
        return QStringLiteral("Veuillez entrer le nom");
    return std::nullopt;
}

ValidationResult checkEntryAmount(const QString& text) {
    if (isNullText(text) || text.trimmed().isEmpty())
        return QStringLiteral("Veuillez entrer le montant");
    const std::optional<double> amount = readTypedNumber(text);
    // Zero or less would move the cash balance the wrong way (an expense raising it); past a
    // thousand billion the figure is a slip of the keyboard, and no longer kept digit for digit.
    if (!amount || !std::isfinite(*amount) || *amount <= 0 || *amount > kMaxEntryAmount)
        return QStringLiteral("Entrez un montant valide");
    return std::nullopt;
}

QString storedAmountText(const QString& typed) {
    return plainNumberText(readTypedNumber(typed).value_or(0));
}

QString removeBoundaryBlanks(const QString& text) {
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        if (!text.at(i).isSpace()) {
            out.append(text.at(i));
            ++i;
            continue;
        }
        qsizetype j = i;
        while (j < n && text.at(j).isSpace())
            ++j;
        if (j < n && isAsciiWord(text.at(j))) {
            i = j; // the whole run before a word character goes
            continue;
        }
        if (i > 0 && isAsciiWord(text.at(i - 1))) {
            ++i; // one blank right after a word character goes
            continue;
        }
        out.append(text.at(i));
        ++i;
    }
    return out;
}

QString categoryComparisonForm(const QString& storedName) {
    if (isNullText(storedName))
        return {};
    return removeBoundaryBlanks(storedName).toLower();
}

QString typedCategoryComparisonForm(const QString& typed) {
    const QString lower = typed.toLower();
    if (isNullText(lower))
        return {};
    return removeBoundaryBlanks(lower);
}

namespace {

bool formTaken(const QString& typed, const QStringList& storedNames) {
    const QString form = typedCategoryComparisonForm(typed);
    return std::any_of(storedNames.begin(), storedNames.end(),
                       [&](const QString& name) { return categoryComparisonForm(name) == form; });
}

} // namespace

CategoryNameCheck checkNewCategoryName(const QString& typed, const QStringList& storedNames) {
    if (formTaken(typed, storedNames))
        return CategoryNameCheck::Exists;
    if (typed.isEmpty())
        return CategoryNameCheck::Empty;
    return CategoryNameCheck::Accepted;
}

CategoryNameCheck checkEditedCategoryName(const QString& typed, const QString& original,
                                          const QStringList& storedNames) {
    if (!typed.isEmpty() && typed == original)
        return CategoryNameCheck::Accepted;
    return checkNewCategoryName(typed, storedNames);
}

QString categoryNameMessage(CategoryNameCheck check) {
    switch (check) {
    case CategoryNameCheck::Exists:
        return QString::fromUtf8("Le nom de la catégorie existe déjà");
    case CategoryNameCheck::Empty:
        return QString::fromUtf8("Entrez le nom de la catégorie");
    case CategoryNameCheck::Accepted:
        break;
    }
    return {};
}

bool categoryUnused(const QStringList& entryCategories, const QString& name) {
    return !entryCategories.contains(name, Qt::CaseSensitive);
}

namespace {

FinanceEntry prepared(FinanceEntry e) {
    e.amount = toNum(e.amountText);
    e.searchable = {e.label.toLower(), e.category.toLower(), e.note.toLower(), e.referenceNo.toLower()};
    return e;
}

} // namespace

FinanceEntry financeEntry(const ExpenseModel& expense) {
    return prepared({expense.expenseDate, expense.category, expense.expanseFor, expense.paymentType, expense.note,
                     expense.referenceNo, expense.amount});
}

FinanceEntry financeEntry(const IncomeModel& income) {
    return prepared({income.incomeDate, income.category, income.incomeFor, income.paymentType, income.note,
                     income.referenceNo, income.amount});
}

QString categoryKey(const FinanceEntry& entry) {
    return entry.category.isEmpty() ? kNoCategoryKey : entry.category;
}

QList<int> entriesInPeriod(const QList<FinanceEntry>& entries, const PeriodScope& period) {
    QList<int> out;
    for (int i = 0; i < entries.size(); ++i) {
        const std::optional<QDateTime> moment = parseDateTime(entries.at(i).date);
        if (moment && moment->isValid() && *moment >= period.start && *moment <= period.end)
            out << i;
    }
    return out;
}

bool entryPasses(const FinanceEntry& entry, const EntryFilter& filter) {
    if (filter.categoryKey && categoryKey(entry) != *filter.categoryKey)
        return false;
    if (filter.search.isEmpty())
        return true;
    return std::any_of(entry.searchable.begin(), entry.searchable.end(),
                       [&](const QString& field) { return field.contains(filter.search); });
}

QList<int> visibleEntries(const QList<FinanceEntry>& entries, const QList<int>& inPeriod, const EntryFilter& filter) {
    QList<int> out;
    for (int i : inPeriod) {
        if (entryPasses(entries.at(i), filter))
            out << i;
    }
    std::stable_sort(out.begin(), out.end(), [&](int a, int b) { return entries.at(a).date > entries.at(b).date; });
    return out;
}

QList<BreakdownRow> breakdownByCategory(const QList<FinanceEntry>& entries, const QList<int>& inPeriod) {
    QList<BreakdownRow> rows;
    QHash<QString, int> at;
    for (int i : inPeriod) {
        const QString key = categoryKey(entries.at(i));
        const auto found = at.constFind(key);
        if (found == at.constEnd()) {
            at.insert(key, int(rows.size()));
            rows.append({key, entries.at(i).amount});
        } else {
            rows[*found].sum += entries.at(i).amount;
        }
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [](const BreakdownRow& a, const BreakdownRow& b) { return a.sum > b.sum; });
    return rows;
}

int dayCount(const PeriodScope& period) {
    if (period.all)
        return 30;
    const double days = std::floor(double(period.start.msecsTo(period.end)) / 86400000.0) + 1;
    return days < 1 ? 1 : int(days);
}

FinanceFigures financeFigures(const QList<FinanceEntry>& entries, const QList<int>& inPeriod, const QList<int>& visible,
                              const PeriodScope& period) {
    FinanceFigures f;
    for (int i : visible)
        f.total += entries.at(i).amount;
    f.count = int(visible.size());
    double periodSum = 0;
    for (int i : inPeriod)
        periodSum += entries.at(i).amount;
    f.dailyAverage = periodSum / dayCount(period);
    const QList<BreakdownRow> rows = breakdownByCategory(entries, inPeriod);
    if (rows.isEmpty()) {
        f.mainLabel = QString::fromUtf8("Catégorie principale");
    } else {
        f.mainLabel = QString::fromUtf8("Principale · ") + rows.first().key;
        f.mainSum = rows.first().sum;
    }
    return f;
}

std::optional<QString> tapCategory(const std::optional<QString>& chosen, const QString& tapped) {
    if (chosen && *chosen == tapped)
        return std::nullopt;
    return tapped;
}

QString entryDateCell(const QString& dateText) {
    const std::optional<QDateTime> moment = parseDateTime(dateText);
    if (!moment || !moment->isValid())
        return dateText;
    return moment->date().toString(QStringLiteral("dd/MM/yyyy"));
}

} // namespace tindrel
