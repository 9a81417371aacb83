#pragma once

// The report hub's tabs, pure: one row per record prepared once per load
// (the date read, the amounts read finite, the order fixed), then for a
// period the rows it holds, the figure tiles and the export's lines. A switch
// of period only walks the prepared rows: nothing is parsed again.

#include "model/party_models.h"
#include "model/product_models.h"
#include "model/sale_list_filter.h"
#include "model/trade_models.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

namespace tindrel {

// A stored amount as the reports count it: absent or not finite is 0.
double reportAmount(const std::optional<double>& value);
double reportAmount(double value);

// A period's bounds, both included, in ms since the epoch.
struct ReportSpan {
    qint64 start = 0;
    qint64 end = 0;

    static ReportSpan of(const QDateTime& start, const QDateTime& end);
    bool contains(qint64 moment) const { return moment >= start && moment <= end; }
};

// The positions in `rows` of the rows whose moment lies in `span`, in order.
template <class Row> QList<int> rowsIn(const QList<Row>& rows, const ReportSpan& span) {
    QList<int> out;
    for (int i = 0; i < rows.size(); ++i) {
        if (span.contains(rows.at(i).at))
            out.append(i);
    }
    return out;
}

// ---- Sales ("Ventes") ----------------------------------------------------

// The rows are the sale list's own (saleListRows): dated sales only, newest
// date text first, cancelled and pending ones included.
struct SalesReportTiles {
    qint64 sales = 0;    // counted: not cancelled
    double turnover = 0; // "Chiffre d'affaires"
    double cashed = 0;   // "Encaissé": turnover less what is due
    double unpaid = 0;   // "Non payé"
};
SalesReportTiles salesReportTiles(const QList<SaleListRow>& rows, const QList<int>& shown);
// "Annulée", else "Due" when something is owed, else "Payée" (a pending sale too).
QString salesExportStatus(const SaleTransactionModel& sale);
QStringList salesReportHeaders();
QList<QVariantList> salesReportLines(const QList<SaleTransactionModel>& sales, const QList<SaleListRow>& rows,
                                     const QList<int>& shown);

// ---- Product purchases ("Achats") -----------------------------------------

struct PurchaseReportRow {
    int record = -1; // position in the loaded list
    qint64 at = 0;
    double total = 0;
    double due = 0;
    bool canceled = false;
};
// Dated purchases only, newest date text first (equal texts keep their order).
QList<PurchaseReportRow> purchaseReportRows(const QList<PurchaseTransactionModel>& purchases);
struct PurchaseReportTiles {
    qint64 purchases = 0;
    double total = 0;
    double paid = 0;
    double due = 0;
};
PurchaseReportTiles purchaseReportTiles(const QList<PurchaseReportRow>& rows, const QList<int>& shown);
// "Annulé", else "Dû" when something is owed, else "Payé".
QString purchaseStatusText(const PurchaseReportRow& row);
QStringList purchaseReportHeaders();
QList<QVariantList> purchaseReportLines(const QList<PurchaseTransactionModel>& purchases,
                                        const QList<PurchaseReportRow>& rows, const QList<int>& shown);

// ---- Due collections ("Encaissements") -------------------------------------

struct DueReportRow {
    int record = -1;
    qint64 at = 0;
    double before = 0; // totalDue
    double paid = 0;   // payDueAmount
    double left = 0;   // dueAmountAfterPay
};
QList<DueReportRow> dueReportRows(const QList<DueTransactionModel>& dues);
struct DueReportTiles {
    qint64 payments = 0;
    double paid = 0;
    double left = 0;
    qint64 settled = 0; // nothing left after the payment
};
DueReportTiles dueReportTiles(const QList<DueReportRow>& rows, const QList<int>& shown);
QStringList dueReportHeaders();
QList<QVariantList> dueReportLines(const QList<DueTransactionModel>& dues, const QList<DueReportRow>& rows,
                                   const QList<int>& shown);

// ---- Stock ("Stock actuel") ------------------------------------------------

struct StockReportRow {
    int record = -1;
    double stock = 0;
    double purchasePrice = 0;
    double salePrice = 0;
    double purchaseValue = 0; // stock x purchase price, negative with a negative stock
    double saleValue = 0;
};
// Every product, by name in lower case.
QList<StockReportRow> stockReportRows(const QList<ProductModel>& products);
struct StockReportTiles {
    double units = 0;
    double purchaseValue = 0;
    double saleValue = 0;
    qint64 outOfStock = 0;
};
// The valuation counts the products in stock only; the others are ruptures.
StockReportTiles stockReportTiles(const QList<StockReportRow>& rows);
QStringList stockReportHeaders();
QList<QVariantList> stockReportLines(const QList<ProductModel>& products, const QList<StockReportRow>& rows);

// ---- Article purchases ("Achats d'articles") -------------------------------

struct ArticleReportSummary {
    qint64 purchases = 0;
    double due = 0;
    double total = 0;
};
ArticleReportSummary articleReportSummary(const QList<PurchaseArticleTransactionModel>& purchases);
// One line's cells: position, date (day/month/year without leading zeros, "—"
// when it does not read), invoice, supplier, payment, total and due in plain
// decimal form, "Payé" or "Du".
QStringList articleReportCells(const PurchaseArticleTransactionModel& purchase, int position);

// The base of each report's file name, as the spreadsheets are named.
inline const QString kSalesReportFile = QStringLiteral("rapport_ventes");
inline const QString kPurchaseReportFile = QStringLiteral("rapport_achats");
inline const QString kDueReportFile = QStringLiteral("rapport_encaissements");
inline const QString kStockReportFile = QStringLiteral("etat_du_stock");

} // namespace tindrel
