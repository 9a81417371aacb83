// The figures the dashboard and the loss-and-profit page work out from the
// big shop's sales once they are loaded (200 000 sales of three lines, read
// as the providers read them): their time and the memory they add, without
// the network. The dashboard's sales figures are worked out once per load;
// the loss-and-profit page prepares its sales (and their records in order)
// once per load, then each change of period only picks from them.
//
//   bench_dashboard_figures [--sales N] [--runs N]

#include "big_shop.h"
#include "core/util/clock.h"
#include "model/fast_record_reading.h"
#include "model/loss_profit.h"
#include "model/stock_analytics.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <vector>

using namespace tindrel;

namespace {

long rssKb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

// The sales as a node read gives them: the fast reader's records, lines unread.
QList<SaleTransactionModel> loadSales(int count) {
    QList<SaleTransactionModel> sales;
    sales.reserve(count);
    FastNodeWalker walker;
    for (int first = 0; first < count; first += 2000) {
        QByteArray body = bench::big_shop::sales(first, std::min(2000, count - first));
        walker.walk(body, [&sales](std::string_view, const FieldTable* entry) {
            if (entry)
                sales.append(SaleTransactionModel::read(*entry));
        });
    }
    return sales;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

int argValue(const QStringList& args, const QString& name, int fallback) {
    const qsizetype i = args.indexOf(name);
    return i >= 0 && i + 1 < args.size() ? args.at(i + 1).toInt() : fallback;
}

PeriodSpan spanOf(const QDate& from, const QDate& to) {
    return PeriodSpan{QDateTime(from, QTime(0, 0)), QDateTime(to, QTime(23, 59, 59, 999))};
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int count = argValue(args, QStringLiteral("--sales"), 200000);
    const int runs = std::max(1, argValue(args, QStringLiteral("--runs"), 3));

    const QList<SaleTransactionModel> sales = loadSales(count);
    malloc_trim(0);
    const long loadedKb = rssKb();
    std::printf("%lld sales loaded, %.1f MB held\n", static_cast<long long>(sales.size()), loadedKb / 1024.0);

    std::vector<double> dash;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        const DashboardSales figures = dashboardSales(sales, Clock::now());
        dash.push_back(t.nsecsElapsed() / 1e6);
        (void)figures;
    }
    malloc_trim(0);
    std::printf("  dashboard sales figures     %8.1f ms first, %8.1f ms median | memory kept after %+8.1f MB\n",
                dash.front(), median(dash), (rssKb() - loadedKb) / 1024.0);

    std::vector<double> prepare;
    QList<LossProfitSale> prepared;
    QList<SaleTransactionModel> ordered;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        prepared = lossProfitSales(sales);
        ordered = lossProfitOrder(sales, prepared);
        prepare.push_back(t.nsecsElapsed() / 1e6);
    }
    const QDate today = Clock::now().date();
    const QList<PeriodSpan> periods{spanOf(QDate(2000, 1, 1), QDate(2200, 1, 1)), spanOf(today, today),
                                    spanOf(today.addDays(-6), today), spanOf(today.addDays(1 - today.day()), today)};
    std::vector<double> switches;
    for (int i = 0; i < runs * 4; ++i) {
        QElapsedTimer t;
        t.start();
        const LossProfitFigures f = lossProfitFigures(sales, prepared, {}, {}, periods[i % periods.size()], &ordered);
        switches.push_back(t.nsecsElapsed() / 1e6);
        (void)f;
    }
    malloc_trim(0);
    std::printf("  loss and profit, prepare    %8.1f ms median | memory kept after %+8.1f MB\n", median(prepare),
                (rssKb() - loadedKb) / 1024.0);
    std::printf("  loss and profit, a period   %8.1f ms first, %8.1f ms median, %8.1f ms worst\n", switches.front(),
                median(switches), *std::max_element(switches.begin(), switches.end()));
    return 0;
}
