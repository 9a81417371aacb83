/*
 * Checks the Excel exports of a product list and of a generic table, first as a workbook model,
 * then as bytes read back, and last as files saved to disk. For saving, initTestCase hands one end
 * of a pipe to Platform and answers the file-selector calls on the other end, writing the bytes to
 * the path in m_saveAnswer and recording what was asked. A saving test therefore sets m_saveAnswer
 * before it exports, and an empty answer means the dialog was cancelled. The outcome is then read
 * from the dialog count, the overlay's toast and the file itself.
 */
#include "await_task.h"
#include "core/platform/platform.h"
#include "exchange/table_export.h"
#include "exchange/workbook_reader.h"
#include "shell/overlay/app_overlay.h"

#include <QCborArray>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <exception>
#include <optional>
#include <tindrel/channels/channel_names.h>
#include <tindrel/channels/method_channel.h>
#include <tindrel/channels/pipe.h>

using namespace tindrel;

namespace {

// Only the name, stock, two prices and creation date vary between tests; the other values are
// fixed because the cell tests look them up by column. No description is set, so column 4 is
// expected to read as empty.
ProductModel product(const QString& name, const QString& stock, const QString& purchase, const QString& sale,
                     std::optional<QString> createAt = std::nullopt) {
    ProductModel p;
    p.productName = name;
    p.productCode = QStringLiteral("C-") + name;
    p.productCategory = QStringLiteral("Boissons");
    p.brandName = QStringLiteral("Marque");
    p.size = QStringLiteral("L");
    p.color = QStringLiteral("Rouge");
    p.type = QStringLiteral("Type");
    p.warranty = QStringLiteral("1 an");
    p.weight = QStringLiteral("1kg");
    p.capacity = QStringLiteral("33cl");
    p.productUnit = QStringLiteral("pièce");
    p.productStock = stock;
    p.productPurchasePrice = purchase;
    p.productSalePrice = sale;
    p.productDiscount = QStringLiteral("5");
    // A whole number and a dot decimal, so that the cell test sees both forms padded to two
    // decimals: 900 gives 900,00 and 950.5 gives 950,50.
    p.productWholeSalePrice = QStringLiteral("900");
    p.productDealerPrice = QStringLiteral("950.5");
    p.productManufacturer = QStringLiteral("FAB-1");
    p.createAt = createAt;
    return p;
}

// "1 000,00 XOF" with whatever separators the locale data gives.
QRegularExpression currencyPattern(const QString& integerPart, const QString& decimals) {
    QString pattern = QStringLiteral("^");
    // The blanks in integerPart only mark where digit groups meet. "1 000" splits into "1" and
    // "000", which are joined by a class accepting a no-break space, a narrow no-break space, a
    // plain blank or a dot. "250" is a single group, so no separator is accepted inside it.
    const QStringList groups = integerPart.split(u' ');
    pattern += groups.join(QStringLiteral("[\\x{00A0}\\x{202F} .]"));
    // The decimal comma is fixed, and the gap before XOF may be one of the blanks but not a dot.
    // The anchors at both ends make extra digits or a sign fail the match.
    pattern += QStringLiteral(",") + decimals + QStringLiteral("[\\x{00A0}\\x{202F} ]XOF$");
    return QRegularExpression(pattern);
}

} // namespace

// Exports built in memory and read back, and saved through the file-selector
// channel with the save dialog answered by the test.
class TestTableExport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // Creating the temporary directory can fail, and the saving tests build their target paths
        // from it.
        QVERIFY(m_dir.isValid());
        // Has to come before the first export, since the save request travels from this end of the
        // pipe to the handler below.
        Platform::setMessenger(m_pipe.appEnd());
        // The host's file selector as the test answers it: the chosen path (or
        // cancel), the extension added when missing, the bytes written there.
        const channels::MethodChannel service(m_pipe.hostEnd(), QString::fromLatin1(channels::names::kFileSelector));
        // The calls arrive in later test functions, after the local service object has gone out of
        // scope, so the handler captures this and keeps its records in members rather than in
        // locals.
        service.setMethodCallHandler([this](const channels::MethodCall& call, channels::ResultSink result) {
            // Counted before the answer is chosen, so a cancelled dialog counts as well. This lets
            // a test tell a cancelled export from one that never asked.
            ++m_dialogs;
            m_lastSuggested = call.arg(QStringLiteral("suggestedName")).toString();
            m_lastTitle = call.arg(QStringLiteral("dialogTitle")).toString();
            // The list would otherwise grow with each dialog, and the exact comparison with a
            // single "xlsx" would fail from the second export on.
            m_lastExtensions.clear();
            for (const QCborValue& e : call.arg(QStringLiteral("extensions")).toArray())
                m_lastExtensions.append(e.toString());
            // Cancelling is a success carrying null, not an error, so the exporter can end quietly
            // instead of reporting a failure.
            if (m_saveAnswer.isEmpty()) {
                result.success(QCborValue(nullptr));
                return;
            }
            QString path = m_saveAnswer;
            // The suffix is lowered before the lookup: "produits.XLSX" is found as "xlsx" and
            // stays as it is, while "journal" has an empty suffix and becomes "journal.xlsx".
            // value(0) gives an empty string if no extension was sent.
            if (!m_lastExtensions.contains(QFileInfo(path).suffix().toLower()))
                path += QStringLiteral(".") + m_lastExtensions.value(0);
            // QSaveFile writes to a temporary file and puts it in place on commit, so a failed
            // write leaves no half-written export at the chosen path.
            QSaveFile file(path);
            const QByteArray bytes = call.arg(QStringLiteral("bytes")).toByteArray();
            // The order matters: each step runs only if the one before it succeeded, and a short
            // write is caught by comparing the count before anything is committed.
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
                result.error(QStringLiteral("write-failed"), QStringLiteral("The file could not be written"));
                return;
            }
            result.success(path);
        });
        // The overlay is installed on this window and later found again through it, so the window
        // has to live as long as the tests do.
        m_window.resize(800, 600);
        m_window.show();
        QVERIFY(shell::AppOverlay::install(&m_window));
    }

    // The pipe is a member and goes away with the test object, so Platform must not keep pointing
    // at its end.
    void cleanupTestCase() { Platform::setMessenger(nullptr); }

    // Runs before each test function. The m_last… members are not reset, so they mean something
    // only after a dialog in the same test. Hiding the toast keeps a message of the previous test
    // from satisfying a check in the next one.
    void init() {
        m_dialogs = 0;
        m_saveAnswer.clear();
        overlay()->hideToast();
    }

    // ---- product layout ----

    void productSheetHasTheHeadersAfterAnEmptyDefaultSheet() {
        const QList<ProductModel> products{
            product(QStringLiteral("Eau"), QStringLiteral("3"), QStringLiteral("1000"), QStringLiteral("1200"))};
        const Workbook book = readWorkbook(ExcelExporter::productWorkbookBytes(products), QStringLiteral("p.xlsx"));
        QVERIFY2(book.ok(), qPrintable(book.error));
        // The default sheet stays in the workbook although nothing is written to it, which puts
        // the products at index 1; the other product tests rely on that index.
        QCOMPARE(book.sheets.size(), 2);
        QVERIFY(book.sheets.at(0).rows.isEmpty());
        QCOMPARE(book.sheets.at(1).name, QStringLiteral("Produits"));

        const QStringList expected{"ID",
                                   "Code",
                                   "Nom du Produit",
                                   "Catégorie",
                                   "Description",
                                   "Marque",
                                   "Taille",
                                   "Couleur",
                                   "Type",
                                   "Garantie",
                                   "Poids",
                                   "Capacité",
                                   "Unité",
                                   "Stock",
                                   "Prix Achat (PA)",
                                   "Prix Vente (PV)",
                                   "Remise %",
                                   "Prix Grossiste",
                                   "Prix Revendeur",
                                   "Prix Total Achat",
                                   "Prix Total Vente",
                                   "Code Fabricant",
                                   "Date Création"};
        // The other product tests use this constant as their loop bound, so it is tied to the 23
        // headers here.
        QCOMPARE(expected.size(), ExcelExporter::kProductColumnCount);
        QCOMPARE(ExcelExporter::productHeaders(), expected);
        const WorkbookSheet& sheet = book.sheets.at(1);
        for (int c = 0; c < expected.size(); ++c) {
            QCOMPARE(sheet.cell(0, c).kind, WorkbookCell::Kind::Text);
            QCOMPARE(sheet.cell(0, c).text, expected.at(c));
        }
        // The headers take columns 0 to 22, so 23 is the first column that must hold nothing.
        QVERIFY(sheet.cell(0, 23).isEmpty());
    }

    void productCellsAreTextsWithTheReadingRules() {
        // Each product carries its own cases: Eau is plain, Jus has a stock that is no number,
        // Lait has a decimal stock and prices with a blank or a comma, and Thé has a null stock
        // with the words NaN and Infinity as prices.
        const QList<ProductModel> products{
            product(QStringLiteral("Eau"), QStringLiteral("3"), QStringLiteral("1000"), QStringLiteral("1200")),
            product(QStringLiteral("Jus"), QStringLiteral("abc"), QStringLiteral("250.5"), QStringLiteral("300")),
            product(QStringLiteral("Lait"), QStringLiteral("2.5"), QStringLiteral("1 000"), QStringLiteral("12,5")),
            product(QStringLiteral("Thé"), QString(), QStringLiteral("NaN"), QStringLiteral("Infinity"))};
        const Workbook book = readWorkbook(ExcelExporter::productWorkbookBytes(products), QStringLiteral("p.xlsx"));
        QVERIFY2(book.ok(), qPrintable(book.error));
        const WorkbookSheet& sheet = book.sheets.at(1);
        // One header row and four products, so a product's row is its list index plus one.
        QCOMPARE(sheet.rows.size(), 5);

        // Stock and prices are stored as text too, not as numbers. Empty cells are skipped because
        // they come back with a kind of their own, as the missing description does.
        for (int r = 1; r <= 4; ++r)
            for (int c = 0; c < ExcelExporter::kProductColumnCount; ++c)
                if (!sheet.cell(r, c).isEmpty())
                    QCOMPARE(sheet.cell(r, c).kind, WorkbookCell::Kind::Text);

        // The ID is the product's position in the exported list counted from 1, not a value taken
        // from the product.
        QCOMPARE(sheet.cell(1, 0).text, QStringLiteral("1"));
        QCOMPARE(sheet.cell(2, 0).text, QStringLiteral("2"));
        QCOMPARE(sheet.cell(1, 1).text, QStringLiteral("C-Eau"));
        QCOMPARE(sheet.cell(1, 2).text, QStringLiteral("Eau"));
        QCOMPARE(sheet.cell(1, 3).text, QStringLiteral("Boissons"));
        // toString() is compared rather than the kind, so the check holds for an empty cell and
        // for a cell with empty text.
        QCOMPARE(sheet.cell(1, 4).toString(), QString());
        QCOMPARE(sheet.cell(1, 5).text, QStringLiteral("Marque"));
        QCOMPARE(sheet.cell(1, 12).text, QStringLiteral("pièce"));
        QCOMPARE(sheet.cell(1, 16).text, QStringLiteral("5%"));
        QCOMPARE(sheet.cell(1, 21).text, QStringLiteral("FAB-1"));

        // Stock: digits only, anything else 0.
        QCOMPARE(sheet.cell(1, 13).text, QStringLiteral("3"));
        QCOMPARE(sheet.cell(2, 13).text, QStringLiteral("0"));
        // "2.5" is not cut down to 2: the dot makes the whole text unreadable as a stock.
        QCOMPARE(sheet.cell(3, 13).text, QStringLiteral("0"));
        QCOMPARE(sheet.cell(4, 13).text, QStringLiteral("0"));

        // Prices in the currency form; unreadable prices count as 0.
        const QString purchase1 = sheet.cell(1, 14).text;
        QVERIFY2(currencyPattern(QStringLiteral("1 000"), QStringLiteral("00")).match(purchase1).hasMatch(),
                 qPrintable(purchase1));
        QVERIFY(currencyPattern(QStringLiteral("250"), QStringLiteral("50")).match(sheet.cell(2, 14).text).hasMatch());
        QVERIFY(
            currencyPattern(QStringLiteral("1 200"), QStringLiteral("00")).match(sheet.cell(1, 15).text).hasMatch());
        QVERIFY(currencyPattern(QStringLiteral("900"), QStringLiteral("00")).match(sheet.cell(1, 17).text).hasMatch());
        QVERIFY(currencyPattern(QStringLiteral("950"), QStringLiteral("50")).match(sheet.cell(1, 18).text).hasMatch());
        // The totals are price times stock: 3 × 1000 gives 3 000,00 for the purchase and 3 × 1200
        // gives 3 600,00 for the sale.
        QVERIFY(
            currencyPattern(QStringLiteral("3 000"), QStringLiteral("00")).match(sheet.cell(1, 19).text).hasMatch());
        QVERIFY(
            currencyPattern(QStringLiteral("3 600"), QStringLiteral("00")).match(sheet.cell(1, 20).text).hasMatch());
        // The price 250.5 is readable here, but the stock "abc" counts as 0, so the total is 0 as
        // well.
        QVERIFY(currencyPattern(QStringLiteral("0"), QStringLiteral("00")).match(sheet.cell(2, 19).text).hasMatch());
        // Lait's "1 000" and "12,5" are refused whole rather than read as 1000 or 12.5: a price
        // may hold neither a grouping blank nor a decimal comma.
        QVERIFY(currencyPattern(QStringLiteral("0"), QStringLiteral("00")).match(sheet.cell(3, 14).text).hasMatch());
        QVERIFY(currencyPattern(QStringLiteral("0"), QStringLiteral("00")).match(sheet.cell(3, 15).text).hasMatch());
        // NaN and Infinity must end as 0 too, or they would spread into the totals.
        QVERIFY(currencyPattern(QStringLiteral("0"), QStringLiteral("00")).match(sheet.cell(4, 14).text).hasMatch());
        QVERIFY(currencyPattern(QStringLiteral("0"), QStringLiteral("00")).match(sheet.cell(4, 15).text).hasMatch());
        // The patterns above allow several separators; this exact comparison ties the cell to the
        // text that currencyText itself gives.
        QCOMPARE(sheet.cell(1, 14).text, ExcelExporter::currencyText(1000));
    }

    void productStylesAndBanding() {
        const QList<ProductModel> products{
            product(QStringLiteral("A"), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1")),
            product(QStringLiteral("B"), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1")),
            product(QStringLiteral("C"), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"))};
        // Styles are checked on the built model, without writing and reading it back.
        const XlsxWorkbook book = ExcelExporter::buildProductWorkbook(products);
        QCOMPARE(book.sheets.size(), 2);
        const XlsxSheet& sheet = book.sheets.at(1);
        // The first and third products are banded and the second is not. An invalid colour stands
        // for no fill, so row 2 is tested with isValid() and not against white.
        const QColor band(QStringLiteral("#F3F4F6"));
        for (int c = 0; c < ExcelExporter::kProductColumnCount; ++c) {
            QCOMPARE(sheet.rows.at(1).at(c).style.fillColor, band);
            QVERIFY(!sheet.rows.at(2).at(c).style.fillColor.isValid());
            QCOMPARE(sheet.rows.at(3).at(c).style.fillColor, band);
            QCOMPARE(sheet.rows.at(1).at(c).kind, XlsxCell::Kind::Text);
        }
        const XlsxCellStyle& head = sheet.rows.at(0).at(0).style;
        QVERIFY(head.bold);
        QCOMPARE(head.fontSize, 12.0);
        QCOMPARE(head.fillColor, QColor(QStringLiteral("#4F46E5")));
        QCOMPARE(head.fontColor, QColor(QStringLiteral("#FFFFFF")));
        // Taken from the unbanded row, which shows that the alignment does not depend on the
        // banding.
        QCOMPARE(sheet.rows.at(2).at(13).style.alignment, Qt::Alignment(Qt::AlignHCenter));
        // The range covers the discount in column 16 along with the prices and totals, so that
        // column shares the right alignment and the currency format even though its text ends in a
        // percent sign.
        for (int c = 14; c <= 20; ++c) {
            QCOMPARE(sheet.rows.at(1).at(c).style.alignment, Qt::Alignment(Qt::AlignRight));
            QCOMPARE(sheet.rows.at(1).at(c).style.numberFormat, QStringLiteral("#,##0.00 \"XOF\""));
        }
        // One width for each of the 23 headers, in the same order. value() gives a default for a
        // missing column, so a forgotten width shows up as a failed comparison.
        const QList<double> widths{8,  15, 30, 20, 25, 15, 10, 12, 15, 12, 10, 12,
                                   10, 10, 15, 15, 10, 15, 15, 15, 15, 20, 20};
        for (int c = 0; c < widths.size(); ++c)
            QCOMPARE(sheet.columnWidths.value(c), widths.at(c));
    }

    void formulaLookingTextStaysText() {
        const QList<ProductModel> products{
            product(QStringLiteral("=1+1"), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"))};
        const Workbook book = readWorkbook(ExcelExporter::productWorkbookBytes(products), QStringLiteral("p.xlsx"));
        QVERIFY2(book.ok(), qPrintable(book.error));
        // The name must come back as the literal characters; a cell written as a formula would
        // lose the "=1+1" that the user typed.
        QCOMPARE(book.sheets.at(1).cell(1, 2).kind, WorkbookCell::Kind::Text);
        QCOMPARE(book.sheets.at(1).cell(1, 2).text, QStringLiteral("=1+1"));
    }

    void emptyListGivesTheHeaderOnly() {
        const Workbook book = readWorkbook(ExcelExporter::productWorkbookBytes({}), QStringLiteral("p.xlsx"));
        QVERIFY2(book.ok(), qPrintable(book.error));
        // An empty list is still a valid export: the header row is written and no product row
        // follows it.
        QCOMPARE(book.sheets.at(1).rows.size(), 1);
        QCOMPARE(book.sheets.at(1).cell(0, 22).text, QStringLiteral("Date Création"));
    }

    void creationDates() {
        // Three cases: a stored timestamp that is turned into day/month/year with hours and
        // minutes, a text that is no date, and no date at all.
        const QList<ProductModel> products{
            product(QStringLiteral("A"), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"),
                    QStringLiteral("2025-01-05 14:30:00.000")),
            product(QStringLiteral("B"), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"),
                    QStringLiteral("hier soir")),
            product(QStringLiteral("C"), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"))};
        const Workbook book = readWorkbook(ExcelExporter::productWorkbookBytes(products), QStringLiteral("p.xlsx"));
        QVERIFY2(book.ok(), qPrintable(book.error));
        const WorkbookSheet& sheet = book.sheets.at(1);
        QCOMPARE(sheet.cell(1, 22).text, QStringLiteral("05/01/2025 14:30"));
        QCOMPARE(sheet.cell(2, 22).text, QStringLiteral("hier soir")); // unreadable: the raw text, no failure
        QCOMPARE(sheet.cell(3, 22).toString(), QString());
    }

    void fileNames() {
        // The date is passed in, so the result does not depend on the clock. Month and day are
        // padded to two digits: 7 March gives 0307.
        QCOMPARE(ExcelExporter::productExportFileName(QDate(2026, 3, 7)),
                 QStringLiteral("export_produits_20260307.xlsx"));
        // Table exports add the time to the name, also padded: 9:05 becomes 0905.
        QCOMPARE(tableExportFileName(QStringLiteral("ventes"), QDateTime(QDate(2026, 3, 7), QTime(9, 5))),
                 QStringLiteral("ventes_20260307_0905.xlsx"));
    }

    // ---- table layout ----

    void tableCellsAreTyped() {
        // Twenty-two letters are enough to widen the column: 28.0 is expected for it, against 16.0
        // for the short header "Date".
        const QString longHeader(22, u'h');
        // The rows mix the value types a table may hold: text, an integer, a null, a whole number
        // held as a double, a formula-like text and a boolean.
        const QList<QVariantList> rows{{QVariant(QStringLiteral("2026-01-01")), QVariant(12)},
                                       {QVariant(), QVariant(12.0)},
                                       {QVariant(QStringLiteral("=1+1")), QVariant(true)}};
        const XlsxWorkbook built =
            buildTableWorkbook({QStringLiteral("Date"), longHeader}, rows, QStringLiteral("Ventes"));
        QCOMPARE(built.sheets.size(), 1);
        QCOMPARE(built.sheets.at(0).columnWidths.value(0), 16.0);
        QCOMPARE(built.sheets.at(0).columnWidths.value(1), 28.0);
        // Row 0 is the header, so data rows start at 1. The kind follows the type inside the
        // QVariant and not its value: 12.0 stays a decimal although it is whole, while 12 is an
        // integer. Once read back, both are the number 12.
        QCOMPARE(built.sheets.at(0).rows.at(2).at(1).kind, XlsxCell::Kind::Decimal);
        QCOMPARE(built.sheets.at(0).rows.at(1).at(1).kind, XlsxCell::Kind::Integer);
        QCOMPARE(built.sheets.at(0).rows.at(0).at(0).style.fillColor, QColor(QStringLiteral("#16A34A")));

        const Workbook book = readWorkbook(writeXlsx(built), QStringLiteral("t.xlsx"));
        QVERIFY2(book.ok(), qPrintable(book.error));
        QCOMPARE(book.sheets.size(), 1);
        const WorkbookSheet& sheet = book.sheets.at(0);
        QCOMPARE(sheet.name, QStringLiteral("Ventes"));
        QCOMPARE(sheet.rows.size(), 4);
        QCOMPARE(sheet.cell(0, 0).text, QStringLiteral("Date"));
        QCOMPARE(sheet.cell(0, 1).text, longHeader);
        QCOMPARE(sheet.cell(1, 0), WorkbookCell::fromText(QStringLiteral("2026-01-01")));
        QCOMPARE(sheet.cell(1, 1), WorkbookCell::fromNumber(12));
        QCOMPARE(sheet.cell(2, 0).toString(), QString());
        QCOMPARE(sheet.cell(2, 1), WorkbookCell::fromNumber(12));
        QCOMPARE(sheet.cell(3, 0), WorkbookCell::fromText(QStringLiteral("=1+1")));
        // A boolean is exported as the word "true" in a text cell.
        QCOMPARE(sheet.cell(3, 1), WorkbookCell::fromText(QStringLiteral("true")));
    }

    // ---- saving ----

    void tableExportSavesWithTheExtension() {
        // Given without a suffix, so the handler adds the extension and the file is looked for as
        // journal.xlsx below.
        m_saveAnswer = m_dir.filePath(QStringLiteral("journal"));
        const QList<QVariantList> rows{{QVariant(QStringLiteral("a")), QVariant(7)}};
        // The checks below look at the toast and the file, so the export has to be finished first;
        // that is why it is awaited.
        awaitTask(exportTableToExcel(QStringLiteral("journal"), {QStringLiteral("Nom"), QStringLiteral("Qté")}, rows,
                                     QStringLiteral("Journal")));
        QCOMPARE(m_dialogs, 1);
        QCOMPARE(m_lastTitle, QStringLiteral("Enregistrer l'export Excel"));
        QCOMPARE(m_lastExtensions, QStringList{QStringLiteral("xlsx")});
        // The middle of the name depends on the moment of the run, so only its two ends are
        // compared.
        QVERIFY(m_lastSuggested.startsWith(QStringLiteral("journal_")));
        QVERIFY(m_lastSuggested.endsWith(QStringLiteral(".xlsx")));
        QCOMPARE(overlay()->toastText(), QStringLiteral("Export enregistré"));

        const Workbook book = readWorkbookFile(m_dir.filePath(QStringLiteral("journal.xlsx")));
        QVERIFY2(book.ok(), qPrintable(book.error));
        QCOMPARE(book.sheets.at(0).name, QStringLiteral("Journal"));
        QCOMPARE(book.sheets.at(0).cell(1, 0), WorkbookCell::fromText(QStringLiteral("a")));
        QCOMPARE(book.sheets.at(0).cell(1, 1), WorkbookCell::fromNumber(7));
    }

    void tableExportWithoutRowsAsksNothing() {
        // With no data rows the user gets a message and the save dialog is never opened, even
        // though there is a header to write.
        awaitTask(exportTableToExcel(QStringLiteral("vide"), {QStringLiteral("Nom")}, {}, QStringLiteral("Vide")));
        QCOMPARE(m_dialogs, 0);
        QCOMPARE(overlay()->toastText(), QStringLiteral("Aucune donnée à exporter."));
    }

    void tableExportCancelledEndsSilently() {
        const QList<QVariantList> rows{{QVariant(1)}};
        // init() left m_saveAnswer empty, so the handler answers with null. The dialog was shown
        // once, yet neither a toast nor a file may follow.
        awaitTask(exportTableToExcel(QStringLiteral("x"), {QStringLiteral("N")}, rows, QStringLiteral("X")));
        QCOMPARE(m_dialogs, 1);
        QVERIFY(!overlay()->toastVisible());
        QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("x.xlsx"))));
    }

    void tableExportFailureIsToldNotThrown() {
        const QList<QVariantList> rows{{QVariant(1)}};
        // Excel does not allow square brackets in a sheet name, so this export fails before the
        // dialog is reached. The failure must arrive as a toast; an exception leaving the task
        // would end the test here.
        awaitTask(exportTableToExcel(QStringLiteral("x"), {QStringLiteral("N")}, rows, QStringLiteral("a[b]")));
        QCOMPARE(m_dialogs, 0);
        QVERIFY(overlay()->toastText().startsWith(QStringLiteral("Échec de l'export : ")));
    }

    void productExportSavesAndReadsBack() {
        m_saveAnswer = m_dir.filePath(QStringLiteral("produits.XLSX"));
        const QList<ProductModel> products{
            product(QStringLiteral("Eau"), QStringLiteral("3"), QStringLiteral("1000"), QStringLiteral("1200")),
            product(QStringLiteral("Jus"), QStringLiteral("abc"), QStringLiteral("250.5"), QStringLiteral("300"))};
        // The returned path is the one the file selector answered with, which the handler may have
        // extended, so the file is read back through it.
        const std::optional<QString> path = awaitTask(ExcelExporter::exportProductsToExcel(products));
        QVERIFY(path);
        QCOMPARE(*path, m_saveAnswer); // a capitalised extension gets nothing appended
        QVERIFY(m_lastSuggested.startsWith(QStringLiteral("export_produits_")));
        // The date in the name changes from day to day, so the start and the total length are
        // checked instead of the full text.
        QCOMPARE(m_lastSuggested.size(), QStringLiteral("export_produits_yyyyMMdd.xlsx").size());
        QCOMPARE(m_lastTitle, QStringLiteral("Enregistrer l'export Excel"));

        const Workbook book = readWorkbookFile(*path);
        QVERIFY2(book.ok(), qPrintable(book.error));
        QCOMPARE(book.sheets.size(), 2);
        const WorkbookSheet* sheet = book.sheet(QStringLiteral("Produits"));
        // sheet() gives a pointer, which has to be checked before the lines below use it.
        QVERIFY(sheet);
        QCOMPARE(sheet->rows.size(), 3);
        QCOMPARE(sheet->cell(2, 2).text, QStringLiteral("Jus"));
        QCOMPARE(sheet->cell(2, 13).text, QStringLiteral("0"));
    }

    void productExportCancelledGivesNothing() {
        const QList<ProductModel> products{
            product(QStringLiteral("Eau"), QStringLiteral("3"), QStringLiteral("1000"), QStringLiteral("1200"))};
        // A cancelled dialog gives an empty optional, so the caller can tell it from a saved file.
        QVERIFY(!awaitTask(ExcelExporter::exportProductsToExcel(products)));
        QCOMPARE(m_dialogs, 1);
    }

    void excelButtonRunsItsAction() {
        int pressed = 0;
        // The button has no parent here, so the test owns it. pressed is declared first and so
        // outlives the button whose action refers to it.
        std::unique_ptr<QPushButton> button(makeExcelExportButton([&pressed] { ++pressed; }));
        QCOMPARE(button->text(), QStringLiteral("Excel"));
        QVERIFY(!button->icon().isNull());
        button->click();
        QCOMPARE(pressed, 1);
    }

private:
    shell::AppOverlay* overlay() { return shell::AppOverlay::instance(&m_window); }

    // Platform holds the app end and the test's handler listens on the host end.
    channels::ChannelPipe m_pipe;
    QTemporaryDir m_dir;
    QWidget m_window;
    // The path the next dialog answers with; empty stands for a cancelled dialog.
    QString m_saveAnswer;
    QString m_lastSuggested;
    QString m_lastTitle;
    QStringList m_lastExtensions;
    int m_dialogs = 0;
};

// The tests show a window and a button, so they need the full application object. The moc file is
// included below because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestTableExport)
#include "tst_table_export.moc"
