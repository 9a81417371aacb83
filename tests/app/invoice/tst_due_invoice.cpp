/*
 * Checks the receipt page for a due payment: the strings its wide and tablet layouts build, the
 * layout chosen for a width, and what its buttons do to a navigator's stack. Text tests build the
 * page on the stack and read it without showing it, while layout and button tests put it in a
 * shown window. Records start from due(), and a test changes just the fields it is about. One
 * signed-in harness serves the whole run, so cleanup resets the document handlers, the faults and
 * the profile after each test.
 */
#include "invoice_fixture.h"
#include "screens/invoice/due_invoice.h"
#include "screens/invoice_preview/view_invoice_pdf.h"

#include <QJsonObject>

using namespace tindrel;
using namespace invoice_test;

namespace {

// The amounts agree with each other: 5000 paid off 15000 leaves 10000, and 6000 handed over for a
// payment of 5000 gives 1000 back. All five differ, so a figure printed in the wrong row fails a
// comparison.
DueTransactionModel due() {
    DueTransactionModel d;
    d.invoiceNumber = QStringLiteral("D-4");
    d.saleInvoiceNumber = QStringLiteral("88");
    d.customerName = QStringLiteral("Koffi Yao");
    d.customerPhone = QStringLiteral("0102");
    d.customerType = QStringLiteral("Grossiste");
    d.purchaseDate = QStringLiteral("2024-05-01T14:03:00.000");
    d.sellerName = QStringLiteral("Awa");
    d.totalDue = 15000;
    d.amountReceipt = 6000;
    d.payDueAmount = 5000;
    d.dueAmountAfterPay = 10000;
    d.returnAmount = 1000;
    return d;
}

} // namespace

// The due receipt: the wide and tablet layouts by width, their texts for a
// collection built here, and "Terminer" / "Annuler" closing only the pages
// they should, with a navigator that records what it is asked.
class TestDueInvoice : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the tests. If the start or the sign-in fails, QtTest runs none of the test
    // functions and prints the harness's error text.
    void initTestCase() {
        QVERIFY2(m_app.start(), qPrintable(m_app.errorString()));
        QVERIFY2(m_app.signInNewOwner().valid(), qPrintable(m_app.errorString()));
    }

    // QtTest calls this after each test, a failed one included, so an early return leaves nothing
    // behind. Faults are cleared before the profile is reset, so that a load following the reset
    // does not meet the status 500 set up by profileFailure.
    void cleanup() {
        setInvoiceDocuments({});
        m_app.cloud().clearFaults();
        profileDetailsProvider().reset();
    }

    void wideTexts() {
        DueInvoice page(due(), shop());
        QVERIFY(waitForContent(page.gate()));
        const ReceiptTexts t = page.wideTexts();
        QCOMPARE(t.header, (QStringList{"Boutique Awa", "Abidjan, Cocody", "0700000000"}));
        QCOMPARE(t.title, QString::fromUtf8("Solde dû"));
        // Each inner list is one row, left cell first. The stored 2024-05-01T14:03 prints as
        // 01/05/2024 without its time, and the same day fills both date cells.
        QCOMPARE(t.partyRows,
                 (QList<QStringList>{
                     {QString::fromUtf8("Facturer à:"), QString::fromUtf8("Reçu n°: D-4")},
                     {"Koffi Yao", "Vendeur: Awa"},
                     {"Grossiste", "Date:01/05/2024"},
                     {QString::fromUtf8("Téléphone:0102"), QString::fromUtf8("Date d'échéance:01/05/2024")},
                 }));
        QCOMPARE(t.tableHead, (QStringList{QString::fromUtf8("Facture n°."), "Total"}));
        // The invoice the payment settles, not the receipt's own number.
        QCOMPARE(t.tableRow, (QStringList{"88", "15 000"}));
        // The paid row shows payDueAmount, 5000, and not the 6000 handed over in amountReceipt;
        // the difference is the change in the last row.
        QCOMPARE(t.summary, (QList<QStringList>{{QString::fromUtf8("Total dû"), "XOF 15 000"},
                                                {QString::fromUtf8("Montant payé"), "XOF 5 000"},
                                                {QString::fromUtf8("Reste à payer"), "XOF 10 000"},
                                                {"Monnaie rendue", "XOF 1 000"}}));
    }

    // A payment that clears the debt, with a decimal part: 1250.5 less 1250.5 leaves 0. Thousands
    // are split by a space, the decimals follow a point, and zero prints as a figure instead of a
    // blank.
    void tabletTexts() {
        DueTransactionModel d = due();
        d.totalDue = 1250.5;
        d.payDueAmount = 1250.5;
        d.dueAmountAfterPay = 0;
        DueInvoice page(d, shop());
        const ReceiptTexts t = page.tablet()->texts();
        QCOMPARE(t.title, QString::fromUtf8("Solde dû"));
        // No seller on the tablet layout.
        QCOMPARE(t.partyRows,
                 (QList<QStringList>{
                     {QString::fromUtf8("Facturer à:")},
                     {"Koffi Yao", QString::fromUtf8("Reçu n°: D-4")},
                     {"Grossiste", "Date:01/05/2024"},
                     {QString::fromUtf8("Téléphone:0102"), QString::fromUtf8("Date d'échéance:01/05/2024")},
                 }));
        QCOMPARE(t.tableHead, (QStringList{QString::fromUtf8("N° de facture"), QString::fromUtf8("Total dû")}));
        QCOMPARE(t.tableRow, (QStringList{"88", "1 250.5"}));
        // The record still carries a returnAmount of 1000, but this layout has no row for it and
        // ends with a delivery charge of 0.
        QCOMPARE(t.summary, (QList<QStringList>{{QString::fromUtf8("Total dû"), "XOF 1 250.5"},
                                                {QString::fromUtf8("Montant payé"), "XOF 1 250.5"},
                                                {QString::fromUtf8("Restant dû"), "XOF 0"},
                                                {"Frais de livraison", "XOF 0"}}));
    }

    // "Facture n°." names the sale or purchase the payment settles; a payment
    // on the opening balance (or stored without it) settles none.
    void settledInvoiceNumber_data() {
        // An optional column keeps a missing number apart from an empty string; the missing one
        // must show as a dash.
        QTest::addColumn<std::optional<QString>>("sale");
        QTest::addColumn<QString>("shown");
        QTest::newRow("a sale") << std::optional<QString>("1042") << "1042";
        QTest::newRow("opening balance") << std::optional<QString>() << QString::fromUtf8("—");
    }
    // Each layout builds its own table row, so both are checked. value(0) gives an empty string
    // for a missing cell, which fails the comparison, where at(0) would be out of range.
    void settledInvoiceNumber() {
        QFETCH(std::optional<QString>, sale);
        QFETCH(QString, shown);
        DueTransactionModel d = due();
        d.saleInvoiceNumber = sale;
        DueInvoice page(d, shop());
        QCOMPARE(page.wideTexts().tableRow.value(0), shown);
        QCOMPARE(page.tablet()->texts().tableRow.value(0), shown);
        // The receipt's own number keeps its label, and the record reads back the same.
        QCOMPARE(page.wideTexts().partyRows.value(0).value(1), QString::fromUtf8("Reçu n°: D-4"));
        // A missing number must survive the trip through JSON as missing, and not turn into the
        // dash or an empty string.
        QCOMPARE(DueTransactionModel::fromJson(d.toJson()).saleInvoiceNumber, sale);
    }

    // The wide receipt at 1366 x 768: its last figures clear of the buttons.
    void pillsNeverCoverTheSummary() {
        NavigatorWindow w(QSize(1366, 768));
        DueTransactionModel d = due();
        d.totalDue = 16846.6;
        d.payDueAmount = 16846.6;
        d.amountReceipt = 20000;
        d.dueAmountAfterPay = 0;
        // 20000 less 16846.6 is 3153.4, but the subtraction in doubles can leave a tiny remainder,
        // which must not show in the printed change.
        d.returnAmount = 20000 - 16846.6;
        auto* page = new DueInvoice(d, shop());
        w.navigator->pushPage(page);
        QVERIFY(waitForContent(page->gate()));
        // Gives the layout time to settle: scrollToEnd reads each scroll bar's maximum once and
        // would stop short if the page grew afterwards.
        QTest::qWait(50);
        scrollToEnd(page);
        // The label and the amount of the last summary row. coveredBy returns an empty string when
        // the text is in full view and otherwise the reason, which goes into the failure message.
        for (const QString& text : {QStringLiteral("Monnaie rendue"), QStringLiteral("XOF 3 153.4")})
            QVERIFY2(coveredBy(&w.window, page->actions(), sheetTextReading(page, text)).isEmpty(),
                     qPrintable(text + QStringLiteral(": ") +
                                coveredBy(&w.window, page->actions(), sheetTextReading(page, text))));
        // Reached only when both checks pass, so a failing run saves no picture.
        saveShot(&w.window, QStringLiteral("due_receipt_1366x768"));
    }

    // Three forms of an absent seller: a null string, an empty one, and the literal text "null".
    void sellerFallsBackToAdmin_data() {
        QTest::addColumn<QString>("seller");
        QTest::newRow("missing") << QString();
        QTest::newRow("empty") << QString("");
        QTest::newRow("null text") << QString("null");
    }

    void sellerFallsBackToAdmin() {
        QFETCH(QString, seller);
        DueTransactionModel d = due();
        d.sellerName = seller;
        DueInvoice page(d, shop());
        QCOMPARE(page.wideTexts().partyRows.at(1).at(1), QString("Vendeur: Admin"));
    }

    // An empty list means that set of buttons is hidden, while three empty strings mean three
    // visible buttons without text, as at 700. The change from tablet to wide falls somewhere
    // between 1000 and 1150; these rows do not pin it down further.
    void layoutByWidth_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("layout");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QStringList>("tabletButtons");
        const QStringList wide{"Terminer", "Imprimer", "Ticket"};
        const QStringList tablet{"Annuler", "La facture d'impression"};
        QTest::newRow("700") << 700 << int(DueInvoice::Layout::Narrow) << QStringList{"", "", ""} << QStringList{};
        QTest::newRow("1000") << 1000 << int(DueInvoice::Layout::Tablet) << QStringList{} << tablet;
        QTest::newRow("1150") << 1150 << int(DueInvoice::Layout::Wide) << wide << QStringList{};
        QTest::newRow("1366") << 1366 << int(DueInvoice::Layout::Wide) << wide << QStringList{};
    }

    // The short wait lets the events from showing the window run before the layout is read. For
    // the card, a tablet layout 1000 wide gives 1000 / 1.2 = 833.3, cut to 833 by the cast.
    void layoutByWidth() {
        QFETCH(int, width);
        QFETCH(int, layout);
        QFETCH(QStringList, buttons);
        QFETCH(QStringList, tabletButtons);
        QWidget window;
        auto* page = new DueInvoice(due(), shop());
        showWithOverlay(window, QSize(width, 760), page);
        QTest::qWait(20);
        QCOMPARE(int(page->currentLayout()), layout);
        QCOMPARE(page->actions()->isVisible(), !buttons.isEmpty());
        if (!buttons.isEmpty())
            QCOMPARE(buttonTexts(page->actions()), buttons);
        QCOMPARE(page->tablet()->isVisible(), !tabletButtons.isEmpty());
        if (!tabletButtons.isEmpty()) {
            QCOMPARE(buttonTexts(page->tablet()->actions()), tabletButtons);
            // The card takes the width divided by 1.2.
            QCOMPARE(page->tablet()->card()->width(), int(page->tablet()->width() / 1.2));
        }
        // The floating buttons stay inside the window.
        invoice::FloatingActions* shown = tabletButtons.isEmpty() ? page->actions() : page->tablet()->actions();
        QVERIFY(window.rect().contains(QRect(shown->mapTo(&window, QPoint(0, 0)), shown->size())));
    }

    // A single page goes through all three layouts, so the switch must also work on a page already
    // built and shown. Each wait lets the resize take effect first.
    void switchesAsTheWindowIsResized() {
        QWidget window;
        auto* page = new DueInvoice(due(), shop());
        showWithOverlay(window, QSize(1366, 760), page);
        QTest::qWait(20);
        QCOMPARE(page->currentLayout(), DueInvoice::Layout::Wide);
        window.resize(1000, 760);
        QTest::qWait(20);
        QCOMPARE(page->currentLayout(), DueInvoice::Layout::Tablet);
        window.resize(700, 760);
        QTest::qWait(20);
        QCOMPARE(page->currentLayout(), DueInvoice::Layout::Narrow);
    }

    // Depths count the receipt itself. Two pages under it make 3, and a target at index 0 brings
    // that to 1. Three pages with a target at index 1 go from 4 to 2, closing the receipt and the
    // page at index 2. Without a target one page closes, 3 to 2, but a receipt with nothing below
    // it stays at 1.
    void terminer_data() {
        QTest::addColumn<int>("pagesUnder"); // pages below the receipt (the first is the opener screen)
        QTest::addColumn<int>("returnTo");   // index of the page to return to; -1 none
        QTest::addColumn<int>("depthAfter");
        QTest::newRow("after a collection: receipt and pop-up close") << 2 << 0 << 1;
        QTest::newRow("from the cash journal: the receipt only") << 1 << -1 << 1;
        QTest::newRow("no opener given: the receipt only") << 2 << -1 << 2;
        QTest::newRow("returnTo above nothing: the receipt only") << 3 << 1 << 2;
        QTest::newRow("receipt alone in the window stays") << 0 << -1 << 1;
    }

    // Uses its own navigator because NavigatorWindow starts with a page already pushed, and one
    // row needs no page below the receipt.
    void terminer() {
        QFETCH(int, pagesUnder);
        QFETCH(int, returnTo);
        QFETCH(int, depthAfter);
        QWidget window;
        shell::Navigator navigator([](const QString&, const QVariant&) -> QWidget* { return new QWidget; });
        navigator.setAnimated(false);
        showWithOverlay(window, QSize(1366, 760), &navigator);
        for (int i = 0; i < pagesUnder; ++i)
            navigator.pushPage(new QWidget);
        // Indexes count from the bottom of the stack. The target is picked before the receipt is
        // pushed, and is null for -1.
        QWidget* target = returnTo >= 0 ? navigator.pages().at(returnTo) : nullptr;
        auto* page = new DueInvoice(due(), shop(), target);
        navigator.pushPage(page);
        QTest::mouseClick(page->actions()->button("finishButton"), Qt::LeftButton);
        QCOMPARE(navigator.depth(), depthAfter);
        if (target && pagesUnder > 0)
            QCOMPARE(navigator.currentPage(), target);
        // The navigator is a local, so the window must not delete it as a child. If a check above
        // returns early, the reverse order of declaration still destroys the navigator before the
        // window.
        window.layout()->removeWidget(&navigator);
        navigator.setParent(nullptr);
    }

    // The receipt is given the opener to return to, which "Terminer" would go back to, yet
    // "Annuler" takes the depth from 3 to 2 and leaves the pop-up on top.
    void tabletAnnulerClosesTheReceiptOnly() {
        NavigatorWindow w(QSize(1000, 760));
        auto* popup = new QWidget;
        w.navigator->pushPage(popup);
        auto* page = new DueInvoice(due(), shop(), w.navigator->pages().at(0));
        w.navigator->pushPage(page);
        QTest::qWait(20);
        QCOMPARE(page->currentLayout(), DueInvoice::Layout::Tablet);
        QTest::mouseClick(page->tablet()->actions()->button("cancelButton"), Qt::LeftButton);
        QCOMPARE(w.navigator->depth(), 2);
        QCOMPARE(w.navigator->currentPage(), popup);
    }

    void printOpensThePreview_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("button");
        QTest::newRow("wide Imprimer") << 1366 << "printButton";
        QTest::newRow("tablet button") << 1000 << "printButton";
    }

    void printOpensThePreview() {
        QFETCH(int, width);
        QFETCH(QString, button);
        NavigatorWindow w(QSize(width, 760));
        auto* page = new DueInvoice(due(), shop());
        w.navigator->pushPage(page);
        QTest::qWait(20);
        // Both sets have a button named printButton, so the click goes to the set belonging to the
        // layout in use.
        invoice::FloatingActions* actions =
            page->currentLayout() == DueInvoice::Layout::Tablet ? page->tablet()->actions() : page->actions();
        QTest::mouseClick(actions->button(button), Qt::LeftButton);
        // The cast gives null for a page of another type, so it is verified before the preview is
        // read.
        auto* preview = qobject_cast<ViewDuePDF*>(w.navigator->currentPage());
        QVERIFY(preview);
        QCOMPARE(preview->title(), QString("FACTURE"));
        QCOMPARE(preview->record().invoiceNumber, QString("D-4"));
    }

    void ticket() {
        // Shared ownership, because the installed handler outlives this function's locals: cleanup
        // replaces it only after the test has returned.
        auto calls = std::make_shared<QStringList>();
        InvoiceDocuments documents;
        documents.dueTicket = [calls](QPointer<QWidget>, DueTransactionModel d,
                                      PersonalInformationModel) -> QCoro::Task<> {
            calls->append(d.invoiceNumber);
            co_return;
        };
        setInvoiceDocuments(documents);
        NavigatorWindow w;
        auto* page = new DueInvoice(due(), shop());
        w.navigator->pushPage(page);
        QTest::mouseClick(page->actions()->button("ticketButton"), Qt::LeftButton);
        // The handler need not have run by the time the click returns, hence the wait. A ticket
        // opens no page, so the receipt must still be on top.
        QVERIFY(QTest::qWaitFor([&] { return !calls->isEmpty(); }, 2000));
        QCOMPARE(*calls, QStringList{"D-4"});
        QCOMPARE(w.navigator->currentPage(), page);
    }

    // Order matters: the fault is set first, then the profile is reset, and only then is the page
    // built. Otherwise a profile loaded by an earlier test could fill the page and no error would
    // show. The tablet layout has its own gate, so it is waited for separately.
    void profileFailure() {
        m_app.cloud().addFault(QJsonObject{{"service", "database"},
                                           {"method", "GET"},
                                           {"match", "Personal Information"},
                                           {"status", 500},
                                           {"times", 0}});
        profileDetailsProvider().reset();
        DueInvoice page(due(), shop());
        QVERIFY(QTest::qWaitFor([&] { return page.gate()->view() == invoice::ProfileGate::View::Error; }, 15000));
        QVERIFY(
            QTest::qWaitFor([&] { return page.tablet()->gate()->view() == invoice::ProfileGate::View::Error; }, 15000));
        QCOMPARE(page.gate()->errorText(), QString("Oups, erreur"));
        QCOMPARE(page.tablet()->gate()->errorText(), QString("Oups, erreur"));
    }

private:
    AppHarness m_app;
};

// The moc include that follows is needed because a Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(TestDueInvoice)
#include "tst_due_invoice.moc"
