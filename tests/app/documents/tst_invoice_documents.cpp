/*
 * Builds sale, purchase and due-payment models with fixed figures, turns them into PDF tickets and
 * A4 documents, and checks what a reader would see on the finished pages. The builders give a test
 * fresh models that it may alter before making a document. The resulting bytes then go through the
 * pdf_test helpers, which hand them to poppler's tools in a temporary file and return text, page
 * data or word boxes. The tools are started by name, so they must be on the PATH; a tool that
 * fails gives an empty string, which the checks for expected text report as missing.
 */
#include "documents/invoice_documents.h"
#include "pdf_text.h"

#include <QImage>
#include <QRegularExpression>
#include <QtTest>

using namespace tindrel;

namespace {

// The shop printed at the head of the documents. countryName carries the address line: the sale
// invoice shows it after "Adresse:".
PersonalInformationModel shop() {
    PersonalInformationModel p;
    p.companyName = QStringLiteral("Boutique Ébène");
    p.countryName = QStringLiteral("Rue 12, Cocody");
    p.phoneNumber = std::string("0102030405");
    return p;
}

// One line of a sale. subTotal holds the price of a single unit, not of the line: 1500 with a
// quantity of 2 is expected to print a line total of 3 000. The price goes in as text, so a test
// can pass decimals or something that is no number.
AddToCartModel cartLine(const QString& name, const QString& price, qint64 quantity) {
    AddToCartModel line;
    line.productName = name;
    line.subTotal = jsonString(price);
    line.quantity = quantity;
    return line;
}

// A sale with every figure set apart from its lines. totalAmount stays 12500 whatever lines are
// passed, so a test that needs the two to agree must set it. This lets tests tell figures added up
// from the lines from figures taken from the model: 60 lines of 100 make 6000, yet "TOTAL 12 500"
// is still expected.
SaleTransactionModel sale(const QList<AddToCartModel>& lines) {
    SaleTransactionModel s;
    s.customerName = QStringLiteral("Aïcha Koné");
    s.customerPhone = QStringLiteral("0707070707");
    s.invoiceNumber = QStringLiteral("1042");
    s.purchaseDate = QStringLiteral("2024-03-05 14:30:00.000");
    s.paymentType = QStringLiteral("Espèces");
    s.sellerName = QStringLiteral("Mariam");
    s.productList = lines;
    s.totalAmount = 12500;
    s.discountAmount = 0;
    s.vat = 250;
    s.serviceCharge = 100;
    s.amountReceipt = 13000;
    s.returnAmount = 500;
    s.dueAmount = 0;
    return s;
}

// Lines numbered from 1 with distinct names, so that a lost or repeated line shows up when a long
// document is counted. Each is one unit at 100.
QList<AddToCartModel> numberedLines(int count) {
    QList<AddToCartModel> lines;
    for (int i = 1; i <= count; ++i)
        lines.append(cartLine(QStringLiteral("Produit%1").arg(i), QStringLiteral("100"), 1));
    return lines;
}

// One purchased line, for products or articles alike, as both models have the fields set here. The
// sale price is a marker: 9999 appears in no other figure, so finding it on a document means the
// wrong price was printed.
template <typename Line> Line bought(const QString& name, const QString& purchase, const QString& quantity) {
    Line p;
    p.productName = name;
    p.productPurchasePrice = purchase;
    p.productSalePrice = QStringLiteral("9999");
    p.productStock = quantity;
    return p;
}

// A purchase of either kind. Purchase must be named by the caller, while Line is deduced from the
// list. The date uses the ISO form with a "T", unlike the sale's date with a space and
// milliseconds, so both forms get read.
template <typename Purchase, typename Line> Purchase purchase(const QList<Line>& lines) {
    Purchase p;
    p.customerName = QStringLiteral("Grossiste Diallo");
    p.customerPhone = QStringLiteral("0808080808");
    p.invoiceNumber = QStringLiteral("77");
    p.purchaseDate = QStringLiteral("2024-03-05T10:00:00");
    p.paymentType = QStringLiteral("Mobile money");
    p.sellerName = QStringLiteral("Koffi");
    p.productList = lines;
    p.totalAmount = 9000;
    p.discountAmount = 1000;
    p.amountReceipt = 9000;
    p.returnAmount = 0;
    p.dueAmount = 0;
    return p;
}

// A payment on a debt, with figures that fit together: 2000 paid off 5000 leaves 3000, and 2500
// handed over for those 2000 gives 500 back. All five amounts differ, so a figure under the wrong
// label is noticed.
DueTransactionModel due() {
    DueTransactionModel d;
    d.customerName = QStringLiteral("Aïcha Koné");
    d.customerPhone = QStringLiteral("0707070707");
    d.invoiceNumber = QStringLiteral("17");
    d.purchaseDate = QStringLiteral("2024-03-05 09:05:00.000");
    d.paymentType = QStringLiteral("Espèces");
    d.sellerName = QStringLiteral("Mariam");
    d.totalDue = 5000;
    d.payDueAmount = 2000;
    d.amountReceipt = 2500;
    d.returnAmount = 500;
    d.dueAmountAfterPay = 3000;
    return d;
}

// Does not look at the result's error. Check ok() first where a test looks for absent text,
// because the empty text read from a failed document would pass such a check.
QString textOf(const PdfResult& result) {
    return pdf_test::normalisedText(result.bytes);
}

// The page width and height in points, as pdfinfo reads them.
QSizeF pageSizeOf(const QByteArray& pdf) {
    // The pattern takes two numbers, as in "595 x 842 pts". Without a match the returned size is
    // invalid, with -1 for both sides, so a comparison with a real page size fails.
    const auto m = QRegularExpression(QStringLiteral("([\\d.]+) x ([\\d.]+) pts")).match(pdf_test::pageSize(pdf));
    return m.hasMatch() ? QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()) : QSizeF();
}

// Counts the lines made of exactly 85 dashes, with at most one blank on either side. The closing
// newline is only looked at, not consumed, so it can still open the match for a rule on the very
// next line.
int ruleCount(const QString& text) {
    return int(text.count(QRegularExpression(QStringLiteral("(^|\\n) ?-{85} ?(?=\\n)"))));
}

// Stops at the first missing part and prints the whole text with it. QVERIFY2 returns from this
// helper alone: the failure is recorded, but the calling test goes on with its next statement.
void verifyContains(const QString& text, const QStringList& parts) {
    for (const QString& part : parts)
        QVERIFY2(text.contains(part), qPrintable(QStringLiteral("missing «%1» in:\n%2").arg(part, text)));
}

// The colour at the centre of the logo disc on the first page.
QColor logoCentre(const QByteArray& pdf) {
    pdf_test::PdfFile f(pdf);
    QTemporaryDir dir;
    const QString prefix = dir.filePath(QStringLiteral("page"));
    // At 72 dots per inch one pixel is one point, so positions in the layout can be used directly
    // as pixel positions. With -singlefile the tool adds just ".png" to the prefix, without a page
    // number, which gives the name loaded below.
    pdf_test::runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("72"),
                                                   QStringLiteral("-singlefile"), f.path(), prefix});
    const QImage page(prefix + QStringLiteral(".png"));
    // 20 + 50 / 2 = 45 in both directions. An invalid colour stands for a page that could not be
    // rendered, and callers must tell it apart from a dark one.
    return page.isNull() ? QColor() : page.pixelColor(45, 45); // 20 pt inset + half of 50 pt
}

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data fills the table for the
// slot without that ending, which then runs once per row and fetches its columns by name and exact
// type.
class TstInvoiceDocuments : public QObject {
    Q_OBJECT

private slots:
    // Covers the whole ticket once. Grouped figures can be written here with a plain space because
    // normalisedText turns runs of blanks, no-break spaces included, into one. The lines add up to
    // 3000 + 2500 + 7000 = 12500, the same as totalAmount, so "Total" and "TOTAL" agree in this
    // test.
    void saleTicketReadsBack() {
        const PdfResult r = saleTicket(sale({cartLine(QStringLiteral("Riz parfumé"), QStringLiteral("1500"), 2),
                                             cartLine(QStringLiteral("Huile"), QStringLiteral("2500"), 1),
                                             cartLine(QStringLiteral("Sucre"), QStringLiteral("1750"), 4)}),
                                       shop());
        QVERIFY2(r.ok(), qPrintable(r.error));
        const QString text = textOf(r);
        verifyContains(text, {QStringLiteral("Boutique Ébène"),
                              QStringLiteral("Vendeur: Mariam"),
                              QStringLiteral("Rue 12, Cocody"),
                              QStringLiteral("Tel: 0102030405"),
                              QStringLiteral("Nom : Aïcha Koné"),
                              QStringLiteral("Mobile: 0707070707"),
                              QStringLiteral("Article Prix Qte Total"),
                              QStringLiteral("Riz parfumé 1 500 2 3 000"),
                              QStringLiteral("Huile 2 500 1 2 500"),
                              QStringLiteral("Sucre 1 750 4 7 000"),
                              QStringLiteral("Total 12 500"),
                              QStringLiteral("Remise 0"),
                              QStringLiteral("TVA 250"),
                              QStringLiteral("Frais de service 100"),
                              QStringLiteral("TOTAL 12 500"),
                              QStringLiteral("Type pmt Espèces"),
                              QStringLiteral("Montant réçu 13 000"),
                              QStringLiteral("Montant rendu 500"),
                              QStringLiteral("Montant dû 0"),
                              QStringLiteral("Merci pour votre confiance!"),
                              QStringLiteral("05/03/2024 14:30"),
                              QStringLiteral("Attention : les marchandises une fois vendues")});
        // One rule under the header, one under the column titles, one under each line.
        QCOMPARE(ruleCount(text), 5);
        QVERIFY(text.indexOf(QStringLiteral("Riz parfumé")) < text.indexOf(QStringLiteral("Huile")));
        QVERIFY(text.indexOf(QStringLiteral("Huile")) < text.indexOf(QStringLiteral("Sucre 1 750")));
        QCOMPARE(pdf_test::pageCount(r.bytes), 1);
        // 80 x 200 mm; the writer keeps whole points.
        const QSizeF size = pageSizeOf(r.bytes);
        // Whole points cannot hold the exact size, as 80 mm is about 226.77 pt. A difference below
        // one point is therefore accepted, whichever way the size was rounded.
        QVERIFY2(qAbs(size.width() - kTicketWidthPt) < 1 && qAbs(size.height() - kTicketHeightPt) < 1,
                 qPrintable(pdf_test::pageSize(r.bytes)));
    }

    // The price keeps its decimals both in its own column and in the product: 1500.5 x 2 = 3001
    // and 250.25 x 3 = 750.75. A whole result prints without a decimal part.
    void saleTicketLineTotals_data() {
        QTest::addColumn<QString>("price");
        QTest::addColumn<qint64>("quantity");
        QTest::addColumn<QString>("row");
        QTest::newRow("whole") << "1500" << qint64(2) << "Article1 1 500 2 3 000";
        QTest::newRow("decimal price") << "1500.5" << qint64(2) << "Article1 1 500.5 2 3 001";
        QTest::newRow("price as typed") << "250.25" << qint64(3) << "Article1 250.25 3 750.75";
    }
    void saleTicketLineTotals() {
        QFETCH(QString, price);
        QFETCH(qint64, quantity);
        QFETCH(QString, row);
        const PdfResult r = saleTicket(sale({cartLine(QStringLiteral("Article1"), price, quantity)}), shop());
        QVERIFY2(r.ok(), qPrintable(r.error));
        verifyContains(textOf(r), {row});
    }

    // Three ways a sale can lack a seller: no value, an empty one, and the literal text "null".
    // All are expected to print "Admin", on the ticket and on the A4 invoice, which use different
    // labels for the seller.
    void sellerFallsBackToAdmin_data() {
        QTest::addColumn<std::optional<QString>>("seller");
        QTest::newRow("missing") << std::optional<QString>();
        QTest::newRow("empty") << std::optional<QString>(QString());
        QTest::newRow("null text") << std::optional<QString>(QStringLiteral("null"));
    }
    void sellerFallsBackToAdmin() {
        QFETCH(std::optional<QString>, seller);
        SaleTransactionModel s = sale({cartLine(QStringLiteral("Riz"), QStringLiteral("100"), 1)});
        s.sellerName = seller;
        verifyContains(textOf(saleTicket(s, shop())), {QStringLiteral("Vendeur: Admin")});
        verifyContains(textOf(saleInvoiceA4(s, shop())), {QStringLiteral("Vendu par : Admin")});
    }

    // A sale with no product list at all, and no discount either, still makes a ticket. The column
    // titles stay and the absent discount reads as 0.
    void saleTicketWithoutLines() {
        SaleTransactionModel s = sale({});
        s.productList = std::nullopt;
        s.discountAmount.reset();
        const PdfResult r = saleTicket(s, shop());
        QVERIFY2(r.ok(), qPrintable(r.error));
        const QString text = textOf(r);
        verifyContains(text, {QStringLiteral("Article Prix Qte Total"), QStringLiteral("Remise 0")});
        // The rules under the header and under the titles remain; the others belong to product
        // lines, and there are none.
        QCOMPARE(ruleCount(text), 2);
    }

    // A long ticket must break into pages of the usual height instead of growing into one tall
    // page.
    void longTicketContinuesOnMorePages() {
        const PdfResult r = saleTicket(sale(numberedLines(60)), shop());
        QVERIFY2(r.ok(), qPrintable(r.error));
        const int pages = pdf_test::pageCount(r.bytes);
        QVERIFY2(pages >= 2, qPrintable(QString::number(pages)));
        const QString text = textOf(r);
        // The space after the number keeps "Produit1" from also matching "Produit10". A count of
        // exactly one catches both a line dropped at a page break and one printed again on the
        // next page.
        for (int i = 1; i <= 60; ++i)
            QCOMPARE(text.count(QStringLiteral("Produit%1 100 1 100").arg(i)), 1);
        // The bottom comes once, at the end.
        QCOMPARE(text.count(QStringLiteral("TOTAL 12 500")), 1);
        // The closing notice must land on the last page. Pages are counted from 1 here, so the
        // page count is also the number of the last page.
        QVERIFY(pdf_test::normalisedPage(r.bytes, pages).contains(QStringLiteral("échangées.")));
        const QSizeF size = pageSizeOf(r.bytes);
        QVERIFY(qAbs(size.height() - kTicketHeightPt) < 1);
    }

    // A price or quantity that is no number must stop the document instead of being counted as 0.
    // The result then has no bytes, and the ticket's error names the product so the user can find
    // the line. Purchase invoices on A4 differ: purchaseInvoices expects an unreadable price to
    // count as 0.
    void unreadablePriceIsAnError() {
        const PdfResult ticket = saleTicket(sale({cartLine(QStringLiteral("Riz"), QStringLiteral("abc"), 1)}), shop());
        QVERIFY(!ticket.ok());
        QVERIFY(ticket.bytes.isEmpty());
        QVERIFY2(ticket.error.contains(QStringLiteral("Riz")), qPrintable(ticket.error));
        QVERIFY(!saleInvoiceA4(sale({cartLine(QStringLiteral("Riz"), QStringLiteral("abc"), 1)}), shop()).ok());
        // Here the price is fine and the quantity is the part that cannot be read.
        QList<ProductModel> lines{
            bought<ProductModel>(QStringLiteral("Ciment"), QStringLiteral("250"), QStringLiteral("beaucoup"))};
        QVERIFY(!purchaseTicket(purchase<PurchaseTransactionModel>(lines), shop()).ok());
    }

    void purchaseTickets_data() {
        QTest::addColumn<bool>("articles");
        QTest::newRow("products") << false;
        QTest::newRow("articles") << true;
    }
    // The same expectations hold for products and articles, which go through separate functions.
    // "Total" comes from the line, 250 x 4 = 1000, while "TOTAL" is the model's 9000.
    void purchaseTickets() {
        QFETCH(bool, articles);
        PdfResult r;
        if (articles) {
            QList<ArticleModel> lines{
                bought<ArticleModel>(QStringLiteral("Ciment"), QStringLiteral("250"), QStringLiteral("4"))};
            r = articlePurchaseTicket(purchase<PurchaseArticleTransactionModel>(lines), shop());
        } else {
            QList<ProductModel> lines{
                bought<ProductModel>(QStringLiteral("Ciment"), QStringLiteral("250"), QStringLiteral("4"))};
            r = purchaseTicket(purchase<PurchaseTransactionModel>(lines), shop());
        }
        QVERIFY2(r.ok(), qPrintable(r.error));
        const QString text = textOf(r);
        // The purchase price, as the totals use it; never the sale price.
        verifyContains(text,
                       {QStringLiteral("Vendeur: Koffi"), QStringLiteral("Nom : Grossiste Diallo"),
                        QStringLiteral("Mobile: 0808080808"), QStringLiteral("Ciment 250 4 1 000"),
                        QStringLiteral("Total 1 000"), QStringLiteral("Remise 1 000"), QStringLiteral("TOTAL 9 000"),
                        QStringLiteral("Type pmt Mobile money"), QStringLiteral("BON D'ENTRE")});
        // 9999 is the sale price set by bought(). The "Attention" notice about goods sold belongs
        // to sale tickets.
        QVERIFY(!text.contains(QStringLiteral("9999")));
        QVERIFY(!text.contains(QStringLiteral("Attention")));
    }

    void dueTicket() {
        // The namespace is needed because this slot has the same name as the function and hides it
        // inside the class.
        const PdfResult r = tindrel::dueTicket(due(), shop());
        QVERIFY2(r.ok(), qPrintable(r.error));
        const QString text = textOf(r);
        verifyContains(text, {QStringLiteral("Vendeur: Mariam"), QStringLiteral("Nom : Aïcha Koné"),
                              QStringLiteral("Montant dû 5 000"), QStringLiteral("Type pmt Espèces"),
                              QStringLiteral("Montant réçu 2 500"), QStringLiteral("Monnaie rendue 500"),
                              QStringLiteral("Reste à payer 3 000"), QStringLiteral("Merci pour votre confiance!"),
                              QStringLiteral("05/03/2024 09:05")});
        // A due ticket has no products, so the column titles, the sale's totals and both closing
        // notices must be gone. The single rule expected below is the one under the header.
        for (const char* absent : {"Article", "TOTAL", "Remise", "Attention", "BON D'ENTRE"})
            QVERIFY2(!text.contains(QLatin1String(absent)), absent);
        QVERIFY(text.indexOf(QStringLiteral("Montant dû")) < text.indexOf(QStringLiteral("Reste à payer")));
        QCOMPARE(ruleCount(text), 1);
    }

    void saleInvoiceReadsBack() {
        SaleTransactionModel s = sale({cartLine(QStringLiteral("Riz parfumé"), QStringLiteral("1500"), 3),
                                       cartLine(QStringLiteral("Thé à la menthe"), QStringLiteral("1500.5"), 2)});
        // These amounts do not follow from the lines, so each printed figure shows its source.
        // "Total:" is the sum of the lines, 4500 + 3001 = 7501; "Montant total:" and the words
        // come from totalAmount; "Payé:" is 1500 - 500 = 1000 and not the 13000 of amountReceipt.
        s.totalAmount = 1500;
        s.dueAmount = 500;
        s.discountAmount = 200;
        const PdfResult r = saleInvoiceA4(s, shop(), {});
        QVERIFY2(r.ok(), qPrintable(r.error));
        QCOMPARE(pdf_test::pageSize(r.bytes), QStringLiteral("595 x 842 pts"));
        const QString text = textOf(r);
        verifyContains(
            text,
            {QStringLiteral("Boutique Ébène"), QStringLiteral("Adresse: Rue 12, Cocody"),
             QStringLiteral("Tel: 0102030405"), QStringLiteral("FACTURE"), QStringLiteral("Facturé à : Aïcha Koné"),
             QStringLiteral("Téléphone : 0707070707"), QStringLiteral("Vendu par : Mariam"),
             QStringLiteral("Numéro de facture: #1042"), QStringLiteral("Date : 05/03/2024"),
             QStringLiteral("SL Article Quantité Prix unitaire Prix total"),
             QStringLiteral("1 Riz parfumé 3 1 500 4 500"), QStringLiteral("2 Thé à la menthe 2 1 500.5 3 001"),
             QStringLiteral("Mode de paiement: Espèces"), QStringLiteral("Montant en lettres"),
             QStringLiteral("MILLE CINQ CENTS"), QStringLiteral("T.V.A: 250"), QStringLiteral("Taxe: 100"),
             QStringLiteral("Réduction: 200"),
             // The lines as printed add up to "Total:".
             QStringLiteral("Total: 7 501"), QStringLiteral("Montant total: 1 500"), QStringLiteral("Payé: 1 000"),
             QStringLiteral("Montant dû: 500"), QStringLiteral("Signature du client"),
             QStringLiteral("Signature autorisée"), QStringLiteral("Propulsé par Corvane")});
        pdf_test::PdfFile f(r.bytes);
        const QString fonts = pdf_test::runTool(QStringLiteral("pdffonts"), {f.path()});
        // Font names inside a PDF are written without spaces, so the family name is stripped of
        // them before the search.
        QVERIFY2(fonts.contains(PdfDocument::helveticaFamily().remove(QLatin1Char(' '))), qPrintable(fonts));
    }

    // Cases where French number words are easy to get wrong. The zero in 1500.05 must be spoken,
    // or it would read like 1500.5. CENT takes its S in 1500, where the whole part ends with it,
    // but not in 12345, where more follows.
    void amountInWordsOnTheInvoice_data() {
        QTest::addColumn<double>("total");
        QTest::addColumn<QString>("words");
        QTest::newRow("fraction with a leading zero") << 1500.05 << "MILLE CINQ CENTS VIRGULE ZÉRO CINQ";
        QTest::newRow("fraction") << 1500.5 << "MILLE CINQ CENTS VIRGULE CINQ";
        QTest::newRow("hundreds and tens") << 12345.0 << "DOUZE MILLE TROIS CENT QUARANTE-CINQ";
        QTest::newRow("seventy-one") << 71071.0 << "SOIXANTE ET ONZE MILLE SOIXANTE ET ONZE";
        QTest::newRow("eighty-one") << 81.0 << "QUATRE-VINGT-UN";
    }
    void amountInWordsOnTheInvoice() {
        QFETCH(double, total);
        QFETCH(QString, words);
        SaleTransactionModel s = sale({cartLine(QStringLiteral("Riz"), QStringLiteral("100"), 1)});
        s.totalAmount = total;
        s.dueAmount = 0;
        const QString text = textOf(saleInvoiceA4(s, shop()));
        // The position is kept because the check below looks at the 10 characters after the words:
        // a whole amount must not be followed by a fraction, nor a fraction by a second one.
        const qsizetype at = text.indexOf(words);
        QVERIFY2(at >= 0, qPrintable(text));
        // Nothing after the words on their line but the summary's own figures.
        QVERIFY(!text.mid(at + words.size(), 10).contains(QStringLiteral("VIRGULE")));
    }

    // An A4 sale too long for one page repeats its header and its signature footer on every page,
    // while the summary comes once, on the last.
    void longSaleRepeatsHeaderAndFooter() {
        const PdfResult r = saleInvoiceA4(sale(numberedLines(120)), shop());
        QVERIFY2(r.ok(), qPrintable(r.error));
        const int pages = pdf_test::pageCount(r.bytes);
        QVERIFY2(pages >= 3, qPrintable(QString::number(pages)));
        for (int p = 1; p <= pages; ++p) {
            const QString page = pdf_test::normalisedPage(r.bytes, p);
            verifyContains(page, {QStringLiteral("Boutique Ébène"), QStringLiteral("FACTURE"),
                                  QStringLiteral("Numéro de facture: #1042"), QStringLiteral("Signature du client"),
                                  QStringLiteral("Signature autorisée"), QStringLiteral("Propulsé par Corvane")});
            // The last page may hold nothing but the summary, so the column titles are required
            // there just when product lines reach it.
            if (p < pages || page.contains(QStringLiteral("Produit")))
                verifyContains(page, {QStringLiteral("SL Article Quantité Prix unitaire Prix total")});
        }
        const QString text = textOf(r);
        // The leading space separates the name from the line number before it, and the newline
        // makes sure that the line total ends the row. Between them stand quantity, unit price and
        // total.
        for (int i = 1; i <= 120; ++i)
            QCOMPARE(text.count(QStringLiteral(" Produit%1 1 100 100\n").arg(i)), 1);
        QCOMPARE(text.count(QStringLiteral("Montant total: 12 500")), 1);
        QVERIFY(pdf_test::normalisedPage(r.bytes, pages).contains(QStringLiteral("Montant total: 12 500")));
    }

    void purchaseInvoices_data() {
        QTest::addColumn<bool>("articles");
        QTest::newRow("products") << false;
        QTest::newRow("articles") << true;
    }
    void purchaseInvoices() {
        QFETCH(bool, articles);
        PdfResult r;
        // Takes the builder as a parameter so that one set of lines serves both models; the type
        // of the list follows from what the builder returns. The third line has a price that is no
        // number on purpose.
        const auto lines = [](auto make) {
            return QList{make(QStringLiteral("Ciment"), QStringLiteral("1500"), QStringLiteral("4")),
                         make(QStringLiteral("Fer à béton"), QStringLiteral("1500.5"), QStringLiteral("2")),
                         make(QStringLiteral("Sable"), QStringLiteral("à voir"), QStringLiteral("3"))};
        };
        if (articles)
            r = articlePurchaseInvoiceA4(purchase<PurchaseArticleTransactionModel>(lines(bought<ArticleModel>)),
                                         shop());
        else
            r = purchaseInvoiceA4(purchase<PurchaseTransactionModel>(lines(bought<ProductModel>)), shop());
        QVERIFY2(r.ok(), qPrintable(r.error));
        const QString text = textOf(r);
        // The rows add up to 6000 + 3001 + 0 = 9001, yet "Total: 10 000" is expected. That is the
        // amount to pay plus the discount, 9000 + 1000, so on this document the figure does not
        // come from the rows.
        verifyContains(text, {QStringLiteral("Boutique Ébène"), QStringLiteral("Tel: 0102030405"),
                              QStringLiteral("FACTURE"), QStringLiteral("Facturer à : Grossiste Diallo"),
                              QStringLiteral("Téléphone : 0808080808"), QStringLiteral("Vendu par : Koffi"),
                              QStringLiteral("Numéro de facture: #77"), QStringLiteral("Date : 05/03/2024"),
                              // The purchase price; a price with decimals counts, one that is no number counts 0.
                              QStringLiteral("1 Ciment 4 1 500 6 000"), QStringLiteral("2 Fer à béton 2 1 500.5 3 001"),
                              QStringLiteral("3 Sable 3 à voir 0"), QStringLiteral("Mode de paiement: Mobile money"),
                              QStringLiteral("NEUF MILLE"), QStringLiteral("T.V.A: 0"), QStringLiteral("Taxe: 0"),
                              QStringLiteral("à payer: 0"), QStringLiteral("Réduction: 1 000"),
                              QStringLiteral("Total: 10 000"), QStringLiteral("Montant total: 9 000"),
                              QStringLiteral("Signature du client"), QStringLiteral("Propulsé par Corvane")});
        for (const char* absent : {"Adresse:", "Payé:", "Montant dû:", "9999"})
            QVERIFY2(!text.contains(QLatin1String(absent)), absent);
    }

    // The receipt shows the part of the debt that was settled, 2000, in figures and in words. The
    // due ticket shows the 2500 handed over instead.
    void dueReceiptReadsBack() {
        const PdfResult r = dueReceiptA4(due(), shop());
        QVERIFY2(r.ok(), qPrintable(r.error));
        QCOMPARE(pdf_test::pageSize(r.bytes), QStringLiteral("595 x 842 pts"));
        const QString text = textOf(r);
        verifyContains(text,
                       {QStringLiteral("Boutique Ébène"), QStringLiteral("Tel: 0102030405"), QStringLiteral("Reçu"),
                        QStringLiteral("Reçu de:"), QStringLiteral("reçu n°:#17"), QStringLiteral("Aïcha Koné"),
                        QStringLiteral("Date:05/03/2024"), QStringLiteral("N° de contact:0707070707"),
                        QStringLiteral("Montant en lettres"), QStringLiteral("DEUX MILLE"),
                        QStringLiteral("Total dû 5 000"), QStringLiteral("Montant payé 2 000"),
                        QStringLiteral("Reste à payer 3 000"), QStringLiteral("Monnaie rendue 500"),
                        QStringLiteral("Signature autorisée"), QStringLiteral("Propulsé par Corvane")});
        for (const char* absent : {"FACTURE", "Adresse:", "SL Article"})
            QVERIFY2(!text.contains(QLatin1String(absent)), absent);
    }

    // Each row spoils one input and keeps the other good, so a failure has a single cause: a date
    // that cannot be read, or an amount too large to be put into words.
    void documentsThatCannotBeMade_data() {
        QTest::addColumn<QString>("date");
        QTest::addColumn<double>("total");
        QTest::newRow("date that is no date") << "hier" << 1500.0;
        QTest::newRow("amount without words") << "2024-03-05 14:30:00.000" << 1e18;
    }
    void documentsThatCannotBeMade() {
        QFETCH(QString, date);
        QFETCH(double, total);
        SaleTransactionModel s = sale({cartLine(QStringLiteral("Riz"), QStringLiteral("100"), 1)});
        s.purchaseDate = date;
        s.totalAmount = total;
        const PdfResult r = saleInvoiceA4(s, shop());
        QVERIFY(!r.ok());
        QVERIFY(r.bytes.isEmpty());
        DueTransactionModel d = due();
        d.purchaseDate = date;
        // The receipt writes this amount in words, so it is the one that has to be too large here,
        // as totalAmount is on the invoice.
        d.payDueAmount = total;
        QVERIFY(!dueReceiptA4(d, shop()).ok());
    }

    // Each figure of the ticket's bottom under its own label: "Total" is what
    // the lines add up to, "TOTAL" what is to be paid, and the discount, VAT and
    // service charge between them show only when they apply.
    void ticketFiguresUnderTheirLabels_data() {
        QTest::addColumn<double>("discount");
        QTest::addColumn<double>("vat");
        QTest::addColumn<double>("service");
        QTest::addColumn<double>("total");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("absent");
        // Lines: 1 500 x 2 and 2 646.1 x 5 = 16 230.5.
        QTest::newRow("nothing added") << 0.0 << 0.0 << 0.0 << 16230.5
                                       << QStringList{"Total 16 230.5", "Remise 0", "TOTAL 16 230.5"}
                                       << QStringList{"TVA", "Frais de service"};
        QTest::newRow("discount") << 1529.9 << 0.0 << 0.0 << 14700.6
                                  << QStringList{"Total 16 230.5", "Remise 1 529.9", "TOTAL 14 700.6"}
                                  << QStringList{"TVA", "Frais de service"};
        QTest::newRow("vat") << 0.0 << 3246.1 << 0.0 << 19476.6
                             << QStringList{"Total 16 230.5", "Remise 0", "TVA 3 246.1", "TOTAL 19 476.6"}
                             << QStringList{"Frais de service"};
        QTest::newRow("everything") << 230.5 << 3200.0 << 500.0 << 19700.0
                                    << QStringList{"Total 16 230.5", "Remise 230.5", "TVA 3 200",
                                                   "Frais de service 500", "TOTAL 19 700"}
                                    << QStringList{};
    }
    void ticketFiguresUnderTheirLabels() {
        QFETCH(double, discount);
        QFETCH(double, vat);
        QFETCH(double, service);
        QFETCH(double, total);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, absent);
        SaleTransactionModel s = sale({cartLine(QStringLiteral("Riz"), QStringLiteral("1500"), 2),
                                       cartLine(QStringLiteral("Huile"), QStringLiteral("2646.1"), 5)});
        s.discountAmount = discount;
        s.vat = vat;
        s.serviceCharge = service;
        s.totalAmount = total;
        const PdfResult r = saleTicket(s, shop());
        QVERIFY2(r.ok(), qPrintable(r.error));
        const QString text = textOf(r);
        verifyContains(text, rows);
        // Starting at -1 makes one comparison do two jobs: a row that is not found also gives -1
        // and fails, and a row found before its predecessor fails too.
        qsizetype previous = -1;
        for (const QString& row : rows) { // in the order given
            // Matches the row as a full line, so that a figure with further digits, or a label
            // that is part of a longer one, does not count. The row is escaped because its decimal
            // point would otherwise match any character.
            const qsizetype at = text.indexOf(QRegularExpression(
                QStringLiteral("(^|\\n) ?") + QRegularExpression::escape(row) + QStringLiteral(" ?\\n")));
            QVERIFY2(at > previous, qPrintable(row));
            previous = at;
        }
        for (const QString& label : absent)
            QVERIFY2(!text.contains(label), qPrintable(label));
    }

    // The figures of a line sit under their column titles: the line total's
    // right edge is the "Total" title's.
    void ticketColumnsAlign() {
        const PdfResult r = saleTicket(sale({cartLine(QStringLiteral("Riz"), QStringLiteral("1500"), 2),
                                             cartLine(QStringLiteral("Huile"), QStringLiteral("2646.1"), 5)}),
                                       shop());
        QVERIFY2(r.ok(), qPrintable(r.error));
        const QList<pdf_test::Word> words = pdf_test::words(r.bytes);
        // Takes the first match, which matters for "Total": the word stands in the column titles
        // and again in the summary below. A word that is not found comes back with empty text,
        // which the check after the lookups catches.
        const auto first = [&](const QString& text) {
            for (const pdf_test::Word& w : words)
                if (w.text == text)
                    return w;
            return pdf_test::Word{};
        };
        const pdf_test::Word title = first(QStringLiteral("Total"));
        const pdf_test::Word riz = first(QStringLiteral("Riz"));
        const pdf_test::Word huile = first(QStringLiteral("Huile"));
        QVERIFY(!title.text.isEmpty() && !riz.text.isEmpty() && !huile.text.isEmpty());
        for (const pdf_test::Word& line : {riz, huile}) {
            // A grouped figure may be read as several words, so the line total is not looked up by
            // its text. Its right edge is taken as the furthest right of all words whose top is
            // within one point of the product name's.
            qreal rightmost = 0;
            for (const pdf_test::Word& w : words)
                if (qAbs(w.box.top() - line.box.top()) < 1)
                    rightmost = qMax(rightmost, w.box.right());
            QVERIFY2(qAbs(rightmost - title.box.right()) < 1,
                     qPrintable(QStringLiteral("%1: %2 vs %3").arg(line.text).arg(rightmost).arg(title.box.right())));
        }
    }

    // The lines as printed add up to the total printed under them.
    void invoiceTotalIsTheSumOfItsLines() {
        // Each line must be rounded before it is added. 1000.005 prints as 1 000.01, and three of
        // those make 3000.03; adding the raw prices would give 3000.015, which cannot round to the
        // sum a reader gets from the printed lines.
        SaleTransactionModel s = sale({cartLine(QStringLiteral("A"), QStringLiteral("1000.005"), 1),
                                       cartLine(QStringLiteral("B"), QStringLiteral("1000.005"), 1),
                                       cartLine(QStringLiteral("C"), QStringLiteral("1000.005"), 1)});
        s.totalAmount = 3000.015;
        const QString a4 = textOf(saleInvoiceA4(s, shop()));
        verifyContains(a4, {QStringLiteral("1 A 1 1 000.01 1 000.01"), QStringLiteral("Total: 3 000.03")});
        verifyContains(textOf(saleTicket(s, shop())),
                       {QStringLiteral("A 1 000.01 1 1 000.01"), QStringLiteral("Total 3 000.03")});
    }

    // One money text on a whole document: grouped thousands, never a float's tail.
    void oneMoneyTextOnADocument() {
        // The lines add up to the total, 14701 + 2646.1 = 17347.1, so the same amounts appear in
        // several places. Finding the grouped form is not enough: the ungrouped digits must be
        // absent as well, which catches a single spot that formats them differently.
        SaleTransactionModel s = sale({cartLine(QStringLiteral("Riz"), QStringLiteral("14701"), 1),
                                       cartLine(QStringLiteral("Huile"), QStringLiteral("2646.1"), 1)});
        s.totalAmount = 17347.1;
        s.amountReceipt = 20000;
        s.returnAmount = 20000 - 16846.6; // 3153.4000000000015
        for (const QString& text : {textOf(saleTicket(s, shop())), textOf(saleInvoiceA4(s, shop()))}) {
            verifyContains(text, {QStringLiteral("14 701"), QStringLiteral("2 646.1"), QStringLiteral("17 347.1")});
            QVERIFY2(!text.contains(QStringLiteral("14701")) && !text.contains(QStringLiteral("2646.1")) &&
                         !text.contains(QStringLiteral("17347")),
                     qPrintable(text));
        }
        // The newline right after the figure proves that nothing of 3153.4000000000015 is left
        // behind the first decimal.
        verifyContains(textOf(saleTicket(s, shop())), {QStringLiteral("Montant rendu 3 153.4\n")});
    }

    // A picture passed in fills the logo disc, and a null one gives way to the default logo. The
    // limits on the colours leave room for small shifts in the rendering.
    void logoIsTheGivenPictureOrTheDefault() {
        QImage red(64, 64, QImage::Format_RGB32);
        red.fill(Qt::red);
        const SaleTransactionModel s = sale({cartLine(QStringLiteral("Riz"), QStringLiteral("100"), 1)});
        const QColor given = logoCentre(saleInvoiceA4(s, shop(), red).bytes);
        QVERIFY2(given.red() > 200 && given.green() < 60 && given.blue() < 60, qPrintable(given.name()));
        const QColor fallback = logoCentre(saleInvoiceA4(s, shop(), QImage()).bytes);
        // An invalid colour has a red part of 0 and would pass the next check, so a page that
        // failed to render has to be ruled out first.
        QVERIFY(fallback.isValid());
        QVERIFY2(fallback.red() < 200, qPrintable(fallback.name()));
        QVERIFY(!defaultDocumentLogo().isNull());
    }
};

// Supplies main() with an application object and runs the test class. As the class is declared in
// a .cpp file, its generated meta-object code has to be included after it.
QTEST_MAIN(TstInvoiceDocuments)
#include "tst_invoice_documents.moc"
