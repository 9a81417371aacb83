/*
 * Checks that workbooks are read correctly and that unusable files are refused with the right
 * message. The input comes from three sources: the project's own xlsx writer, zip archives put
 * together byte by byte, and a legacy xls fixture. The hand-made archives allow what the writer
 * does not produce, such as other cell types, broken XML and headers that state a false size. Most
 * tests are table-driven, a _data function supplying the rows for the test of the same name. The
 * refusal tests separate three cases: not a workbook, damaged, and too large.
 */
#include "exchange/workbook_reader.h"
#include "exchange/xlsx_writer.h"
#include "xls_fixture.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

using namespace tindrel;

namespace {

// The CRC-32 that zip headers carry, computed bit by bit without a table. It starts from all ones
// and is inverted at the end, so empty data gives 0.
quint32 crc32(const QByteArray& data) {
    quint32 crc = 0xFFFFFFFFu;
    for (const char ch : data) {
        // char may be signed; without the cast a byte such as 0xC3 would be sign-extended and
        // disturb the upper 24 bits as well.
        crc ^= static_cast<quint8>(ch);
        // 0u - (crc & 1u) is all ones when the lowest bit is set and 0 otherwise, so the
        // polynomial is mixed in only when a 1 is shifted out.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Zip fields are little-endian, so the low byte goes first: 0x0403 is written as 03 04. Bits above
// the lower 16 are dropped.
void put16(QByteArray& out, quint32 v) {
    out.append(char(v & 0xFF));
    out.append(char((v >> 8) & 0xFF));
}

// The low half goes first: 0x04034b50 comes out as 50 4B 03 04, the "PK" with which a zip file
// begins.
void put32(QByteArray& out, quint32 v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// One member of a hand-made zip archive; the directory may be told to lie.
struct ZipMember {
    QString name;
    QByteArray content;      // uncompressed
    bool deflate = false;    // stored otherwise
    qint64 claimedSize = -1; // uncompressed size written in the headers; -1: the true one
};

// Raw deflate data: qCompress gives a 4-byte length, a 2-byte zlib header and
// a 4-byte checksum around it.
QByteArray rawDeflate(const QByteArray& data) {
    const QByteArray z = qCompress(data, 9);
    // Six bytes go at the front and four at the back, hence the 10: of 30 bytes, the 20 starting
    // at index 6 remain.
    return z.mid(6, z.size() - 10);
}

// Members are written to out while their directory entries collect in a second buffer, because the
// directory has to follow all the members. The end record comes last and says where the directory
// starts. Both headers of a member are filled from the same values, so a false size appears in
// both.
QByteArray zipArchive(const QList<ZipMember>& members) {
    QByteArray out;
    QByteArray directory;
    for (const ZipMember& m : members) {
        const QByteArray name = m.name.toUtf8();
        const QByteArray data = m.deflate ? rawDeflate(m.content) : m.content;
        // Taken over the uncompressed content, as the format asks, for deflated members too.
        const quint32 crc = crc32(m.content);
        // Only the uncompressed size can be falsified; the compressed size and the checksum are
        // the true ones.
        const auto size = static_cast<quint32>(m.claimedSize >= 0 ? m.claimedSize : m.content.size());
        // Read before the local header is appended, so it is the position where that header
        // begins; the directory entry points back to it.
        const auto offset = static_cast<quint32>(out.size());
        // In the zip format 8 means deflate and 0 means stored.
        const quint32 method = m.deflate ? 8 : 0;

        // The local header. Its fields have fixed widths and a fixed order, so a missing or wider
        // field would shift the ones after it.
        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, 0);
        put16(out, method);
        put16(out, 0);
        // The DOS date packs the day in the low five bits and the month above them: 1 + 32 = 0x21
        // is 1 January, with year 0 standing for 1980. All zeros would be no valid date.
        put16(out, 0x21);
        put32(out, crc);
        put32(out, static_cast<quint32>(data.size()));
        put32(out, size);
        // The length in UTF-8 bytes, not in characters; the data starts right after that many
        // bytes.
        put16(out, static_cast<quint32>(name.size()));
        put16(out, 0);
        out.append(name);
        out.append(data);

        // The directory entry repeats the local fields in the same order, with one more version
        // field in front and, after the name length, the extra ones that end in the offset.
        put32(directory, 0x02014b50);
        put16(directory, 20);
        put16(directory, 20);
        put16(directory, 0);
        put16(directory, method);
        put16(directory, 0);
        put16(directory, 0x21);
        put32(directory, crc);
        put32(directory, static_cast<quint32>(data.size()));
        put32(directory, size);
        put16(directory, static_cast<quint32>(name.size()));
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        // The external attributes are 32 bits wide, unlike the four zero fields before them; with
        // a 16-bit zero the offset would be read from the wrong place.
        put32(directory, 0);
        put32(directory, offset);
        directory.append(name);
    }
    // Taken after the last member and before the directory is appended, so it is the directory's
    // own position.
    const auto directoryOffset = static_cast<quint32>(out.size());
    out.append(directory);
    // The end record is 22 bytes long as no comment follows it. The test with the false entry
    // count relies on this, since it patches bytes counted from the end of the archive.
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<quint32>(members.size()));
    put16(out, static_cast<quint32>(members.size()));
    put32(out, static_cast<quint32>(directory.size()));
    put32(out, directoryOffset);
    put16(out, 0);
    return out;
}

// A hand-written xlsx: the parts a writer other than ours may produce.
QByteArray handMadeXlsx(const QByteArray& sheetXml, const QByteArray& sharedXml) {
    // The sheet is tied to rId7 and its part is called stock.xml, so a reader that guesses
    // "sheet1.xml" or takes the first relationship by number would not find it. It has to follow
    // the relationship id.
    const QByteArray workbook = "<?xml version='1.0' encoding='UTF-8'?>"
                                "<workbook xmlns='http://schemas.openxmlformats.org/spreadsheetml/2006/main'"
                                " xmlns:r='http://schemas.openxmlformats.org/officeDocument/2006/relationships'>"
                                "<sheets><sheet name='Stock' sheetId='1' r:id='rId7'/></sheets></workbook>";
    // One target starts with a slash and is absolute within the archive; the other is relative to
    // xl/, so strings.xml means xl/strings.xml. Both forms have to be resolved.
    const QByteArray rels =
        "<?xml version='1.0' encoding='UTF-8'?>"
        "<Relationships xmlns='http://schemas.openxmlformats.org/package/2006/relationships'>"
        "<Relationship Id='rId7' Type='http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet'"
        " Target='/xl/worksheets/stock.xml'/>"
        "<Relationship Id='rId8' "
        "Type='http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings'"
        " Target='strings.xml'/></Relationships>";
    // The first two parts are stored and the last two deflated, so each such file exercises both
    // methods. There is no content types part, so the reader has to manage without it.
    return zipArchive({{QStringLiteral("xl/workbook.xml"), workbook},
                       {QStringLiteral("xl/_rels/workbook.xml.rels"), rels},
                       {QStringLiteral("xl/strings.xml"), sharedXml, true},
                       {QStringLiteral("xl/worksheets/stock.xml"), sheetXml, true}});
}

// A minimal legacy .xls: "abc" as an 8-bit shared string, an RK integer, a
// number, a gap and "Crème brûlée" as a UTF-16 shared string.
QByteArray sampleXls() {
    // The QByteArray and the QString choose the two string forms. The rows differ in length: the
    // first has two cells, so its third column lies past its end, while the second has a gap in
    // the middle.
    const QList<QVariantList> rows{{QByteArray("abc"), 42}, {250.5, QVariant(), QStringLiteral("Crème brûlée")}};
    return legacyXls(QStringLiteral("Feuil1"), rows);
}

// The row and column numbers in roundTrip_data point into this book, and other tests rely on its
// two sheets and the order of its rows. Add new cases at the end of a row or sheet, and adjust the
// row count checked in roundTrip.
XlsxWorkbook roundTripBook() {
    XlsxWorkbook book;
    XlsxSheet& sheet = book.addSheet(QStringLiteral("Produits"));
    sheet.rows.append({XlsxCell::fromText(QStringLiteral("Nom")), XlsxCell::fromText(QStringLiteral("Stock")),
                       XlsxCell::fromText(QStringLiteral("Prix"))});
    sheet.rows.append({XlsxCell::fromText(QStringLiteral("Crème brûlée à l'œuf")), XlsxCell::fromInteger(42),
                       XlsxCell::fromDecimal(250.5)});
    // 12.0 is written as a decimal but has no fraction, and the empty cell sits between two filled
    // ones, so the reader must not close the gap.
    sheet.rows.append({XlsxCell::fromText(QStringLiteral("=1+1")), XlsxCell::empty(), XlsxCell::fromDecimal(12.0)});
    sheet.rows.append(
        {XlsxCell::fromText(QStringLiteral("=SUM(A1:A2)")), XlsxCell::fromInteger(-3), XlsxCell::fromText(QString())});
    // The empty row has to survive, or the rows below it would move up by one.
    sheet.rows.append(XlsxRow{});
    sheet.rows.append({XlsxCell::empty(), XlsxCell::empty(), XlsxCell::fromText(QStringLiteral("seule"))});
    // In xlsx text, _xHHHH_ is an escape for a character. Text that merely looks like one has to
    // be protected when written, or "_x0041_" would come back as "A". The blanks at the ends and
    // the blank-only cell check that white space is not trimmed.
    sheet.rows.append({XlsxCell::fromText(QStringLiteral("_x0041_")), XlsxCell::fromText(QStringLiteral("a_x005F_b")),
                       XlsxCell::fromText(QStringLiteral("  deux lignes\nici ")),
                       XlsxCell::fromText(QStringLiteral("   "))});
    XlsxSheet& second = book.addSheet(QStringLiteral("Autre"));
    // XML 1.0 does not allow the character \x01, so it can only pass through the file as an
    // escape; the tab is allowed.
    second.rows.append({XlsxCell::fromDate(QDate(2026, 12, 16)), XlsxCell::fromText(QStringLiteral("Ligne\tà\x01"))});
    return book;
}

} // namespace

// A _data function fills a table, and the test of the same name runs once per row, fetching the
// columns by name. Column names and types must therefore match between the two.
class TestWorkbookReader : public QObject {
    Q_OBJECT

private slots:
    void roundTrip_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        // The kinds are kept as int so that the columns use plain types; the test casts the kind
        // it read in the same way.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("number");

        const int text = int(WorkbookCell::Kind::Text);
        const int number = int(WorkbookCell::Kind::Number);
        const int empty = int(WorkbookCell::Kind::Empty);
        // Number and text are both compared for each cell, so a text cell is expected to have the
        // number 0.0 and a number cell an empty text.
        QTest::newRow("header") << 0 << 1 << text << QStringLiteral("Stock") << 0.0;
        QTest::newRow("accents") << 1 << 0 << text << QStringLiteral("Crème brûlée à l'œuf") << 0.0;
        QTest::newRow("integer") << 1 << 1 << number << QString() << 42.0;
        QTest::newRow("decimal") << 1 << 2 << number << QString() << 250.5;
        QTest::newRow("formula-like text") << 2 << 0 << text << QStringLiteral("=1+1") << 0.0;
        QTest::newRow("empty between") << 2 << 1 << empty << QString() << 0.0;
        QTest::newRow("whole decimal") << 2 << 2 << number << QString() << 12.0;
        QTest::newRow("sum-like text") << 3 << 0 << text << QStringLiteral("=SUM(A1:A2)") << 0.0;
        QTest::newRow("negative") << 3 << 1 << number << QString() << -3.0;
        // Written as a text cell with an empty string, but read back as an empty cell.
        QTest::newRow("empty text") << 3 << 2 << empty << QString() << 0.0;
        QTest::newRow("empty row") << 4 << 0 << empty << QString() << 0.0;
        QTest::newRow("leading gap") << 5 << 0 << empty << QString() << 0.0;
        QTest::newRow("after gap") << 5 << 2 << text << QStringLiteral("seule") << 0.0;
        QTest::newRow("escape-like text") << 6 << 0 << text << QStringLiteral("_x0041_") << 0.0;
        QTest::newRow("escaped underscore text") << 6 << 1 << text << QStringLiteral("a_x005F_b") << 0.0;
        QTest::newRow("blanks and line break kept") << 6 << 2 << text << QStringLiteral("  deux lignes\nici ") << 0.0;
        QTest::newRow("blanks only") << 6 << 3 << text << QStringLiteral("   ") << 0.0;
        // Outside the rows of the sheet, cell() gives an empty cell, so callers need no range
        // check of their own.
        QTest::newRow("past the end") << 9 << 9 << empty << QString() << 0.0;
    }

    void roundTrip() {
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(int, kind);
        QFETCH(QString, text);
        QFETCH(double, number);

        QString error;
        // The writer reports failure through the error text, which is checked first so that a
        // writing error is not mistaken for a reading one.
        const QByteArray bytes = writeXlsx(roundTripBook(), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const Workbook book = readWorkbook(bytes, QStringLiteral("produits.xlsx"));
        QVERIFY2(book.ok(), qPrintable(book.error));
        QCOMPARE(book.sheets.size(), 2);
        QCOMPARE(book.sheets.at(0).name, QStringLiteral("Produits"));
        // All seven rows count, including the empty one at index 4.
        QCOMPARE(book.sheets.at(0).rows.size(), 7);
        const WorkbookCell cell = book.sheets.at(0).cell(row, column);
        QCOMPARE(int(cell.kind), kind);
        QCOMPARE(cell.text, text);
        QCOMPARE(cell.number, number);
    }

    void readsDatesAndControlCharacters() {
        const Workbook book = readWorkbook(writeXlsx(roundTripBook()), QStringLiteral("a.xlsx"));
        QVERIFY2(book.ok(), qPrintable(book.error));
        const WorkbookSheet* other = book.sheet(QStringLiteral("Autre"));
        QVERIFY(other);
        QCOMPARE(other->cell(0, 0).kind, WorkbookCell::Kind::Number);
        // A date is read as a plain serial number of days since 30 December 1899: 16 December 2026
        // is 46372. The reader does not turn it back into a date.
        QCOMPARE(other->cell(0, 0).number, double(QDate(1899, 12, 30).daysTo(QDate(2026, 12, 16))));
        QCOMPARE(other->cell(0, 1).text, QStringLiteral("Ligne\tà\x01"));
    }

    void keepsAnEmptyDefaultSheetFirst() {
        XlsxWorkbook written;
        // A sheet added without a name has to be called "Sheet1" in the file and must keep its
        // first place even though it is empty.
        written.addSheet(QString());
        XlsxSheet& products = written.addSheet(QStringLiteral("Produits"));
        products.rows.append({XlsxCell::fromText(QStringLiteral("ID")),
                              XlsxCell::fromDateTime(QDateTime(QDate(2026, 12, 16), QTime(9, 30)))});
        const Workbook book = readWorkbook(writeXlsx(written), QStringLiteral("export.xlsx"));
        QVERIFY2(book.ok(), qPrintable(book.error));
        QCOMPARE(book.sheets.size(), 2);
        QCOMPARE(book.sheets.at(0).name, QStringLiteral("Sheet1"));
        QVERIFY(book.sheets.at(0).rows.isEmpty());
        QCOMPARE(book.sheets.at(1).name, QStringLiteral("Produits"));
        // The time is a fraction of the day: 9:30 is 9.5 / 24, about 0.3958, so the cell holds
        // about 46372.3958. The tolerance allows for rounding on the way through the file.
        const double serial = QDate(1899, 12, 30).daysTo(QDate(2026, 12, 16)) + 9.5 / 24;
        QVERIFY(qAbs(book.sheets.at(1).cell(0, 1).number - serial) < 1e-9);
    }

    void choosesSheets() {
        const QByteArray bytes = writeXlsx(roundTripBook());
        // With First or Named, the result holds just the chosen sheet, so it is found at index 0
        // whatever its place in the file.
        WorkbookReadOptions first;
        first.sheets = WorkbookReadOptions::Sheets::First;
        Workbook book = readWorkbook(bytes, QStringLiteral("a.xlsx"), first);
        QVERIFY(book.ok());
        QCOMPARE(book.sheets.size(), 1);
        QCOMPARE(book.sheets.at(0).name, QStringLiteral("Produits"));

        WorkbookReadOptions named;
        named.sheets = WorkbookReadOptions::Sheets::Named;
        named.sheetName = QStringLiteral("Autre");
        book = readWorkbook(bytes, QStringLiteral("a.xlsx"), named);
        QVERIFY(book.ok());
        QCOMPARE(book.sheets.size(), 1);
        QCOMPARE(book.sheets.at(0).name, QStringLiteral("Autre"));

        // A missing sheet is an error that names both the file and the sheet, not an empty result.
        named.sheetName = QStringLiteral("Absente");
        book = readWorkbook(bytes, QStringLiteral("a.xlsx"), named);
        QCOMPARE(book.error, QStringLiteral("Le classeur « a.xlsx » n'a pas de feuille « Absente »."));
    }

    void readsOtherWritersCellTypes_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("number");

        const int text = int(WorkbookCell::Kind::Text);
        const int number = int(WorkbookCell::Kind::Number);
        // The two runs "Riz " and "parfumé" are joined into one text. The phonetic part, here "x",
        // must stay out of it.
        QTest::newRow("shared rich text") << 0 << text << QStringLiteral("Riz parfumé") << 0.0;
        QTest::newRow("inline string") << 1 << text << QStringLiteral("=2*3") << 0.0;
        // For a formula the stored result is read, and the formula itself is left aside.
        QTest::newRow("formula string result") << 2 << text << QStringLiteral("total") << 0.0;
        QTest::newRow("number without type") << 3 << number << QString() << 1500.25;
        // A boolean comes back as the number 1, not as a text or a kind of its own.
        QTest::newRow("boolean") << 4 << number << QString() << 1.0;
        // "#N/A" gives an empty cell, so the error text cannot pass for a product value.
        QTest::newRow("error value") << 5 << int(WorkbookCell::Kind::Empty) << QString() << 0.0;
        // A cell without a reference takes the column after the one before it: it follows F3, so
        // it lands in G, index 6.
        QTest::newRow("cell without reference") << 6 << number << QString() << 7.0;
        QTest::newRow("prefixed shared string") << 7 << text << QStringLiteral("abc") << 0.0;
    }

    void readsOtherWritersCellTypes() {
        QFETCH(int, column);
        QFETCH(int, kind);
        QFETCH(QString, text);
        QFETCH(double, number);

        const QByteArray shared = "<sst xmlns='http://schemas.openxmlformats.org/spreadsheetml/2006/main'>"
                                  "<si><r><t>Riz </t></r><r><rPr><b/></rPr><t>parfumé</t></r><rPh><t>x</t></rPh></si>"
                                  "<si><t>abc</t></si></sst>";
        // The elements carry the prefix x:, while the shared strings use a default namespace, so
        // the reader has to match names without regard to the prefix. The only row is number 3,
        // which makes three rows with the first two empty.
        const QByteArray sheet =
            "<x:worksheet xmlns:x='http://schemas.openxmlformats.org/spreadsheetml/2006/main'><x:sheetData>"
            "<x:row r='3'>"
            "<x:c r='A3' t='s'><x:v>0</x:v></x:c>"
            "<x:c r='B3' t='inlineStr'><x:is><x:t>=2*3</x:t></x:is></x:c>"
            "<x:c r='C3' t='str'><x:f>LOWER(\"TOTAL\")</x:f><x:v>total</x:v></x:c>"
            "<x:c r='D3'><x:v>1500.25</x:v></x:c>"
            "<x:c r='E3' t='b'><x:v>1</x:v></x:c>"
            "<x:c r='F3' t='e'><x:v>#N/A</x:v></x:c>"
            "<x:c><x:v>7</x:v></x:c>"
            "<x:c r='H3' t='s'><x:v>1</x:v></x:c>"
            "</x:row></x:sheetData></x:worksheet>";
        const Workbook book = readWorkbook(handMadeXlsx(sheet, shared), QStringLiteral("autre.xlsx"));
        QVERIFY2(book.ok(), qPrintable(book.error));
        QCOMPARE(book.sheets.size(), 1);
        QCOMPARE(book.sheets.at(0).name, QStringLiteral("Stock"));
        QCOMPARE(book.sheets.at(0).rows.size(), 3);
        // Row 3 of the sheet is index 2.
        const WorkbookCell cell = book.sheets.at(0).cell(2, column);
        QCOMPARE(int(cell.kind), kind);
        QCOMPARE(cell.text, text);
        QCOMPARE(cell.number, number);
    }

    void readsLegacyXls() {
        const Workbook book = readWorkbook(sampleXls(), QStringLiteral("stock.xls"));
        QVERIFY2(book.ok(), qPrintable(book.error));
        QCOMPARE(book.sheets.size(), 1);
        const WorkbookSheet& sheet = book.sheets.at(0);
        QCOMPARE(sheet.name, QStringLiteral("Feuil1"));
        QCOMPARE(sheet.cell(0, 0), WorkbookCell::fromText(QStringLiteral("abc")));
        QCOMPARE(sheet.cell(0, 1), WorkbookCell::fromNumber(42));
        // The first row ends after two cells, and reading past its end gives the same as a default
        // cell.
        QCOMPARE(sheet.cell(0, 2), WorkbookCell{});
        QCOMPARE(sheet.cell(1, 0), WorkbookCell::fromNumber(250.5));
        QCOMPARE(sheet.cell(1, 2), WorkbookCell::fromText(QStringLiteral("Crème brûlée")));
    }

    void refusesWhatIsNotAWorkbook_data() {
        QTest::addColumn<QByteArray>("bytes");

        QByteArray random(4096, '\0');
        // A fixed seed makes the bytes the same on each run, so a failure can be repeated.
        QRandomGenerator generator(7);
        for (char& ch : random)
            ch = char(generator.bounded(256));
        // Forces a first byte that is not the "P" of a zip signature, which would lead to the
        // message for damaged files instead.
        random[0] = 'x';
        QTest::newRow("random bytes") << random;
        QTest::newRow("text file") << QByteArray("Nom;Stock;Prix\nabc;10;800\n");
        QTest::newRow("empty file") << QByteArray();
        // A sound archive that merely holds something else counts as no workbook, not as a damaged
        // one.
        QTest::newRow("zip without workbook") << zipArchive({{QStringLiteral("notes.txt"), QByteArray("bonjour")}});
    }

    void refusesWhatIsNotAWorkbook() {
        QFETCH(QByteArray, bytes);
        const Workbook book = readWorkbook(bytes, QStringLiteral("stock.xlsx"));
        QCOMPARE(book.error, QStringLiteral("Le fichier « stock.xlsx » n'est pas un classeur Excel (.xlsx ou .xls)."));
        QVERIFY(book.sheets.isEmpty());
    }

    void refusesDamagedFiles_data() {
        QTest::addColumn<QByteArray>("bytes");

        const QByteArray good = writeXlsx(roundTripBook());
        // The directory and the end record stand at the end of a zip file, so cutting it in half
        // loses them while the signature at the start remains.
        QTest::newRow("truncated xlsx") << good.left(good.size() / 2);
        // The signature alone is enough for the file to count as a damaged archive rather than as
        // something else.
        QTest::newRow("zip signature then junk") << QByteArray("PK\x03\x04 rien de plus");
        // The archive itself is intact here; the sheet's XML ends with its elements still open.
        QTest::newRow("broken sheet xml") << handMadeXlsx("<worksheet><sheetData><row>", "<sst/>");
        // The cell asks for shared string 9 while the table is empty. The file is refused instead
        // of the cell being left blank.
        QTest::newRow("shared string out of range") << handMadeXlsx(
            "<worksheet><sheetData><row><c r='A1' t='s'><v>9</v></c></row></sheetData></worksheet>", "<sst/>");
        // XFD, the 16384th column, is the last one an xlsx sheet can have; XFE is one past it.
        QTest::newRow("cell beyond the sheet") << handMadeXlsx(
            "<worksheet><sheetData><row><c r='XFE1'><v>1</v></c></row></sheetData></worksheet>", "<sst/>");
        // The test reads this under the name stock.xlsx, so the old format has to be recognised
        // from the content and not from the extension.
        QTest::newRow("truncated xls") << sampleXls().left(600);
    }

    void refusesDamagedFiles() {
        QFETCH(QByteArray, bytes);
        const Workbook book = readWorkbook(bytes, QStringLiteral("stock.xlsx"));
        QCOMPARE(book.error, QStringLiteral("Le fichier « stock.xlsx » est endommagé et ne peut pas être lu."));
        QVERIFY(book.sheets.isEmpty());
    }

    void refusesOversizedArchives_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("maxBytes");
        QTest::addColumn<int>("maxEntries");
        QTest::addColumn<qint64>("maxCells");

        // A 64-bit value, so the sizes computed from it do not overflow an int. The last column is
        // cast to qint64 for the same reason the others match: the values streamed into a row must
        // have the declared column types.
        const qint64 mb = 1024 * 1024;
        // The directory claims 3 GB for a few bytes: refused from the directory alone.
        QTest::newRow("claimed huge size")
            << zipArchive({{QStringLiteral("xl/workbook.xml"), QByteArray("<workbook/>"), true, 3000LL * mb}})
            << 200 * mb << 10000 << qint64(5'000'000);
        // Each member claims 150 MB and would pass the cap of 200 MB alone; only their sum of 300
        // MB exceeds it.
        QTest::newRow("sizes adding up past the cap")
            << zipArchive({{QStringLiteral("xl/workbook.xml"), QByteArray("<workbook/>"), true, 150 * mb},
                           {QStringLiteral("xl/other.xml"), QByteArray("<x/>"), true, 150 * mb}})
            << 200 * mb << 10000 << qint64(5'000'000);
        const QByteArray good = writeXlsx(roundTripBook());
        // An ordinary file that is refused only because the limit is lowered to three entries; the
        // next cases lower the byte and cell limits in the same way.
        QTest::newRow("too many entries") << good << 200 * mb << 3 << qint64(5'000'000);
        // The archive really holds one member. Both counts in the end record are overwritten, low
        // byte first: 60 EA is 0xEA60, which is 60 000 and above the limit of 10 000.
        QByteArray manyEntries = zipArchive({{QStringLiteral("xl/workbook.xml"), QByteArray("<workbook/>")}});
        manyEntries[manyEntries.size() - 12] = char(0x60); // end record: 60 000 entries on this disk
        manyEntries[manyEntries.size() - 11] = char(0xEA);
        manyEntries[manyEntries.size() - 14] = char(0x60); // and in all
        manyEntries[manyEntries.size() - 13] = char(0xEA);
        QTest::newRow("end record claiming many entries") << manyEntries << 200 * mb << 10000 << qint64(5'000'000);
        QTest::newRow("byte cap") << good << qint64(1000) << 10000 << qint64(5'000'000);
        QTest::newRow("cell cap") << good << 200 * mb << 10000 << qint64(5);
        // The sheet holds a single cell, yet it goes over a cap of 100 000 because it stands in
        // the last row and column. The limit thus covers the area a cell opens up, not just the
        // cells present.
        QTest::newRow("far corner cell") << handMadeXlsx(
                                                "<worksheet><sheetData><row r='1048576'><c r='XFD1048576'><v>1</v></c>"
                                                "</row></sheetData></worksheet>",
                                                "<sst/>")
                                         << 200 * mb << 10000 << qint64(100'000);
    }

    void refusesOversizedArchives() {
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, maxBytes);
        QFETCH(int, maxEntries);
        QFETCH(qint64, maxCells);

        // The limits come from the data row; the remaining options keep their defaults, so all
        // sheets are read.
        WorkbookReadOptions options;
        options.maxUncompressedBytes = maxBytes;
        options.maxEntries = maxEntries;
        options.maxCells = maxCells;
        const Workbook book = readWorkbook(bytes, QStringLiteral("stock.xlsx"), options);
        QCOMPARE(book.error, QStringLiteral("Le fichier « stock.xlsx » est trop volumineux pour être importé."));
        QVERIFY(book.sheets.isEmpty());
    }

    void stopsWhenAnEntryIsLargerThanItsDirectorySays() {
        // 1 MB of zeros stated as 100 bytes: reading stops at the stated size.
        const QByteArray bytes =
            zipArchive({{QStringLiteral("xl/workbook.xml"), QByteArray(1024 * 1024, ' '), true, 100}});
        // The claimed 100 bytes pass the size limits, so the mismatch shows only while inflating.
        // The message is therefore the one for a damaged file, not the one for a file that is too
        // large.
        const Workbook book = readWorkbook(bytes, QStringLiteral("stock.xlsx"));
        QCOMPARE(book.error, QStringLiteral("Le fichier « stock.xlsx » est endommagé et ne peut pas être lu."));
    }

    void readsAFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("produits.xlsx"));
        QVERIFY(writeXlsxFile(roundTripBook(), path));
        const Workbook book = readWorkbookFile(path);
        QVERIFY2(book.ok(), qPrintable(book.error));
        QCOMPARE(book.sheets.at(0).cell(2, 0).text, QStringLiteral("=1+1"));

        // A file that cannot be opened has its own message, which gives the file name without the
        // directory.
        const Workbook missing = readWorkbookFile(dir.filePath(QStringLiteral("absent.xls")));
        QCOMPARE(missing.error, QStringLiteral("Impossible d'ouvrir le fichier « absent.xls »."));
    }

    // Numbers with few significant digits are where an exponent form would show.
    void numbersReadAsPlainDigits_data() {
        QTest::addColumn<double>("number");
        QTest::addColumn<QString>("text");
        QTest::newRow("100000") << 100000.0 << QStringLiteral("100000");
        QTest::newRow("1000000") << 1000000.0 << QStringLiteral("1000000");
        QTest::newRow("15000000000") << 15e9 << QStringLiteral("15000000000");
        // Too large for a 64-bit integer, so the digits cannot come from a conversion to qint64.
        QTest::newRow("1e21") << 1e21 << QStringLiteral("1000000000000000000000");
        QTest::newRow("12.5") << 12.5 << QStringLiteral("12.5");
        QTest::newRow("whole") << 12.0 << QStringLiteral("12");
        // The general number format would turn this into 1e-05.
        QTest::newRow("small") << 0.00001 << QStringLiteral("0.00001");
        QTest::newRow("negative") << -3.0 << QStringLiteral("-3");
    }

    void numbersReadAsPlainDigits() {
        QFETCH(double, number);
        QFETCH(QString, text);
        // Whole numbers are written as decimals too, so the digits are checked on the same path
        // for each value.
        XlsxWorkbook book;
        book.addSheet(QStringLiteral("Stock")).rows.append({XlsxCell::fromDecimal(number)});
        const Workbook xlsx = readWorkbook(writeXlsx(book), QStringLiteral("a.xlsx"));
        QVERIFY2(xlsx.ok(), qPrintable(xlsx.error));
        QCOMPARE(xlsx.sheets.at(0).cell(0, 0).toString(), text);

        // The same value goes through the legacy format as well, as one row with one cell, so that
        // both readers give the same text.
        const Workbook xls = readWorkbook(legacyXls(QStringLiteral("Feuil1"), {{number}}), QStringLiteral("a.xls"));
        QVERIFY2(xls.ok(), qPrintable(xls.error));
        QCOMPARE(xls.sheets.at(0).cell(0, 0).toString(), text);
    }
};

// Nothing here opens a window, so the application object without a GUI is enough.
QTEST_GUILESS_MAIN(TestWorkbookReader)
#include "tst_workbook_reader.moc"
