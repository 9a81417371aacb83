#pragma once

// The rules of the expense and income ledgers: the cash-journal entry of a new
// entry, the field checks of the entry and category forms, the comparison form
// of category names, and the figures of the register. Pure: no network, no widgets.

#include "core/util/field_check.h"
#include "model/finance_models.h"
#include "model/journal_models.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace tindrel {

enum class FinanceSide { Expense, Income };

// Node names of each side.
QString entriesNode(FinanceSide side);    // "Expense", "Income"
QString categoriesNode(FinanceSide side); // "Expense Category", "Income Category"

// The journal entry a new expense ("Dépense", money out) or income ("Revenu",
// money in) writes: its name, its date as date and id, its amount in and out.
DailyTransactionModel journalEntryFor(const ExpenseModel& expense);
DailyTransactionModel journalEntryFor(const IncomeModel& income);
// The entry an edit writes: the same type, moving the difference of the
// amounts (an expense raised from 12,5 to 1 500 takes 1 487,5 more out; one
// lowered gives money back, a negative amount), dated `now`, its id the
// record's date. The amount moved is 0 when the amount did not change.
DailyTransactionModel journalEntryForEdit(const ExpenseModel& before, const ExpenseModel& after, const QString& now);
DailyTransactionModel journalEntryForEdit(const IncomeModel& before, const IncomeModel& after, const QString& now);
// The entry a deletion writes: the same type, moving the amount back.
DailyTransactionModel journalEntryForRemoval(const ExpenseModel& removed, const QString& now);
DailyTransactionModel journalEntryForRemoval(const IncomeModel& removed, const QString& now);
// The amount an entry moved, as its journal entry counts it (0 when it does not read).
double entryAmount(const QString& amountText);

// Field checks of the entry forms; none when accepted.
ValidationResult checkEntryName(const QString& text);
// Empty or "null": "Veuillez entrer le montant"; not a number as typed
// (French or plain), not finite, zero or below, or above kMaxEntryAmount: "Entrez un montant valide".
inline constexpr double kMaxEntryAmount = 1e12;
ValidationResult checkEntryAmount(const QString& text);
// The stored form of an accepted amount: plain digits, a point for decimals
// ("12,5" gives "12.5", "15 000" gives "15000").
QString storedAmountText(const QString& typed);

// The comparison form of a stored category name: empty for an absent, empty
// or "null" name; white space at ASCII word boundaries removed; lower-cased.
QString categoryComparisonForm(const QString& storedName);
// The same for a typed name, lower-cased first (so "NULL" is empty too).
QString typedCategoryComparisonForm(const QString& typed);
// Removes every run of white space that ends right before an ASCII word
// character and every other white-space character right after one.
QString removeBoundaryBlanks(const QString& text);

enum class CategoryNameCheck { Accepted, Exists, Empty };
CategoryNameCheck checkNewCategoryName(const QString& typed, const QStringList& storedNames);
// An unchanged name passes; otherwise as a new one (the stored names include the edited one).
CategoryNameCheck checkEditedCategoryName(const QString& typed, const QString& original,
                                          const QStringList& storedNames);
// "Le nom de la catégorie existe déjà", "Entrez le nom de la catégorie", or empty.
QString categoryNameMessage(CategoryNameCheck check);

// True when no entry is filed under `name` (exact, case-sensitive).
bool categoryUnused(const QStringList& entryCategories, const QString& name);

// One row of the register, taken from a stored expense or income as it is.
struct FinanceEntry {
    QString date;
    QString category;
    QString label;
    QString paymentType;
    QString note;
    QString referenceNo;
    QString amountText;
    double amount = 0; // an amount that does not read is 0
    // Label, category, note and reference lower-cased once, when the row is made: a keystroke only compares.
    QStringList searchable;
};
FinanceEntry financeEntry(const ExpenseModel& expense);
FinanceEntry financeEntry(const IncomeModel& income);

inline const QString kNoCategoryKey = QStringLiteral("Sans catégorie");
// The entry's category, or "Sans catégorie" when it has none.
QString categoryKey(const FinanceEntry& entry);

// The period of the register: both ends included; `all` for the "Tout" preset.
struct PeriodScope {
    QDateTime start;
    QDateTime end;
    bool all = false;
};

// Indices of the entries whose date text reads as a date inside the period, in list order.
QList<int> entriesInPeriod(const QList<FinanceEntry>& entries, const PeriodScope& period);

struct EntryFilter {
    std::optional<QString> categoryKey; // none: every category
    QString search;                     // trimmed and lower-cased; empty: everything
};
bool entryPasses(const FinanceEntry& entry, const EntryFilter& filter);
// The entries of `inPeriod` that pass the filter, newest first by date text.
QList<int> visibleEntries(const QList<FinanceEntry>& entries, const QList<int>& inPeriod, const EntryFilter& filter);

struct BreakdownRow {
    QString key;
    double sum = 0;
};
// Sums by category key over the period's entries, largest first (first seen first among equals).
QList<BreakdownRow> breakdownByCategory(const QList<FinanceEntry>& entries, const QList<int>& inPeriod);

// Days the daily average divides by: 30 for "all"; whole days from start to end, plus one, at least 1.
int dayCount(const PeriodScope& period);

struct FinanceFigures {
    double total = 0; // over the visible entries
    int count = 0;    // visible entries
    double dailyAverage = 0;
    QString mainLabel; // "Principale · <key>" or "Catégorie principale"
    double mainSum = 0;
};
FinanceFigures financeFigures(const QList<FinanceEntry>& entries, const QList<int>& inPeriod, const QList<int>& visible,
                              const PeriodScope& period);

// The category filter after tapping a breakdown row: the tapped key, or none when it was chosen already.
std::optional<QString> tapCategory(const std::optional<QString>& chosen, const QString& tapped);

// A date cell: "05/03/2024" when the text reads as a date, else the text itself.
QString entryDateCell(const QString& dateText);

} // namespace tindrel
