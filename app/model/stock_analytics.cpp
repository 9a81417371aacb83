#include "model/stock_analytics.h"

#include "core/util/background.h"
#include "core/util/clock.h"
#include "core/util/dates.h"
#include "core/util/moment_reader.h"
#include "model/sale_line_scan.h"

#include <QHash>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <vector>

namespace tindrel {

namespace {

// The month spans in ms since the epoch, for dates read by a MomentReader.
struct MonthSpansMs {
    qint64 start = 0;
    qint64 end = 0;
    qint64 previousStart = 0;
    qint64 previousEnd = 0;

    explicit MonthSpansMs(const MonthToDateSpans& spans)
        : start(spans.start.toMSecsSinceEpoch())
        , end(spans.end.toMSecsSinceEpoch())
        , previousStart(spans.previousStart.toMSecsSinceEpoch())
        , previousEnd(spans.previousEnd.toMSecsSinceEpoch()) {}
    bool current(qint64 at) const { return start <= at && at < end; }
    bool previous(qint64 at) const { return previousStart <= at && at < previousEnd; }
};

// The local calendar days of the chart: day i runs from bounds[i] to bounds[i + 1].
struct ChartDays {
    std::array<qint64, 31> bounds{};

    explicit ChartDays(const QDate& first) {
        for (int i = 0; i <= 30; ++i)
            bounds[size_t(i)] = first.addDays(i).startOfDay().toMSecsSinceEpoch();
    }
    // The day of a moment, or -1 outside the 30 days.
    int index(qint64 at) const {
        if (at < bounds.front() || at >= bounds.back())
            return -1;
        return int(std::upper_bound(bounds.begin(), bounds.end(), at) - bounds.begin()) - 1;
    }
};

std::optional<qint64> momentOf(MomentReader& moments, const std::optional<QString>& text) {
    // A purchase date that is none reads as the text "null", which is no date.
    return text ? moments.read(*text) : std::nullopt;
}

template <typename Purchase>
void addPurchase(PeriodStats& stats, const MonthSpansMs& period, MomentReader& moments, const Purchase& purchase) {
    const auto at = momentOf(moments, purchase.purchaseDate);
    if (!at)
        return;
    const double amount = toNum(purchase.totalAmount);
    if (period.current(*at))
        stats.purchases += amount;
    else if (period.previous(*at))
        stats.previousPurchases += amount;
}

void addSale(PeriodStats& stats, const MonthSpansMs& period, const SaleTransactionModel& sale, qint64 at) {
    if (period.current(at)) {
        stats.sales += toNum(sale.totalAmount);
        stats.profit += toNum(sale.lossProfit);
        ++stats.saleCount;
    } else if (period.previous(at)) {
        stats.previousSales += toNum(sale.totalAmount);
        stats.previousProfit += toNum(sale.lossProfit);
    }
}

// Days are counted on the calendar, not as 24-hour spans, so a change to or
// from summer time neither shifts the days nor lets day 30 in.
QDate firstChartDay(const QDateTime& now) {
    return now.date().addDays(-29);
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
    const QDateTime now = Clock::now();
    const MonthSpansMs period(monthToDateSpans(now));
    MomentReader moments;
    PeriodStats stats;
    for (const SaleTransactionModel& sale : sales) {
        if (sale.isCanceled.value_or(false))
            continue;
        if (const auto at = momentOf(moments, sale.purchaseDate))
            addSale(stats, period, sale, *at);
    }
    addMonthPurchases(stats, productPurchases, articlePurchases, now);
    return stats;
}

void addMonthPurchases(PeriodStats& stats, const QList<PurchaseTransactionModel>& productPurchases,
                       const QList<PurchaseArticleTransactionModel>& articlePurchases, const QDateTime& now) {
    const MonthSpansMs period(monthToDateSpans(now));
    MomentReader moments;
    for (const PurchaseTransactionModel& purchase : productPurchases) {
        if (purchase.isCanceled.value_or(false))
            continue;
        addPurchase(stats, period, moments, purchase);
    }
    for (const PurchaseArticleTransactionModel& purchase : articlePurchases)
        addPurchase(stats, period, moments, purchase);
}

DashboardSales dashboardSales(const QList<SaleTransactionModel>& sales, const QDateTime& now) {
    DashboardSales out;
    const MonthSpansMs period(monthToDateSpans(now));
    const ChartDays days(firstChartDay(now));
    MomentReader moments;
    // One walk of the records for the month and the chart; the best sellers
    // read the lines' texts in a walk of their own.
    for (const SaleTransactionModel& sale : sales) {
        if (sale.isCanceled.value_or(false))
            continue;
        const auto at = momentOf(moments, sale.purchaseDate);
        if (!at)
            continue;
        addSale(out.month, period, sale, *at);
        const int day = days.index(*at);
        if (day >= 0)
            out.days[size_t(day)] += toNum(sale.totalAmount);
    }
    out.top = topSellingProducts(sales);
    return out;
}

QList<TopProduct> topSellingProducts(const QList<SaleTransactionModel>& sales) {
    // The lines' own texts are read for the few fields counted here: a big
    // shop's lines are neither read in full nor kept. A big list is read in
    // stretches side by side; each stretch keeps, per product, what every line
    // adds in the order of the lines, and the stretches are then added up in
    // list order: the sums are made in the very order of a single walk.
    struct Counted {
        QString name; // the product's name where the stretch first sees it
        qint64 quantity = 0;
        QList<double> amounts; // each line's amount, in order
    };
    struct Stretch {
        QList<QByteArray> order; // the products (their UTF-8) in order of first appearance
        QHash<QByteArray, Counted> products;
    };
    constexpr qsizetype kStretchSales = 16384;
    const int parts = int(
        std::clamp<qsizetype>(sales.size() / kStretchSales, 1, std::max(1, std::min(QThread::idealThreadCount(), 4))));
    std::vector<Stretch> stretches(static_cast<size_t>(parts));
    runParts(parts, [&sales, &stretches, parts](int part) {
        const qsizetype from = sales.size() * part / parts;
        const qsizetype to = sales.size() * (part + 1) / parts;
        Stretch& stretch = stretches[size_t(part)];
        const auto counted = [&sales, from, to](qsizetype i) {
            return i >= from && i < to && !sales.at(i).isCanceled.value_or(false);
        };
        // Products are told apart by their UTF-8, as by their texts: a text is
        // made once per product, not per line.
        scanSaleLineBytes(sales, counted, [&stretch](qsizetype, const std::vector<SaleLineBytes>& lines) {
            for (const SaleLineBytes& line : lines) {
                if (line.name.empty())
                    continue;
                auto it =
                    stretch.products.find(QByteArray::fromRawData(line.product.data(), qsizetype(line.product.size())));
                if (it == stretch.products.end()) {
                    const QByteArray product(line.product.data(), qsizetype(line.product.size()));
                    const QString name = QString::fromUtf8(line.name.data(), qsizetype(line.name.size()));
                    it = stretch.products.insert(product, Counted{name, 0, {}});
                    stretch.order.append(product);
                }
                it->quantity += line.quantity;
                const double price = line.subTotal != 0 ? line.subTotal : line.unitPrice; // NaN counts as not 0
                it->amounts.append(price * double(line.quantity));
            }
        });
    });
    QList<TopProduct> entries; // in order of first appearance
    QHash<QByteArray, qsizetype> indexByKey;
    for (const Stretch& stretch : stretches) {
        for (const QByteArray& product : stretch.order) {
            const Counted& c = *stretch.products.constFind(product);
            auto it = indexByKey.constFind(product);
            if (it == indexByKey.constEnd()) {
                it = indexByKey.insert(product, entries.size());
                entries.append(TopProduct{c.name, 0, 0.0});
            }
            TopProduct& entry = entries[*it];
            entry.quantity += c.quantity;
            for (double amount : c.amounts)
                entry.amount += amount;
        }
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const TopProduct& a, const TopProduct& b) { return a.quantity > b.quantity; });
    if (entries.size() > 5)
        entries.resize(5);
    return entries;
}

std::array<double, 30> dailySales(const QList<SaleTransactionModel>& sales) {
    const ChartDays days(firstChartDay(Clock::now()));
    MomentReader moments;
    std::array<double, 30> totals{};
    for (const SaleTransactionModel& sale : sales) {
        if (sale.isCanceled.value_or(false))
            continue;
        const auto at = momentOf(moments, sale.purchaseDate);
        const int day = at ? days.index(*at) : -1;
        if (day >= 0)
            totals[size_t(day)] += toNum(sale.totalAmount);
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
