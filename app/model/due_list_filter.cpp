/*
 * Selects and orders the parties of one mode, then derives search rows, payments and totals from
 * them. The result of duePartiesOfMode is what duePaymentsOfMode and dueListFigures expect, so it
 * comes first. Rows and search text are folded by the same function, which lets matches() use a
 * plain contains on names.
 */
#include "model/due_list_filter.h"

#include "core/util/dates.h"
#include "core/util/numbers.h"
#include "core/util/text_fold.h"

#include <QSet>
#include <algorithm>

namespace tindrel {

DueListRow dueListRow(const CustomerModel& party) {
    return DueListRow{foldForSearch(party.customerName), party.phoneNumber, toNum(party.dueAmount)};
}

DueListFilter DueListFilter::of(const QString& searchText, bool debtorsOnly) {
    return DueListFilter{foldForSearch(searchText.trimmed()), debtorsOnly};
}

bool DueListFilter::matches(const DueListRow& row) const {
    // Written as a negation so that a NaN due is left out too.
    if (debtorsOnly && !(row.due > 0))
        return false;
    return query.isEmpty() || row.name.contains(query) || row.phone.contains(query);
}

// A text containing the new query also contains any part of it, so going from "du" to "dup" or
// "edu" narrows. Any change of the chip answers false.
bool DueListFilter::narrows(const DueListFilter& previous) const {
    return debtorsOnly == previous.debtorsOnly && query.contains(previous.query);
}

QList<CustomerModel> duePartiesOfMode(const QList<CustomerModel>& all, bool supplierMode) {
    // Each due is converted once here rather than at every comparison of the sort.
    QList<std::pair<double, CustomerModel>> keyed;
    for (const CustomerModel& p : all) {
        if (p.isSupplier() == supplierMode)
            keyed.append({toNum(p.dueAmount), p});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    QList<CustomerModel> out;
    out.reserve(keyed.size());
    for (auto& [due, p] : keyed)
        out << std::move(p);
    return out;
}

QList<DueTransactionModel> duePaymentsOfMode(const QList<DueTransactionModel>& payments,
                                             const QList<CustomerModel>& ofMode) {
    QSet<QString> names;
    for (const CustomerModel& p : ofMode)
        names.insert(p.customerName);
    QList<DueTransactionModel> out;
    for (const DueTransactionModel& t : payments) {
        if (names.contains(t.customerName))
            out << t;
    }
    // Compares the stored date texts; payments with equal texts keep their loaded order.
    std::stable_sort(out.begin(), out.end(), [](const DueTransactionModel& a, const DueTransactionModel& b) {
        return a.purchaseDate > b.purchaseDate;
    });
    return out;
}

DueListFigures dueListFigures(const QList<CustomerModel>& ofMode, const QList<DueTransactionModel>& paymentsOfMode,
                              const QDate& today) {
    DueListFigures f;
    for (const CustomerModel& p : ofMode) {
        const double due = toNum(p.dueAmount);
        if (!(due > 0))
            continue;
        f.totalDue += due;
        ++f.debtors;
        // The strict comparison keeps the first party met when two owe the same.
        if (!f.hasLargest || due > f.largestDue) {
            f.hasLargest = true;
            f.largestDue = due;
            f.largestName = p.customerName;
        }
    }
    for (const DueTransactionModel& t : paymentsOfMode) {
        const std::optional<QDateTime> when = parseDateTime(t.purchaseDate);
        if (!when)
            continue;
        // The day is taken in local time: 23:30 UTC on 31 March counts for April where clocks are
        // an hour ahead. Payments with unreadable dates were skipped above.
        const QDate day = when->toLocalTime().date();
        if (day.year() == today.year() && day.month() == today.month())
            f.paidThisMonth += t.payDueAmount;
    }
    return f;
}

} // namespace tindrel
