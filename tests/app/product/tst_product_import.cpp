/*
 * Runs spreadsheet imports end to end: a test builds workbook bytes in memory, hands them to
 * ExcelImportService and reads the resulting products back from a test cloud server. Tests of
 * single cells stop earlier and call computeStock(), readStock() or readPrice() on a row, with no
 * server involved. The import tests mostly go through run(), which waits for the task, and judge
 * both the returned ImportResult and the stored JSON. They share one server and one signed-in
 * owner from initTestCase(), while init() empties the product list so that a test finds just what
 * it wrote itself.
 */
#include "app_harness.h"
#include "core/session.h"
#include "exchange/product_import.h"
#include "exchange/table_export.h"
#include "exchange/xlsx_writer.h"
#include "provider/providers.h"
#include "xls_fixture.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

using namespace tindrel;

namespace {

XlsxCell t(const char* text) {
    return XlsxCell::fromText(QString::fromUtf8(text));
}
XlsxCell n(double value) {
    return XlsxCell::fromDecimal(value);
}
// Holds a column's place. Cells are read by position, so a price meant for column G needs the
// unused columns before it filled.
XlsxCell e() {
    return XlsxCell::empty();
}

XlsxRow header() {
    return {t("Produit"),  t("Stock 1"), t("Stock 2"),    t("Sortie 1"),
            t("Sortie 2"), t("Note"),    t("Prix achat"), t("Prix vente")};
}

struct Sheet {
    QString name;
    QList<XlsxRow> rows;
};

// Called from _data functions and inside expressions, and returns a value, so it cannot use
// QVERIFY, which leaves with a bare return. A workbook that cannot be written ends the whole run
// through qFatal instead.
QByteArray workbook(const QList<Sheet>& sheets) {
    XlsxWorkbook book;
    for (const Sheet& s : sheets)
        book.addSheet(s.name).rows = s.rows;
    QString error;
    const QByteArray bytes = writeXlsx(book, &error);
    if (bytes.isEmpty())
        qFatal("workbook not written: %s", qPrintable(error));
    return bytes;
}

// The header goes in front, so the first row passed in is rows.at(1) when the sheet is read back,
// and "ligne 2" in the import's messages.
QByteArray oneSheet(const QList<XlsxRow>& rows) {
    return workbook({{QStringLiteral("Stock"), QList<XlsxRow>{header()} + rows}});
}

} // namespace

// Imports against tindrel-cloud, driven through the service as the page drives it.
class TestProductImport : public QObject {
    Q_OBJECT
private slots:
    // Runs once. A failure here keeps the other tests from running, as they need the server, and
    // the owner's uid and token for productsUrl().
    void initTestCase() {
        QVERIFY2(m_app.start(), qPrintable(m_app.errorString()));
        m_owner = m_app.signInNewOwner();
        QVERIFY2(m_owner.valid(), qPrintable(m_app.errorString()));
    }

    // Runs before each test and each data row. The reset comes first because some tests leave
    // their faults in place, and the flag is put back because aSubUserIsRefused() sets it and does
    // not clear it.
    void init() {
        QVERIFY(m_app.cloud().resetControl());
        QCOMPARE(m_app.cloud().del(productsUrl()).status, 200);
        session().isSubUser = false;
    }

    // ---- reading the cells ----

    void itemCode_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("code");
        // The code is the first eight hex digits, in capitals, of the MD5 of the cleaned name. For
        // "abc" the digest starts 900150983cd2, which gives 90015098; capitals and outer blanks
        // are removed before hashing, so the next rows give the same code.
        QTest::newRow("abc") << "abc"
                             << "90015098";
        QTest::newRow("capitals") << "ABC"
                                  << "90015098";
        QTest::newRow("blanks around") << " Abc "
                                       << "90015098";
        QTest::newRow("tab and no-break space around") << QString::fromUtf8("\tabc\u00A0") << "90015098";
        // "riz_parfumé" in UTF-8, whatever blanks stood between the words.
        const QString rice = QString::fromLatin1(
            QCryptographicHash::hash(QString::fromUtf8("riz_parfumé").toUtf8(), QCryptographicHash::Md5)
                .toHex()
                .left(8)
                .toUpper());
        QTest::newRow("one blank") << QString::fromUtf8("Riz parfumé") << rice;
        // Outer blanks are dropped, and a run of inner blanks becomes one underscore, not one for
        // each blank, so the text hashed is the same as for a single blank.
        QTest::newRow("many blanks") << QString::fromUtf8("  RIZ   parfumé ") << rice;
    }

    // Two spellings that give one code count as the same product, so a change to the cleaning or
    // the hash would change the codes of names already imported.
    void itemCode() {
        QFETCH(QString, name);
        QFETCH(QString, code);
        QCOMPARE(ExcelImportService::generateItemCode(name), code);
    }

    void stockFigure_data() {
        QTest::addColumn<XlsxRow>("row");
        QTest::addColumn<QString>("stock");
        // B and C are added, D and E taken away: 10 + 5 - 3 - 2 = 10.
        QTest::newRow("added and taken") << XlsxRow{t("abc"), n(10), n(5), n(3), n(2)} << "10";
        // The total may fall below zero, although a single cell may not be negative: 0 + 0 - 3 is
        // stored as "-3".
        QTest::newRow("0 + 0 - 3") << XlsxRow{t("a"), n(0), n(0), n(3)} << "-3";
        QTest::newRow("whole number cell 12.0") << XlsxRow{t("a"), n(12.0)} << "12";
        QTest::newRow("grouped with a blank") << XlsxRow{t("a"), t("7 500")} << "7500";
        QTest::newRow("no-break space grouping") << XlsxRow{t("a"), t("2\u00A0000")} << "2000";
        QTest::newRow("narrow no-break space grouping") << XlsxRow{t("a"), t("15\u202F000")} << "15000";
        // The comma is a decimal sign here, not a grouping sign. 250,0 is accepted because its
        // fraction is zero, while 250,5 is refused in stockCellsThatDoNotRead().
        QTest::newRow("whole with a decimal comma") << XlsxRow{t("a"), t("250,0")} << "250";
        // Text that looks like a formula counts as nothing in a stock column, so only the 4 in C
        // remains. Price columns are stricter and refuse such text.
        QTest::newRow("formula text") << XlsxRow{t("a"), t("=B3+C3"), n(4)} << "4";
        QTest::newRow("sum text") << XlsxRow{t("a"), t("sum(B1:B2)"), n(4)} << "4";
        QTest::newRow("blank text") << XlsxRow{t("a"), t("  "), n(4)} << "4";
        // Cells past the end of a short row count as 0, so a row holding only a name still has a
        // stock.
        QTest::newRow("name only") << XlsxRow{t("a")} << "0";
    }

    void stockFigure() {
        QFETCH(XlsxRow, row);
        QFETCH(QString, stock);
        // The row is written to a file and read back first, so the test covers the cell as the
        // import meets it, not as it was built.
        const Workbook book = readWorkbook(oneSheet({row}), QStringLiteral("s.xlsx"));
        QVERIFY2(book.ok(), qPrintable(book.error));
        // Compared as an optional, so a stock that could not be computed fails the test instead of
        // passing for an empty text.
        QCOMPARE(ExcelImportService::computeStock(book.sheets.at(0).rows.at(1)), std::optional<QString>(stock));
    }

    // A cell that does not read as a count is named, never taken as 0.
    void stockCellsThatDoNotRead_data() {
        QTest::addColumn<XlsxRow>("row");
        // Counted from 0 with the name in column 0, so 1 is B and 4 is E.
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("problem");
        const QString notNumber = QString::fromUtf8("n'est pas un nombre");
        const QString tooLarge = QString::fromUtf8("trop grand");
        const QString negative = QString::fromUtf8("négatif");
        const QString fraction = QString::fromUtf8("nombre entier");
        QTest::newRow("words") << XlsxRow{t("a"), t("beaucoup"), n(4)} << 1 << notNumber;
        // C is empty and passes as 0, so the reading goes on to D and names that column.
        QTest::newRow("abc in D") << XlsxRow{t("a"), n(4), e(), t("abc")} << 3 << notNumber;
        QTest::newRow("NaN") << XlsxRow{t("a"), n(4), t("NaN")} << 2 << notNumber;
        // Infinity is refused as not being a number, before its sign could make it a negative one.
        QTest::newRow("Infinity") << XlsxRow{t("a"), t("-Infinity"), n(4)} << 1 << notNumber;
        QTest::newRow("1e309") << XlsxRow{t("a"), t("1e309")} << 1 << tooLarge;
        // This value still fits in a double, so the refusal cannot rest on a conversion overflow
        // alone; the accepted range ends lower.
        QTest::newRow("1.797E308") << XlsxRow{t("a"), t("1.797E308")} << 1 << tooLarge;
        QTest::newRow("1.797E308 number") << XlsxRow{t("a"), n(4), n(1.797e308)} << 2 << tooLarge;
        QTest::newRow("-5 text") << XlsxRow{t("a"), t("-5")} << 1 << negative;
        // Each cell is checked by itself: 9 - (-5) would give a plausible 14, yet the negative
        // cell is refused.
        QTest::newRow("-5 number in E") << XlsxRow{t("a"), n(9), e(), e(), n(-5)} << 4 << negative;
        // A fraction is no count: 250.5 is never stored as 250.
        QTest::newRow("250.5 number") << XlsxRow{t("a"), n(250.5)} << 1 << fraction;
        QTest::newRow("250,5 text") << XlsxRow{t("a"), n(4), t("250,5")} << 2 << fraction;
        QTest::newRow("1 500,5 text") << XlsxRow{t("a"), t("1 500,5")} << 1 << fraction;
        QTest::newRow("2.9 number") << XlsxRow{t("a"), n(2.9), n(0)} << 1 << fraction;
        // The rule on fractions covers the columns taken out as well, not only the stock added.
        QTest::newRow("0.4 taken out") << XlsxRow{t("a"), e(), e(), n(0.4)} << 3 << fraction;
        // With both signs present there is no telling which one groups the digits, so the text is
        // refused instead of being read as 1500.5.
        QTest::newRow("comma and point") << XlsxRow{t("a"), t("1,500.5")} << 1 << notNumber;
        QTest::newRow("letters after digits") << XlsxRow{t("a"), t("12kg")} << 1 << notNumber;
    }

    void stockCellsThatDoNotRead() {
        QFETCH(XlsxRow, row);
        QFETCH(int, column);
        QFETCH(QString, problem);
        const Workbook book = readWorkbook(oneSheet({row}), QStringLiteral("s.xlsx"));
        QVERIFY2(book.ok(), qPrintable(book.error));
        // On failure readStock() leaves the stock empty and gives the column and a French reason.
        // The reason is matched in part only, as it may also quote the cell.
        const ExcelImportService::StockReading reading = ExcelImportService::readStock(book.sheets.at(0).rows.at(1));
        QVERIFY(!reading.stock);
        QCOMPARE(reading.column, column);
        QVERIFY2(reading.problem.contains(problem), qPrintable(reading.problem));
    }

    void unreadableStocksEndTheirRowAsErrors() {
        // Of three named rows in two sheets, only "Sel" is good. A bad row costs neither the rows
        // after it nor the next sheet, so one product is created and two errors are listed.
        const ImportResult r = run(workbook({{"Stock",
                                              {header(),
                                               {t("Riz"), t("abc"), e(), e(), e(), e(), t("100"), t("120")},
                                               {t("Sel"), n(3), e(), e(), e(), e(), t("50"), t("60")}}},
                                             {"Depot", {header(), {t("Huile"), n(2), t("1e309")}}}}));
        QCOMPARE(r.created, 1);
        QCOMPARE(r.errors.size(), 2);
        QVERIFY(r.hasErrors());
        QCOMPARE(r.errors.at(0),
                 QString::fromUtf8("Feuille « Stock », ligne 2 : colonne B : « abc » n'est pas un nombre ; "
                                   "ligne ignorée."));
        // Line numbers start again in each sheet, so this one is "ligne 2" too, and the column is
        // C because B holds a good 2.
        QVERIFY2(r.errors.at(1).startsWith(QString::fromUtf8("Feuille « Depot », ligne 2 : colonne C : ")),
                 qPrintable(r.errors.at(1)));
        QCOMPARE(onlyProduct().value("productName").toString(), QString("Sel"));
    }

    void stockBeyondDoublesIsRefused() {
        // The cells are built directly, without a file. Their sum, 3.4e308, is above the largest
        // double, about 1.8e308, and must give no stock instead of infinity.
        const WorkbookRow row{WorkbookCell::fromText("a"), WorkbookCell::fromNumber(1.7e308),
                              WorkbookCell::fromNumber(1.7e308)};
        QVERIFY(!ExcelImportService::computeStock(row));
    }

    // Prices read as the product forms read typed amounts, and are stored in their plain form.
    void pricesReadAsTheFormsReadThem_data() {
        QTest::addColumn<XlsxCell>("cell");
        QTest::addColumn<QString>("stored");
        QTest::newRow("decimal comma") << t("12,5") << "12.5";
        QTest::newRow("decimal point") << t("12.5") << "12.5";
        QTest::newRow("grouped with a blank") << t("7 500") << "7500";
        QTest::newRow("grouped 15 000") << t("15 000") << "15000";
        QTest::newRow("no-break space grouping") << t("15\u00A0000") << "15000";
        // Grouping blanks are dropped, the comma becomes a point and the trailing zero goes: 1
        // 250,50 is stored as 1250.5.
        QTest::newRow("narrow no-break space grouping") << t("1\u202F250,50") << "1250.5";
        QTest::newRow("blanks around") << t("  800 ") << "800";
        QTest::newRow("number cell") << n(1250.5) << "1250.5";
        QTest::newRow("whole number cell") << n(15000) << "15000";
        // A typed zero stays "0", whereas an empty or blank cell gives the empty text, so a price
        // of nothing and no price remain distinct.
        QTest::newRow("zero") << t("0") << "0";
        QTest::newRow("empty cell") << e() << "";
        QTest::newRow("blank text") << t("   ") << "";
    }
    void pricesReadAsTheFormsReadThem() {
        QFETCH(XlsxCell, cell);
        QFETCH(QString, stored);
        // The same cell is placed in G and H, columns 6 and 7, because both prices have to follow
        // the same rules.
        const Workbook book = readWorkbook(oneSheet({{t("a"), n(1), e(), e(), e(), e(), cell, cell}}), "s.xlsx");
        QVERIFY2(book.ok(), qPrintable(book.error));
        const WorkbookRow& row = book.sheets.at(0).rows.at(1);
        for (const int column : {6, 7}) {
            const ExcelImportService::PriceReading reading = ExcelImportService::readPrice(row, column);
            // A blank price is a successful reading that holds an empty text; only a cell that
            // cannot be read leaves the optional empty.
            QVERIFY2(reading.price, qPrintable(reading.problem));
            QCOMPARE(*reading.price, stored);
        }
    }

    // A price that does not read is named, never stored as typed nor taken as 0.
    void pricesThatDoNotRead_data() {
        QTest::addColumn<XlsxCell>("cell");
        QTest::addColumn<QString>("problem");
        // The reason is compared whole here, and it quotes the cell as typed so that the user can
        // find it in the sheet.
        QTest::newRow("words") << t("abc") << QString::fromUtf8("« abc » n'est pas un nombre");
        QTest::newRow("letters after digits") << t("12 F") << QString::fromUtf8("« 12 F » n'est pas un nombre");
        QTest::newRow("comma and point") << t("1,500.5") << QString::fromUtf8("« 1,500.5 » n'est pas un nombre");
        QTest::newRow("two commas") << t("1,2,3") << QString::fromUtf8("« 1,2,3 » n'est pas un nombre");
        QTest::newRow("formula text") << t("=G2*2") << QString::fromUtf8("« =G2*2 » n'est pas un nombre");
        QTest::newRow("NaN") << t("NaN") << QString::fromUtf8("« NaN » n'est pas un nombre");
        QTest::newRow("1e309") << t("1e309") << QString::fromUtf8("nombre trop grand pour un prix");
        QTest::newRow("negative text") << t("-5") << QString::fromUtf8("« -5 » : un prix ne peut pas être négatif");
        // A number cell has no typed text, so the message quotes its shortest form, with a decimal
        // point.
        QTest::newRow("negative number") << n(-2.5) << QString::fromUtf8("« -2.5 » : un prix ne peut pas être négatif");
    }
    void pricesThatDoNotRead() {
        QFETCH(XlsxCell, cell);
        QFETCH(QString, problem);
        const Workbook book = readWorkbook(oneSheet({{t("a"), n(1), e(), e(), e(), e(), cell}}), "s.xlsx");
        QVERIFY2(book.ok(), qPrintable(book.error));
        const ExcelImportService::PriceReading reading = ExcelImportService::readPrice(book.sheets.at(0).rows.at(1), 6);
        QVERIFY(!reading.price);
        QCOMPARE(reading.problem, problem);
    }

    // The fixture of a shop's list with one bad cell per row: each is a row error naming
    // sheet, row and column; the good rows are stored with the forms' figures.
    void eachBadCellIsARowError() {
        const QByteArray bytes = workbook({{"Boutique",
                                            {header(),
                                             {t("Riz"), t("7 500"), e(), e(), e(), e(), t("12,5"), t("15 000")},
                                             {t("Sel"), n(3), e(), e(), e(), e(), t("abc"), t("60")},
                                             {t("Huile"), n(250.5), e(), e(), e(), e(), t("900"), t("1 000")},
                                             {t("Sucre"), n(2), e(), e(), e(), e(), t("500"), t("6OO")}}},
                                           {"Depot",
                                            {header(),
                                             {t("Lait"), t("250,5"), e(), e(), e(), e(), t("300"), t("350")},
                                             {t("Miel"), n(4), e(), e(), e(), e(), t("-100"), t("1 250,5")},
                                             {t("Thé"), n(5), e(), e(), e(), e(), n(7500), n(8000.5)}}}});
        // The fixture is kept when TINDREL_SHOTS names a folder, to be opened in a spreadsheet.
        const QString shots = qEnvironmentVariable("TINDREL_SHOTS");
        if (!shots.isEmpty()) {
            QFile fixture(shots + "/import_bad_cells.xlsx");
            QVERIFY(fixture.open(QIODevice::WriteOnly) && fixture.write(bytes) == bytes.size());
        }
        const ImportResult r = run(bytes);
        QCOMPARE(r.created, 2);
        QCOMPARE(r.sheets, 2);
        const QStringList expected{
            QString::fromUtf8("Feuille « Boutique », ligne 3 : colonne G : « abc » n'est pas un nombre ; "
                              "ligne ignorée."),
            QString::fromUtf8("Feuille « Boutique », ligne 4 : colonne B : « 250.5 » : un stock est un nombre "
                              "entier ; ligne ignorée."),
            QString::fromUtf8("Feuille « Boutique », ligne 5 : colonne H : « 6OO » n'est pas un nombre ; "
                              "ligne ignorée."),
            QString::fromUtf8("Feuille « Depot », ligne 2 : colonne B : « 250,5 » : un stock est un nombre "
                              "entier ; ligne ignorée."),
            QString::fromUtf8("Feuille « Depot », ligne 3 : colonne G : « -100 » : un prix ne peut pas être "
                              "négatif ; ligne ignorée."),
        };
        // The whole list is compared, so the order counts too: sheet by sheet, then from the top
        // row down.
        QCOMPARE(r.errors, expected);
        const QJsonObject all = products();
        QCOMPARE(all.size(), 2);
        const QJsonObject rice = byName(all, "Riz");
        QCOMPARE(rice.value("productStock"), QJsonValue("7500"));
        QCOMPARE(rice.value("productPurchasePrice"), QJsonValue("12.5"));
        // The sheet has no wholesale column; a new product takes its purchase price for that
        // field.
        QCOMPARE(rice.value("productWholeSalePrice"), QJsonValue("12.5"));
        QCOMPARE(rice.value("productSalePrice"), QJsonValue("15000"));
        const QJsonObject tea = byName(all, QString::fromUtf8("Thé"));
        QCOMPARE(tea.value("productPurchasePrice"), QJsonValue("7500"));
        QCOMPARE(tea.value("productSalePrice"), QJsonValue("8000.5"));
    }

    // An update reads its prices the same way, and a bad one leaves the product as it was.
    void updatesReadPricesTheSameWay() {
        QCOMPARE(run(oneSheet({{t("Riz"), n(3), e(), e(), e(), e(), t("100"), t("120")}})).created, 1);
        // The stock of 9 is readable but the purchase price has two commas. The row must be
        // dropped whole, so the stored stock stays 3 instead of taking the 9 with old prices.
        const ImportResult bad = run(oneSheet({{t("Riz"), n(9), e(), e(), e(), e(), t("1 00,0,0"), t("150")}}));
        QCOMPARE(bad.updated, 0);
        QCOMPARE(bad.errors.size(), 1);
        QCOMPARE(onlyProduct().value("productStock"), QJsonValue("3"));
        const ImportResult good = run(oneSheet({{t("Riz"), n(9), e(), e(), e(), e(), t("1 100,5"), t("2 000")}}));
        QVERIFY2(!good.hasErrors(), qPrintable(good.errors.join('\n')));
        QCOMPARE(good.updated, 1);
        const QJsonObject p = onlyProduct();
        QCOMPARE(p.value("productStock"), QJsonValue("9"));
        QCOMPARE(p.value("productPurchasePrice"), QJsonValue("1100.5"));
        QCOMPARE(p.value("productSalePrice"), QJsonValue("2000"));
    }

    // The catalogue export then shows the prices the catalogue shows.
    void theExportShowsTheImportedPrices() {
        // Builds a ProductModel from the stored strings and exports it, so a price kept in a form
        // that the exporter cannot read would show up as a wrong amount.
        const ImportResult r = run(oneSheet({{t("Riz"), t("7 500"), e(), e(), e(), e(), t("12,5"), t("15 000")}}));
        QVERIFY2(!r.hasErrors(), qPrintable(r.errors.join('\n')));
        const QJsonObject stored = onlyProduct();
        ProductModel p;
        p.productName = stored.value("productName").toString();
        p.productStock = stored.value("productStock").toString();
        p.productPurchasePrice = stored.value("productPurchasePrice").toString();
        p.productSalePrice = stored.value("productSalePrice").toString();
        p.productWholeSalePrice = stored.value("productWholeSalePrice").toString();
        const XlsxWorkbook book = ExcelExporter::buildProductWorkbook({p});
        // The last sheet holds the products, as an empty default sheet comes before it; row 0 is
        // the header.
        const XlsxRow& row = book.sheets.last().rows.at(1);
        QCOMPARE(row.at(13).text, QString("7500"));
        QCOMPARE(row.at(14).text, ExcelExporter::currencyText(12.5));
        QCOMPARE(row.at(15).text, ExcelExporter::currencyText(15000));
        // Column 17 is the wholesale price, which the import filled from the purchase price.
        QCOMPARE(row.at(17).text, ExcelExporter::currencyText(12.5));
        // Columns 19 and 20 are the stock's value at purchase and at sale price: 7500 × 12.5 =
        // 93750 and 7500 × 15000 = 112500000.
        QCOMPARE(row.at(19).text, ExcelExporter::currencyText(7500 * 12.5));
        QCOMPARE(row.at(20).text, ExcelExporter::currencyText(7500 * 15000.0));
    }

    // ---- importing ----

    void createsAProductFromARow() {
        // The four stock cells give 10 + 5 - 3 - 2 = 10; the code expected below is the one
        // generateItemCode() gives for "abc".
        const ImportResult r = run(oneSheet({{t("abc"), n(10), n(5), n(3), n(2), e(), t("800"), t("1000")}}));
        QVERIFY2(!r.hasErrors(), qPrintable(r.errors.join('\n')));
        QCOMPARE(r.created, 1);
        QCOMPARE(r.updated, 0);
        QCOMPARE(r.sheets, 1);
        const QJsonObject p = onlyProduct();
        QCOMPARE(p.value("productName").toString(), QString("abc"));
        QCOMPARE(p.value("productStock"), QJsonValue("10"));
        QCOMPARE(p.value("productPurchasePrice"), QJsonValue("800"));
        QCOMPARE(p.value("productWholeSalePrice"), QJsonValue("800"));
        QCOMPARE(p.value("productSalePrice"), QJsonValue("1000"));
        QCOMPARE(p.value("productCode"), QJsonValue("90015098"));
        QCOMPARE(p.value("itemCode"), QJsonValue("90015098"));
        QCOMPARE(p.value("productCategory"), QJsonValue("General"));
        QCOMPARE(p.value("productDiscount"), QJsonValue("0"));
        // These fields must be present and empty: value() gives an undefined value for an absent
        // key, which does not equal an empty string.
        for (const char* empty : {"size", "color", "weight", "capacity", "type", "warranty", "brandName", "productUnit",
                                  "productDealerPrice", "productManufacturer", "productPicture"})
            QCOMPARE(p.value(empty), QJsonValue(""));
        QVERIFY(!p.contains("productContext"));
        // "time" is stored as a JSON number, unlike the stock and the prices, which are stored as
        // strings.
        QVERIFY(p.value("time").isDouble());
        // Accepts three or six digits after the seconds, so both millisecond and microsecond times
        // pass.
        QVERIFY(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}(\\d{3})?$")
                    .match(p.value("createAt").toString())
                    .hasMatch());
        QCOMPARE(r.toString(), QString::fromUtf8("✅ 1 créés | 🔄 0 mis à jour | 📄 1 feuilles | ❌ 0 erreurs"));
    }

    void numberCellsGiveTheirShortestText() {
        // Round numbers are where a shortest form could turn to an exponent, such as 1e+06 for
        // 1000000. The name cell is a number as well and must become the text 100000.
        const ImportResult r = run(oneSheet({{n(100000), n(3), e(), e(), e(), e(), n(100000), n(1000000)},
                                             {t("Huile"), n(3), e(), e(), e(), e(), n(1250.5), n(15000)}}));
        QVERIFY2(!r.hasErrors(), qPrintable(r.errors.join('\n')));
        QCOMPARE(r.created, 2);
        const QJsonObject named = byName(products(), "100000");
        QCOMPARE(named.value("productName"), QJsonValue("100000"));
        QCOMPARE(named.value("productPurchasePrice"), QJsonValue("100000"));
        QCOMPARE(named.value("productSalePrice"), QJsonValue("1000000"));
        const QJsonObject oil = byName(products(), "Huile");
        QCOMPARE(oil.value("productPurchasePrice"), QJsonValue("1250.5"));
        QCOMPARE(oil.value("productSalePrice"), QJsonValue("15000"));
    }

    void secondImportUpdates() {
        const QList<XlsxRow> rows{{t("Sucre"), n(4), e(), e(), e(), e(), t("500"), t("600")},
                                  {t("Lait"), n(2), e(), e(), e(), e(), t("300"), t("350")}};
        QCOMPARE(run(oneSheet(rows)).created, 2);
        const QJsonObject before = products();

        QList<XlsxRow> changed = rows;
        // Column 1 is the stock and column 7 the sale price, so only these two cells of "Sucre"
        // change.
        changed[0][1] = n(9);
        changed[0][7] = t("650");
        const ImportResult second = run(oneSheet(changed));
        QVERIFY(!second.hasErrors());
        QCOMPARE(second.created, 0);
        // "Lait" is counted as updated although its row is unchanged: a name that is found counts
        // as an update, whether or not its values differ.
        QCOMPARE(second.updated, 2);
        const QJsonObject after = products();
        // The same keys before and after show that the products were changed in place, not deleted
        // and made again under new keys.
        QCOMPARE(after.keys(), before.keys());
        const QJsonObject sugar = byName(after, "Sucre");
        QCOMPARE(sugar.value("productStock"), QJsonValue("9"));
        QCOMPARE(sugar.value("productSalePrice"), QJsonValue("650"));
        // Only stock and prices change: the rest, "time" included, stays as the first run wrote it.
        QCOMPARE(sugar.value("time"), byName(before, "Sucre").value("time"));
        QCOMPARE(sugar.value("createAt"), byName(before, "Sucre").value("createAt"));
    }

    void namesDifferingByCaseOrBlanksAreOneProduct() {
        // Both spellings come in a single run, so the import also has to find products it created
        // moments earlier, not only those in the list it read at the start.
        const ImportResult r = run(
            workbook({{"Boutique", {header(), {t("Riz parfumé"), n(5), e(), e(), e(), e(), t("100"), t("120")}}},
                      {"Depot", {header(), {t("  RIZ   parfumé "), n(7), e(), e(), e(), e(), t("110"), t("130")}}}}));
        QVERIFY(!r.hasErrors());
        QCOMPARE(r.created, 1);
        QCOMPARE(r.updated, 1);
        QCOMPARE(r.sheets, 2);
        const QJsonObject p = onlyProduct();
        QCOMPARE(p.value("productName").toString(), QString::fromUtf8("Riz parfumé"));
        // The later row replaces the stock, it does not add to it: 7, not 5 + 7 = 12. The name
        // keeps the spelling of the first row.
        QCOMPARE(p.value("productStock"), QJsonValue("7"));
        QCOMPARE(p.value("productSalePrice"), QJsonValue("130"));
    }

    void emptyNamesAreSkippedAndShortRowsHaveNoPrices() {
        // The first two rows have an empty and a blank name. They are passed over without an
        // error, even though one of them has a stock and prices. "Sel" ends after B, so both its
        // prices are stored empty.
        const ImportResult r =
            run(oneSheet({{e(), n(5), n(5), e(), e(), e(), t("1"), t("2")}, {t("   "), n(5)}, {t("Sel"), n(4)}}));
        QVERIFY(!r.hasErrors());
        QCOMPARE(r.created, 1);
        const QJsonObject p = onlyProduct();
        QCOMPARE(p.value("productName").toString(), QString("Sel"));
        QCOMPARE(p.value("productStock"), QJsonValue("4"));
        QCOMPARE(p.value("productSalePrice"), QJsonValue(""));
        QCOMPARE(p.value("productPurchasePrice"), QJsonValue(""));
    }

    // Nothing to import is no success.
    void workbooksWithoutRowsSayNoRowWasFound_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("sheets");
        // "Un" and "Deux" are counted because they have a header; "Vide" has no rows at all and is
        // left out, which gives 2.
        QTest::newRow("header only") << workbook({{"Un", {header()}}, {"Vide", {}}, {"Deux", {header()}}}) << 2;
        QTest::newRow("empty sheet") << workbook({{"Feuil1", {}}}) << 0;
        // The sheet counts as read, but none of its rows has a name, so the import still reports
        // that it found nothing.
        QTest::newRow("rows without names") << oneSheet({{e(), n(5)}, {t("  "), n(2)}}) << 1;
    }

    void workbooksWithoutRowsSayNoRowWasFound() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, sheets);
        const ImportResult r = run(bytes);
        // An import without rows is reported as one error for the whole file, not one for each
        // sheet.
        QVERIFY(r.hasErrors());
        QCOMPARE(r.errors.size(), 1);
        QVERIFY2(r.errors.first().startsWith(QString::fromUtf8("Aucune ligne trouvée")), qPrintable(r.errors.first()));
        QCOMPARE(r.sheets, sheets);
        QCOMPARE(r.created, 0);
        QCOMPARE(r.updated, 0);
        QVERIFY(products().isEmpty());
    }

    // A product made in the form keeps its own code; the import finds it by name.
    void aProductMadeInTheFormIsFoundByName_data() {
        QTest::addColumn<QString>("typed");
        QTest::newRow("same name") << "Sac a main";
        QTest::newRow("case and blanks differ") << "  SAC   a MAIN ";
    }

    void aProductMadeInTheFormIsFoundByName() {
        QFETCH(QString, typed);
        // The stored code is not the one generateItemCode() would give for this name, so a match
        // by code alone would miss the product and create it a second time.
        QCOMPARE(m_app.cloud()
                     .post(productsUrl(), R"({"productName":"Sac a main","itemCode":"FORM-1","productCode":"FORM-1",)"
                                          R"("productStock":"1","productSalePrice":"900"})")
                     .status,
                 200);
        const ImportResult r =
            run(oneSheet({{XlsxCell::fromText(typed), n(6), e(), e(), e(), e(), t("700"), t("950")}}));
        QVERIFY2(!r.hasErrors(), qPrintable(r.errors.join('\n')));
        QCOMPARE(r.created, 0);
        QCOMPARE(r.updated, 1);
        const QJsonObject p = onlyProduct();
        QCOMPARE(p.value("productName").toString(), QString("Sac a main"));
        // An update leaves the code alone; only stock and prices come from the sheet.
        QCOMPARE(p.value("itemCode"), QJsonValue("FORM-1"));
        QCOMPARE(p.value("productStock"), QJsonValue("6"));
        QCOMPARE(p.value("productSalePrice"), QJsonValue("950"));
    }

    void anotherNameIsCreated() {
        // "abcd" begins with the stored name "abc", so this would fail if names were matched by
        // their beginning.
        QCOMPARE(
            m_app.cloud().post(productsUrl(), R"({"productName":"abc","itemCode":"FORM-1","productStock":"1"})").status,
            200);
        const ImportResult r = run(oneSheet({{t("abcd"), n(2)}}));
        QCOMPARE(r.created, 1);
        QCOMPARE(products().size(), 2);
    }

    void readsALegacyXls() {
        const QList<QVariantList> rows{
            {QString("Produit"), QString("Stock"), QString("Stock"), QString("Sortie"), QString("Sortie"),
             QString("Note"), QString("Achat"), QString("Vente")},
            {QString::fromUtf8("Crème"), 10.0, 5.0, 3.0, 2.0, QString("x"), 800.0, QString("1000")}};
        // The .xls name goes with the old binary format. The row mixes a number and a text price,
        // and both end up stored as plain text.
        const ImportResult r = run(legacyXls("Feuil1", rows), QStringLiteral("stock.xls"));
        QVERIFY2(!r.hasErrors(), qPrintable(r.errors.join('\n')));
        QCOMPARE(r.sheets, 1);
        QCOMPARE(r.created, 1);
        const QJsonObject p = onlyProduct();
        QCOMPARE(p.value("productName").toString(), QString::fromUtf8("Crème"));
        QCOMPARE(p.value("productStock"), QJsonValue("10"));
        QCOMPARE(p.value("productPurchasePrice"), QJsonValue("800"));
        QCOMPARE(p.value("productSalePrice"), QJsonValue("1000"));
    }

    // The catalogue export puts "ID" in column A and the code, name and category
    // where stocks are read: importing it as it stands would create products
    // named "1", "2"... priced by their size and colour. The sheet is refused.
    void catalogueExportIsRefused() {
        ProductModel water;
        water.productName = "Eau";
        water.productStock = "3";
        water.productPurchasePrice = "1000";
        water.productSalePrice = "1200";
        water.size = "1";
        // The same product is exported twice, yet one error is expected: the sheet is refused as a
        // whole, not row by row.
        const QByteArray exported = ExcelExporter::productWorkbookBytes({water, water});
        const ImportResult r = run(exported, QStringLiteral("export_produits_20261216.xlsx"));
        QCOMPARE(r.created, 0);
        QCOMPARE(r.updated, 0);
        QCOMPARE(r.sheets, 0); // the empty default sheet is not counted, "Produits" is refused
        QCOMPARE(r.errors,
                 QStringList{QString::fromUtf8("Feuille « Produits » : c'est un export du catalogue, pas une liste à "
                                               "importer (nom en colonne A, stock en B à E, prix en G et H) ; "
                                               "feuille ignorée.")});
        QVERIFY(products().isEmpty());
    }

    void unreadableFilesAreToldAndNothingIsWritten_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");
        const QByteArray good = oneSheet({{t("abc"), n(1)}});
        // Half of a real .xlsx still starts like one but has lost the zip directory at its end, so
        // it is told as damaged; the plain text of the next row is told as no workbook at all.
        QTest::newRow("damaged") << good.left(good.size() / 2)
                                 << QString::fromUtf8(
                                        "Le fichier « stock.xlsx » est endommagé et ne peut pas être lu.");
        QTest::newRow("not a workbook")
            << QByteArray("abc;10;800\n")
            << QString::fromUtf8("Le fichier « stock.xlsx » n'est pas un classeur Excel (.xlsx ou .xls).");
    }

    void unreadableFilesAreToldAndNothingIsWritten() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        // Clears what init() sent, so an empty log at the end proves that the import contacted the
        // server neither to read nor to write.
        QVERIFY(m_app.cloud().clearLog());
        const ImportResult r = run(bytes);
        QCOMPARE(r.errors, QStringList{error});
        QCOMPARE(r.sheets, 0);
        QVERIFY(m_app.cloud().requestLog().isEmpty());
    }

    void aSubUserIsRefused() {
        // The permission is checked before any request goes out, hence the empty log expected
        // below. init() turns the flag off again for the next test.
        session().isSubUser = true;
        QVERIFY(m_app.cloud().clearLog());
        const ImportResult r = run(oneSheet({{t("abc"), n(1)}}));
        QCOMPARE(r.errors, QStringList{QString::fromUtf8("Vous n'avez pas cette permission.")});
        QCOMPARE(r.created, 0);
        QVERIFY(m_app.cloud().requestLog().isEmpty());
    }

    void failedWritesAreCountedAndTheRestGoesOn() {
        // "Lait" has to exist beforehand, so that its row in the second run is sent as an update.
        QCOMPARE(run(oneSheet({{t("Lait"), n(1)}})).created, 1);
        // A new product is sent as a PUT, so the fault names that method although the message
        // expected below says POST. The reply body carries an address and a token, which must not
        // appear in the error text.
        m_app.cloud().addFault({{"service", "database"},
                                {"method", "PUT"},
                                {"match", "Products"},
                                {"nth", 1},
                                {"action", "status"},
                                {"status", 503},
                                {"body", "{\"error\":\"https://secret?auth=x\"}"}});
        m_app.cloud().addFault({{"service", "database"},
                                {"method", "PATCH"},
                                {"match", "Products"},
                                {"nth", 1},
                                {"action", "status"},
                                {"status", 401}});
        // Pain meets the first PUT and fails with 503, Lait meets the first PATCH and fails with
        // 401, and Miel is the second PUT and goes through.
        const ImportResult r = run(oneSheet({{t("Pain"), n(1)}, {t("Lait"), n(2)}, {t("Miel"), n(3)}}));
        QCOMPARE(r.created, 1);
        QCOMPARE(r.updated, 0);
        // The sheet still counts, because it was read to its end; failed writes do not take it out
        // of the count.
        QCOMPARE(r.sheets, 1);
        QCOMPARE(r.errors, (QStringList{QString::fromUtf8("POST [Pain] → 503: erreur du serveur"),
                                        QString::fromUtf8("PATCH [Lait] → 401: accès refusé")}));
        QCOMPARE(products().size(), 2); // Lait and Miel; nothing half-written for Pain
        // Lait keeps the stock of 1 from the first run, since its update to 2 was refused.
        QCOMPARE(byName(products(), "Lait").value("productStock"), QJsonValue("1"));
    }

    void anUnreadableProductListStopsBeforeWriting() {
        // The product list is read before the first write. Without it the import could not tell
        // new names from known ones and would create duplicates.
        m_app.cloud().failNth("database", "Products", 1, 500, 0);
        const ImportResult r = run(oneSheet({{t("abc"), n(1)}}));
        QCOMPARE(r.errors,
                 QStringList{QString::fromUtf8("La liste des produits n'a pas pu être lue ; rien n'a été importé.")});
        QCOMPARE(r.created, 0);
        // The faults are lifted before products() is called, as that reads the same path and could
        // be made to fail as well.
        QVERIFY(m_app.cloud().clearFaults());
        QVERIFY(products().isEmpty());
    }

    void aServerThatStopsAnsweringEndsTheImport() {
        m_app.cloud().addFault({{"service", "database"},
                                {"method", "PUT"},
                                {"match", "Products"},
                                {"nth", 2},
                                {"times", 0},
                                {"action", "drop"}});
        const ImportResult r =
            run(workbook({{"Stock", {header(), {t("Pain"), n(1)}, {t("Miel"), n(2)}, {t("Sel"), n(3)}}},
                          {"Autre", {header(), {t("Thé"), n(1)}}}}));
        QCOMPARE(r.created, 1);
        QCOMPARE(r.sheets, 0); // the first sheet was not read to its end
        // A dropped connection ends the import, unlike an error status, after which the next row
        // is tried. Neither Sel nor the sheet "Autre" adds an error of its own.
        QCOMPARE(r.errors, QStringList{QString::fromUtf8(
                               "Feuille « Stock », ligne 3 : le serveur n'a pas répondu ; import interrompu.")});
        // The text is shown to the user, so it must carry neither the request's address nor its
        // token.
        for (const QString& e : r.errors)
            QVERIFY(!e.contains("http") && !e.contains("auth"));
    }

    void progressCountsNamedRows() {
        QList<QPair<int, int>> seen;
        const QByteArray bytes = oneSheet({{t("A"), n(1)}, {e(), n(1)}, {t("B"), n(1)}, {t("C"), n(1)}});
        // The total is known before the first row is written, and the row without a name is left
        // out of it: four rows, three steps. The first call, with 0 done, comes before any row is
        // handled.
        awaitTask(ExcelImportService().importFromExcel("s.xlsx", bytes, [&seen](int done, int total) {
            seen.append({done, total});
        }));
        const QList<QPair<int, int>> expected{{0, 3}, {1, 3}, {2, 3}, {3, 3}};
        QCOMPARE(seen, expected);
    }

    void writesReloadTheProductList() {
        QObject screen;
        // The list needs a watcher and a finished first load; a load still on its way would blur
        // the count taken below.
        productProvider().watch(&screen, {});
        QVERIFY(QTest::qWaitFor([] { return !productProvider().read().isLoading(); }, 10000));
        const quint64 loads = productProvider().loadCount();
        run(oneSheet({}));
        QCOMPARE(productProvider().loadCount(), loads); // nothing written, nothing reloaded
        run(oneSheet({{t("abc"), n(1)}}));
        // Compared at once, without waiting: the reload has to be counted by the time the import's
        // task ends, and one import gives one reload.
        QCOMPARE(productProvider().loadCount(), loads + 1);
        // The watcher is a local object, so it is taken off the provider before it goes out of
        // scope.
        productProvider().unwatch(&screen);
    }

private:
    // Waits until the import has ended, so a test can read the server right after. Each call uses
    // a new service, so nothing held in one carries over. The default name is the one quoted in
    // the messages expected for unreadable files.
    ImportResult run(const QByteArray& bytes, const QString& name = QStringLiteral("stock.xlsx")) {
        return awaitTask(ExcelImportService().importFromExcel(name, bytes));
    }

    // The list lies under the owner's uid, and the token in the URL lets the tests read and write
    // it directly, apart from the import.
    QUrl productsUrl() const { return m_app.cloud().dbUrl(m_owner.uid + "/Products", m_owner.idToken); }
    // Asks the server on each call, so a result kept in a variable, like "before" in
    // secondImportUpdates(), does not follow later changes.
    QJsonObject products() { return m_app.cloud().get(productsUrl()).object(); }
    // Only warns when the count is not one, then returns the first product, or an empty object
    // whose fields fail the caller's comparisons.
    QJsonObject onlyProduct() {
        const QJsonObject all = products();
        if (all.size() != 1)
            qWarning("expected one product, found %lld", qlonglong(all.size()));
        return all.isEmpty() ? QJsonObject() : all.begin()->toObject();
    }
    // Compares the stored name exactly, capitals and blanks included, so it also checks the
    // spelling that was kept. Gives an empty object when nothing matches.
    static QJsonObject byName(const QJsonObject& all, const QString& name) {
        for (const QJsonValue& v : all)
            if (v.toObject().value("productName").toString() == name)
                return v.toObject();
        return {};
    }

    // Mutable so that productsUrl() can be const and still reach the server through it.
    mutable AppHarness m_app;
    CloudFixture::Account m_owner;
};

QTEST_MAIN(TestProductImport)
#include "tst_product_import.moc"
