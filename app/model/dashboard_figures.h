#pragma once

// What the dashboard shows, worked out from the loaded lists: the greeting,
// the figure cards' texts and layout, the 30-day chart's scale and labels,
// the stock alerts, the recent sales, the best sellers' bars and the largest
// customer debts. Pure: the screen only places the results.

#include "model/party_models.h"
#include "model/product_models.h"
#include "model/stock_analytics.h"
#include "model/trade_models.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <array>
#include <optional>

namespace tindrel {

// "Bonjour, Boutique 👋" (from 18:00 "Bonsoir"); no comma without a name.
QString dashboardGreeting(const QDateTime& now, const std::optional<QString>& companyName);
// "Lundi 3 mars 2025 · Voici l'essentiel de votre activité."
QString dashboardDateLine(const QDate& date);
// "Lundi 3 mars 2025": the French long date, its first letter in capital.
QString frenchLongDate(const QDate& date);
// "3 mars", "5 janv.": the French day and short month.
QString frenchShortDate(const QDate& date);

// "3 ventes · panier moyen 1 500 XOF"; "0 vente · panier moyen 0 XOF".
QString monthSalesSubtitle(qint64 saleCount, double sales);
// "12.50 unités · 4 réf. · marge pot. 3 000 XOF"
QString stockCardSubtitle(const StockValuation& valuation);

// The figure cards' columns for `cardCount` cards in `width`: all in one row
// when they fit the rule, else 4 above 1100 and 2 up to 1100.
int kpiColumns(int cardCount, double width);
// Each card's width: (width - 16 x (columns - 1)) / columns.
double kpiCardWidth(double width, int columns);

// The chart of the last 30 days: a value axis from 0 to 1.15 x the best day,
// grid and labels every quarter of the best day.
struct SalesChartScale {
    double total = 0;    // every day added up
    double max = 0;      // the best day (0 at least)
    double top = 0;      // the axis end
    double interval = 0; // between two grid lines
    // Nothing to draw: no day above 0, so no scale can be made and the empty
    // text is shown instead.
    bool empty() const { return !(max > 0); }
};
SalesChartScale salesChartScale(const std::array<double, 30>& days);
// The values labelled on the left axis: 0, each interval up to the top, and
// the top itself.
QList<double> salesChartAxisValues(const SalesChartScale& scale);
// Compact French notation for the axis: "0", "250", "1,2 k", "15 k",
// "2,5 M", "1,2 Md" (a no-break space before the unit).
QString compactFrenchNumber(double value);
// The day of entry `index` when entry 29 is `today`.
QDate salesChartDay(const QDate& today, int index);

// One row of the stock alerts: out-of-stock products first (by name), then
// the low ones (lowest first).
struct StockAlertRow {
    ProductModel product;
    bool outOfStock = false;
    QString chip; // "Rupture", or the stock and unit: "3 pcs", "0.50"
};
struct StockAlerts {
    int outCount = 0;
    int lowCount = 0;
    QList<StockAlertRow> rows;
    bool empty() const { return rows.isEmpty(); }
};
StockAlerts stockAlerts(const QList<ProductModel>& products, qint64 threshold);

// The newest sales by date text (cancelled ones included), at most `count`.
QList<SaleTransactionModel> recentSales(const QList<SaleTransactionModel>& sales, int count = 6);
struct RecentSaleRow {
    QString name;   // the customer, or "Client comptoir"
    QString second; // "3 mars 2025 · 14:05", or the stored text when it is no date
    QString amount;
    bool cancelled = false;
    QString chip; // "Annulée", "Dû" or empty
};
RecentSaleRow recentSaleRow(const SaleTransactionModel& sale);

// How full the best seller's bar is: quantity over the first entry's (or 1
// when that is 0), between 0 and 1.
double topProductBarFill(qint64 quantity, qint64 firstQuantity);

// The buyers who owe, largest due first, at most `count`.
struct Debtor {
    QString name;
    QString phone;
    double due = 0;
};
QList<Debtor> topDebtors(const QList<CustomerModel>& buyers, int count = 6);

// The avatar letter of a row: the name's first character in capital, "?"
// when the name is empty.
QString avatarLetter(const QString& name);

} // namespace tindrel
