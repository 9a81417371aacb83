/*
 * Builds the party ledger from the loaded parties, sales and purchases. Parties become rows
 * indexed by phone number, then each operation is added to the row its phone finds; the phone is
 * the only link between the two and must match exactly. The overall figures and the filter work on
 * those finished rows. One party's details take a separate path: its operations are collected from
 * the full lists, cut to a period, then summed.
 */
#include "model/party_ledger.h"

#include "core/util/dates.h"
#include "core/util/numbers.h"
#include "core/util/text_fold.h"

#include <QHash>
#include <QSet>
#include <algorithm>

namespace tindrel {

namespace {

// byPhone holds positions in `rows`, so the rows must not be reordered until the last operation
// has been added.
template <class Operation>
void addOperation(QList<LedgerRow>& rows, const QHash<QString, int>& byPhone, const Operation& op, bool supplierRows) {
    if (op.isCanceled.value_or(false) || !op.customerPhone)
        return;
    const auto found = byPhone.constFind(*op.customerPhone);
    if (found == byPhone.constEnd())
        return;
    LedgerRow& row = rows[*found];
    if (row.supplier != supplierRows)
        return;
    const double total = op.totalAmount.value_or(0);
    ++row.operations;
    row.total += total;
    // An operation of 1000 with 400 due adds 600; one with no stored due counts as paid in full.
    row.paid += total - op.dueAmount.value_or(0);
    // Dates are compared as text, so the greatest is the latest only where the texts sort as their
    // dates do.
    if (op.purchaseDate && (!row.lastDate || *op.purchaseDate > *row.lastDate))
        row.lastDate = *op.purchaseDate;
}

bool pendingOf(const SaleTransactionModel& sale) {
    return sale.pending.value_or(false);
}
// Purchases have no hold state here; this overload lets collectOperations serve both kinds of
// record.
bool pendingOf(const PurchaseTransactionModel&) {
    return false;
}

template <class Operation>
void collectOperations(QList<LedgerOperation>& out, const QString& phone, const QList<Operation>& list) {
    for (int i = 0; i < list.size(); ++i) {
        const Operation& op = list.at(i);
        if (!op.customerPhone || *op.customerPhone != phone)
            continue;
        // Canceled operations are kept with their flag, and `i` counts skipped records too, so it
        // is the position in the full list.
        out << LedgerOperation{op.purchaseDate.value_or(QString()),
                               op.invoiceNumber.value_or(QString()),
                               op.totalAmount.value_or(0),
                               op.dueAmount.value_or(0),
                               op.isCanceled.value_or(false),
                               i,
                               pendingOf(op)};
    }
}

} // namespace

QList<LedgerRow> ledgerRows(const QList<CustomerModel>& parties, const QList<SaleTransactionModel>& sales,
                            const QList<PurchaseTransactionModel>& purchases) {
    QList<LedgerRow> rows;
    QHash<QString, int> byPhone;
    byPhone.reserve(parties.size());
    for (const CustomerModel& p : parties) {
        auto found = byPhone.find(p.phoneNumber);
        if (found == byPhone.end()) {
            // The position is the row count before the append, so the insert has to come first.
            found = byPhone.insert(p.phoneNumber, int(rows.size()));
            rows.append(LedgerRow{});
        }
        // Taken after the append, which may move the rows in memory. A later party on the same
        // phone overwrites these fields: with A and C on one phone and B between them, the rows
        // are C, then B.
        LedgerRow& row = rows[*found];
        row.party = p;
        row.supplier = p.isSupplier();
        row.due = toNum(p.dueAmount);
        row.name = foldForSearch(p.customerName);
    }
    // Operations wait until every party is in, because a later party on the same phone can still
    // change the row's supplier flag, which decides whether sales or purchases count.
    for (const SaleTransactionModel& s : sales)
        addOperation(rows, byPhone, s, false);
    for (const PurchaseTransactionModel& p : purchases)
        addOperation(rows, byPhone, p, true);
    // Sorting comes last, since it makes the positions in byPhone stale.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const LedgerRow& a, const LedgerRow& b) { return a.total > b.total; });
    return rows;
}

LedgerFigures ledgerFigures(const QList<LedgerRow>& rows) {
    LedgerFigures f;
    for (const LedgerRow& r : rows) {
        // What was paid to suppliers enters none of the figures; only customers have a collected
        // amount.
        if (r.supplier) {
            f.supplierPurchases += r.total;
            f.supplierDue += r.due;
        } else {
            f.customerSales += r.total;
            f.collected += r.paid;
            f.customerDue += r.due;
        }
    }
    return f;
}

QStringList ledgerTypeChips(const QList<CustomerModel>& parties) {
    QStringList chips{kLedgerAllTypes};
    QSet<QString> seen;
    for (const CustomerModel& p : parties) {
        // A type spelled like the all-types chip would make a second "Tout".
        if (p.type.isEmpty() || p.type == kLedgerAllTypes || seen.contains(p.type))
            continue;
        seen.insert(p.type);
        chips << p.type;
    }
    return chips;
}

LedgerFilter LedgerFilter::of(const QString& searchText, const QString& type) {
    // The query is folded the same way as LedgerRow::name, or the two would not match. A search of
    // blanks becomes empty and passes every row of the chosen type.
    return LedgerFilter{type, foldForSearch(searchText.trimmed())};
}

bool LedgerFilter::matches(const LedgerRow& row) const {
    if (type != kLedgerAllTypes && row.party.type != type)
        return false;
    return query.isEmpty() || row.name.contains(query) || row.party.phoneNumber.contains(query);
}

bool LedgerFilter::narrows(const LedgerFilter& previous) const {
    // True when every row passing this filter also passed the previous one, so the earlier result
    // can be searched in place of all rows. Going from "ma" to "mar" narrows; going back does not,
    // nor does any change of type.
    return type == previous.type && query.contains(previous.query);
}

QString ledgerDayText(const std::optional<QString>& dateText) {
    if (!dateText)
        return QString::fromUtf8("—");
    const std::optional<QDateTime> when = parseDateTime(*dateText);
    if (!when)
        return QString::fromUtf8("—");
    // The day is the local one, which can differ from the day written in the stored text when that
    // carries another offset.
    return when->toLocalTime().date().toString(QStringLiteral("dd/MM/yyyy"));
}

QList<LedgerOperation> ledgerOperations(const CustomerModel& party, const QList<SaleTransactionModel>& sales,
                                        const QList<PurchaseTransactionModel>& purchases) {
    QList<LedgerOperation> out;
    if (party.isSupplier())
        collectOperations(out, party.phoneNumber, purchases);
    else
        collectOperations(out, party.phoneNumber, sales);
    return out;
}

QList<LedgerOperation> ledgerOperationsBetween(const QList<LedgerOperation>& operations, const QDateTime& start,
                                               const QDateTime& end) {
    QList<LedgerOperation> kept;
    for (const LedgerOperation& op : operations) {
        const std::optional<QDateTime> when = parseDateTime(op.date);
        // The period is tested on the parsed moment, while the sort below uses the stored text.
        if (when && when->isValid() && *when >= start && *when <= end)
            kept << op;
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const LedgerOperation& a, const LedgerOperation& b) { return a.date > b.date; });
    return kept;
}

LedgerOperationFigures ledgerOperationFigures(const QList<LedgerOperation>& operations) {
    LedgerOperationFigures f;
    for (const LedgerOperation& op : operations) {
        // Canceled operations stay in the list but not in its sums. With 1000 (400 due), 500 (none
        // due) and a canceled 300, the total is 1500, remaining 400 and paid 1100.
        if (op.canceled)
            continue;
        f.total += op.total;
        f.remaining += op.due;
    }
    f.paid = f.total - f.remaining;
    return f;
}

QString ledgerOperationStatus(const LedgerOperation& operation) {
    // The order of the tests sets the priority: canceled beats pending, and pending beats the
    // amount due, so a sale on hold with 400 due reads "En attente".
    if (operation.canceled)
        return QString::fromUtf8("Annulée");
    if (operation.pending)
        return QStringLiteral("En attente");
    return operation.due > 0 ? QStringLiteral("Due") : QString::fromUtf8("Payée");
}

} // namespace tindrel
