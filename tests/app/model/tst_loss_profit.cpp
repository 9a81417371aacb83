#include "model/loss_profit.h"

#include <QTest>
#include <cmath>

using namespace tindrel;

Q_DECLARE_METATYPE(std::optional<double>)
Q_DECLARE_METATYPE(tindrel::AddToCartModel)
Q_DECLARE_METATYPE(tindrel::SaleTransactionModel)

namespace {

const PeriodSpan kMarch{QDateTime(QDate(2025, 3, 1), QTime(0, 0)),
                        QDateTime(QDate(2025, 3, 31), QTime(23, 59, 59, 999))};

SaleTransactionModel sale(const QString& date, std::optional<double> total, std::optional<double> profit,
                          double due = 0, bool canceled = false, bool pending = false) {
    SaleTransactionModel s;
    s.purchaseDate = date;
    s.totalAmount = total;
    s.lossProfit = profit;
    s.dueAmount = due;
    s.isCanceled = canceled;
    s.pending = pending;
    return s;
}

AddToCartModel line(std::optional<Json> purchasePrice, qint64 quantity) {
    AddToCartModel l;
    l.productName = QStringLiteral("P");
    l.productPurchasePrice = std::move(purchasePrice);
    l.quantity = quantity;
    return l;
}

ExpenseModel expense(const QString& date, const QString& amount) {
    ExpenseModel e;
    e.expenseDate = date;
    e.amount = amount;
    return e;
}

IncomeModel income(const QString& date, const QString& amount) {
    IncomeModel i;
    i.incomeDate = date;
    i.amount = amount;
    return i;
}

} // namespace

class TestLossProfit : public QObject {
    Q_OBJECT
private slots:
    void costOfLines_data() {
        QTest::addColumn<QList<AddToCartModel>>("lines");
        QTest::addColumn<bool>("hasLines");
        QTest::addColumn<double>("cost");
        QTest::newRow("no lines") << QList<AddToCartModel>{} << false << 0.0;
        QTest::newRow("number and text prices")
            << QList<AddToCartModel>{line(Json(600), 2), line(Json("1 250,5"), 2)} << true << 3701.0;
        QTest::newRow("price that is no number")
            << QList<AddToCartModel>{line(Json("abc"), 3), line(Json(10), 1)} << true << 10.0;
        QTest::newRow("price missing") << QList<AddToCartModel>{line(std::nullopt, 4)} << true << 0.0;
    }
    void costOfLines() {
        QFETCH(QList<AddToCartModel>, lines);
        QFETCH(bool, hasLines);
        QFETCH(double, cost);
        SaleTransactionModel s;
        if (hasLines)
            s.productList = lines;
        QCOMPARE(costOf(s), cost);
    }

    // The statement's figures over one period, from the edge cases of the screen.
    void figures_data() {
        QTest::addColumn<QList<SaleTransactionModel>>("sales");
        QTest::addColumn<QList<double>>(
            "expected"); // revenue, margin, rate, net, profits, losses, due, count, lossCount
        const QList<ExpenseModel> none;
        QTest::newRow("no sale, expenses and income")
            << QList<SaleTransactionModel>{} << QList<double>{0, 0, 0, -4000, 0, 0, 0, 0, 0};
        QTest::newRow("revenue 100 000, profits 15 000, losses 3 000")
            << QList<SaleTransactionModel>{sale("2025-03-02 10:00:00.000", 60000, 15000, 2500),
                                           sale("2025-03-03 10:00:00.000", 40000, -3000)}
            << QList<double>{100000, 12000, 12, 8000, 15000, 3000, 2500, 2, 1};
        QTest::newRow("cancelled left out, pending counted")
            << QList<SaleTransactionModel>{sale("2025-03-02 10:00:00.000", 1000, 100, 0, true),
                                           sale("2025-03-04 10:00:00.000", 500, 50, 0, false, true)}
            << QList<double>{500, 50, 10, -3950, 50, 0, 0, 1, 0};
        QTest::newRow("no stored result counts as a profit of 0")
            << QList<SaleTransactionModel>{sale("2025-03-05 10:00:00.000", 800, std::nullopt)}
            << QList<double>{800, 0, 0, -4000, 0, 0, 0, 1, 0};
        QTest::newRow("outside the period or no date")
            << QList<SaleTransactionModel>{sale("2025-04-01 00:00:00.000", 900, 90), sale("null", 900, 90),
                                           sale("2025-02-28 23:59:59.999", 900, 90)}
            << QList<double>{0, 0, 0, -4000, 0, 0, 0, 0, 0};
        QTest::newRow("both ends of the period")
            << QList<SaleTransactionModel>{sale("2025-03-01 00:00:00.000", 100, 10),
                                           sale("2025-03-31 23:59:00.000", 100, 10)}
            << QList<double>{200, 20, 10, -3980, 20, 0, 0, 2, 0};
        QTest::newRow("amounts that are no number")
            << QList<SaleTransactionModel>{sale("2025-03-02 10:00:00.000", std::nan(""), std::nan(""))}
            << QList<double>{0, 0, 0, -4000, 0, 0, 0, 1, 0};
    }
    void figures() {
        QFETCH(QList<SaleTransactionModel>, sales);
        QFETCH(QList<double>, expected);
        const QList<ExpenseModel> expenses{expense("2025-03-10", "5 000"), expense("2025-04-01", "700"),
                                           expense("null", "100"), expense("2025-03-11", "NaN")};
        const QList<IncomeModel> incomes{income("2025-03-12 08:00", "1000"), income("bientôt", "50")};
        const LossProfitFigures f = lossProfitFigures(sales, expenses, incomes, kMarch);
        QCOMPARE(f.revenue, expected[0]);
        QCOMPARE(f.margin, expected[1]);
        QCOMPARE(double(f.shownRate()), expected[2]);
        QCOMPARE(f.net, expected[3]);
        QCOMPARE(f.profits, expected[4]);
        QCOMPARE(f.losses, expected[5]);
        QCOMPARE(f.due, expected[6]);
        QCOMPARE(double(f.sales.size()), expected[7]);
        QCOMPARE(double(f.lossCount), expected[8]);
        QCOMPARE(f.expenses, 5000.0);
        QCOMPARE(f.income, 1000.0);
        QVERIFY(std::isfinite(f.rate));
    }

    void rateRounding_data() {
        QTest::addColumn<double>("margin");
        QTest::addColumn<qint64>("shown");
        QTest::newRow("23.6 shows 24") << 236.0 << qint64(24);
        QTest::newRow("-12.4 shows -12") << -124.0 << qint64(-12);
        QTest::newRow("12.5 shows 13") << 125.0 << qint64(13);
        QTest::newRow("-12.5 shows -13") << -125.0 << qint64(-13);
    }
    void rateRounding() {
        QFETCH(double, margin);
        QFETCH(qint64, shown);
        const double profit = margin >= 0 ? margin : 0;
        const double loss = margin < 0 ? margin : 0;
        QList<SaleTransactionModel> sales{sale("2025-03-02 10:00:00.000", 500, profit),
                                          sale("2025-03-03 10:00:00.000", 500, loss)};
        QCOMPARE(lossProfitFigures(sales, {}, {}, kMarch).shownRate(), shown);
    }

    void rowsNewestFirstAndOnlyLoss() {
        const QList<SaleTransactionModel> sales{sale("2025-03-02 10:00:00.000", 100, 10),
                                                sale("2025-03-09 10:00:00.000", 100, -5),
                                                sale("2025-03-05 10:00:00.000", 100, 0)};
        const LossProfitFigures f = lossProfitFigures(sales, {}, {}, kMarch);
        QStringList dates;
        for (const auto& s : lossProfitRows(f, false))
            dates << s.purchaseDate->left(10);
        QCOMPARE(dates, (QStringList{"2025-03-09", "2025-03-05", "2025-03-02"}));
        QCOMPARE(lossProfitRows(f, true).size(), 1);
        QVERIFY(lossProfitRows(lossProfitFigures({sales[0]}, {}, {}, kMarch), true).isEmpty());
    }

    void margins_data() {
        QTest::addColumn<std::optional<double>>("profit");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("loss");
        QTest::newRow("profit") << std::optional<double>(1500) << "+1 500 XOF" << false;
        QTest::newRow("zero") << std::optional<double>(0) << "+0 XOF" << false;
        QTest::newRow("none") << std::optional<double>() << "+0 XOF" << false;
        QTest::newRow("loss") << std::optional<double>(-300) << "-300 XOF" << true;
    }
    void margins() {
        QFETCH(std::optional<double>, profit);
        QFETCH(QString, text);
        QFETCH(bool, loss);
        const SaleTransactionModel s = sale("2025-03-02", 100, profit);
        QCOMPARE(marginText(s), text);
        QCOMPARE(isLossSale(s), loss);
    }
};

QTEST_GUILESS_MAIN(TestLossProfit)
#include "tst_loss_profit.moc"
