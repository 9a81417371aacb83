/*
 * Checks the figures worked out from products, sales and purchases: stock value, month-to-date
 * totals with their change in percent, best sellers, daily sales, and low or empty stock. Small
 * builder functions fill just the model fields a case needs, and each test passes the records
 * straight to the function and compares the result. Results that depend on today are pinned with a
 * FixedClock, which has to exist before the call that reads the time. Most amounts are chosen so
 * that a record counted in the wrong place changes the total visibly.
 */
#include "core/util/clock.h"
#include "core/util/dates.h"
#include "model/stock_analytics.h"

#include <QScopeGuard>
#include <QTest>
#include <cmath>
#include <limits>
#include <time.h>

using namespace tindrel;

namespace {

// Stock and prices stay text, as the model holds them, so a case can pass a decimal comma, an
// empty string or "NaN" and exercise the number reading too.
ProductModel product(const QString& name, const QString& stock, const QString& purchase = QStringLiteral("0"),
                     const QString& sale = QStringLiteral("0")) {
    ProductModel p;
    p.productName = name;
    p.productCode = name;
    p.productStock = stock;
    p.productPurchasePrice = purchase;
    p.productSalePrice = sale;
    return p;
}

// The date goes through storedDateText, so the statistics have to read it back from its stored
// form. Passing std::nullopt as profit makes a sale with no profit recorded, which differs from a
// profit of 0.
SaleTransactionModel sale(const QDateTime& when, double total, std::optional<double> profit = 0.0,
                          bool canceled = false) {
    SaleTransactionModel s;
    s.purchaseDate = storedDateText(when);
    s.totalAmount = total;
    s.lossProfit = profit;
    s.isCanceled = canceled;
    return s;
}

// Takes the date text untouched, for dates that cannot be read.
SaleTransactionModel saleOfText(const QString& date, double total) {
    SaleTransactionModel s;
    s.purchaseDate = date;
    s.totalAmount = total;
    return s;
}

// Codes and prices are Json because stored lines hold them as text or as numbers. std::nullopt
// leaves a field absent, which is not the same case as an empty value.
AddToCartModel line(std::optional<Json> id, std::optional<QString> name, qint64 quantity, std::optional<Json> subTotal,
                    std::optional<Json> unitPrice = std::nullopt) {
    AddToCartModel l;
    l.productId = std::move(id);
    l.productName = std::move(name);
    l.quantity = quantity;
    l.subTotal = std::move(subTotal);
    l.unitPrice = std::move(unitPrice);
    return l;
}

SaleTransactionModel saleOfLines(QList<AddToCartModel> lines, bool canceled = false) {
    SaleTransactionModel s;
    s.productList = std::move(lines);
    s.isCanceled = canceled;
    return s;
}

// The cancel flag has three states: true, false, and std::nullopt for a purchase that carries no
// flag.
PurchaseTransactionModel purchase(const QDateTime& when, double total, std::optional<bool> canceled = false) {
    PurchaseTransactionModel p;
    p.purchaseDate = storedDateText(when);
    p.totalAmount = total;
    p.isCanceled = canceled;
    return p;
}

PurchaseArticleTransactionModel articlePurchase(const QDateTime& when, double total) {
    PurchaseArticleTransactionModel p;
    p.purchaseDate = storedDateText(when);
    p.totalAmount = total;
    return p;
}

QStringList names(const QList<ProductModel>& products) {
    QStringList out;
    for (const ProductModel& p : products)
        out.append(p.productName);
    return out;
}

// Gives local time, so the instant it stands for depends on the time zone of the process. The
// summer time test relies on this when it changes TZ.
QDateTime at(int y, int m, int d, int h = 0, int min = 0, int s = 0, int ms = 0) {
    return QDateTime(QDate(y, m, d), QTime(h, min, s, ms));
}

} // namespace

class TestStockAnalytics : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function and each data row, also when a failed check has
    // returned early, so a pinned time does not reach the next test.
    void cleanup() { Clock::reset(); }

    // ---- StockValuation

    void valuationSumsPositiveStock() {
        // Only a and b add value: 10 + 2.5 = 12.5 units, where "2,5" is read with a decimal comma.
        // Zero, negative, empty and "null" stocks add no units and no money, but their products
        // still count among the 6 references.
        const StockValuation v = StockValuation::of({product("a", "10", "100", "150"), product("b", "2,5", "40", "60"),
                                                     product("c", "0", "999", "999"), product("d", "-3", "10", "10"),
                                                     product("e", "", "10", "10"), product("f", "null", "1", "1")});
        QCOMPARE(v.references, qint64(6));
        QCOMPARE(v.units, 12.5);
        QCOMPARE(v.purchaseValue, 1000.0 + 100.0);
        QCOMPARE(v.saleValue, 1500.0 + 150.0);
    }

    // Non-finite readings count as 0, so the cards keep showing the sound products.
    void valuationOfNonFiniteReadingsCountsThemAsZero() {
        // The text "1e999" is too large for a double. Product e shows that each reading is judged
        // by itself: its 2 units count (10 + 2 = 12) while its two unusable prices add no money.
        const StockValuation v = StockValuation::of(
            {product("a", "10", "100", "150"), product("b", "NaN", "1", "1"), product("c", "Infinity", "1", "1"),
             product("d", "1e999", "1", "1"), product("e", "2", "NaN", "-Infinity")});
        QCOMPARE(v.references, qint64(5));
        QCOMPARE(v.units, 12.0);
        QCOMPARE(v.purchaseValue, 1000.0);
        QCOMPARE(v.saleValue, 1500.0);

        StockValuation direct;
        // Calls add without any text reading, so the guard is tested on the doubles themselves.
        // The second call loses its infinite purchase price but keeps 3 * 2 = 6 of sale value. The
        // third has finite inputs whose product is infinite, so the result of the multiplication
        // must be checked as well as the inputs.
        direct.add(std::numeric_limits<double>::quiet_NaN(), 1, 1);
        direct.add(3, std::numeric_limits<double>::infinity(), 2);
        direct.add(1.0e308, 1.0e308, 1.0e308); // the product overflows
        QCOMPARE(direct.units, 1.0e308 + 3);
        QCOMPARE(direct.purchaseValue, 0.0);
        QCOMPARE(direct.saleValue, 6.0);
    }

    void valuationOfNothing() {
        const StockValuation v = StockValuation::of({});
        QCOMPARE(v.references, qint64(0));
        QCOMPARE(v.units, 0.0);
    }

    // ---- PeriodStats::change

    void change_data() {
        QTest::addColumn<double>("current");
        QTest::addColumn<double>("previous");
        QTest::addColumn<bool>("some");
        QTest::addColumn<double>("expected");
        // A previous value of zero, of either sign, gives no percentage because there is nothing
        // to divide by. The expected column is then only a filler.
        QTest::newRow("from zero") << 100.0 << 0.0 << false << 0.0;
        QTest::newRow("from negative zero") << 100.0 << -0.0 << false << 0.0;
        // The difference is divided by the size of the previous value, not its signed value: (50 -
        // -100) / 100 is +150 percent. Dividing by -100 would show this rise as a fall.
        QTest::newRow("from negative") << 50.0 << -100.0 << true << 150.0;
        QTest::newRow("to zero") << 0.0 << 200.0 << true << -100.0;
        QTest::newRow("doubling") << 300.0 << 150.0 << true << 100.0;
    }
    void change() {
        QFETCH(double, current);
        QFETCH(double, previous);
        QFETCH(bool, some);
        QFETCH(double, expected);
        const auto result = PeriodStats::change(current, previous);
        QCOMPARE(result.has_value(), some);
        // The value is read only when one is expected, since reading an empty optional is
        // undefined.
        if (some)
            QCOMPARE(*result, expected);
    }

    void changeFromNaNIsNaN() {
        // NaN is not equal to zero, so it does not take the no-value path and carries through to
        // the result.
        const auto result = PeriodStats::change(1.0, std::numeric_limits<double>::quiet_NaN());
        QVERIFY(result);
        QVERIFY(std::isnan(*result));
    }

    // ---- monthToDate

    void previousPeriodIsCappedAtTheMonthStart() {
        // The current span runs from 1 March 00:00 up to, but not including, one second after now.
        // A span of equal length from 1 February would reach 3 March 12:00:01, so it is cut at 1
        // March; otherwise the first days of March would count in both periods.
        FixedClock clock(at(2025, 3, 31, 12));
        const QList<SaleTransactionModel> sales = {
            sale(at(2025, 3, 1), 100, 10),                     // exactly at start: current
            sale(at(2025, 3, 31, 12, 0, 0), 200, 20),          // now: current
            sale(at(2025, 3, 31, 12, 0, 1), 400, 40),          // at end: nowhere
            sale(at(2025, 2, 1), 1000, 100),                   // previous start: previous
            sale(at(2025, 2, 28, 23, 59, 59, 999), 2000, 200), // just before the cap: previous
            sale(at(2025, 1, 31, 23, 59), 4000, 400),          // before previous: nowhere
            sale(at(2025, 3, 15), 8000, 800, /*canceled=*/true),
            saleOfText(QStringLiteral("hier"), 16000),
            sale(at(2025, 3, 10), 50, std::nullopt), // no profit adds 0
        };
        const PeriodStats stats = monthToDate({}, sales);
        // 100 + 200 + 50. The cancelled sale and the one with an unreadable date are missing from
        // the amounts and from the count of 3.
        QCOMPARE(stats.sales, 350.0);
        QCOMPARE(stats.profit, 30.0);
        QCOMPARE(stats.saleCount, qint64(3));
        QCOMPARE(stats.previousSales, 3000.0);
        QCOMPARE(stats.previousProfit, 300.0);
    }

    void onTheFirstThePreviousSpanIsAsLong() {
        // Only 10 hours and one second of June have passed, so the previous span covers the same
        // stretch of 1 May and not the whole of May. Its end is exclusive, which leaves out the
        // sale at 10:00:01.
        FixedClock clock(at(2025, 6, 1, 10));
        const QList<SaleTransactionModel> sales = {
            sale(at(2025, 5, 1, 10, 0, 0), 1, 0),  // inside 1 May 00:00 .. 10:00:01
            sale(at(2025, 5, 1, 10, 0, 1), 10, 0), // at previous end: nowhere
            sale(at(2025, 6, 1, 9, 59), 100, 0),
        };
        const PeriodStats stats = monthToDate({}, sales);
        QCOMPARE(stats.previousSales, 1.0);
        QCOMPARE(stats.sales, 100.0);
    }

    void januaryComparesWithDecember() {
        // The month before January lies in the previous year. The span ends on 20 December just
        // after 08:00, so both records fall inside it.
        FixedClock clock(at(2025, 1, 20, 8));
        const PeriodStats stats = monthToDate({purchase(at(2024, 12, 5), 700)}, {sale(at(2024, 12, 19), 5, 1)});
        QCOMPARE(stats.previousPurchases, 700.0);
        QCOMPARE(stats.previousSales, 5.0);
    }

    void purchasesSkipOnlyCancelledProductPurchases() {
        FixedClock clock(at(2025, 3, 20, 12));
        // Has an amount but no date, so its 99 can belong to neither period and must not show up
        // in either total.
        PurchaseTransactionModel undated;
        undated.totalAmount = 99;
        // Product and article purchases add up into one total. The 500 is flagged cancelled and
        // left out, while the 250 without a flag counts as valid.
        const PeriodStats stats =
            monthToDate({purchase(at(2025, 3, 2), 1000), purchase(at(2025, 3, 3), 500, true),
                         purchase(at(2025, 3, 4), 250, std::nullopt), purchase(at(2025, 2, 10), 300), undated},
                        {articlePurchase(at(2025, 3, 5), 40), articlePurchase(at(2025, 2, 6), 7)}, {});
        QCOMPARE(stats.purchases, 1000.0 + 250.0 + 40.0);
        QCOMPARE(stats.previousPurchases, 300.0 + 7.0);
        QCOMPARE(stats.saleCount, qint64(0));
    }

    // ---- topSellingProducts

    void sameCodeAddsUpUnderTheFirstName() {
        // sub_total is the price of one unit, so each line adds quantity times sub_total: 2 * 100
        // + 3 * 110 = 530. Lines are joined by code, and the name met first is kept.
        const QList<TopProduct> top =
            topSellingProducts({saleOfLines({line(Json("RZ"), QStringLiteral("Riz"), 2, Json("100"))}),
                                saleOfLines({line(Json("RZ"), QStringLiteral("Riz parfumé"), 3, Json("110"))})});
        QCOMPARE(top.size(), 1);
        QCOMPARE(top[0].productName, QStringLiteral("Riz"));
        QCOMPARE(top[0].quantity, qint64(5));
        QCOMPARE(top[0].amount, 200.0 + 330.0);
    }

    void zeroSubTotalFallsBackToUnitPrice() {
        // A sub_total of "0" is treated as no price, so the amount is 2 * 100 from the unit price.
        const QList<TopProduct> top =
            topSellingProducts({saleOfLines({line(Json("A"), QStringLiteral("A"), 2, Json("0"), Json("100"))})});
        QCOMPARE(top.size(), 1);
        QCOMPARE(top[0].amount, 200.0);
    }

    void linesWithoutIdOrNameOrFromCancelledSales() {
        // Lines without a code are joined by name, so the two Savon lines give 2 units and 50 +
        // 60, one price being text and the other a number. X and Y have no usable name and are
        // dropped despite their 9 units. A sale without a product list adds nothing.
        const QList<TopProduct> top = topSellingProducts({
            saleOfLines({line(std::nullopt, QStringLiteral("Savon"), 1, Json("50")),
                         line(std::nullopt, QStringLiteral("Savon"), 1, Json(60.0)),
                         line(Json("X"), std::nullopt, 9, Json("1")), line(Json("Y"), QString(), 9, Json("1")),
                         line(Json(12), QStringLiteral("Code numérique"), 1, Json("5"))}),
            saleOfLines({line(Json("Z"), QStringLiteral("Annulé"), 50, Json("1"))}, /*canceled=*/true),
            SaleTransactionModel(),
        });
        QCOMPARE(top.size(), 2);
        QCOMPARE(top[0].productName, QStringLiteral("Savon"));
        QCOMPARE(top[0].quantity, qint64(2));
        QCOMPARE(top[0].amount, 110.0);
        QCOMPARE(top[1].productName, QStringLiteral("Code numérique"));
    }

    void storedLinesCountAsLinesReadInFull_data() {
        // Each sale's lines as stored; the same product may be written in several ways.
        QTest::addColumn<QList<QList<QByteArray>>>("sales");
        // Rows hold no expected figures: the test compares two ways of reading the same lines, and
        // both must agree.
        QTest::newRow("text and number codes are one product") << QList<QList<QByteArray>>{
            {R"({"product_id":"12","product_name":"Riz","quantity":2,"item_cart_index":0,"sub_total":"100"})"},
            {R"({"product_id":12,"product_name":"Riz long","quantity":3,"item_cart_index":0,"sub_total":90})"},
            {R"({"product_id":-4,"product_name":"Sel","quantity":1,"item_cart_index":0,"unit_price":"15"})"}};
        // The last line has as its code the very text the others have as their name, so both
        // readings must treat a code and an equal name alike.
        QTest::newRow("escaped and plain names of one product") << QList<QList<QByteArray>>{
            {R"({"product_name":"Café","quantity":1,"item_cart_index":0,"sub_total":"500"})"},
            {"{\"product_name\":\"Caf\xc3\xa9\",\"quantity\":4,\"item_cart_index\":0,\"sub_total\":\"400\"}"},
            {R"({"product_id":"Café","product_name":"Autre","quantity":2,"item_cart_index":0})"}};
        // The quantity "2" is text where the other lines hold a number. The later sale of B stays
        // countable, so the result is not empty.
        QTest::newRow("a bad line drops its sale only") << QList<QList<QByteArray>>{
            {R"({"product_id":"A","product_name":"A","quantity":1,"item_cart_index":0,"sub_total":"10"})",
             R"({"product_id":"B","product_name":"B","quantity":"2","item_cart_index":1})"},
            {R"({"product_id":"B","product_name":"B","quantity":5,"item_cart_index":0,"sub_total":"1 000,5"})"},
            {R"({"product_id":"A","product_name":"","quantity":7,"item_cart_index":0})"}};
    }

    void storedLinesCountAsLinesReadInFull() {
        QFETCH(QList<QList<QByteArray>>, sales);
        QList<SaleTransactionModel> stored;
        QList<SaleTransactionModel> read;
        for (const QList<QByteArray>& lines : sales) {
            Json list = Json::array();
            // Each line goes in as a string that itself contains JSON, so productList is an array
            // of texts and not of objects.
            for (const QByteArray& text : lines)
                list.push_back(text.toStdString());
            Json record = Json::object();
            record["productList"] = list;
            // Both models come from the same record, but only the one in read has its productList
            // accessed before the count. Accessing it on stored too would make both calls take the
            // same path, and the comparison would prove nothing.
            stored.append(SaleTransactionModel::fromJson(record));
            read.append(SaleTransactionModel::fromJson(record));
            (void)read.last().productList.has_value(); // read in full now
        }
        const QList<TopProduct> fromText = topSellingProducts(stored);
        const QList<TopProduct> fromLines = topSellingProducts(read);
        // Two empty lists would agree as well, so an empty result has to fail here.
        QVERIFY(!fromLines.isEmpty());
        QCOMPARE(fromText.size(), fromLines.size());
        for (qsizetype i = 0; i < fromLines.size(); ++i) {
            QCOMPARE(fromText[i].productName, fromLines[i].productName);
            QCOMPARE(fromText[i].quantity, fromLines[i].quantity);
            QCOMPARE(fromText[i].amount, fromLines[i].amount);
        }
    }

    void atMostFiveMostSoldFirst() {
        QList<AddToCartModel> lines;
        // Unsorted on purpose, with a different code for each line so that none are joined. The 2
        // and the 1 fall outside the five kept.
        const qint64 quantities[] = {3, 7, 1, 9, 5, 2, 8};
        for (int i = 0; i < 7; ++i)
            lines.append(line(Json(std::to_string(i)), QStringLiteral("P%1").arg(i), quantities[i], Json("1")));
        const QList<TopProduct> top = topSellingProducts({saleOfLines(lines)});
        QCOMPARE(top.size(), 5);
        QList<qint64> got;
        for (const TopProduct& t : top)
            got.append(t.quantity);
        QCOMPARE(got, QList<qint64>({9, 8, 7, 5, 3}));
    }

    // ---- dailySales

    void lastThirtyDays() {
        // Slot 29 is today and slot 0 is 2 March, 29 days earlier. Slots follow calendar days, so
        // a sale later today still counts while one just after midnight tomorrow does not.
        FixedClock clock(at(2025, 3, 31, 15));
        const std::array<double, 30> days = dailySales({
            sale(at(2025, 3, 31, 0, 5), 10),        // today: 29
            sale(at(2025, 3, 31, 23, 59), 5),       // today, later than now: 29
            sale(at(2025, 3, 2, 8), 20),            // 29 days ago: 0
            sale(at(2025, 3, 1, 23, 59), 40),       // 30 days ago: outside
            sale(at(2025, 3, 30, 12), 80, 0, true), // cancelled
            sale(at(2025, 3, 15, 12), 160),         // 16 days ago: 13
            sale(at(2025, 4, 1, 0, 1), 320),        // tomorrow: outside
            saleOfText(QStringLiteral("n'importe"), 640),
        });
        QCOMPARE(days[29], 15.0);
        QCOMPARE(days[0], 20.0);
        QCOMPARE(days[13], 160.0);
        // The sum over all slots, 15 + 20 + 160, shows that no left-out sale landed in a slot that
        // is not checked by itself.
        double sum = 0;
        for (double d : days)
            sum += d;
        QCOMPARE(sum, 195.0);
    }

    void lastThirtyDaysAcrossSummerTime() {
        // Paris moves to summer time on 30 March 2025: that day has 23 hours.
        const QByteArray savedTz = qgetenv("TZ");
        // Runs on every way out, including QSKIP and a failed check, which return from the
        // function. A null savedTz means TZ was not set, so it is removed again instead of being
        // set to an empty value.
        const auto restoreTz = qScopeGuard([&savedTz] {
            if (savedTz.isNull())
                qunsetenv("TZ");
            else
                qputenv("TZ", savedTz);
            tzset();
        });
        qputenv("TZ", "Europe/Paris");
        // Makes the C library read the changed TZ.
        tzset();
        // Two hours ahead of UTC after the change and one hour before it show that the zone and
        // its summer time are really in effect. Without that, the days below would all have 24
        // hours and the test would pass without testing anything.
        const bool zoneLoaded = at(2025, 3, 31).offsetFromUtc() == 7200 && at(2025, 3, 1).offsetFromUtc() == 3600;
        if (!zoneLoaded)
            QSKIP("no zone data for Europe/Paris");

        // From midnight on 2 March to midnight on 31 March is 29 calendar days but only 28 days
        // and 23 hours. Counting whole 24-hour spans would give 28, putting the 20 in slot 1 and
        // letting the 40 from 1 March into slot 0.
        FixedClock clock(at(2025, 3, 31, 15));
        const std::array<double, 30> days = dailySales({
            sale(at(2025, 3, 1, 12), 40),    // 30 days ago: outside
            sale(at(2025, 3, 2, 0, 30), 20), // 29 days ago: 0
            sale(at(2025, 3, 29, 12), 7),    // 2 days ago: 27
            sale(at(2025, 3, 30, 12), 3),    // yesterday: 28
        });
        QCOMPARE(days[0], 20.0);
        QCOMPARE(days[27], 7.0);
        QCOMPARE(days[28], 3.0);
        double sum = 0;
        for (double d : days)
            sum += d;
        QCOMPARE(sum, 30.0);
    }

    void saleWithoutTotalAddsNothing() {
        FixedClock clock(at(2025, 3, 31, 15));
        // totalAmount stays unset. The date is today under the pinned clock, so the sale is inside
        // the window and only its missing total keeps the slot at 0.
        SaleTransactionModel s;
        s.purchaseDate = QStringLiteral("2025-03-31 10:00:00.000");
        const std::array<double, 30> days = dailySales({s});
        QCOMPARE(days[29], 0.0);
    }

    // ---- lowStock and outOfStock

    void lowStock_data() {
        QTest::addColumn<qint64>("threshold");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("threshold 0") << qint64(0) << QStringList();
        // Keeps stock above 0 and up to the threshold itself, lowest first: 0.5, 2, 4, 5. Zero,
        // negative and unreadable stocks are left out, which is also why a threshold of 0 finds
        // nothing.
        QTest::newRow("threshold 5") << qint64(5) << QStringList({"half", "two", "four comma", "five"});
        QTest::newRow("threshold 2") << qint64(2) << QStringList({"half", "two"});
    }
    void lowStock() {
        QFETCH(qint64, threshold);
        QFETCH(QStringList, expected);
        const QList<ProductModel> products = {product("five", "5"),         product("zero", "0"),
                                              product("two", "2"),          product("five and a half", "5.5"),
                                              product("half", "0.5"),       product("not a number", "NaN"),
                                              product("four comma", "4,0"), product("negative", "-1")};
        // The namespace is needed: inside this class, plain lowStock names the test slot and hides
        // the function.
        QCOMPARE(names(tindrel::lowStock(products, threshold)), expected);
    }

    void outOfStockByLowerCaseName() {
        // Zero, negative, empty, "null" and "NaN" stocks all count as out of stock. The mixed
        // capitals test the order: comparing by character code would put Banana before apple.
        const QList<ProductModel> products = {product("Banana", "0"), product("apple", "-2"),
                                              product("Cherry", "3"), product("date", "NaN"),
                                              product("Éclair", ""),  product("avocado", "null")};
        QCOMPARE(names(outOfStock(products)), QStringList({"apple", "avocado", "Banana", "date", "Éclair"}));
    }
};

QTEST_GUILESS_MAIN(TestStockAnalytics)
#include "tst_stock_analytics.moc"
