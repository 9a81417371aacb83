/*
 * Feeds fixed sales to the report code and checks it at three depths: the filter and grouping
 * alone, the finished PDF read back as text page by page, and the preview page opened from the
 * sale list. The grouping, read-back and hook tests share one list built by the helpers at the
 * top, so their expected figures stand or fall together. Qt Test runs the private slots in the
 * order they are declared and feeds selection() from the rows of selection_data(). No state passes
 * from one test to the next; the last one starts its own AppHarness and window.
 */
#include "app_harness.h"
#include "core/util/amount_words.h"
#include "documents/sales_report_pdf.h"
#include "pdf_text.h"
#include "screens/sale_hooks/sales_report_hook.h"
#include "screens/sales_report/view_sales_pdf.h"
#include "shell/frame/navigator.h"
#include "test_window.h"

#include <QPushButton>
#include <QtTest>

using namespace tindrel;
using namespace tindrel::shell;

namespace {

SaleTransactionModel sale(const QString& date, std::optional<double> total, std::optional<double> due = 0.0,
                          bool cancelled = false) {
    SaleTransactionModel s;
    // A null QString leaves the model's own default date in place, while the text "null" is an
    // ordinary string and is stored as it stands. shopSales() uses both cases.
    if (!date.isNull())
        s.purchaseDate = date;
    s.totalAmount = total;
    s.dueAmount = due;
    s.isCanceled = cancelled;
    return s;
}

PersonalInformationModel shop() {
    PersonalInformationModel p;
    p.companyName = QStringLiteral("Boutique Awa");
    p.phoneNumber = std::string("0700000001");
    return p;
}

// Newest first, as the sale list shows them: Jan 2026 x2, Dec 2025, Mar 2026,
// plus sales the report leaves out.
QList<SaleTransactionModel> shopSales() {
    // Five of these count: January gives 1500.4 + 2000.5 = 3500.9, December 250.25 + 99.5 = 349.75
    // and March 0, so the grand total is 3850.65. Changing a kept amount means changing the
    // figures in grouping() and both the figures and the words in readBack().
    return {
        sale("2026-01-20 10:00:00.000", 1500.4),
        sale("2026-01-04 09:30:00.000", 2000.5),
        sale("2026-01-03 09:30:00.000", 900, 100),             // still owes 100
        sale("2026-01-02 09:30:00.000", 700, 0, true),         // cancelled
        sale("null", 5000),                                    // no date
        sale("04/01/2026", 5000),                              // a date that does not read
        sale(QString(), 5000),                                 // no date at all
        sale("2025-12-31 23:59:00.000", 250.25, std::nullopt), // nothing due stored: paid
        sale("2026-03-01T08:00:00.000", std::nullopt),         // no amount: 0
        sale("2025-12-01 08:00:00.000", 99.5, -50),            // overpaid
    };
}

// Gives pdfinfo the same number as first and last page, which makes it print the size of that
// page. Pages count from 1, and f has to live until runTool() returns because the tool is handed
// its path.
QString pageInfo(const QByteArray& pdf, int page) {
    pdf_test::PdfFile f(pdf);
    const QString n = QString::number(page);
    return pdf_test::runTool(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), n, QStringLiteral("-l"), n, f.path()});
}

} // namespace

// The sales report read back as a reader would: the cover with the grand total
// in figures and words, one section per year, the month sums and rows.
class TestSalesReportPdf : public QObject {
    Q_OBJECT
private slots:
    void selection_data() {
        QTest::addColumn<QString>("date");
        QTest::addColumn<double>("due");
        QTest::addColumn<bool>("cancelled");
        QTest::addColumn<bool>("kept");
        QTest::newRow("paid") << "2026-01-04 09:30:00.000" << 0.0 << false << true;
        QTest::newRow("overpaid") << "2026-01-04 09:30:00.000" << -10.0 << false << true;
        // The limit lies at a due of 0: half a unit still owed leaves the sale out, while the -10
        // of the row above counts as paid.
        QTest::newRow("owes") << "2026-01-04 09:30:00.000" << 0.5 << false << false;
        QTest::newRow("cancelled") << "2026-01-04 09:30:00.000" << 0.0 << true << false;
        QTest::newRow("date null") << "null" << 0.0 << false << false;
        QTest::newRow("date unreadable") << "hier" << 0.0 << false << false;
        QTest::newRow("date only") << "2026-01-04" << 0.0 << false << true;
        QTest::newRow("date with zone") << "2026-01-04T09:30:00Z" << 0.0 << false << true;
    }
    void selection() {
        QFETCH(QString, date);
        QFETCH(double, due);
        QFETCH(bool, cancelled);
        QFETCH(bool, kept);
        QCOMPARE(keptInSalesReport(sale(date, 10, due, cancelled)), kept);
    }

    void grouping() {
        const QList<ReportYear> years = groupSalesByYearAndMonth(shopSales());
        // Sizes are compared before the entries are read: a failed QCOMPARE leaves the slot, so
        // years[1] is not reached in a list that is too short.
        QCOMPARE(years.size(), 2);
        // First met first: 2026 (January, then March), then 2025.
        QCOMPARE(years[0].year, 2026);
        QCOMPARE(years[0].months.size(), 2);
        QCOMPARE(years[0].months[0].month, 1);
        QCOMPARE(years[0].months[0].sales.size(), 2);
        QCOMPARE(years[0].months[0].sum, 3500.9);
        QCOMPARE(years[0].months[1].month, 3);
        QCOMPARE(years[0].months[1].sum, 0.0);
        QCOMPARE(years[1].year, 2025);
        QCOMPARE(years[1].months.size(), 1);
        QCOMPARE(years[1].months[0].month, 12);
        QCOMPARE(years[1].months[0].sales.size(), 2);
        QCOMPARE(years[1].months[0].sum, 349.75);
        QCOMPARE(salesReportTotal(years), 3850.65);
    }

    void readBack() {
        const PdfResult r = salesReportPdf(shopSales(), shop(), QImage());
        QVERIFY2(r.ok(), qPrintable(r.error));
        // The cover, then one section per year (each fits on one page here).
        QCOMPARE(pdf_test::pageCount(r.bytes), 3);
        // One document mixes two page sizes, so the sizes are asked page by page: the cover is 612
        // by 1008 points, or 8.5 by 14 inches at 72 points an inch, and the year sections are A4.
        QVERIFY(pageInfo(r.bytes, 1).contains("612 x 1008 pts"));
        QVERIFY2(pageInfo(r.bytes, 2).contains("(A4)"), qPrintable(pageInfo(r.bytes, 2)));
        QVERIFY(pageInfo(r.bytes, 3).contains("(A4)"));

        const QString cover = pdf_test::normalisedPage(r.bytes, 1);
        QVERIFY2(cover.contains("Boutique Awa"), qPrintable(cover));
        QVERIFY(cover.contains("Tel: 0700000001"));
        QVERIFY(cover.contains("RAPPORTS"));
        // The line end is part of the check, since "Montant total en lettres" would otherwise
        // satisfy it as well.
        QVERIFY(cover.contains("Montant total\n"));
        QVERIFY(cover.contains("3 850.65 XOF"));
        QVERIFY(cover.contains("Montant total en lettres"));
        QVERIFY2(cover.contains(QString::fromUtf8("TROIS MILLE HUIT CENT CINQUANTE VIRGULE SOIXANTE-CINQ")),
                 qPrintable(cover));

        const QString y2026 = pdf_test::normalisedPage(r.bytes, 2);
        QVERIFY2(y2026.contains("Rapport des ventes - 2026"), qPrintable(y2026));
        QVERIFY(y2026.contains("Mois de Janvier : 3 500.9 XOF"));
        QVERIFY(y2026.contains("Mois de Mars : 0 XOF"));
        QVERIFY(!y2026.contains("2025"));
        QVERIFY(y2026.contains("Date Montant"));
        // Rows in the month's order, amounts in the money text.
        const qsizetype first = y2026.indexOf("20/01/2026 1 500.4");
        const qsizetype second = y2026.indexOf("04/01/2026 2 000.5");
        // indexOf() gives -1 for a text it does not find. Testing first for that is enough, as
        // second has to be larger still.
        QVERIFY(first >= 0 && second > first);
        // Dates print day first, so this is the sale of 1 March; the January sale that still owes
        // would read 03/01/2026.
        QVERIFY(y2026.contains("01/03/2026 0"));
        // Neither the sale still owing nor the cancelled one.
        QVERIFY(!y2026.contains("03/01/2026") && !y2026.contains("02/01/2026"));
        QVERIFY(!y2026.contains("5000"));

        const QString y2025 = pdf_test::normalisedPage(r.bytes, 3);
        QVERIFY(y2025.contains("Rapport des ventes - 2025"));
        QVERIFY(y2025.contains(QString::fromUtf8("Mois de Décembre : 349.75 XOF")));
        QVERIFY(y2025.contains("31/12/2025 250.25"));
        QVERIFY(y2025.contains("01/12/2025 99.5"));
    }

    // Decimal amounts add up as a person adds them, not as binary fractions do.
    void sumsWithoutDrift() {
        QList<SaleTransactionModel> list;
        for (int i = 0; i < 10; ++i)
            list.append(sale("2026-05-02 10:00:00.000", 0.1));
        list.append(sale("2026-05-03 10:00:00.000", 0.2));
        const QList<ReportYear> years = groupSalesByYearAndMonth(list);
        // The text is compared because QCOMPARE forgives tiny differences between doubles and
        // would hide the drift. In binary, 0.1 added ten times gives 0.9999999999999999, not 1.
        QCOMPARE(salesReportAmount(years[0].months[0].sum), QString("1.2 XOF"));
        QCOMPARE(salesReportAmount(salesReportTotal(years)), QString("1.2 XOF"));
    }

    // Nothing fully paid: the cover alone, with a total of 0 XOF.
    void nothingPaid() {
        const PdfResult r = salesReportPdf({sale("2026-01-03 09:30:00.000", 900, 100)}, shop(), QImage());
        QVERIFY(r.ok());
        QCOMPARE(pdf_test::pageCount(r.bytes), 1);
        QVERIFY(pdf_test::normalisedPage(r.bytes, 1).contains("0 XOF"));
    }

    // A month longer than a page runs on over as many pages as it needs.
    void longMonthRunsOn() {
        QList<SaleTransactionModel> many;
        // All the sales are alike, so their rows print the same text and can be counted.
        for (int i = 0; i < 200; ++i)
            many.append(sale("2026-02-10 10:00:00.000", 1000));
        const PdfResult r = salesReportPdf(many, shop(), QImage());
        QVERIFY(r.ok());
        // A lower bound, the cover and at least three more pages, so that a small change of row
        // height does not break the test.
        QVERIFY(pdf_test::pageCount(r.bytes) >= 4);
        const QString all = pdf_test::normalisedText(r.bytes);
        // Exactly 200 matches show that no row is lost or printed twice where one page ends and
        // the next begins.
        QCOMPARE(all.count("10/02/2026 1 000"), 200);
        QVERIFY(all.contains(QString::fromUtf8("Mois de Février : 200 000 XOF")));
        QVERIFY(all.contains("DEUX CENT MILLE"));
    }

    // The sale list opens the preview through its hook.
    void openedThroughTheHook() {
        AppHarness app;
        QVERIFY2(app.start(), qPrintable(app.errorString()));
        QWidget window;
        auto* nav = new Navigator([](const QString&, const QVariant&) { return new QWidget; }, &window);
        nav->setAnimated(false);
        // A first page has to be there: the hook is given the current page, and closing the
        // preview needs a page to return to.
        nav->pushPage(new QWidget);
        showWithOverlay(window, {1366, 768}, nav);
        sales::openSalesReport(nav->currentPage(), shopSales(), shop());
        QTRY_VERIFY(qobject_cast<ViewSalesPDF*>(nav->currentPage()));
        auto* page = qobject_cast<ViewSalesPDF*>(nav->currentPage());
        QCOMPARE(page->title(), QString("VENTES"));
        // The page holds the whole list, including the sales that the report leaves out.
        QCOMPARE(page->sales().size(), shopSales().size());
        // Waits for the end of building, whatever the outcome, so that a failed build shows in the
        // next comparison instead of using up the 20 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(page->preview()->state() != PdfPreview::State::Building, 20000);
        QCOMPARE(page->preview()->state(), PdfPreview::State::Ready);
        QCOMPARE(page->preview()->pageCount(), 3);
        QTRY_COMPARE(AppOverlay::instance(&window)->toastText(), QString("Ok"));
        page->closeButton()->click();
        QTRY_VERIFY(!qobject_cast<ViewSalesPDF*>(nav->currentPage()));
    }
};

// The .moc include below is needed because a class with Q_OBJECT is defined in a .cpp file.
QTEST_MAIN(TestSalesReportPdf)
#include "tst_sales_report_pdf.moc"
