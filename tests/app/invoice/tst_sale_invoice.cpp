/*
 * Drives SaleInvoice pages and compares what they show, where their buttons lead and how often the
 * shop profile is loaded. Each test starts from the record of sale(), sometimes changes it, and
 * builds a page with it and shop(). Tests of layout, buttons and navigation push that page onto a
 * NavigatorWindow, whose stack then holds an opener below the invoice. One application serves the
 * whole run, and the installed invoice documents, the cloud faults and the profile provider are
 * shared state that cleanup() puts back after each test. Whatever a test needs from that state has
 * to be set before its page is pushed.
 */
#include "invoice_fixture.h"
#include "screens/invoice/sale_invoice.h"
#include "screens/invoice_preview/view_invoice_pdf.h"
#include "shell/overlay/app_overlay.h"

#include <QJsonObject>

using namespace tindrel;
using namespace invoice_test;

namespace {

// The figures agree with each other, so a test that changes one may have to change others. The
// lines give 2 x 1500 + 250.4 + 0 = 3250.4; adding 150 of service and taking off 100.5 of discount
// gives the total of 3299.9, and 12345.6 received leaves 9045.7 to return.
SaleTransactionModel sale() {
    SaleTransactionModel s;
    s.invoiceNumber = QStringLiteral("17");
    s.customerName = QStringLiteral("Koffi Yao");
    s.customerPhone = QStringLiteral("0102030405");
    s.customerType = QStringLiteral("Détaillant");
    s.purchaseDate = QStringLiteral("2024-05-01T14:03:22.000");
    s.sellerName = QStringLiteral("Awa");
    s.vat = 0;
    s.serviceCharge = 150;
    s.discountAmount = 100.5;
    s.totalAmount = 3299.9;
    s.amountReceipt = 12345.6;
    s.returnAmount = 9045.7;
    s.dueAmount = 0;
    s.productList = QList<AddToCartModel>{
        cartLine(QStringLiteral("Riz parfumé 25 kg"), QStringLiteral("1500"), 2),
        cartLine(QStringLiteral("Téléphone X1"), QStringLiteral("250.4"), 1, {QStringLiteral("SN-001"), "SN-002"}),
        cartLine(QStringLiteral("Sucre"), QStringLiteral("0"), 1, {}, true),
    };
    return s;
}

} // namespace

// The sale invoice on screen: the texts of its cells for a sale built here,
// its three buttons with a navigator that records what it is asked, the
// narrow-window buttons and the shop profile failing.
class TestSaleInvoice : public QObject {
    Q_OBJECT
private slots:
    // Signing in needs the started application, hence the order. If either check fails, Qt Test
    // runs none of the test functions.
    void initTestCase() {
        QVERIFY2(m_app.start(), qPrintable(m_app.errorString()));
        QVERIFY2(m_app.signInNewOwner().valid(), qPrintable(m_app.errorString()));
    }

    // Qt Test calls this after each test function and each data row, also when one has failed, so
    // a generator or fault set by one test does not reach the next. The faults go before the
    // provider is reset, so that a profile load following the reset does not meet them.
    void cleanup() {
        setInvoiceDocuments({});
        m_app.cloud().clearFaults();
        profileDetailsProvider().reset();
    }

    // Reads the page without a window: the content is ready once the gate has let it through, and
    // the cells are compared as rows of plain text.
    void sheetTexts() {
        SaleInvoice page(sale(), shop());
        QVERIFY(waitForContent(page.gate()));
        QCOMPARE(page.titleText(), QString("FACTURE"));
        QCOMPARE(page.headerTexts(), (QStringList{"Boutique Awa", "Abidjan, Cocody", "0700000000"}));
        // Each row pairs the left cell with the right one. The purchase time
        // 2024-05-01T14:03:22.000 is cut to its day, 01/05/2024, and the due date shows that same
        // day.
        QCOMPARE(page.partyRows(),
                 (QList<QStringList>{
                     {QString::fromUtf8("Facturer à:"), "Facture# 17"},
                     {"Koffi Yao", "Vendeur: Awa"},
                     {QString::fromUtf8("Détaillant"), "Date:01/05/2024"},
                     {QString::fromUtf8("Téléphone:0102030405"), QString::fromUtf8("Date d'échéance:01/05/2024")},
                 }));
        QCOMPARE(page.lineRows(), (QList<QStringList>{
                                      {QString::fromUtf8("Riz parfumé 25 kg"), "", "2", "XOF 1 500", "XOF 3 000"},
                                      {QString::fromUtf8("Téléphone X1"),
                                       QString::fromUtf8("En série: [SN-001, SN-002]"), "1", "XOF 250.4", "XOF 250.4"},
                                      // An empty serial list shows no serial text.
                                      {"Sucre", "", "1", "XOF 0", "XOF 0"},
                                  }));
        // This is the sum of the lines, 3000 + 250.4, and not the totalAmount of the record, which
        // is 3299.9 once service and discount are counted.
        QCOMPARE(page.getTotalAmount(), QString("3 250.4"));
        // Thousands are parted by a space, decimals follow a point and no zeros are padded:
        // 12345.6 reads "12 345.6" and 150 stays "150".
        QCOMPARE(page.totalRows(), (QList<QStringList>{
                                       // One money text for every figure, as printed on the ticket.
                                       {"Sous-total", "XOF 3 250.4"},
                                       {"TVA totale", "XOF 0"},
                                       {"Frais de service", "XOF 150"},
                                       {"Remise", "XOF 100.5"},
                                       {QString::fromUtf8("Total à payer"), "XOF 3 299.9"},
                                       {QString::fromUtf8("Montant réçu"), "XOF 12 345.6"},
                                       {"Monnaie rendue", "XOF 9 045.7"},
                                       {QString::fromUtf8("dû"), "XOF 0"},
                                   }));
    }

    // An absent seller, an empty one and the literal word "null" have to end in the same fallback;
    // a real name passes through unchanged.
    void sellerFallsBackToAdmin_data() {
        QTest::addColumn<std::optional<QString>>("seller");
        QTest::addColumn<QString>("shown");
        QTest::newRow("missing") << std::optional<QString>() << "Vendeur: Admin";
        QTest::newRow("empty") << std::optional<QString>(QString()) << "Vendeur: Admin";
        QTest::newRow("null text") << std::optional<QString>("null") << "Vendeur: Admin";
        QTest::newRow("named") << std::optional<QString>("Moussa") << "Vendeur: Moussa";
    }

    void sellerFallsBackToAdmin() {
        QFETCH(std::optional<QString>, seller);
        QFETCH(QString, shown);
        SaleTransactionModel s = sale();
        s.sellerName = seller;
        SaleInvoice page(s, shop());
        // Second row, right-hand cell: the place of "Vendeur: Awa" in sheetTexts(). It is read
        // straight after construction, without waiting for the gate.
        QCOMPARE(page.partyRows().at(1).at(1), shown);
    }

    // Uses amounts far wider than their columns and checks each text widget twice: its drawn lines
    // joined together must give back the full text, and its height must hold all of those lines at
    // the width the layout gave it.
    void longFiguresWrapInsteadOfBeingCut() {
        SaleTransactionModel s = sale();
        s.discountAmount = 123456789012.25;
        s.dueAmount = 98765432109876.5;
        s.productList = QList<AddToCartModel>{cartLine("Lot", "123456789012345.75", 999999)};
        NavigatorWindow w;
        auto* page = new SaleInvoice(s, shop());
        w.navigator->pushPage(page);
        QVERIFY(waitForContent(page->gate()));
        // Lets the event loop run so that the layout is done before widths, heights and drawn
        // lines are measured.
        QTest::qWait(50);
        const QList<invoice::SheetText*> texts = page->findChildren<invoice::SheetText*>();
        // Keeps the loop below from passing on an empty or nearly empty list, for instance if the
        // sheet stopped building its texts from this widget type.
        QVERIFY(texts.size() > 20);
        for (invoice::SheetText* text : texts) {
            // The serial text is the one exception, since it may be cut:
            // longSerialListStopsAtFiveLines() covers it.
            if (text->objectName() == "serialText")
                continue;
            // Every character drawn, and every drawn line within the widget's height.
            QCOMPARE(text->shownLines().join(QString()), text->text());
            QVERIFY2(text->height() >= text->heightForWidth(text->width()), qPrintable(text->text()));
        }
    }

    // Eighty serials need far more than five lines, so the text must stop at the fifth and end it
    // with an ellipsis, the character U+2026.
    void longSerialListStopsAtFiveLines() {
        QStringList serials;
        // Pads the number to four digits, which gives SERIE-0000 up to SERIE-0079, all of one
        // length.
        for (int i = 0; i < 80; ++i)
            serials.append(QStringLiteral("SERIE-%1").arg(i, 4, 10, QChar('0')));
        SaleTransactionModel s = sale();
        s.productList = QList<AddToCartModel>{cartLine("Lot", "10", 80, serials)};
        NavigatorWindow w;
        auto* page = new SaleInvoice(s, shop());
        w.navigator->pushPage(page);
        QVERIFY(waitForContent(page->gate()));
        QTest::qWait(50);
        auto* serial = page->findChild<invoice::SheetText*>("serialText");
        QVERIFY(serial);
        QCOMPARE(serial->shownLines().size(), 5);
        QVERIFY(serial->shownLines().last().endsWith(QChar(0x2026)));
    }

    void finish_data() {
        QTest::addColumn<bool>("isPosScreen");
        QTest::addColumn<bool>("refreshProfile");
        QTest::addColumn<int>("depthAfter");
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<int>("profileLoads");
        // Both rows end at depth 1, so the list of asked routes tells them apart. Here the invoice
        // is popped and the opener is left, with no further route asked and no profile load.
        QTest::newRow("from a list") << false << false << 1 << QStringList{"/opener"} << 0;
        // A fresh point of sale is the only page left.
        QTest::newRow("after a sale") << true << true << 1 << QStringList{"/opener", "/posSale"} << 1;
    }

    // The two flags go to the page as its options, then the finish button is clicked and the
    // navigator is compared at once. The page is not touched after the click, as it may have left
    // the stack by then.
    void finish() {
        QFETCH(bool, isPosScreen);
        QFETCH(bool, refreshProfile);
        QFETCH(int, depthAfter);
        QFETCH(QStringList, asked);
        QFETCH(int, profileLoads);
        NavigatorWindow w;
        auto* page = new SaleInvoice(sale(), shop(), {isPosScreen, refreshProfile});
        w.navigator->pushPage(page);
        QVERIFY(waitForContent(page->gate()));
        // Counted once the content is shown, so the load that the page itself needed is not
        // mistaken for the refresh.
        const quint64 loadsBefore = profileDetailsProvider().loadCount();
        QTest::mouseClick(page->actions()->button("finishButton"), Qt::LeftButton);
        QCOMPARE(w.navigator->depth(), depthAfter);
        QCOMPARE(w.asked, asked);
        // A refresh runs asynchronously. The pause gives the expected one time to be counted and,
        // in the row that expects 0, gives an unwanted one time to show up.
        QTest::qWait(300);
        QCOMPARE(int(profileDetailsProvider().loadCount() - loadsBefore), profileLoads);
    }

    // Depth 3 is the opener, the invoice and the preview, so the invoice stays underneath. The
    // preview must also carry the same record and profile that the invoice was built with.
    void printOpensThePreviewOverTheInvoice() {
        NavigatorWindow w;
        auto* page = new SaleInvoice(sale(), shop());
        w.navigator->pushPage(page);
        QTest::mouseClick(page->actions()->button("printButton"), Qt::LeftButton);
        QCOMPARE(w.navigator->depth(), 3);
        auto* preview = qobject_cast<ViewSalePDF*>(w.navigator->currentPage());
        QVERIFY(preview);
        QCOMPARE(preview->title(), QString("FACTURE"));
        QCOMPARE(preview->record().invoiceNumber, std::optional<QString>("17"));
        QCOMPARE(preview->profile().companyName, QString("Boutique Awa"));
    }

    // Puts a recording function in place of the ticket printer. The entry "17/Boutique Awa/page"
    // proves three things at once: the right sale, the right shop and a live widget as context.
    // Depth 2 then shows that a ticket opens no page.
    void ticketGoesToTheTicketPrinter() {
        // Shared with the lambda by value, so the list lives as long as any copy of the installed
        // function.
        auto calls = std::make_shared<QStringList>();
        InvoiceDocuments documents;
        documents.saleTicket = [calls](QPointer<QWidget> context, SaleTransactionModel s,
                                       PersonalInformationModel profile) -> QCoro::Task<> {
            calls->append(s.invoiceNumber.value_or("?") + "/" + profile.companyName + "/" +
                          (context ? "page" : "none"));
            co_return;
        };
        setInvoiceDocuments(documents);
        NavigatorWindow w;
        auto* page = new SaleInvoice(sale(), shop());
        w.navigator->pushPage(page);
        QTest::mouseClick(page->actions()->button("ticketButton"), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return !calls->isEmpty(); }, 2000));
        QCOMPARE(*calls, QStringList{"17/Boutique Awa/page"});
        QCOMPARE(w.navigator->depth(), 2);
        QCOMPARE(w.navigator->currentPage(), page);
    }

    // A missing ticket function and one that throws must look the same to the user: one toast,
    // with the invoice still in front. The first row installs nothing and works with the empty
    // documents that cleanup() leaves.
    void ticketFailureIsShown_data() {
        QTest::addColumn<bool>("setPrinter");
        QTest::newRow("no ticket printer") << false;
        QTest::newRow("printer throws") << true;
    }

    void ticketFailureIsShown() {
        QFETCH(bool, setPrinter);
        if (setPrinter) {
            InvoiceDocuments documents;
            documents.saleTicket = [](QPointer<QWidget>, SaleTransactionModel,
                                      PersonalInformationModel) -> QCoro::Task<> {
                // The co_return below is not reached, but it makes the lambda a coroutine. The
                // exception is then kept in the task and comes out when that is awaited, and not
                // at the call itself.
                throw std::runtime_error("no queue");
                co_return;
            };
            setInvoiceDocuments(documents);
        }
        NavigatorWindow w;
        auto* page = new SaleInvoice(sale(), shop());
        w.navigator->pushPage(page);
        QTest::mouseClick(page->actions()->button("ticketButton"), Qt::LeftButton);
        auto* overlay = shell::AppOverlay::instance(&w.window);
        QVERIFY(QTest::qWaitFor([&] { return overlay->toastVisible(); }, 2000));
        QCOMPARE(overlay->toastText(), QString("Impression du ticket impossible."));
        QCOMPARE(w.navigator->currentPage(), page);
    }

    // The rows 749 and 750 sit on either side of the limit: labels appear from a width of 750, and
    // below it the buttons have empty texts.
    void buttonsByWidth_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("700") << 700 << QStringList{"", "", ""};
        QTest::newRow("749") << 749 << QStringList{"", "", ""};
        QTest::newRow("750") << 750 << QStringList{"Terminer", "Imprimer la facture", "Ticket"};
        QTest::newRow("1000") << 1000 << QStringList{"Terminer", "Imprimer la facture", "Ticket"};
        QTest::newRow("1150") << 1150 << QStringList{"Terminer", "Imprimer la facture", "Ticket"};
    }

    void buttonsByWidth() {
        QFETCH(int, width);
        QFETCH(QStringList, texts);
        NavigatorWindow w(QSize(width, 700));
        auto* page = new SaleInvoice(sale(), shop());
        w.navigator->pushPage(page);
        QTest::qWait(20);
        QCOMPARE(buttonTexts(page->actions()), texts);
        // The pills stay inside the window, at its bottom right.
        const QRect pills(page->actions()->mapTo(&w.window, QPoint(0, 0)), page->actions()->size());
        QVERIFY(w.window.rect().contains(pills));
        // The right edge must lie within 60 pixels of the window's: for a width of 700 it has to
        // be beyond 640.
        QVERIFY(pills.right() > width - 60);
        // The same action with or without its label.
        QTest::mouseClick(page->actions()->button("finishButton"), Qt::LeftButton);
        QCOMPARE(w.navigator->depth(), 1);
    }

    // At 1366 x 768, scrolled to its end, a long invoice shows "Total à payer"
    // and "dû" clear of the floating buttons.
    void pillsNeverCoverTheTotals() {
        // The window size is fixed here because whether the buttons overlap the totals depends on
        // it and on the number of lines.
        NavigatorWindow w(QSize(1366, 768));
        SaleTransactionModel s = sale();
        QList<AddToCartModel> lines;
        // Thirteen lines of 1203.3 make 15642.9, and the fourteenth at 1203.7 brings the sum to
        // the 16846.6 set as the total below. Service and discount are zeroed to keep that
        // equality.
        for (int i = 1; i <= 13; ++i)
            lines.append(cartLine(QStringLiteral("Article %1").arg(i), QStringLiteral("1203.3"), 1));
        lines.append(cartLine(QStringLiteral("Article 14"), QStringLiteral("1203.7"), 1));
        s.productList = lines;
        s.serviceCharge = 0;
        s.discountAmount = 0;
        s.totalAmount = 16846.6;
        s.amountReceipt = 20000;
        // A subtraction of doubles, which may leave a tiny remainder; the sheet still has to read
        // "XOF 3 153.4".
        s.returnAmount = 20000 - 16846.6;
        s.dueAmount = 0;
        auto* page = new SaleInvoice(s, shop());
        w.navigator->pushPage(page);
        QVERIFY(waitForContent(page->gate()));
        QTest::qWait(50);
        // The buttons float over the page, so the end of the scroll is where the last rows come
        // nearest to them.
        scrollToEnd(page);
        for (const QString& text : {QString::fromUtf8("Total à payer"), QStringLiteral("XOF 16 846.6"),
                                    QString::fromUtf8("dû"), QStringLiteral("XOF 3 153.4")})
            QVERIFY2(coveredBy(&w.window, page->actions(), sheetTextReading(page, text)).isEmpty(),
                     qPrintable(text + QStringLiteral(": ") +
                                coveredBy(&w.window, page->actions(), sheetTextReading(page, text))));
        saveShot(&w.window, QStringLiteral("sale_invoice_end_1366x768"));
    }

    void profileFailureShowsOupsAndKeepsTheButtons() {
        // The fault has to be in place before the provider is reset and the page pushed, so that
        // the profile load meets the 500 answer and not a profile loaded earlier.
        m_app.cloud().addFault(QJsonObject{{"service", "database"},
                                           {"method", "GET"},
                                           {"match", "Personal Information"},
                                           {"status", 500},
                                           {"times", 0}});
        profileDetailsProvider().reset();
        NavigatorWindow w;
        auto* page = new SaleInvoice(sale(), shop());
        w.navigator->pushPage(page);
        QVERIFY(QTest::qWaitFor([&] { return page->gate()->view() == invoice::ProfileGate::View::Error; }, 15000));
        QCOMPARE(page->gate()->errorText(), QString("Oups, erreur"));
        // The buttons do not depend on the profile gate: with the error shown they stay visible,
        // and finishing still returns to the opener.
        QVERIFY(page->actions()->isVisible());
        QTest::mouseClick(page->actions()->button("finishButton"), Qt::LeftButton);
        QCOMPARE(w.navigator->depth(), 1);
    }

private:
    AppHarness m_app;
};

QTEST_MAIN(TestSaleInvoice)
#include "tst_sale_invoice.moc"
