#pragma once

// Pure figures over the lists the providers deliver: stock valuation,
// month-to-date sales and purchases, best sellers, the last 30 days of sales
// and the stock alerts. Nothing is cached: the views call these on each
// rebuild, one pass and at most one sort each.

#include "core/util/numbers.h"
#include "model/product_models.h"
#include "model/trade_models.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <array>
#include <optional>

namespace tindrel {

struct StockValuation {
    double units = 0;
    double purchaseValue = 0;
    double saleValue = 0;
    qint64 references = 0;

    static StockValuation of(const QList<ProductModel>& products);
    // Counts one product from its stock and prices already read with toNum; what
    // is not finite, read or summed, counts as 0.
    void add(double stock, double purchasePrice, double salePrice);
};

struct PeriodStats {
    double sales = 0;
    double previousSales = 0;
    double profit = 0;
    double previousProfit = 0;
    double purchases = 0;
    double previousPurchases = 0;
    qint64 saleCount = 0;

    // Percentage change; none when `previous` is exactly 0.
    static std::optional<double> change(double current, double previous);
};

struct TopProduct {
    QString productName;
    qint64 quantity = 0;
    double amount = 0;
};

// The two spans monthToDate compares, from `now` (local time): this month
// from its 1st at 00:00 up to one second after now, and the previous month
// from its 1st at 00:00 for as long, cut at the start of this month. Each
// includes its start and leaves out its end.
struct MonthToDateSpans {
    QDateTime start;
    QDateTime end;
    QDateTime previousStart;
    QDateTime previousEnd;

    bool current(const QDateTime& d) const { return start <= d && d < end; }
    bool previous(const QDateTime& d) const { return previousStart <= d && d < previousEnd; }
};
MonthToDateSpans monthToDateSpans(const QDateTime& now);

// This month from its first day up to now, against the same span of the
// previous month (cut at the start of this month). Cancelled records count
// nowhere; article purchases have no cancelled flag and always count.
PeriodStats monthToDate(const QList<PurchaseTransactionModel>& purchases, const QList<SaleTransactionModel>& sales);
PeriodStats monthToDate(const QList<PurchaseTransactionModel>& productPurchases,
                        const QList<PurchaseArticleTransactionModel>& articlePurchases,
                        const QList<SaleTransactionModel>& sales);

// Adds the product purchases (cancelled ones left out) and the article
// purchases to the month figures of monthToDate, as seen at `now`.
void addMonthPurchases(PeriodStats& stats, const QList<PurchaseTransactionModel>& productPurchases,
                       const QList<PurchaseArticleTransactionModel>& articlePurchases, const QDateTime& now);

// What the dashboard shows of the sales, as seen at `now`: the month figures
// of monthToDate without the purchases, the 30 days of dailySales and the
// best sellers of topSellingProducts.
struct DashboardSales {
    PeriodStats month;
    std::array<double, 30> days{};
    QList<TopProduct> top;
};
DashboardSales dashboardSales(const QList<SaleTransactionModel>& sales, const QDateTime& now);

// At most 5 products, most units sold first.
QList<TopProduct> topSellingProducts(const QList<SaleTransactionModel>& sales);

// Sales totals of the last 30 days: entry 0 is 29 days ago, entry 29 today.
std::array<double, 30> dailySales(const QList<SaleTransactionModel>& sales);

// Products with 0 < stock <= threshold, lowest stock first.
QList<ProductModel> lowStock(const QList<ProductModel>& products, qint64 threshold);
// Products with stock <= 0, by name in lower case.
QList<ProductModel> outOfStock(const QList<ProductModel>& products);

} // namespace tindrel
