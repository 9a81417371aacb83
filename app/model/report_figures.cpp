/*
 * Turns loaded records into report rows, tile totals and export cells. For purchases and dues, a
 * row builder reads each date, makes the amounts finite and fixes the order, storing in each row
 * the position of its record. The tiles functions then add up the rows picked by `shown`, and the
 * lines functions follow the same positions back to the records for their texts. Sales start from
 * ready SaleListRow rows, stock takes whole lists without `shown`, and article purchases are
 * summed straight from the records. Nothing is kept between calls, so records, rows and positions
 * passed together must come from the same load and keep their order.
 */
#include "model/report_figures.h"

#include "core/util/dates.h"
#include "core/util/format.h"
#include "core/util/numbers.h"

#include <algorithm>
#include <cmath>

namespace tindrel {

namespace {

// A running sum that stays finite: one absurd record must not blank a tile.
void addTo(double& sum, double value) {
    // The sum is tried first and kept only when finite, so a value that would overflow it is left
    // out and the earlier total survives: 1e308 plus 1e308 stays 1e308.
    const double next = sum + value;
    sum = std::isfinite(next) ? next : sum;
}

// Gives none both when the text does not parse and when it parses to an invalid date, so callers
// have a single case to test.
std::optional<qint64> momentOf(const QString& text) {
    const auto moment = parseDateTime(text);
    if (!moment || !moment->isValid())
        return std::nullopt;
    return moment->toMSecsSinceEpoch();
}

// The records whose date text reads, newest text first, equal texts in their
// loaded order: (position, moment).
template <class Record, class DateOf>
QList<std::pair<int, qint64>> datedOrder(const QList<Record>& records, DateOf dateOf) {
    QList<std::pair<int, qint64>> order;
    order.reserve(records.size());
    // Records without a readable date drop out here, so a place in the result is not a place in
    // `records`; the pair's first value carries the real position.
    for (int i = 0; i < records.size(); ++i) {
        if (const auto moment = momentOf(dateOf(records.at(i))))
            order.append({i, *moment});
    }
    // Compares the texts, not the parsed moments, so the order follows how the dates are written:
    // "2024-03-10" comes before "2024-03-09". The stable sort is what keeps equal texts in loaded
    // order.
    std::stable_sort(order.begin(), order.end(), [&](const auto& a, const auto& b) {
        return dateOf(records.at(a.first)) > dateOf(records.at(b.first));
    });
    return order;
}

} // namespace

// Infinity and NaN become 0, so later sums, comparisons and cells work on ordinary numbers.
// Negative amounts pass through unchanged.
double reportAmount(double value) {
    return std::isfinite(value) ? value : 0.0;
}

double reportAmount(const std::optional<double>& value) {
    return value ? reportAmount(*value) : 0.0;
}

// Both ends become epoch milliseconds, the unit of the rows' `at`, so time zones play no part in
// the comparison. Since the end is included, passing the next midnight as the end would also take
// in a row stamped exactly at that midnight.
ReportSpan ReportSpan::of(const QDateTime& start, const QDateTime& end) {
    return ReportSpan{start.toMSecsSinceEpoch(), end.toMSecsSinceEpoch()};
}

// ---- Sales ----------------------------------------------------------------

SalesReportTiles salesReportTiles(const QList<SaleListRow>& rows, const QList<int>& shown) {
    SalesReportTiles t;
    for (int i : shown) {
        const SaleListRow& r = rows.at(i);
        // Cancelled sales stay in the list and the export but add nothing to the count or the
        // amounts.
        if (r.status == SaleStatus::canceled)
            continue;
        ++t.sales;
        addTo(t.turnover, reportAmount(r.total));
        addTo(t.unpaid, reportAmount(r.due));
    }
    t.turnover = moneyAmount(t.turnover);
    t.unpaid = moneyAmount(t.unpaid);
    // Derived from the two finished figures rather than summed by itself, so it matches the tiles
    // beside it: totals of 100 and 50 with dues of 30 and 0 give turnover 150, unpaid 30, cashed
    // 120.
    t.cashed = moneyAmount(t.turnover - t.unpaid);
    return t;
}

// Cancellation is tested first, so a cancelled sale that still owes money reads as cancelled. An
// absent flag counts as not cancelled, and an absent, zero or negative due gives "Payée".
QString salesExportStatus(const SaleTransactionModel& sale) {
    if (sale.isCanceled.value_or(false))
        return QString::fromUtf8("Annulée");
    if (reportAmount(sale.dueAmount) > 0)
        return QStringLiteral("Due");
    return QString::fromUtf8("Payée");
}

// The nine titles stand in the order of the cells built in salesReportLines; a column added or
// moved in one must change in the other.
QStringList salesReportHeaders() {
    return {QStringLiteral("Date"),    QStringLiteral("Facture"),     QStringLiteral("Client"),
            QStringLiteral("Vendeur"), QStringLiteral("Paiement"),    QStringLiteral("Montant"),
            QString::fromUtf8("Dû"),   QString::fromUtf8("Bénéfice"), QStringLiteral("Statut")};
}

QList<QVariantList> salesReportLines(const QList<SaleTransactionModel>& sales, const QList<SaleListRow>& rows,
                                     const QList<int>& shown) {
    QList<QVariantList> out;
    out.reserve(shown.size());
    for (int i : shown) {
        // Two steps: `i` is a position in `rows`, and that row's `sale` is the position in
        // `sales`. Indexing `sales` with `i` would pick the wrong record whenever the two orders
        // differ.
        const SaleTransactionModel& s = sales.at(rows.at(i).sale);
        out.append({formatTxDate(s.purchaseDate.value_or(QString())), s.invoiceNumber.value_or(QString()),
                    s.customerName.value_or(QString()), s.sellerName.value_or(QString()),
                    s.paymentType.value_or(QString()), reportAmount(s.totalAmount), reportAmount(s.dueAmount),
                    reportAmount(s.lossProfit), salesExportStatus(s)});
    }
    return out;
}

// ---- Product purchases ------------------------------------------------------

QList<PurchaseReportRow> purchaseReportRows(const QList<PurchaseTransactionModel>& purchases) {
    const auto order = datedOrder(purchases, [](const PurchaseTransactionModel& p) -> const QString& {
        // The lambda returns a reference, so the empty text for a missing date has to outlive the
        // call; a local or temporary would leave it dangling.
        static const QString none;
        return p.purchaseDate ? *p.purchaseDate : none;
    });
    QList<PurchaseReportRow> rows;
    rows.reserve(order.size());
    for (const auto& [i, at] : order) {
        const PurchaseTransactionModel& p = purchases.at(i);
        // Filled by position, so the values must follow the field order of PurchaseReportRow:
        // record, at, total, due, canceled.
        rows.append({i, at, reportAmount(p.totalAmount), reportAmount(p.dueAmount), p.isCanceled.value_or(false)});
    }
    return rows;
}

PurchaseReportTiles purchaseReportTiles(const QList<PurchaseReportRow>& rows, const QList<int>& shown) {
    PurchaseReportTiles t;
    for (int i : shown) {
        const PurchaseReportRow& r = rows.at(i);
        if (r.canceled)
            continue;
        ++t.purchases;
        addTo(t.total, r.total);
        addTo(t.due, r.due);
    }
    t.total = moneyAmount(t.total);
    t.due = moneyAmount(t.due);
    // Paid is what remains of the total once the due is taken off, both after moneyAmount, and
    // cancelled purchases are in neither.
    t.paid = moneyAmount(t.total - t.due);
    return t;
}

// Works on the prepared row, whose due is already finite, and gives cancellation precedence over
// an amount owed.
QString purchaseStatusText(const PurchaseReportRow& row) {
    if (row.canceled)
        return QString::fromUtf8("Annulé");
    if (row.due > 0)
        return QString::fromUtf8("Dû");
    return QString::fromUtf8("Payé");
}

QStringList purchaseReportHeaders() {
    return {QStringLiteral("Date"),     QStringLiteral("Facture"), QStringLiteral("Fournisseur"),
            QStringLiteral("Paiement"), QStringLiteral("Montant"), QString::fromUtf8("Dû"),
            QStringLiteral("Statut")};
}

QList<QVariantList> purchaseReportLines(const QList<PurchaseTransactionModel>& purchases,
                                        const QList<PurchaseReportRow>& rows, const QList<int>& shown) {
    QList<QVariantList> out;
    out.reserve(shown.size());
    for (int i : shown) {
        const PurchaseReportRow& r = rows.at(i);
        const PurchaseTransactionModel& p = purchases.at(r.record);
        // Amounts come from the row and texts from the record. They go in as numbers, not
        // formatted text, and the supplier column is filled from `customerName`.
        out.append({formatTxDate(p.purchaseDate.value_or(QString())), p.invoiceNumber.value_or(QString()),
                    p.customerName.value_or(QString()), p.paymentType.value_or(QString()), r.total, r.due,
                    purchaseStatusText(r)});
    }
    return out;
}

// ---- Due collections ---------------------------------------------------------

QList<DueReportRow> dueReportRows(const QList<DueTransactionModel>& dues) {
    const auto order = datedOrder(dues, [](const DueTransactionModel& d) -> const QString& { return d.purchaseDate; });
    QList<DueReportRow> rows;
    rows.reserve(order.size());
    for (const auto& [i, at] : order) {
        const DueTransactionModel& d = dues.at(i);
        rows.append({i, at, reportAmount(d.totalDue), reportAmount(d.payDueAmount), reportAmount(d.dueAmountAfterPay)});
    }
    return rows;
}

// Every shown payment counts, as there is no cancelled state here. A payment is settled when
// nothing is left or the rest is negative: rests of 0, 20 and -5 give 2 settled and 15 left.
DueReportTiles dueReportTiles(const QList<DueReportRow>& rows, const QList<int>& shown) {
    DueReportTiles t;
    for (int i : shown) {
        const DueReportRow& r = rows.at(i);
        ++t.payments;
        addTo(t.paid, r.paid);
        addTo(t.left, r.left);
        if (r.left <= 0)
            ++t.settled;
    }
    t.paid = moneyAmount(t.paid);
    t.left = moneyAmount(t.left);
    return t;
}

QStringList dueReportHeaders() {
    return {QStringLiteral("Date"),  QStringLiteral("Facture"),     QStringLiteral("Tiers"),
            QStringLiteral("Type"),  QString::fromUtf8("Dû avant"), QString::fromUtf8("Payé"),
            QStringLiteral("Reste"), QStringLiteral("Paiement")};
}

QList<QVariantList> dueReportLines(const QList<DueTransactionModel>& dues, const QList<DueReportRow>& rows,
                                   const QList<int>& shown) {
    QList<QVariantList> out;
    out.reserve(shown.size());
    for (int i : shown) {
        const DueReportRow& r = rows.at(i);
        const DueTransactionModel& d = dues.at(r.record);
        // Eight cells in the order of dueReportHeaders; before, paid and left are the row's finite
        // amounts.
        out.append({formatTxDate(d.purchaseDate), d.invoiceNumber, d.customerName, d.customerType, r.before, r.paid,
                    r.left, d.paymentType});
    }
    return out;
}

// ---- Stock ---------------------------------------------------------------------

QList<StockReportRow> stockReportRows(const QList<ProductModel>& products) {
    // Each name is put in lower case once, ahead of the sort, instead of at every comparison.
    // Names that differ only in case compare equal and keep their loaded order.
    QList<std::pair<QString, int>> order;
    order.reserve(products.size());
    for (int i = 0; i < products.size(); ++i)
        order.append({products.at(i).productName.toLower(), i});
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<StockReportRow> rows;
    rows.reserve(order.size());
    // The const view makes the loop use const iterators, so the list has no reason to detach.
    for (const auto& entry : std::as_const(order)) {
        const ProductModel& p = products.at(entry.second);
        StockReportRow r;
        r.record = entry.second;
        r.stock = toNum(p.productStock);
        r.purchasePrice = toNum(p.productPurchasePrice);
        r.salePrice = toNum(p.productSalePrice);
        // The product is checked again because two finite factors can still overflow; such a value
        // becomes 0. A stock of -3 at 200 gives -600, which the row keeps and the tiles leave out.
        r.purchaseValue = reportAmount(r.stock * r.purchasePrice);
        r.saleValue = reportAmount(r.stock * r.salePrice);
        rows.append(r);
    }
    return rows;
}

StockReportTiles stockReportTiles(const QList<StockReportRow>& rows) {
    StockReportTiles t;
    for (const StockReportRow& r : rows) {
        // A stock of zero or below counts as out of stock and adds no units or value, so a
        // negative stock cannot lower the valuation: stocks of 5, 0 and -2 at a price of 10 give 5
        // units, a value of 50 and 2 out of stock.
        if (r.stock > 0) {
            addTo(t.units, r.stock);
            addTo(t.purchaseValue, r.purchaseValue);
            addTo(t.saleValue, r.saleValue);
        } else {
            ++t.outOfStock;
        }
    }
    t.purchaseValue = moneyAmount(t.purchaseValue);
    t.saleValue = moneyAmount(t.saleValue);
    return t;
}

QStringList stockReportHeaders() {
    return {QStringLiteral("Produit"),       QStringLiteral("Code"),         QString::fromUtf8("Catégorie"),
            QStringLiteral("Stock"),         QString::fromUtf8("Unité"),     QStringLiteral("Prix d'achat"),
            QStringLiteral("Prix de vente"), QStringLiteral("Valeur achat"), QStringLiteral("Valeur vente")};
}

QList<QVariantList> stockReportLines(const QList<ProductModel>& products, const QList<StockReportRow>& rows) {
    QList<QVariantList> out;
    out.reserve(rows.size());
    for (const StockReportRow& r : rows) {
        const ProductModel& p = products.at(r.record);
        out.append({p.productName, p.productCode, p.productCategory, r.stock, p.productUnit, r.purchasePrice,
                    r.salePrice, r.purchaseValue, r.saleValue});
    }
    return out;
}

// ---- Article purchases -----------------------------------------------------------

ArticleReportSummary articleReportSummary(const QList<PurchaseArticleTransactionModel>& purchases) {
    // Takes every record given, with no period and no check of the date, so a purchase with an
    // unreadable date still counts in the totals.
    ArticleReportSummary s;
    for (const PurchaseArticleTransactionModel& p : purchases) {
        ++s.purchases;
        addTo(s.due, reportAmount(p.dueAmount));
        addTo(s.total, reportAmount(p.totalAmount));
    }
    s.due = moneyAmount(s.due);
    s.total = moneyAmount(s.total);
    return s;
}

QStringList articleReportCells(const PurchaseArticleTransactionModel& purchase, int position) {
    QString date = QString::fromUtf8("—");
    if (const auto moment = parseDateTime(purchase.purchaseDate.value_or(QString()))) {
        const QDate d = moment->date();
        // Each `arg` fills the lowest marker left, hence day, month, year in that order; 5 March
        // 2024 gives "5/3/2024".
        date = QStringLiteral("%1/%2/%3").arg(d.day()).arg(d.month()).arg(d.year());
    }
    // All cells are text here, amounts included, unlike the QVariant lines of the other reports.
    // The last cell follows the `isPaid` flag alone, not the due amount, and an absent flag gives
    // "Du".
    return {QString::number(position),
            date,
            purchase.invoiceNumber.value_or(QString()),
            purchase.customerName.value_or(QString()),
            purchase.paymentType.value_or(QString()),
            plainDecimalText(reportAmount(purchase.totalAmount)),
            plainDecimalText(reportAmount(purchase.dueAmount)),
            purchase.isPaid.value_or(false) ? QString::fromUtf8("Payé") : QStringLiteral("Du")};
}

} // namespace tindrel
