#pragma once

// The due list's filter: one row per party of the list's mode, largest due
// first, prepared once per load, and the pure rule of the search box and the
// "with a due" chip. The screen runs it through ListFilter
// (core/util/list_filter.h). Also the figures and the payments of the mode.

#include "model/party_models.h"

#include <QDate>
#include <QList>
#include <QString>

namespace tindrel {

struct DueListRow {
    QString name;  // folded (foldForSearch)
    QString phone; // as stored
    double due = 0;
};

DueListRow dueListRow(const CustomerModel& party);

struct DueListFilter {
    QString query; // trimmed and folded; empty passes all
    bool debtorsOnly = true;

    static DueListFilter of(const QString& searchText, bool debtorsOnly);

    bool matches(const DueListRow& row) const;
    bool narrows(const DueListFilter& previous) const;
    bool operator==(const DueListFilter& other) const = default;
};

// The parties of one mode (suppliers: type exactly "Fournisseur"), largest due
// first; equal dues keep their loaded order.
QList<CustomerModel> duePartiesOfMode(const QList<CustomerModel>& all, bool supplierMode);

// The payments of the mode's parties (matched by name), newest date text first.
QList<DueTransactionModel> duePaymentsOfMode(const QList<DueTransactionModel>& payments,
                                             const QList<CustomerModel>& ofMode);

// The four figures of the mode, whatever the search and the chip.
struct DueListFigures {
    double totalDue = 0; // sum of the debtors' dues (due above 0)
    int debtors = 0;
    double paidThisMonth = 0; // payments whose date falls in the month of `today`
    QString largestName;      // empty when there is no debtor
    double largestDue = 0;
    bool hasLargest = false;
};
DueListFigures dueListFigures(const QList<CustomerModel>& ofMode, const QList<DueTransactionModel>& paymentsOfMode,
                              const QDate& today);

} // namespace tindrel
