/*
 * Checks the product and the article purchase invoice, two pages that share a base class, from one
 * templated record. Text tests compare their rows with expected lists common to both. Button tests
 * click inside a NavigatorWindow, then look at the stack's depth, the routes asked for or the page
 * on top. Ticket clicks end in handlers the test installs itself, which cleanup takes out again.
 */
#include "invoice_fixture.h"
#include "screens/invoice/purchase_invoice.h"
#include "screens/invoice_preview/view_invoice_pdf.h"

using namespace tindrel;
using namespace invoice_test;

namespace {

// Quantity and price are given as text, so an item can have an empty quantity, which is not the
// same as "0".
template <typename Item> Item bought(const QString& name, const QString& quantity, const QString& price) {
    Item item;
    item.productName = name;
    item.productStock = quantity;
    item.productPurchasePrice = price;
    return item;
}

// Serves both purchase types, which have these fields in common. Nothing in a call lets the types
// be deduced, so callers name both, and Item must be what productList holds. The sums agree: lines
// of 3000, 1200 and 0 make 4200, less the discount of 200 gives the total of 4000. The seller is
// left unset.
template <typename Purchase, typename Item> Purchase purchase() {
    Purchase p;
    p.invoiceNumber = QStringLiteral("P-9");
    p.customerName = QStringLiteral("Grossiste Bamba");
    p.customerPhone = QStringLiteral("0555");
    p.customerType = QStringLiteral("Fournisseur");
    p.purchaseDate = QStringLiteral("2024-05-01 14:03");
    p.discountAmount = 200;
    p.totalAmount = 4000;
    p.dueAmount = 2500;
    p.productList = QList<Item>{bought<Item>("Ciment", "2", "1500"), bought<Item>("Fer 8", "3", "400"),
                                bought<Item>("Clous", "", "12.5")};
    return p;
}

// Cells are name, quantity, unit price and line total: 2 x 1500 = 3000 and 3 x 400 = 1200.
QList<QStringList> expectedLines() {
    return {{"Ciment", "2", "XOF 1 500", "XOF 3 000"},
            {"Fer 8", "3", "XOF 400", "XOF 1 200"},
            // No quantity stored: shown empty, worth nothing.
            {"Clous", "", "XOF 12.5", "XOF 0"}};
}

// The record has no paid amount; it is worked out as 4000 - 2500 = 1500. Tax and delivery are not
// set in the record but still get a row with zero.
QList<QStringList> expectedTotals() {
    return {{"Sous-total", "XOF 4 200"},
            {"TVA totale", "XOF 0"},
            {"Remise", "XOF 200"},
            {"Frais de livraison", "XOF 0"},
            {QString::fromUtf8("Total à payer"), "XOF 4 000"},
            {QString::fromUtf8("Payé"), "XOF 1 500"},
            {QString::fromUtf8("dû"), "XOF 2 500"}};
}

} // namespace

// The two purchase invoices on screen: their cell texts for purchases built
// here, and their buttons with a navigator that records what it is asked.
class TestPurchaseInvoice : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY2(m_app.start(), qPrintable(m_app.errorString()));
        QVERIFY2(m_app.signInNewOwner().valid(), qPrintable(m_app.errorString()));
    }

    // Takes out the ticket handlers after each test, even when printAndTicket stops at a failed
    // check.
    void cleanup() { setInvoiceDocuments({}); }

    void productPurchaseTexts() {
        PurchaseInvoice page(purchase<PurchaseTransactionModel, ProductModel>(), shop());
        QVERIFY(waitForContent(page.gate()));
        QCOMPARE(page.titleText(), QString("FACTURE"));
        QCOMPARE(page.pictureSide(), 70);
        QCOMPARE(page.headerTexts(), (QStringList{"Boutique Awa", "Abidjan, Cocody", "0700000000"}));
        // With no seller in the record the name shown is Admin. The stored date has a space before
        // the time here, not a T, and must still print as 01/05/2024.
        QCOMPARE(page.partyRows(),
                 (QList<QStringList>{
                     {QString::fromUtf8("Facture à:"), "Facture# P-9"},
                     {"Grossiste Bamba", "Vendeur: Admin"},
                     {"Fournisseur", "Date:01/05/2024"},
                     {QString::fromUtf8("Téléphone:0555"), QString::fromUtf8("Date d'échéance:01/05/2024")},
                 }));
        QCOMPARE(page.lineRows(), expectedLines());
        QCOMPARE(page.totalRows(), expectedTotals());
    }

    // The article page must give the same lines and totals as the product page. What differs is
    // the picture, 100 against 70, and here a seller is set, so its name replaces Admin.
    void articlePurchaseTexts() {
        auto p = purchase<PurchaseArticleTransactionModel, ArticleModel>();
        p.sellerName = QStringLiteral("Awa");
        PurchaseArticleInvoice page(p, shop());
        QCOMPARE(page.pictureSide(), 100);
        QCOMPARE(page.partyRows().at(1), (QStringList{"Grossiste Bamba", "Vendeur: Awa"}));
        QCOMPARE(page.lineRows(), expectedLines());
        QCOMPARE(page.totalRows(), expectedTotals());
    }

    // 10000 - 2500 = 7500 and 1500.5 - 0.25 = 1500.25. These values are exact in binary, so the
    // second row tests the printing of decimals and not rounding.
    void paidIsTotalLessDue_data() {
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("due");
        QTest::addColumn<QStringList>("shown"); // total, paid, due
        QTest::newRow("part paid") << 10000.0 << 2500.0 << QStringList{"XOF 10 000", "XOF 7 500", "XOF 2 500"};
        QTest::newRow("decimals") << 1500.5 << 0.25 << QStringList{"XOF 1 500.5", "XOF 1 500.25", "XOF 0.25"};
    }

    void paidIsTotalLessDue() {
        QFETCH(double, total);
        QFETCH(double, due);
        QFETCH(QStringList, shown);
        auto p = purchase<PurchaseTransactionModel, ProductModel>();
        p.totalAmount = total;
        p.dueAmount = due;
        PurchaseInvoice page(p, shop());
        // The items still come to 4200 less 200, so the total row matches only if it is taken from
        // totalAmount. Indexes 4 to 6 are the last three rows of expectedTotals; a row added above
        // them would shift these.
        const QList<QStringList> rows = page.totalRows();
        QCOMPARE((QStringList{rows.at(4).at(1), rows.at(5).at(1), rows.at(6).at(1)}), shown);
    }

    // Before the click the depth is 2, the opener and the invoice. From a list the invoice closes,
    // leaving 1, and no route is asked for. After a save nothing closes: the purchase route for
    // that kind is pushed on top, making 3.
    void finish_data() {
        QTest::addColumn<bool>("article");
        QTest::addColumn<bool>("isPurchaseScreen");
        QTest::addColumn<int>("depthAfter");
        QTest::addColumn<QStringList>("asked");
        QTest::newRow("product, from a list") << false << false << 1 << QStringList{"/opener"};
        QTest::newRow("product, after a save") << false << true << 3 << QStringList{"/opener", "/purchase"};
        QTest::newRow("article, from a list") << true << false << 1 << QStringList{"/opener"};
        QTest::newRow("article, after a save") << true << true << 3 << QStringList{"/opener", "/purchase_article"};
    }

    void finish() {
        QFETCH(bool, article);
        QFETCH(bool, isPurchaseScreen);
        QFETCH(int, depthAfter);
        QFETCH(QStringList, asked);
        NavigatorWindow w;
        // A pointer to the common base lets the same click and checks serve both kinds.
        PurchaseInvoicePage* page = nullptr;
        if (article)
            page = new PurchaseArticleInvoice(purchase<PurchaseArticleTransactionModel, ArticleModel>(), shop(),
                                              isPurchaseScreen);
        else
            page = new PurchaseInvoice(purchase<PurchaseTransactionModel, ProductModel>(), shop(), isPurchaseScreen);
        w.navigator->pushPage(page);
        QTest::mouseClick(page->actions()->button("finishButton"), Qt::LeftButton);
        QCOMPARE(w.navigator->depth(), depthAfter);
        QCOMPARE(w.asked, asked);
    }

    // The handlers are installed before any click and prefix the number with the kind, since both
    // records are P-9 and a ticket sent to the wrong handler would otherwise look right.
    void printAndTicket() {
        auto tickets = std::make_shared<QStringList>();
        InvoiceDocuments documents;
        documents.purchaseTicket = [tickets](QPointer<QWidget>, PurchaseTransactionModel p,
                                             PersonalInformationModel) -> QCoro::Task<> {
            tickets->append("product " + p.invoiceNumber.value_or(""));
            co_return;
        };
        documents.purchaseArticleTicket = [tickets](QPointer<QWidget>, PurchaseArticleTransactionModel p,
                                                    PersonalInformationModel) -> QCoro::Task<> {
            tickets->append("article " + p.invoiceNumber.value_or(""));
            co_return;
        };
        setInvoiceDocuments(documents);

        NavigatorWindow w;
        auto* product = new PurchaseInvoice(purchase<PurchaseTransactionModel, ProductModel>(), shop());
        w.navigator->pushPage(product);
        QTest::mouseClick(product->actions()->button("ticketButton"), Qt::LeftButton);
        QTest::mouseClick(product->actions()->button("printButton"), Qt::LeftButton);
        auto* productPreview = qobject_cast<ViewPurchasePDF*>(w.navigator->currentPage());
        QVERIFY(productPreview);
        QCOMPARE(productPreview->record().invoiceNumber, std::optional<QString>("P-9"));
        // Removes the preview only; the product invoice stays on the stack and the article invoice
        // goes above it.
        w.navigator->pop();

        auto* article = new PurchaseArticleInvoice(purchase<PurchaseArticleTransactionModel, ArticleModel>(), shop());
        w.navigator->pushPage(article);
        QTest::mouseClick(article->actions()->button("ticketButton"), Qt::LeftButton);
        QTest::mouseClick(article->actions()->button("printButton"), Qt::LeftButton);
        QVERIFY(qobject_cast<ViewPurchaseArticlePDF*>(w.navigator->currentPage()));
        // Waits for both tickets before comparing, as a handler may run after its click has
        // returned. The comparison also fixes their order.
        QVERIFY(QTest::qWaitFor([&] { return tickets->size() == 2; }, 2000));
        QCOMPARE(*tickets, (QStringList{"product P-9", "article P-9"}));
    }

    // At 700 the three buttons are still there but without text. Unlike the due receipt, this page
    // keeps the same three labels at 1000 and 1150.
    void buttonsByWidth_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("700") << 700 << QStringList{"", "", ""};
        QTest::newRow("1000") << 1000 << QStringList{"Terminer", "Imprimer la facture", "Ticket"};
        QTest::newRow("1150") << 1150 << QStringList{"Terminer", "Imprimer la facture", "Ticket"};
    }

    void buttonsByWidth() {
        QFETCH(int, width);
        QFETCH(QStringList, texts);
        NavigatorWindow w(QSize(width, 700));
        auto* page = new PurchaseInvoice(purchase<PurchaseTransactionModel, ProductModel>(), shop());
        w.navigator->pushPage(page);
        QTest::qWait(20);
        QCOMPARE(buttonTexts(page->actions()), texts);
    }

private:
    // Shared by all the tests, so the sign-in in initTestCase happens once.
    AppHarness m_app;
};

QTEST_MAIN(TestPurchaseInvoice)
#include "tst_purchase_invoice.moc"
