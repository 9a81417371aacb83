/*
 * Checks two functions: productListCells(), which turns one product into the eight texts of its
 * table row, and productListPdf(), which lays out a whole list with the shop's name as a PDF. The
 * cell cases compare strings only, while the other tests render a document and read its text back
 * through pdf_test. The helpers produce products with known stock and prices, so the expected
 * amounts can be worked out by hand. productListPdf() reports through a PdfResult, whose ok() is
 * checked before its text is read.
 */
#include "core/util/clock.h"
#include "documents/product_list_pdf.h"
#include "pdf_text.h"

#include <QtTest>

using namespace tindrel;

namespace {

// Stock and prices are passed as text, just as the model holds them, so a case can hand over
// blanks, commas or words that are not numbers. Without a code the row's second cell is empty.
ProductModel product(const QString& name, const QString& stock, const QString& sale, const QString& purchase,
                     std::optional<QString> code = std::nullopt, const QString& category = QStringLiteral("Divers")) {
    ProductModel p;
    p.productName = name;
    p.productCategory = category;
    p.productStock = stock;
    p.productSalePrice = sale;
    p.productPurchasePrice = purchase;
    p.itemCode = code;
    return p;
}

// The values are streamed in the order in which cells_data() adds its columns; the two orders must
// change together. fromUtf8 is needed because one case holds a non-ASCII blank.
void addCellRow(const char* name, const char* stock, const char* sale, const char* purchase, const char* pu,
                const char* pa, const char* total) {
    QTest::newRow(name) << QString::fromUtf8(stock) << QString::fromUtf8(sale) << QString::fromUtf8(purchase)
                        << QString::fromUtf8(pu) << QString::fromUtf8(pa) << QString::fromUtf8(total);
}

// The name contains tags and an ampersand, so each header check also proves that it is printed as
// plain text and not read as markup.
PersonalInformationModel shop() {
    PersonalInformationModel profile;
    profile.companyName = QStringLiteral("Boutique <b>Awa</b> & Fils");
    return profile;
}

// Product i is "Produit<i>" with code "C<i>". Each has 2 in stock at 500 and 300, so its row ends
// in 500, 2 x 300 = 600 and 2 x 500 = 1 000.
QList<ProductModel> numberedProducts(int count) {
    QList<ProductModel> list;
    for (int i = 1; i <= count; ++i)
        list.append(product(QStringLiteral("Produit%1").arg(i), QStringLiteral("2"), QStringLiteral("500"),
                            QStringLiteral("300"), QStringLiteral("C%1").arg(i)));
    return list;
}

} // namespace

class TstProductListPdf : public QObject {
    Q_OBJECT

private slots:
    // "pu" is the sale price of one unit, but "pa" is stock times purchase price and "total" is
    // stock times sale price. In the first case 12 x 800 gives 9 600 and 12 x 1000 gives 12 000.
    void cells_data() {
        QTest::addColumn<QString>("stock");
        QTest::addColumn<QString>("sale");
        QTest::addColumn<QString>("purchase");
        QTest::addColumn<QString>("pu");
        QTest::addColumn<QString>("pa");
        QTest::addColumn<QString>("total");
        addCellRow("whole figures", "12", "1000", "800", "1 000 XOF", "9 600 XOF", "12 000 XOF");
        addCellRow("empty purchase price counts 0", "4", "1000", "", "1 000 XOF", "0 XOF", "4 000 XOF");
        addCellRow("purchase price null counts 0", "4", "1000", "null", "1 000 XOF", "0 XOF", "4 000 XOF");
        // Decimals are kept in the products, 4 x 99.5 = 398, and printed with a point and no
        // trailing zeros.
        addCellRow("decimal sale price", "4", "99.5", "10", "99.5 XOF", "40 XOF", "398 XOF");
        addCellRow("decimal purchase price", "2", "10", "250.5", "10 XOF", "501 XOF", "20 XOF");
        // The purchase price contains U+202F, a narrow no-break space, which must be skipped like
        // an ordinary blank: 3 x 1000 = 3 000.
        addCellRow("typed with blanks", "3", "15 000", "1\u202F000", "15 000 XOF", "3 000 XOF", "45 000 XOF");
        // A comma is accepted on input, but the output uses a point: "12,5" prints as 12.5, and 2
        // x 12.5 = 25.
        addCellRow("typed with a decimal comma", "2", "12,5", "1000", "12.5 XOF", "2 000 XOF", "25 XOF");
        addCellRow("decimal stock", "3.5", "1000", "800", "1 000 XOF", "2 800 XOF", "3 500 XOF");
        addCellRow("cents kept", "3", "0.5", "0.5", "0.5 XOF", "1.5 XOF", "1.5 XOF");
        addCellRow("unreadable stock counts 0", "abc", "1000", "800", "1 000 XOF", "0 XOF", "0 XOF");
        addCellRow("empty stock counts 0", "", "1000", "800", "1 000 XOF", "0 XOF", "0 XOF");
        addCellRow("non-finite prices count 0", "2", "Infinity", "NaN", "0 XOF", "0 XOF", "0 XOF");
        // Both numbers lie beyond the range of a double, which ends near 1.8e308. They count as 0
        // rather than spreading an infinite amount into the totals.
        addCellRow("too large counts 0", "2", "1e999", "1e400", "0 XOF", "0 XOF", "0 XOF");
        addCellRow("millions", "12", "1 500 000", "abc", "1 500 000 XOF", "0 XOF", "18 000 000 XOF");
    }
    void cells() {
        QFETCH(QString, stock);
        QFETCH(QString, sale);
        QFETCH(QString, purchase);
        QFETCH(QString, pu);
        QFETCH(QString, pa);
        QFETCH(QString, total);
        const QStringList cells = productListCells(7, product(QStringLiteral("Savon"), stock, sale, purchase));
        // The first cell is the position passed in, here 7, and the second is the code, empty
        // because product() was given none. The stock cell repeats the text as typed: "abc" stays
        // visible even though it counts as 0 in the amounts.
        const QStringList expected{
            QStringLiteral("7"), QString(), QStringLiteral("Savon"), QStringLiteral("Divers"), stock, pu, pa, total};
        QCOMPARE(cells, expected);
    }

    // Prices the forms accept never stop the document; figures are never cut.
    void oddPricesPrintWhole() {
        QList<ProductModel> list = numberedProducts(2);
        // The long name, code and category compete with the amounts for width. Expected are 2 x
        // 250.5 = 501 and 2 x 15000 = 30 000, each unbroken on one line.
        list.append(product(QStringLiteral("Riz parfumé de la vallée du fleuve, sac de cinquante kilos"),
                            QStringLiteral("2"), QStringLiteral("15000"), QStringLiteral("250.5"),
                            QStringLiteral("RIZ-50-KG-VALLEE"), QStringLiteral("Alimentation générale")));
        list.append(
            product(QStringLiteral("Huile"), QStringLiteral("12"), QStringLiteral("1 500 000"), QStringLiteral("abc")));
        const PdfResult result = productListPdf(list, shop());
        QVERIFY2(result.ok(), qPrintable(result.error));
        const QString text = pdf_test::normalisedText(result.bytes);
        // Each figure whole, on the product's line.
        QVERIFY2(text.contains(QRegularExpression(QStringLiteral("\\b2 15 000 XOF 501 XOF 30 000 XOF\\b"))),
                 qPrintable(text));
        // The word boundaries keep the pattern from matching inside a longer figure. "abc" as
        // purchase price gives 0 XOF, while 12 x 1 500 000 still gives 18 000 000.
        QVERIFY2(text.contains(QRegularExpression(QStringLiteral("\\b12 1 500 000 XOF 0 XOF 18 000 000 XOF\\b"))),
                 qPrintable(text));
    }

    // An empty list is a success with empty bytes, not an error, so ok() alone does not tell a
    // caller that there is something to print.
    void emptyListGivesNoPages() {
        const PdfResult result = productListPdf({}, shop());
        QVERIFY(result.ok());
        QVERIFY(result.bytes.isEmpty());
    }

    void headerShowsShopDateAndTime() {
        // The clock is not passed to productListPdf(), yet the header must show its date and time,
        // so it has to exist before the document is built. 5 March 2026 is a Thursday, hence
        // "jeudi".
        FixedClock clock(QDateTime(QDate(2026, 3, 5), QTime(14, 7)));
        const PdfResult result =
            productListPdf({product(QStringLiteral("Savon Lux"), QStringLiteral("12"), QStringLiteral("1000"),
                                    QStringLiteral("800"), QStringLiteral("P-001"), QStringLiteral("Hygiène"))},
                           shop());
        QVERIFY(result.ok());
        QCOMPARE(pdf_test::pageSize(result.bytes), QStringLiteral("612 x 1008 pts"));
        QVERIFY(pdf_test::info(result.bytes).contains(QRegularExpression(QStringLiteral("Title:\\s+Produits\\n"))));
        const QString text = pdf_test::normalisedText(result.bytes);
        QVERIFY2(text.contains(QStringLiteral("Boutique <b>Awa</b> & Fils - jeudi 5 mars 2026, 14:07")),
                 qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("ID Description Cat Qte PU PA Total")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("1 P-001 Savon Lux Hygiène 12 1 000 XOF 9 600 XOF 12 000 XOF")),
                 qPrintable(text));
    }

    void fifteenRowsAPage_data() {
        QTest::addColumn<int>("products");
        QTest::addColumn<QList<int>>("rowsPerPage");
        // 16 is the smallest count that needs a second page, and 31 the smallest that needs a
        // third.
        QTest::newRow("16 products") << 16 << QList<int>{15, 1};
        QTest::newRow("31 products") << 31 << QList<int>{15, 15, 1};
    }
    void fifteenRowsAPage() {
        QFETCH(int, products);
        QFETCH(QList<int>, rowsPerPage);
        const PdfResult result = productListPdf(numberedProducts(products), shop());
        QVERIFY(result.ok());
        QCOMPARE(pdf_test::pageCount(result.bytes), int(rowsPerPage.size()));
        QCOMPARE(pdf_test::pageSize(result.bytes), QStringLiteral("612 x 1008 pts"));
        // Runs on across the pages, so the numbers in the first column must continue on page 2
        // with 16 and not start again at 1.
        int position = 0;
        for (int page = 1; page <= rowsPerPage.size(); ++page) {
            const QString text = pdf_test::normalisedPage(result.bytes, page);
            QVERIFY2(text.contains(QStringLiteral("Boutique <b>Awa</b> & Fils - ")), qPrintable(text));
            QVERIFY2(text.contains(QStringLiteral("ID Description Cat Qte PU PA Total")), qPrintable(text));
            // From the category on, the rows of all numbered products are identical, so counting
            // this tail counts the rows on the page.
            QCOMPARE(text.count(QStringLiteral(" Divers 2 500 XOF 600 XOF 1 000 XOF")), rowsPerPage[page - 1]);
            for (int i = 0; i < rowsPerPage[page - 1]; ++i) {
                ++position;
                // A single arg() fills all three %1 places: position 16 gives "16 C16 Produit16
                // Divers ...".
                const QString row = QStringLiteral("%1 C%1 Produit%1 Divers 2 500 XOF 600 XOF 1 000 XOF").arg(position);
                QVERIFY2(text.contains(row), qPrintable(row + QLatin1Char('\n') + text));
            }
        }
        QCOMPARE(position, products);
    }
};

QTEST_MAIN(TstProductListPdf)
#include "tst_product_list_pdf.moc"
