/*
 * Feeds hand-made records to the report functions and compares the tiles, rows and export lines
 * they return for sales, purchases, dues, stock and article purchases. The dated reports share one
 * path: records become rows, rowsIn picks the positions of the rows inside a period, and the tile
 * function sums just those positions. Positions therefore make sense only against the row list
 * they were taken from. Slots ending in _data supply the table for the slot of the same name,
 * which Qt runs once per row. The builders at the top fix names, units and some amounts that the
 * export line tests expect back word for word.
 */
#include "core/util/dates.h"
#include "model/report_figures.h"

#include <QTest>
#include <limits>

using namespace tindrel;

// articleCells_data uses this type as a column, and QTest stores column values through the
// meta-type system. The macro specialises a global template, so it has to stay outside the
// namespaces.
Q_DECLARE_METATYPE(std::optional<bool>)

namespace {

// Used as input only. NaN is not equal to itself, so the expected columns hold the 0 it should be
// read as.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The amounts are optional so that a row can leave one out with std::nullopt. No payment type is
// set; a test that wants one in its export line fills it in afterwards.
SaleTransactionModel sale(const QString& date, std::optional<double> total, std::optional<double> due,
                          bool canceled = false, bool pending = false) {
    SaleTransactionModel s;
    s.purchaseDate = date;
    s.invoiceNumber = QStringLiteral("12");
    s.customerName = QStringLiteral("Awa");
    s.totalAmount = total;
    s.dueAmount = due;
    // Fixed for each sale built here; salesLinesAreTypedValues expects it back as 300.0.
    s.lossProfit = 300;
    // The two flags are written only when asked for, so ordinary rows run with the model's own
    // starting values.
    if (canceled)
        s.isCanceled = true;
    if (pending)
        s.pending = true;
    return s;
}

// Leaves the payment type unset, which purchaseStatusAndLines relies on when it expects an empty
// payment cell.
PurchaseTransactionModel purchase(const QString& date, std::optional<double> total, std::optional<double> due,
                                  bool canceled = false) {
    PurchaseTransactionModel p;
    p.purchaseDate = date;
    p.invoiceNumber = QStringLiteral("7");
    p.customerName = QStringLiteral("Fournisseur SA");
    p.totalAmount = total;
    p.dueAmount = due;
    if (canceled)
        p.isCanceled = true;
    return p;
}

// The three amounts are taken as given and not derived from each other, so a row can also describe
// an overpayment, such as 100 due, 150 paid and -50 left.
DueTransactionModel dueRecord(const QString& date, double before, double paid, double left) {
    DueTransactionModel d;
    d.purchaseDate = date;
    d.invoiceNumber = QStringLiteral("3");
    d.customerName = QStringLiteral("Awa");
    d.customerType = QString::fromUtf8("Détaillant");
    d.totalDue = before;
    d.payDueAmount = paid;
    d.dueAmountAfterPay = left;
    d.paymentType = QString::fromUtf8("Espèces");
    return d;
}

// Stock and prices are passed as text because the model holds them that way. This lets the rows
// try a decimal comma, letters or "NaN".
ProductModel product(const QString& name, const QString& stock, const QString& purchase, const QString& sale) {
    ProductModel p;
    p.productName = name;
    p.productCode = QStringLiteral("C-") + name;
    // The word "null" is a real text here, and stockRowsByNameAndNegativeLineValues expects it
    // unchanged in the export line.
    p.productCategory = QStringLiteral("null");
    p.productUnit = QString::fromUtf8("pièce");
    p.productStock = stock;
    p.productPurchasePrice = purchase;
    p.productSalePrice = sale;
    return p;
}

// Spans one whole day, from midnight to its last millisecond. The date must be in ISO form, or
// QDate::fromString gives an invalid date.
ReportSpan day(const QString& date) {
    const QDate d = QDate::fromString(date, Qt::ISODate);
    return ReportSpan::of(QDateTime(d, QTime(0, 0)), QDateTime(d, QTime(23, 59, 59, 999)));
}

} // namespace

// The test slots keep no members between them, so they can run alone or in another order. Each
// slot builds its own records.
class TestReportFigures : public QObject {
    Q_OBJECT

private slots:
    // ---- sales ----

    void salesTiles_data() {
        // Column types have to match the types fetched or compared later, exactly. That is why the
        // counts below are written as qint64(2) and not as a plain 2, which would be an int.
        QTest::addColumn<QList<SaleTransactionModel>>("sales");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<double>("turnover");
        QTest::addColumn<double>("cashed");
        QTest::addColumn<double>("unpaid");
        // Lies inside the day that salesTiles asks for, so a row built with it is counted unless
        // something else excludes it.
        const QString d = QStringLiteral("2025-03-05 10:00:00.000");
        QTest::newRow("no sale") << QList<SaleTransactionModel>{} << qint64(0) << 0.0 << 0.0 << 0.0;
        // Turnover is 4500 + 1000 = 5500, unpaid is 1500 + 0, and cashed is the difference, 4000.
        QTest::newRow("paid and due") << QList{sale(d, 4500, 1500), sale(d, 1000, 0)} << qint64(2) << 5500.0 << 4000.0
                                      << 1500.0;
        // The cancelled sale is left out of the count as well as the sums, so only the 1000 sale
        // remains.
        QTest::newRow("cancelled counts nowhere")
            << QList{sale(d, 4500, 1500, true), sale(d, 1000, 0)} << qint64(1) << 1000.0 << 1000.0 << 0.0;
        QTest::newRow("pending counts") << QList{sale(d, 2000, 2000, false, true)} << qint64(1) << 2000.0 << 0.0
                                        << 2000.0;
        // A sale without amounts still counts as one sale; only its sums are 0.
        QTest::newRow("missing amounts are 0")
            << QList{sale(d, std::nullopt, std::nullopt)} << qint64(1) << 0.0 << 0.0 << 0.0;
        // One NaN would spread through a whole sum. Read as 0, it leaves the other sale's 700 and
        // 200 intact, and both sales are counted.
        QTest::newRow("not finite is 0") << QList{sale(d, kNaN, kNaN), sale(d, 700, 200)} << qint64(2) << 700.0 << 500.0
                                         << 200.0;
        // 4000.7 + 0.1 gives 4000.8, less 0.2 unpaid gives 4000.6. Doubles are compared with a
        // tiny relative tolerance, so a difference in the last bits does not fail the row.
        QTest::newRow("decimals without drift")
            << QList{sale(d, 4000.7, 0), sale(d, 0.1, 0.2)} << qint64(2) << 4000.8 << 4000.6 << 0.2;
        // Midnight of the next day is the first moment after the period, one millisecond past its
        // end.
        QTest::newRow("another day is outside")
            << QList{sale(QStringLiteral("2025-03-06 00:00:00.000"), 900, 0), sale(d, 100, 0)} << qint64(1) << 100.0
            << 100.0 << 0.0;
        QTest::newRow("both ends of the day included") << QList{sale(QStringLiteral("2025-03-05 00:00:00.000"), 1, 0),
                                                                sale(QStringLiteral("2025-03-05 23:59:59.999"), 2, 0)}
                                                       << qint64(2) << 3.0 << 3.0 << 0.0;
        // A date that cannot be read must not fall back to some default day; the 900 stays out of
        // the sums and the count.
        QTest::newRow("unreadable date is in no period")
            << QList{sale(QStringLiteral("null"), 900, 0), sale(d, 100, 0)} << qint64(1) << 100.0 << 100.0 << 0.0;
    }
    void salesTiles() {
        QFETCH(QList<SaleTransactionModel>, sales);
        const QList<SaleListRow> rows = saleListRows(sales);
        // The tile function needs both arguments: the rows to read from and the positions chosen
        // for the day.
        const SalesReportTiles t = salesReportTiles(rows, rowsIn(rows, day(QStringLiteral("2025-03-05"))));
        QTEST(t.sales, "count");
        QTEST(t.turnover, "turnover");
        QTEST(t.cashed, "cashed");
        QTEST(t.unpaid, "unpaid");
    }

    // Two levels of positions are at work: shown holds positions in rows, and the sale field of a
    // row holds the position in the original list.
    void salesRowsNewestFirstCancelledListed() {
        const QList sales{sale(QStringLiteral("2025-03-05 08:00:00.000"), 1, 0),
                          sale(QStringLiteral("2025-03-05 18:00:00.000"), 2, 0, true),
                          sale(QStringLiteral("pas une date"), 3, 0)};
        const QList<SaleListRow> rows = saleListRows(sales);
        const QList<int> shown = rowsIn(rows, day(QStringLiteral("2025-03-05")));
        // The cancelled sale is listed although the tiles ignore it. Only the one with the
        // unreadable date is gone.
        QCOMPARE(shown.size(), 2);
        // The 18:00 sale comes first although it stands second in the input.
        QCOMPARE(rows.at(shown.at(0)).sale, 1);
        QCOMPARE(rows.at(shown.at(1)).sale, 0);
    }

    void salesExportStatus_data() {
        QTest::addColumn<SaleTransactionModel>("record");
        QTest::addColumn<QString>("status");
        const QString d = QStringLiteral("2025-03-05 10:00:00.000");
        // Cancellation is decided before the amount due: 5 is still owed here, yet the status is
        // not "Due".
        QTest::newRow("cancelled") << sale(d, 10, 5, true) << QString::fromUtf8("Annulée");
        // Being pending has no status of its own. This row and the next get the same text as the
        // rows without the flag.
        QTest::newRow("pending with due") << sale(d, 10, 5, false, true) << QStringLiteral("Due");
        QTest::newRow("pending paid") << sale(d, 10, 0, false, true) << QString::fromUtf8("Payée");
        QTest::newRow("due") << sale(d, 10, 5) << QStringLiteral("Due");
        QTest::newRow("paid") << sale(d, 10, 0) << QString::fromUtf8("Payée");
        // NaN is read as 0 due, hence paid.
        QTest::newRow("due not finite") << sale(d, 10, kNaN) << QString::fromUtf8("Payée");
    }
    void salesExportStatus() {
        QFETCH(SaleTransactionModel, record);
        // The namespace is spelled out because inside this class the bare name would find the slot
        // itself, which takes no argument.
        QTEST(tindrel::salesExportStatus(record), "status");
    }

    void salesLinesAreTypedValues() {
        SaleTransactionModel s = sale(QStringLiteral("2025-03-05 09:05:00.000"), 4500, 1500);
        s.paymentType = QString::fromUtf8("Espèces");
        const QList sales{s};
        const QList<SaleListRow> rows = saleListRows(sales);
        // The last argument lists positions in rows, here the only one.
        const QList<QVariantList> lines = salesReportLines(sales, rows, {0});
        QCOMPARE(salesReportHeaders().size(), 9);
        QCOMPARE(lines.size(), 1);
        // The cells follow the order of the nine headers. The fourth is empty because the record
        // was given nothing to show there.
        const QVariantList expected{QString::fromUtf8("5 mars 2025 · 09:05"),
                                    QStringLiteral("12"),
                                    QStringLiteral("Awa"),
                                    QString(),
                                    QString::fromUtf8("Espèces"),
                                    4500.0,
                                    1500.0,
                                    300.0,
                                    QStringLiteral("Due")};
        QCOMPARE(lines.at(0), expected);
        // QVariant treats an integer and a double of equal value as equal, so the list comparison
        // alone would accept an integer amount. The cell's type is checked separately.
        QCOMPARE(lines.at(0).at(5).typeId(), QMetaType::Double);
    }

    // ---- purchases ----

    void purchaseTiles_data() {
        QTest::addColumn<QList<PurchaseTransactionModel>>("purchases");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("paid");
        QTest::addColumn<double>("due");
        const QString d = QStringLiteral("2025-03-05 10:00:00.000");
        QTest::newRow("none") << QList<PurchaseTransactionModel>{} << qint64(0) << 0.0 << 0.0 << 0.0;
        // 10000 + 500 = 10500 in total, less 2500 due, leaves 8000 paid.
        QTest::newRow("paid and due") << QList{purchase(d, 10000, 2500), purchase(d, 500, 0)} << qint64(2) << 10500.0
                                      << 8000.0 << 2500.0;
        QTest::newRow("cancelled counts nowhere")
            << QList{purchase(d, 10000, 2500, true)} << qint64(0) << 0.0 << 0.0 << 0.0;
        // Both purchases are counted. The first adds 0 everywhere; the second has no amount due,
        // so its 300 is taken as fully paid.
        QTest::newRow("missing and not finite are 0")
            << QList{purchase(d, std::nullopt, kNaN), purchase(d, 300, std::nullopt)} << qint64(2) << 300.0 << 300.0
            << 0.0;
        // The last millisecond of the day before is already outside.
        QTest::newRow("outside the day") << QList{purchase(QStringLiteral("2025-03-04 23:59:59.999"), 5, 0)}
                                         << qint64(0) << 0.0 << 0.0 << 0.0;
    }
    void purchaseTiles() {
        QFETCH(QList<PurchaseTransactionModel>, purchases);
        const QList<PurchaseReportRow> rows = purchaseReportRows(purchases);
        const PurchaseReportTiles t = purchaseReportTiles(rows, rowsIn(rows, day(QStringLiteral("2025-03-05"))));
        QTEST(t.purchases, "count");
        QTEST(t.total, "total");
        QTEST(t.paid, "paid");
        QTEST(t.due, "due");
    }

    void purchaseStatusAndLines() {
        // The times are deliberately out of order, so the lines below show the sorting: 09:00,
        // 08:00, 07:00.
        const QList purchases{purchase(QStringLiteral("2025-03-05 07:00:00.000"), 100, 0),
                              purchase(QStringLiteral("2025-03-05 09:00:00.000"), 100, 40),
                              purchase(QStringLiteral("2025-03-05 08:00:00.000"), 100, 40, true),
                              purchase(QStringLiteral("demain"), 100, 0)};
        const QList<PurchaseReportRow> rows = purchaseReportRows(purchases);
        // Four purchases give three rows: the one with the unreadable date is dropped when the
        // rows are built, before a period is applied.
        QCOMPARE(rows.size(), 3);
        const QList<QVariantList> lines = purchaseReportLines(purchases, rows, {0, 1, 2});
        QCOMPARE(lines.at(0).last().toString(), QString::fromUtf8("Dû"));
        // The 08:00 purchase still has 40 due, but cancellation takes precedence in the status.
        QCOMPARE(lines.at(1).last().toString(), QString::fromUtf8("Annulé"));
        QCOMPARE(lines.at(2).last().toString(), QString::fromUtf8("Payé"));
        QCOMPARE(lines.at(0).at(0).toString(), QString::fromUtf8("5 mars 2025 · 09:00"));
        QCOMPARE(lines.at(0).at(3).toString(), QString()); // no payment type: empty
        QCOMPARE(lines.at(0).at(5).toDouble(), 40.0);
        // The order matters: cell 3 is the payment and cell 5 the amount due, as read by position
        // above.
        QCOMPARE(purchaseReportHeaders(), (QStringList{"Date", "Facture", "Fournisseur", "Paiement", "Montant",
                                                       QString::fromUtf8("Dû"), "Statut"}));
    }

    // ---- dues ----

    void dueTiles_data() {
        QTest::addColumn<QList<DueTransactionModel>>("dues");
        QTest::addColumn<qint64>("payments");
        QTest::addColumn<double>("paid");
        QTest::addColumn<double>("left");
        QTest::addColumn<qint64>("settled");
        const QString d = QStringLiteral("2025-03-05 10:00:00.000");
        QTest::newRow("none") << QList<DueTransactionModel>{} << qint64(0) << 0.0 << 0.0 << qint64(0);
        // Paid is 1500 + 1000 and left is 0 + 2000. Only the first record has nothing left, so one
        // is settled.
        QTest::newRow("settled and partial") << QList{dueRecord(d, 1500, 1500, 0), dueRecord(d, 3000, 1000, 2000)}
                                             << qint64(2) << 2500.0 << 2000.0 << qint64(1);
        // An overpayment counts as settled, and its -50 goes into the sum as it is, without being
        // raised to 0.
        QTest::newRow("negative left is settled")
            << QList{dueRecord(d, 100, 150, -50)} << qint64(1) << 150.0 << -50.0 << qint64(1);
        // With all three amounts read as 0 nothing is left to pay, so the record counts as a
        // payment and as settled.
        QTest::newRow("not finite is 0 and settled")
            << QList{dueRecord(d, kNaN, kNaN, kNaN)} << qint64(1) << 0.0 << 0.0 << qint64(1);
        QTest::newRow("unreadable date") << QList{dueRecord(QStringLiteral("null"), 10, 10, 0)} << qint64(0) << 0.0
                                         << 0.0 << qint64(0);
    }
    void dueTiles() {
        QFETCH(QList<DueTransactionModel>, dues);
        const QList<DueReportRow> rows = dueReportRows(dues);
        const DueReportTiles t = dueReportTiles(rows, rowsIn(rows, day(QStringLiteral("2025-03-05"))));
        QTEST(t.payments, "payments");
        QTEST(t.paid, "paid");
        QTEST(t.left, "left");
        QTEST(t.settled, "settled");
    }

    void dueLines() {
        const QList dues{dueRecord(QStringLiteral("2025-03-05 10:00:00.000"), 3000, 1000, 2000)};
        const QList<DueReportRow> rows = dueReportRows(dues);
        // The three amounts run in the order before, paid, left: 3000, 1000, 2000.
        const QVariantList expected{QString::fromUtf8("5 mars 2025 · 10:00"),
                                    QStringLiteral("3"),
                                    QStringLiteral("Awa"),
                                    QString::fromUtf8("Détaillant"),
                                    3000.0,
                                    1000.0,
                                    2000.0,
                                    QString::fromUtf8("Espèces")};
        QCOMPARE(dueReportLines(dues, rows, {0}).at(0), expected);
        // Guards against a column being added to the lines without its header, or the reverse.
        QCOMPARE(dueReportHeaders().size(), expected.size());
    }

    // ---- stock ----

    void stockTiles_data() {
        QTest::addColumn<QList<ProductModel>>("products");
        QTest::addColumn<double>("units");
        QTest::addColumn<double>("purchaseValue");
        QTest::addColumn<double>("saleValue");
        QTest::addColumn<qint64>("ruptures");
        QTest::newRow("empty") << QList<ProductModel>{} << 0.0 << 0.0 << 0.0 << qint64(0);
        // The values are units times price: 3 x 1000 = 3000 and 3 x 1500 = 4500.
        QTest::newRow("in stock") << QList{product("Riz", "3", "1000", "1500")} << 3.0 << 3000.0 << 4500.0 << qint64(0);
        // Only D adds to the sums: 2 units, 2 x 10 and 2 x 20. The -2 of B is not subtracted,
        // otherwise the units would come to 0; A, B and C are the three ruptures.
        QTest::newRow("zero, negative and text are ruptures")
            << QList{product("A", "0", "10", "20"), product("B", "-2", "10", "20"), product("C", "abc", "10", "20"),
                     product("D", "2", "10", "20")}
            << 2.0 << 20.0 << 40.0 << qint64(3);
        QTest::newRow("NaN stock reads 0") << QList{product("E", "NaN", "10", "20")} << 0.0 << 0.0 << 0.0 << qint64(1);
        // The comma is read as a decimal point, giving 1.5 x 1000 = 1500.
        QTest::newRow("comma decimals") << QList{product("F", "1,5", "1000", "2000")} << 1.5 << 1500.0 << 3000.0
                                        << qint64(0);
    }
    void stockTiles() {
        QFETCH(QList<ProductModel>, products);
        const StockReportTiles t = stockReportTiles(stockReportRows(products));
        QTEST(t.units, "units");
        QTEST(t.purchaseValue, "purchaseValue");
        QTEST(t.saleValue, "saleValue");
        QTEST(t.outOfStock, "ruptures");
    }

    // The record field is the position in the input list, so the expected order 1, 2, 0 means Ail,
    // Banane, riz.
    void stockRowsByNameAndNegativeLineValues() {
        const QList products{product("riz", "2", "100", "150"), product("Ail", "-2", "100", "150"),
                             product("Banane", "1", "10", "20")};
        const QList<StockReportRow> rows = stockReportRows(products);
        QCOMPARE(rows.at(0).record, 1);
        QCOMPARE(rows.at(1).record, 2);
        QCOMPARE(rows.at(2).record, 0);
        // A single line keeps its negative value, -2 x 100, whereas the tiles leave negative stock
        // out of their sums.
        QCOMPARE(rows.at(0).purchaseValue, -200.0);
        QCOMPARE(rows.at(0).saleValue, -300.0);
        const QList<QVariantList> lines = stockReportLines(products, rows);
        const QVariantList expected{QStringLiteral("Ail"),
                                    QStringLiteral("C-Ail"),
                                    QStringLiteral("null"),
                                    -2.0,
                                    QString::fromUtf8("pièce"),
                                    100.0,
                                    150.0,
                                    -200.0,
                                    -300.0};
        QCOMPARE(lines.at(0), expected);
        QCOMPARE(stockReportHeaders().size(), expected.size());
    }

    // ---- article purchases ----

    void articleSummary() {
        PurchaseArticleTransactionModel a;
        a.totalAmount = 15000;
        a.dueAmount = 2500;
        PurchaseArticleTransactionModel b;
        // Adds 0 to the total but does not drop the purchase: the count stays 2, and its due
        // amount still makes 2500 + 500 = 3000.
        b.totalAmount = kNaN;
        b.dueAmount = 500;
        const ArticleReportSummary empty = articleReportSummary({});
        QCOMPARE(empty.purchases, qint64(0));
        QCOMPARE(empty.total, 0.0);
        const ArticleReportSummary s = articleReportSummary({a, b});
        QCOMPARE(s.purchases, qint64(2));
        QCOMPARE(s.total, 15000.0);
        QCOMPARE(s.due, 3000.0);
    }

    void articleCells_data() {
        QTest::addColumn<QString>("date");
        QTest::addColumn<std::optional<bool>>("paid");
        QTest::addColumn<QString>("dateCell");
        QTest::addColumn<QString>("status");
        // Day and month are written without a leading zero, day first.
        QTest::newRow("paid") << "2024-03-05 10:00:00.000" << std::optional<bool>(true) << "5/3/2024"
                              << "Payé";
        QTest::newRow("not paid") << "2024-12-25 10:00:00.000" << std::optional<bool>(false) << "25/12/2024"
                                  << "Du";
        // An absent flag gives the same status as false, and a date without a time is read as
        // well.
        QTest::newRow("missing flag") << "2024-03-05" << std::optional<bool>() << "5/3/2024"
                                      << "Du";
        // An unreadable date shows a dash in its cell; the status does not depend on it.
        QTest::newRow("no date") << "null" << std::optional<bool>(true) << QString::fromUtf8("—") << "Payé";
    }
    void articleCells() {
        QFETCH(QString, date);
        QFETCH(std::optional<bool>, paid);
        PurchaseArticleTransactionModel p;
        p.purchaseDate = date;
        p.totalAmount = 15000;
        // Nothing is due in each row, including those expected to read "Du", so the status must
        // come from isPaid and not from this amount.
        p.dueAmount = 0;
        p.isPaid = paid;
        // The second argument comes back as the text of the first cell, the line's number.
        const QStringList cells = articleReportCells(p, 4);
        QCOMPARE(cells.size(), 8);
        QCOMPARE(cells.at(0), QStringLiteral("4"));
        QTEST(cells.at(1), "dateCell");
        QCOMPARE(cells.at(5), QStringLiteral("15000.0"));
        QCOMPARE(cells.at(6), QStringLiteral("0.0"));
        QTEST(cells.at(7), "status");
    }
};

// Runs the slots with a core application object and no GUI, so no display is needed.
QTEST_GUILESS_MAIN(TestReportFigures)
#include "tst_report_figures.moc"
