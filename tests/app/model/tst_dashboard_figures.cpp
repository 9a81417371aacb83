/*
 * Checks the figures and texts of the dashboard: month cards, stock card, greeting, date lines,
 * card layout, sales chart, stock alerts, recent sales, top products and debtors. Small builders
 * turn literals into models; the tests pass these to the functions under test and compare the
 * results with values worked out by hand. Many tests are paired with a _data slot that fills a
 * table, and their body runs once per row. Where a function takes no moment, as monthToDate, the
 * test fixes the shared Clock before the call, and cleanup() puts it back.
 */
#include "core/util/clock.h"
#include "core/util/dates.h"
#include "model/dashboard_figures.h"
#include "model/stock_analytics.h"

#include <QTest>
#include <cmath>
#include <limits>

using namespace tindrel;

namespace {

// Gives local time, since no zone is passed. A date alone means midnight: at(2025, 5, 1) is 1 May
// at 00:00:00.
QDateTime at(int y, int m, int d, int h = 0, int min = 0, int s = 0) {
    return QDateTime(QDate(y, m, d), QTime(h, min, s));
}

// Stock is text, so a test can pass "abc" as easily as "5". The default unit is the word "null",
// which the alert chips are expected to leave out.
ProductModel product(const QString& name, const QString& stock, const QString& unit = QStringLiteral("null")) {
    ProductModel p;
    p.productName = name;
    p.productStock = stock;
    p.productUnit = unit;
    return p;
}

// The date is the stored text rather than a QDateTime, so that "null" or "hier" can be passed too.
// With the defaults the sale is paid, not cancelled and has no customer name.
SaleTransactionModel sale(const QString& date, double total, double due = 0, bool canceled = false,
                          const QString& customer = QString()) {
    SaleTransactionModel s;
    s.purchaseDate = date;
    s.totalAmount = total;
    s.dueAmount = due;
    s.isCanceled = canceled;
    s.customerName = customer;
    return s;
}

CustomerModel buyer(const QString& name, const QString& due) {
    CustomerModel c;
    c.customerName = name;
    // Derived from the name so that debtors() can tell that a row carries the phone of its own
    // customer: "Grouped" must come with "Grouped-tel".
    c.phoneNumber = name + QStringLiteral("-tel");
    c.dueAmount = due;
    return c;
}

// Keeps the order of the products, so comparing the result checks the order as well as the
// content.
QStringList names(const QList<ProductModel>& products) {
    QStringList out;
    for (const auto& p : products)
        out << p.productName;
    return out;
}

} // namespace

// Qt Test finds the tests through the private slots. A slot ending in _data is not a test itself:
// it fills the table for the slot it is named after, and its column names and types must match the
// QFETCH lines there.
class TestDashboardFigures : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this after each test function and each data row, even when a check failed, so
    // a clock fixed by one test does not leak into the next.
    void cleanup() { Clock::reset(); }

    // The two spans compared by the month cards, around month ends and leap years.
    void monthToDateSpans_data() {
        // The spans leave out their end, so the ends lie one second after the last moment counted:
        // at 10:00:00 on 1 May the previous span ends on 1 April at 10:00:01.
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QDateTime>("previousStart");
        QTest::addColumn<QDateTime>("previousEnd");
        QTest::newRow("first of the month, 10:00")
            << at(2025, 5, 1, 10) << at(2025, 5, 1) << at(2025, 4, 1) << at(2025, 4, 1, 10, 0, 1);
        QTest::newRow("first of the month, midnight")
            << at(2025, 5, 1) << at(2025, 5, 1) << at(2025, 4, 1) << at(2025, 4, 1, 0, 0, 1);
        // February has no 31st, so the previous span stops where the current month starts, on 1
        // March at 00:00, instead of running into it.
        QTest::newRow("31 March: February capped")
            << at(2025, 3, 31, 12) << at(2025, 3, 1) << at(2025, 2, 1) << at(2025, 3, 1);
        QTest::newRow("31 March of a leap year")
            << at(2024, 3, 31, 12) << at(2024, 3, 1) << at(2024, 2, 1) << at(2024, 3, 1);
        // This day exists in February 2024, so no cap applies and the time of day is kept.
        QTest::newRow("29 March of a leap year")
            << at(2024, 3, 29, 8) << at(2024, 3, 1) << at(2024, 2, 1) << at(2024, 2, 29, 8, 0, 1);
        QTest::newRow("29 February of a leap year")
            << at(2024, 2, 29, 23, 59, 58) << at(2024, 2, 1) << at(2024, 1, 1) << at(2024, 1, 29, 23, 59, 59);
        // February 2023 ends on the 28th, so day 30 is capped at 1 March like day 31.
        QTest::newRow("30 March of a common year")
            << at(2023, 3, 30, 6) << at(2023, 3, 1) << at(2023, 2, 1) << at(2023, 3, 1);
        QTest::newRow("31 July against June")
            << at(2025, 7, 31, 9) << at(2025, 7, 1) << at(2025, 6, 1) << at(2025, 7, 1);
        // The month before January belongs to the year before.
        QTest::newRow("January against December")
            << at(2026, 1, 15) << at(2026, 1, 1) << at(2025, 12, 1) << at(2025, 12, 15, 0, 0, 1);
    }
    void monthToDateSpans() {
        QFETCH(QDateTime, now);
        QFETCH(QDateTime, start);
        QFETCH(QDateTime, previousStart);
        QFETCH(QDateTime, previousEnd);
        // Qualified because this slot has the same name and would hide the function inside the
        // class.
        const MonthToDateSpans spans = tindrel::monthToDateSpans(now);
        QCOMPARE(spans.start, start);
        // One second past now, so that a sale stamped at this very second is still counted.
        QCOMPARE(spans.end, now.addSecs(1));
        QCOMPARE(spans.previousStart, previousStart);
        QCOMPARE(spans.previousEnd, previousEnd);
        // The start belongs to its span and the end does not; a sale on a boundary is thus never
        // counted in both.
        QVERIFY(spans.current(start));
        QVERIFY(!spans.current(now.addSecs(1)));
        QVERIFY(spans.previous(previousStart));
        QVERIFY(!spans.previous(previousEnd));
    }

    // The figures land in the span they belong to, counted as the cards show them.
    void monthCardsFromSales() {
        // Has to exist before monthToDate runs, since that call is given no moment. At noon on 31
        // March 2024 the current span runs from 1 March to 31 March 12:00:01, and the previous one
        // covers the whole of February.
        FixedClock clock(at(2024, 3, 31, 12));
        const QList<SaleTransactionModel> sales{
            sale(storedDateText(at(2024, 3, 1)), 1000),           // first moment of the month
            sale(storedDateText(at(2024, 3, 31, 12, 0, 1)), 700), // the end itself: out
            sale(storedDateText(at(2024, 2, 29, 23, 59)), 400),   // previous, leap day
            sale(storedDateText(at(2024, 3, 10)), 600, 0, true),  // cancelled
            sale(QStringLiteral("null"), 900),                    // no date
            sale(storedDateText(at(2024, 3, 20)), std::nan("")),  // unreadable total
        };
        const PeriodStats stats = monthToDate({}, sales);
        QCOMPARE(stats.sales, 1000.0);
        // The sale of 1000 and the one with the unreadable total: the latter adds 0 to the sum but
        // still counts as a sale. The average is therefore 1000 / 2 = 500.
        QCOMPARE(stats.saleCount, 2);
        QCOMPARE(stats.previousSales, 400.0);
        QCOMPARE(monthSalesSubtitle(stats.saleCount, stats.sales),
                 QString::fromUtf8("2 ventes · panier moyen 500 XOF"));
    }

    void kpiChange_data() {
        QTest::addColumn<double>("current");
        QTest::addColumn<double>("previous");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<double>("change");
        // No percentage can be given against 0, so the result is empty rather than infinite or 0
        // %.
        QTest::newRow("previous 0: none") << 100.0 << 0.0 << false << 0.0;
        QTest::newRow("both 0: none") << 0.0 << 0.0 << false << 0.0;
        QTest::newRow("below 100 %") << 1123.0 << 1000.0 << true << 12.3;
        QTest::newRow("a fall") << 967.0 << 1000.0 << true << -3.3;
        QTest::newRow("exactly 100 %") << 2000.0 << 1000.0 << true << 100.0;
        QTest::newRow("above 100 %") << 2500.0 << 1000.0 << true << 150.0;
        QTest::newRow("to 0") << 0.0 << 200.0 << true << -100.0;
        // The difference is divided by the previous figure without its sign: (50 + 100) / 100
        // gives +150 %. Dividing by -100 would turn the rise into a fall.
        QTest::newRow("from a loss") << 50.0 << -100.0 << true << 150.0;
    }
    void kpiChange() {
        QFETCH(double, current);
        QFETCH(double, previous);
        QFETCH(bool, shown);
        QFETCH(double, change);
        const std::optional<double> c = PeriodStats::change(current, previous);
        // Must stay ahead of the dereference below: a failing QCOMPARE leaves the function, so *c
        // is reached only when there is a value.
        QCOMPARE(c.has_value(), shown);
        if (shown)
            QVERIFY(std::fabs(*c - change) < 1e-9);
    }

    void salesSubtitle_data() {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<double>("sales");
        QTest::addColumn<QString>("text");
        // A count of 0 must not be divided by; the average reads 0. The word stays singular for 0
        // as for 1.
        QTest::newRow("none") << qint64(0) << 0.0 << QString::fromUtf8("0 vente · panier moyen 0 XOF");
        QTest::newRow("one") << qint64(1) << 4500.0 << QString::fromUtf8("1 vente · panier moyen 4 500 XOF");
        // 3001 / 2 = 1500.5. The decimal mark is a point here, while compactFrenchNumber writes a
        // comma.
        QTest::newRow("two") << qint64(2) << 3001.0 << QString::fromUtf8("2 ventes · panier moyen 1 500.5 XOF");
    }
    void salesSubtitle() {
        QFETCH(qint64, count);
        QFETCH(double, sales);
        QFETCH(QString, text);
        QCOMPARE(monthSalesSubtitle(count, sales), text);
    }

    void stockSubtitle() {
        StockValuation v;
        // The potential margin comes from this line: 12.5 * (1500 - 1000) = 6250.
        v.add(12.5, 1000, 1500);
        // A negative stock counts as a reference but takes nothing off the units, which stay at
        // 12.50 instead of 10.50.
        v.add(-2, 100, 100);
        QCOMPARE(stockCardSubtitle(v), QString::fromUtf8("12.50 unités · 2 réf. · marge pot. 6 250 XOF"));
    }

    void greeting_data() {
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("company");
        QTest::addColumn<QString>("text");
        QTest::newRow("17:59") << QTime(17, 59) << "Boutique" << QString::fromUtf8("Bonjour, Boutique 👋");
        // The evening greeting starts at 18:00 sharp and is over by midnight, as the next row
        // shows.
        QTest::newRow("18:00") << QTime(18, 0) << "Boutique" << QString::fromUtf8("Bonsoir, Boutique 👋");
        QTest::newRow("midnight") << QTime(0, 0) << "Boutique" << QString::fromUtf8("Bonjour, Boutique 👋");
        // Without a company name the comma goes too.
        QTest::newRow("no name") << QTime(9, 0) << "" << QString::fromUtf8("Bonjour 👋");
    }
    void greeting() {
        QFETCH(QTime, time);
        QFETCH(QString, company);
        QFETCH(QString, text);
        QCOMPARE(dashboardGreeting(QDateTime(QDate(2025, 3, 3), time), company), text);
    }

    void dates() {
        QCOMPARE(dashboardDateLine(QDate(2025, 3, 3)),
                 QString::fromUtf8("Lundi 3 mars 2025 · Voici l'essentiel de votre activité."));
        QCOMPARE(frenchLongDate(QDate(2026, 8, 16)), QString::fromUtf8("Dimanche 16 août 2026"));
        QCOMPARE(frenchShortDate(QDate(2025, 2, 5)), QString::fromUtf8("5 févr."));
        // Index 29 is the given day itself and index 0 lies 29 days before it, so 31 March leads
        // back to 2 March.
        QCOMPARE(salesChartDay(QDate(2025, 3, 31), 29), QDate(2025, 3, 31));
        QCOMPARE(salesChartDay(QDate(2025, 3, 31), 0), QDate(2025, 3, 2));
        // Index 28 is the day before, which crosses into the leap day.
        QCOMPARE(salesChartDay(QDate(2024, 3, 1), 28), QDate(2024, 2, 29));
    }

    void kpiLayout_data() {
        QTest::addColumn<int>("cards");
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("columns");
        QTest::addColumn<double>("cardWidth");
        // Four cards share one row only above a width of 1100. A gap of 16 lies between columns:
        // (1100 - 16) / 2 = 542, and at 1101 it is (1101 - 3 * 16) / 4 = 263.25.
        QTest::newRow("owner at 1100") << 4 << 1100.0 << 2 << 542.0;
        QTest::newRow("owner at 1101") << 4 << 1101.0 << 4 << 263.25;
        QTest::newRow("owner narrow") << 4 << 600.0 << 2 << 292.0;
        // A single card keeps one column and the full width, with no gap to take off.
        QTest::newRow("sub-user wide") << 1 << 1600.0 << 1 << 1600.0;
        QTest::newRow("sub-user narrow") << 1 << 500.0 << 1 << 500.0;
    }
    void kpiLayout() {
        QFETCH(int, cards);
        QFETCH(double, width);
        QFETCH(int, columns);
        QFETCH(double, cardWidth);
        QCOMPARE(kpiColumns(cards, width), columns);
        // Takes the expected column count, not the one just computed, so the width is checked on
        // its own.
        QCOMPARE(kpiCardWidth(width, columns), cardWidth);
    }

    void chartScale_data() {
        QTest::addColumn<QList<double>>("days"); // day index, amount pairs
        QTest::addColumn<bool>("empty");
        QTest::addColumn<double>("top");
        QTest::addColumn<double>("interval");
        QTest::addColumn<double>("total");
        QTest::newRow("no sale") << QList<double>{} << true << 0.0 << 0.0 << 0.0;
        QTest::newRow("all days 0") << QList<double>{3, 0, 29, 0} << true << 0.0 << 0.0 << 0.0;
        // The top is 1.15 times the highest day and the interval a quarter of that day: 1000 gives
        // 1150 and 250.
        QTest::newRow("one day of 1000") << QList<double>{29, 1000} << false << 1150.0 << 250.0 << 1000.0;
        // The scale follows the highest day, 2000, while the total adds both days.
        QTest::newRow("two days") << QList<double>{0, 400, 10, 2000} << false << 2300.0 << 500.0 << 2400.0;
        // A day below 0 (a correction) with none above: nothing to scale, no division by zero.
        QTest::newRow("only a negative day") << QList<double>{5, -300} << true << 0.0 << 0.0 << -300.0;
        // NaN has to count as 0, or it would spread to the total and the top.
        QTest::newRow("a day that is no number")
            << QList<double>{1, std::nan(""), 2, 100} << false << 115.0 << 25.0 << 100.0;
    }
    void chartScale() {
        QFETCH(QList<double>, days);
        QFETCH(bool, empty);
        QFETCH(double, top);
        QFETCH(double, interval);
        QFETCH(double, total);
        std::array<double, 30> totals{};
        // Reads the list two by two: {0, 400, 10, 2000} puts 400 on day 0 and 2000 on day 10, and
        // the other days stay 0. The day index must lie between 0 and 29, the bounds of the array.
        for (qsizetype i = 0; i + 1 < days.size(); i += 2)
            totals[size_t(days[i])] = days[i + 1];
        const SalesChartScale scale = salesChartScale(totals);
        QCOMPARE(scale.empty(), empty);
        QVERIFY(std::fabs(scale.top - top) < 1e-9);
        QCOMPARE(scale.interval, interval);
        QCOMPARE(scale.total, total);
        // Four even steps reach the highest day, then the top is added as a last value: a best day
        // of 1000 gives 0, 250, 500, 750, 1000 and 1150. An empty scale has no axis values at all.
        if (!empty)
            QCOMPARE(salesChartAxisValues(scale),
                     (QList<double>{0, interval, 2 * interval, 3 * interval, 4 * interval, scale.top}));
        else
            QVERIFY(salesChartAxisValues(scale).isEmpty());
    }

    void compactNumber_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        // The no-break space keeps the figure and its suffix on one line.
        const QString nb = QString(QChar(0x00A0));
        QTest::newRow("0") << 0.0 << "0";
        QTest::newRow("250") << 250.0 << "250";
        // From 10 upwards the number is rounded to a whole, while 2.5 below keeps one decimal.
        QTest::newRow("62.5") << 62.5 << "63";
        QTest::newRow("2.5") << 2.5 << "2,5";
        QTest::newRow("1000") << 1000.0 << "1" + nb + "k";
        // 1150 is 1.15 thousand, rounded to one decimal as 1,2.
        QTest::newRow("1150") << 1150.0 << "1,2" + nb + "k";
        QTest::newRow("15000") << 15000.0 << "15" + nb + "k";
        QTest::newRow("2.5 M") << 2500000.0 << "2,5" + nb + "M";
        QTest::newRow("1.2 Md") << 1200000000.0 << "1,2" + nb + "Md";
        QTest::newRow("no number") << std::numeric_limits<double>::infinity() << "0";
    }
    void compactNumber() {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(compactFrenchNumber(value), text);
    }

    void alerts_data() {
        QTest::addColumn<qint64>("threshold");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("chips");
        QTest::addColumn<int>("outCount");
        // Stocks that are no number ("abc", "NaN") read as 0: out of stock.
        QTest::newRow("threshold 5") << qint64(5) << QStringList{"apple", "Banana", "NoNumber", "Odd", "Half", "Five"}
                                     << QStringList{"Rupture", "Rupture", "Rupture", "Rupture", "0.50", "5 pcs"} << 4;
        // The out-of-stock rows do not depend on the threshold; "Half" drops out because 0.5 is
        // above 0.
        QTest::newRow("threshold 0: no low stock") << qint64(0) << QStringList{"apple", "Banana", "NoNumber", "Odd"}
                                                   << QStringList{"Rupture", "Rupture", "Rupture", "Rupture"} << 4;
    }
    void alerts() {
        QFETCH(qint64, threshold);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, chips);
        QFETCH(int, outCount);
        // Mixed on purpose of the order check: out-of-stock rows come first, by name ignoring case
        // (apple before Banana), then low stocks from the smallest up (0.5 before 5). "Five"
        // equals the threshold and is listed; "Plenty" at 5.5 is not.
        const QList<ProductModel> products{
            product("Banana", "-2"),  product("Five", "5", "pcs"), product("apple", "0"),     product("Half", "0.5"),
            product("Plenty", "5.5"), product("Odd", "abc"),       product("NoNumber", "NaN")};
        const StockAlerts alerts = stockAlerts(products, threshold);
        QStringList gotRows, gotChips;
        for (const auto& r : alerts.rows) {
            gotRows << r.product.productName;
            gotChips << r.chip;
        }
        QCOMPARE(gotRows, rows);
        QCOMPARE(gotChips, chips);
        QCOMPARE(alerts.outCount, outCount);
        // Every row is either out or low, so with threshold 5 the six rows split into 4 and 2.
        QCOMPARE(alerts.lowCount, int(rows.size()) - outCount);
    }

    // An unreadable stock counts as 0: out of stock, never NaN.
    void alertsOfAStockThatIsNoNumber() {
        QCOMPARE(names(outOfStock({product("Odd", "abc")})), QStringList{"Odd"});
        QVERIFY(stockAlerts({product("Ok", "50")}, 5).empty());
    }

    void recent() {
        QList<SaleTransactionModel> sales;
        for (int i = 1; i <= 7; ++i)
            sales << sale(QStringLiteral("2025-03-0%1 10:00:00.000").arg(i), 100.0 * i, 0, i == 6);
        // The input runs from oldest to newest and the result the other way round, cut to six: 700
        // down to 200, with the sale of 100 left out.
        const QList<SaleTransactionModel> recent = recentSales(sales);
        QCOMPARE(recent.size(), 6);
        QCOMPARE(recent.first().totalAmount, 700.0);
        QCOMPARE(recent.last().totalAmount, 200.0);
        // Index 1 holds sale 6, the cancelled one. It stays in this list and keeps its amount,
        // although the month figures leave such sales out.
        const RecentSaleRow cancelled = recentSaleRow(recent[1]);
        QVERIFY(cancelled.cancelled);
        QCOMPARE(cancelled.chip, QString::fromUtf8("Annulée"));
        // Stands in for the customer name, which is empty here.
        QCOMPARE(cancelled.name, QStringLiteral("Client comptoir"));
        QCOMPARE(cancelled.second, QString::fromUtf8("6 mars 2025 · 10:00"));
        QCOMPARE(cancelled.amount, QStringLiteral("600 XOF"));
    }

    void recentRow_data() {
        QTest::addColumn<QString>("date");
        QTest::addColumn<double>("due");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("chip");
        QTest::newRow("paid") << "2025-03-01 09:05:00.000" << 0.0 << QString::fromUtf8("1 mars 2025 · 09:05") << "";
        QTest::newRow("due") << "2025-03-01 09:05:00.000" << 10.0 << QString::fromUtf8("1 mars 2025 · 09:05")
                             << QString::fromUtf8("Dû");
        // A date that can't be parsed is shown as it was stored, so the line is not left blank.
        QTest::newRow("no date: stored text") << "hier" << 0.0 << "hier"
                                              << "";
    }
    void recentRow() {
        QFETCH(QString, date);
        QFETCH(double, due);
        QFETCH(QString, second);
        QFETCH(QString, chip);
        const RecentSaleRow row = recentSaleRow(sale(date, 1500, due, false, "Awa"));
        QCOMPARE(row.name, QStringLiteral("Awa"));
        QCOMPARE(row.second, second);
        QCOMPARE(row.chip, chip);
    }

    void bars_data() {
        QTest::addColumn<qint64>("quantity");
        QTest::addColumn<qint64>("first");
        QTest::addColumn<double>("fill");
        QTest::newRow("the first") << qint64(8) << qint64(8) << 1.0;
        QTest::newRow("half") << qint64(4) << qint64(8) << 0.5;
        // The divisor is at least 1, which gives 0 / 1 = 0 instead of 0 / 0.
        QTest::newRow("first sold 0: divides by 1") << qint64(0) << qint64(0) << 0.0;
        // -2 / 8 would be a negative bar length, so the fill stops at 0.
        QTest::newRow("a return below 0") << qint64(-2) << qint64(8) << 0.0;
    }
    void bars() {
        QFETCH(qint64, quantity);
        QFETCH(qint64, first);
        QFETCH(double, fill);
        QCOMPARE(topProductBarFill(quantity, first), fill);
    }

    void debtors() {
        // "1 500,5" must read as 1500.5 despite its blank and comma, while "beaucoup" counts as
        // nothing owed.
        QList<CustomerModel> buyers{buyer("Zero", "0"), buyer("Text", "beaucoup"), buyer("Grouped", "1 500,5")};
        for (int i = 1; i <= 6; ++i)
            buyers << buyer(QStringLiteral("B%1").arg(i), QString::number(100 * i));
        const QList<Debtor> top = topDebtors(buyers);
        // Seven customers owe money, "Grouped" and B1 to B6, but six are kept, highest due first.
        // B1 with 100 falls off and B2 with 200 comes last.
        QCOMPARE(top.size(), 6);
        QCOMPARE(top.first().name, QStringLiteral("Grouped"));
        QCOMPARE(top.first().due, 1500.5);
        QCOMPARE(top.first().phone, QStringLiteral("Grouped-tel"));
        QCOMPARE(top.last().name, QStringLiteral("B2"));
        QVERIFY(topDebtors({buyer("Zero", "0"), buyer("Text", "beaucoup")}).isEmpty());
    }

    void avatar() {
        QCOMPARE(avatarLetter("awa"), QStringLiteral("A"));
        QCOMPARE(avatarLetter(""), QStringLiteral("?"));
        // The capital keeps its accent.
        QCOMPARE(avatarLetter(QString::fromUtf8("élodie")), QString::fromUtf8("É"));
    }
};

// Runs on a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestDashboardFigures)
#include "tst_dashboard_figures.moc"
