#include "model/stock_analytics.h"

#include "core/util/clock.h"
#include "core/util/dates.h"

#include <QHash>
#include <algorithm>
#include <cmath>

namespace tindrel {

namespace {

std::optional<QDateTime> dateOf(const std::optional<QString>& text) {
    // A purchase date that is none reads as the text "null", which is no date.
    return text ? parseDateTime(*text) : std::nullopt;
}

template <typename Purchase>
void addPurchase(PeriodStats& stats, const MonthToDateSpans& period, const Purchase& purchase) {
    const auto date = dateOf(purchase.purchaseDate);
    if (!date)
        return;
    const double amount = toNum(purchase.totalAmount);
    if (period.current(*date))
        stats.purchases += amount;
    else if (period.previous(*date))
        stats.previousPurchases += amount;
}

void addSales(PeriodStats& stats, const MonthToDateSpans& period, const QList<SaleTransactionModel>& sales) {
    for (const SaleTransactionModel& sale : sales) {
        if (sale.isCanceled.value_or(false))
            continue;
        const auto date = dateOf(sale.purchaseDate);
        if (!date)
            continue;
        if (period.current(*date)) {
            stats.sales += toNum(sale.totalAmount);
            stats.profit += toNum(sale.lossProfit);
            ++stats.saleCount;
        } else if (period.previous(*date)) {
            stats.previousSales += toNum(sale.totalAmount);
            stats.previousProfit += toNum(sale.lossProfit);
        }
    }
}

} // namespace

MonthToDateSpans monthToDateSpans(const QDateTime& now) {
    const QDate today = now.date();
    MonthToDateSpans p;
    p.start = QDateTime(QDate(today.year(), today.month(), 1), QTime(0, 0));
    p.end = now.addSecs(1);
    p.previousStart = QDateTime(QDate(today.year(), today.month(), 1).addMonths(-1), QTime(0, 0));
    p.previousEnd = p.previousStart.addMSecs(p.start.msecsTo(p.end));
    if (p.previousEnd > p.start)
        p.previousEnd = p.start;
    return p;
}

StockValuation StockValuation::of(const QList<ProductModel>& products) {
    StockValuation v;
    for (const ProductModel& product : products)
        v.add(toNum(product.productStock), toNum(product.productPurchasePrice), toNum(product.productSalePrice));
    return v;
}

void StockValuation::add(double stock, double purchasePrice, double salePrice) {
    ++references;
    // A reading that is not finite counts as 0: one bad record must not blank every card.
    auto finite = [](double v) { return std::isfinite(v) ? v : 0.0; };
    stock = finite(stock);
    if (stock > 0) {
        units = finite(units + stock);
        purchaseValue = finite(purchaseValue + finite(stock * finite(purchasePrice)));
        saleValue = finite(saleValue + finite(stock * finite(salePrice)));
    }
}

std::optional<double> PeriodStats::change(double current, double previous) {
    if (previous == 0)
        return std::nullopt;
    return (current - previous) / std::fabs(previous) * 100.0;
}

PeriodStats monthToDate(const QList<PurchaseTransactionModel>& purchases, const QList<SaleTransactionModel>& sales) {
    return monthToDate(purchases, {}, sales);
}

PeriodStats monthToDate(const QList<PurchaseTransactionModel>& productPurchases,
                        const QList<PurchaseArticleTransactionModel>& articlePurchases,
                        const QList<SaleTransactionModel>& sales) {
    const MonthToDateSpans period = monthToDateSpans(Clock::now());
    PeriodStats stats;
    addSales(stats, period, sales);
    for (const PurchaseTransactionModel& purchase : productPurchases) {
        if (purchase.isCanceled.value_or(false))
            continue;
        addPurchase(stats, period, purchase);
    }
    for (const PurchaseArticleTransactionModel& purchase : articlePurchases)
        addPurchase(stats, period, purchase);
    return stats;
}

QList<TopProduct> topSellingProducts(const QList<SaleTransactionModel>& sales) {
    QList<TopProduct> entries; // in order of first appearance
    QHash<QString, qsizetype> indexByKey;
    for (const SaleTransactionModel& sale : sales) {
        if (sale.isCanceled.value_or(false) || !sale.productList)
            continue;
        for (const AddToCartModel& line : *sale.productList) {
            const QString name = line.productName.value_or(QString());
            if (name.isEmpty())
                continue;
            const QString key = line.productId ? textualForm(*line.productId) : name;
            auto it = indexByKey.constFind(key);
            if (it == indexByKey.constEnd()) {
                it = indexByKey.insert(key, entries.size());
                entries.append(TopProduct{name, 0, 0.0});
            }
            TopProduct& entry = entries[*it];
            entry.quantity += line.quantity;
            const double subTotal = toNum(line.subTotal);
            const double price = subTotal != 0 ? subTotal : toNum(line.unitPrice); // NaN counts as not 0
            entry.amount += price * double(line.quantity);
        }
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const TopProduct& a, const TopProduct& b) { return a.quantity > b.quantity; });
    if (entries.size() > 5)
        entries.resize(5);
    return entries;
}

std::array<double, 30> dailySales(const QList<SaleTransactionModel>& sales) {
    // Days are counted on the calendar, not as 24-hour spans, so a change to
    // or from summer time neither shifts the days nor lets day 30 in.
    const QDate first = Clock::now().date().addDays(-29);
    std::array<double, 30> totals{};
    for (const SaleTransactionModel& sale : sales) {
        if (sale.isCanceled.value_or(false))
            continue;
        const auto date = dateOf(sale.purchaseDate);
        if (!date)
            continue;
        const qint64 index = first.daysTo(date->toLocalTime().date());
        if (index >= 0 && index < 30)
            totals[size_t(index)] += toNum(sale.totalAmount);
    }
    return totals;
}

QList<ProductModel> lowStock(const QList<ProductModel>& products, qint64 threshold) {
    QList<std::pair<double, const ProductModel*>> low;
    for (const ProductModel& product : products) {
        const double stock = toNum(product.productStock);
        if (stock > 0 && stock <= double(threshold))
            low.append({stock, &product});
    }
    std::stable_sort(low.begin(), low.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<ProductModel> result;
    result.reserve(low.size());
    for (const auto& entry : low)
        result.append(*entry.second);
    return result;
}

QList<ProductModel> outOfStock(const QList<ProductModel>& products) {
    QList<std::pair<QString, const ProductModel*>> out;
    for (const ProductModel& product : products) {
        if (toNum(product.productStock) <= 0) // NaN is not out of stock
            out.append({product.productName.toLower(), &product});
    }
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        return QStringView(a.first).compare(QStringView(b.first), Qt::CaseSensitive) < 0;
    });
    QList<ProductModel> result;
    result.reserve(out.size());
    for (const auto& entry : out)
        result.append(*entry.second);
    return result;
}

} // namespace tindrel
