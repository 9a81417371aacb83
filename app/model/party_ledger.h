#pragma once

// The party ledger: one line per customer or supplier with what was sold to it
// or bought from it, what was paid and when it last dealt with the shop, the
// five figures over every line, and one party's operations over a period.
// Pure: the screen prepares the lines once per load and filters them through
// ListFilter (core/util/list_filter.h) on each keystroke or chip.

#include "model/party_models.h"
#include "model/trade_models.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace tindrel {

// The type chip that lets every party through.
inline const QString kLedgerAllTypes = QStringLiteral("Tout");

struct LedgerRow {
    CustomerModel party;
    bool supplier = false;
    int operations = 0;
    double total = 0;
    double paid = 0;                 // sum of total - due over the operations
    std::optional<QString> lastDate; // the greatest stored date text, none without operation
    double due = 0;                  // the party's stored due, read leniently
    QString name;                    // folded name (foldForSearch), for the search
};

// One line per distinct phone number, largest total first (equal totals keep
// the parties' loaded order). Several parties on one phone: the last gives the
// line its party, the first its place. Canceled operations, operations whose
// phone matches no party, sales of a supplier and purchases of a customer count
// nowhere.
QList<LedgerRow> ledgerRows(const QList<CustomerModel>& parties, const QList<SaleTransactionModel>& sales,
                            const QList<PurchaseTransactionModel>& purchases);

// The five figures, over every line whatever the chips and the search.
struct LedgerFigures {
    double customerSales = 0;
    double collected = 0;
    double customerDue = 0;
    double supplierPurchases = 0;
    double supplierDue = 0;
    bool operator==(const LedgerFigures& other) const = default;
};
LedgerFigures ledgerFigures(const QList<LedgerRow>& rows);

// "Tout", then each distinct non-empty type in order of first appearance.
QStringList ledgerTypeChips(const QList<CustomerModel>& parties);

struct LedgerFilter {
    QString type = kLedgerAllTypes;
    QString query; // trimmed and folded; empty passes all

    static LedgerFilter of(const QString& searchText, const QString& type);

    bool matches(const LedgerRow& row) const;
    bool narrows(const LedgerFilter& previous) const;
    bool operator==(const LedgerFilter& other) const = default;
};

// A stored date as "05/03/2024"; "—" when there is none or it is no date.
QString ledgerDayText(const std::optional<QString>& dateText);

// One sale of a customer or one purchase of a supplier, as the details list it.
struct LedgerOperation {
    QString date; // purchaseDate as stored, empty when absent
    QString invoiceNumber;
    double total = 0;
    double due = 0;
    bool canceled = false;
    int index = -1;       // position in the sales (customer) or the purchases (supplier)
    bool pending = false; // a sale on hold
};

// Every operation of the party, canceled ones included, in loaded order.
QList<LedgerOperation> ledgerOperations(const CustomerModel& party, const QList<SaleTransactionModel>& sales,
                                        const QList<PurchaseTransactionModel>& purchases);

// The operations whose date reads as a moment from `start` to `end` (both
// included), latest date text first; an unreadable date is never kept.
QList<LedgerOperation> ledgerOperationsBetween(const QList<LedgerOperation>& operations, const QDateTime& start,
                                               const QDateTime& end);

// Over the operations that are not canceled.
struct LedgerOperationFigures {
    double total = 0;
    double paid = 0; // total - remaining
    double remaining = 0;
};
LedgerOperationFigures ledgerOperationFigures(const QList<LedgerOperation>& operations);

// "Annulée", "En attente", "Due" or "Payée": the sale list's status, so both agree.
QString ledgerOperationStatus(const LedgerOperation& operation);

} // namespace tindrel
