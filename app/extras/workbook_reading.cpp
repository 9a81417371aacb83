/*
 * Turns the bytes of an Excel file into a Workbook of sheets, rows and cells, choosing the reader
 * by the first bytes. The .xlsx path checks the archive's limits, then reads the workbook part,
 * the relationships, the shared strings and the picked sheets; the .xls path goes through a
 * temporary file and FreeXL. Both fill their sheets through SheetBuilder, and one cell budget runs
 * across all sheets of a book. Helpers report trouble by throwing ReadFailure, which readWorkbook
 * turns into an error text, so no ReadFailure leaves it.
 */
#include "core/util/numbers.h"
#include "exchange/workbook_reader.h"
#include "extras/extras_module.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryFile>
#include <cmath>
#include <cstring>
#include <freexl.h>
#include <limits>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <zip.h>

// Reading .xlsx and .xls workbooks, with the archive, XML and spreadsheet
// libraries; part of the extras module.
namespace tindrel {

namespace {

// Messages shown to the person who picked the file.
QString notWorkbook(const QString& fileName) {
    return QStringLiteral("Le fichier « %1 » n'est pas un classeur Excel (.xlsx ou .xls).").arg(fileName);
}

QString damaged(const QString& fileName) {
    return QStringLiteral("Le fichier « %1 » est endommagé et ne peut pas être lu.").arg(fileName);
}

QString tooLarge(const QString& fileName) {
    return QStringLiteral("Le fichier « %1 » est trop volumineux pour être importé.").arg(fileName);
}

QString sheetMissing(const QString& fileName, const QString& sheet) {
    return QStringLiteral("Le classeur « %1 » n'a pas de feuille « %2 ».").arg(fileName, sheet);
}

// Thrown inside the readers and turned into Workbook::error at the top.
struct ReadFailure {
    QString message;
};

constexpr qint64 kMaxRows = 1048576;
constexpr qint64 kMaxColumns = 16384;

// Keeps the rows of one sheet while counting every cell kept, so that a sheet
// naming a far corner (XFD1048576) cannot make us allocate billions of cells.
class SheetBuilder {
public:
    // The budget is the caller's variable, held by reference, so that several builders in turn
    // draw on the same allowance. It has to outlive the builder.
    SheetBuilder(qint64& cellBudget, const QString& fileName)
        : m_budget(cellBudget)
        , m_fileName(fileName) {}

    // Grows the sheet only as far as needed. With nothing stored yet, D3 (row 2, column 3) costs 3
    // rows and 4 cells, 7 in all; setting it again costs nothing.
    void set(qint64 row, qint64 column, const WorkbookCell& cell) {
        if (row < 0 || row >= kMaxRows || column < 0 || column >= kMaxColumns)
            throw ReadFailure{damaged(m_fileName)};
        // Empty cells take no space and no budget, but their position has already been checked, so
        // a bad one still fails.
        if (cell.isEmpty())
            return;
        if (m_rows.size() <= row) {
            // Spending comes before the resize, so a sheet over budget fails before the memory is
            // asked for.
            spend(row + 1 - m_rows.size()); // empty rows count too
            m_rows.resize(row + 1);
        }
        WorkbookRow& r = m_rows[row];
        const qint64 grow = column + 1 - r.size();
        if (grow > 0) {
            spend(grow);
            r.resize(column + 1);
        }
        r[column] = cell;
    }

    // Moves the rows out, so this is the last call on a builder.
    QList<WorkbookRow> take() { return std::move(m_rows); }

private:
    // Reaching exactly zero is still allowed; only going below it fails.
    void spend(qint64 n) {
        m_budget -= n;
        if (m_budget < 0)
            throw ReadFailure{tooLarge(m_fileName)};
    }

    qint64& m_budget;
    QString m_fileName;
    QList<WorkbookRow> m_rows;
};

// The index counts from 0 in workbook order, and a named sheet has to match exactly, including
// case.
bool pickSheet(const WorkbookReadOptions& options, int index, const QString& name) {
    switch (options.sheets) {
    case WorkbookReadOptions::Sheets::All:
        return true;
    case WorkbookReadOptions::Sheets::First:
        return index == 0;
    case WorkbookReadOptions::Sheets::Named:
        return name == options.sheetName;
    }
    return false;
}

// ---------------------------------------------------------------- xlsx

struct ZipCloser {
    // Discarding closes the archive without trying to write anything back, and frees its source.
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// Reads a little-endian number of up to 8 bytes: 02 01 gives 0x0102, or 258. It checks no bounds,
// so the caller has to make sure that the bytes exist.
quint64 little(const QByteArray& bytes, qsizetype at, int width) {
    quint64 value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = (value << 8) | static_cast<quint8>(bytes.at(at + i));
    return value;
}

// The entry count the end-of-directory record claims, read before libzip sizes
// its tables on it; -1 when there is no such record.
qint64 claimedEntryCount(const QByteArray& bytes) {
    static const QByteArray endMagic("PK\x05\x06", 4);
    // The end record is 22 bytes plus a comment of at most 65535, so one that starts earlier than
    // this does not count. A failed search gives -1, which is below this bound as well.
    const qsizetype from = qMax<qsizetype>(0, bytes.size() - 22 - 0xFFFF);
    const qsizetype end = bytes.lastIndexOf(endMagic);
    if (end < from || end + 22 > bytes.size())
        return -1;
    // The total number of entries sits at offset 10 in two bytes, so it cannot state more than
    // 65535.
    quint64 count = little(bytes, end + 10, 2);
    // ZIP64: the true count sits in the ZIP64 end record named by the locator just before.
    static const QByteArray locatorMagic("PK\x06\x07", 4);
    if (end >= 20 && bytes.mid(end - 20, 4) == locatorMagic) {
        // The locator is 20 bytes long and holds the position of the ZIP64 end record at offset 8;
        // that record holds its total at offset 32. The larger of the two counts is kept.
        const quint64 record = little(bytes, end - 20 + 8, 8);
        if (record + 56 <= static_cast<quint64>(bytes.size()) && bytes.mid(qsizetype(record), 4) == "PK\x06\x06")
            count = qMax(count, little(bytes, qsizetype(record) + 32, 8));
    }
    // Capped before the cast, since a count above the signed range would turn negative and pass
    // for a small one.
    return count > quint64(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max() : qint64(count);
}

// Opens the archive and applies the limits on entries and total size in the constructor, so that
// read only has to hold each part to its stated size and the remaining budget. The caller's bytes
// are read in place and have to outlive this object.
class XlsxArchive {
public:
    XlsxArchive(const QByteArray& bytes, const QString& fileName, const WorkbookReadOptions& options)
        : m_fileName(fileName)
        , m_options(options) {
        // A result of -1 passes here and leaves it to libzip to refuse the file.
        if (claimedEntryCount(bytes) > options.maxEntries)
            throw ReadFailure{tooLarge(fileName)};
        zip_error_t error;
        zip_error_init(&error);
        // The source reads the caller's bytes in place; freep = 0 leaves them to QByteArray.
        zip_source_t* source =
            zip_source_buffer_create(bytes.constData(), static_cast<zip_uint64_t>(bytes.size()), 0, &error);
        if (!source) {
            zip_error_fini(&error);
            throw ReadFailure{damaged(fileName)};
        }
        // On success the archive takes over the source; only on failure does it still have to be
        // freed here.
        zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
        if (!archive) {
            // It starts like a zip, so whatever libzip objects to, the archive is damaged.
            zip_source_free(source);
            zip_error_fini(&error);
            throw ReadFailure{damaged(fileName)};
        }
        zip_error_fini(&error);
        // From here on the smart pointer closes the archive when a check below throws.
        m_zip.reset(archive);

        // Sizes from the central directory, before anything is inflated.
        const zip_int64_t count = zip_get_num_entries(archive, 0);
        if (count < 0)
            throw ReadFailure{damaged(fileName)};
        // The real count is checked again, because the one above was only a claim.
        if (count > options.maxEntries)
            throw ReadFailure{tooLarge(fileName)};
        qint64 total = 0;
        for (zip_int64_t i = 0; i < count; ++i) {
            zip_stat_t st;
            zip_stat_init(&st);
            if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) ||
                !(st.valid & ZIP_STAT_NAME))
                throw ReadFailure{damaged(fileName)};
            // Compared while still unsigned, so a huge size cannot become negative in the cast and
            // lower the total.
            if (st.size > static_cast<zip_uint64_t>(options.maxUncompressedBytes))
                throw ReadFailure{tooLarge(fileName)};
            total += static_cast<qint64>(st.size);
            if (total > options.maxUncompressedBytes)
                throw ReadFailure{tooLarge(fileName)};
            // If a name occurs twice, the size of the later entry is kept.
            m_sizes.insert(QString::fromUtf8(st.name), static_cast<qint64>(st.size));
        }
        // The budget starts full and is charged per read, so reading the same part twice counts
        // twice.
        m_budget = options.maxUncompressedBytes;
    }

    bool contains(const QString& name) const { return m_sizes.contains(name); }

    // The entry's bytes, never more than its stated size nor than what is left
    // of the budget: a directory that understates a size cannot make us inflate more.
    std::optional<QByteArray> read(const QString& name) {
        // A missing part is not an error here: the caller decides whether it is optional, like the
        // shared strings, or makes the file unreadable, like a picked sheet.
        const auto it = m_sizes.constFind(name);
        if (it == m_sizes.constEnd())
            return std::nullopt;
        const qint64 stated = it.value();
        if (stated > m_budget)
            throw ReadFailure{tooLarge(m_fileName)};
        std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen(m_zip.get(), name.toUtf8().constData(), 0));
        if (!file)
            throw ReadFailure{damaged(m_fileName)};
        QByteArray data;
        data.resize(stated);
        qint64 got = 0;
        // One call may return fewer bytes than asked for, so it repeats until the stated size is
        // reached or the data ends.
        while (got < stated) {
            const zip_int64_t n = zip_fread(file.get(), data.data() + got, static_cast<zip_uint64_t>(stated - got));
            if (n < 0)
                throw ReadFailure{damaged(m_fileName)};
            if (n == 0)
                break;
            got += n;
        }
        if (got != stated)
            throw ReadFailure{damaged(m_fileName)};
        // One byte more would mean the data is longer than the directory says.
        char extra;
        // Reading past the end also lets libzip finish its checksum test; a mismatch comes back as
        // a negative number and is refused like an extra byte.
        const zip_int64_t more = zip_fread(file.get(), &extra, 1);
        if (more != 0)
            throw ReadFailure{damaged(m_fileName)};
        m_budget -= stated;
        return data;
    }

private:
    QString m_fileName;
    WorkbookReadOptions m_options;
    std::unique_ptr<zip_t, ZipCloser> m_zip;
    QHash<QString, qint64> m_sizes;
    qint64 m_budget = 0;
};

// Some writers prefix the spreadsheet namespace (x:row); compare local names.
bool isNamed(const pugi::xml_node& node, const char* local) {
    const char* name = node.name();
    const char* colon = std::strrchr(name, ':');
    return std::strcmp(colon ? colon + 1 : name, local) == 0;
}

// Returns the first matching element or a null node. Looking inside a null node gives null again,
// so calls can be nested without checks between them.
pugi::xml_node child(const pugi::xml_node& parent, const char* local) {
    for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_element && isNamed(n, local))
            return n;
    return {};
}

// Ignoring the prefix lets "id" find r:id on a sheet element, while sheetId does not match because
// the whole local name is compared.
pugi::xml_attribute attribute(const pugi::xml_node& node, const char* local) {
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
        const char* name = a.name();
        const char* colon = std::strrchr(name, ':');
        if (std::strcmp(colon ? colon + 1 : name, local) == 0)
            return a;
    }
    return {};
}

// Undoes the _xHHHH_ escapes that writers use for control characters.
QString unescape(const QString& s) {
    if (!s.contains(QLatin1String("_x")))
        return s;
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        // An escape is 7 characters, so the sixth after the underscore must still exist. In
        // "a_x000A_b" the match at 1 yields a line feed, i moves to 7, and the loop goes on at
        // "b".
        if (s.at(i) == u'_' && i + 6 < s.size() && s.at(i + 1) == u'x' && s.at(i + 6) == u'_') {
            bool ok = false;
            const ushort code = s.mid(i + 2, 4).toUShort(&ok, 16);
            if (ok) {
                // The decoded character is not looked at again, so "_x005F_x000A_" gives the
                // literal text "_x000A_".
                out.append(QChar(code));
                i += 6;
                continue;
            }
        }
        out.append(s.at(i));
    }
    return out;
}

// Text of a string item: a plain <t>, or the runs <r><t> of rich text; the
// phonetic hints (<rPh>) are not part of the text.
QString itemText(const pugi::xml_node& item) {
    // A null item yields an empty string, which callers turn into an empty cell.
    QString text;
    for (pugi::xml_node n = item.first_child(); n; n = n.next_sibling()) {
        if (isNamed(n, "t"))
            text += QString::fromUtf8(n.child_value());
        else if (isNamed(n, "r"))
            text += QString::fromUtf8(child(n, "t").child_value());
    }
    return unescape(text);
}

pugi::xml_document parseXml(const QByteArray& data, const QString& fileName) {
    pugi::xml_document doc;
    // pugixml expands no custom entities and reads no DTD, so no entity bomb; blanks-only
    // texts are kept.
    const pugi::xml_parse_result parsed =
        doc.load_buffer(data.constData(), static_cast<size_t>(data.size()), pugi::parse_default | pugi::parse_ws_pcdata,
                        pugi::encoding_auto);
    // Because blank texts are kept, the spaces between elements become nodes too; this is why the
    // loops over siblings test each name.
    if (!parsed)
        throw ReadFailure{damaged(fileName)};
    return doc;
}

// Resolves a relationship target against the folder of the part that names it.
QString resolveTarget(const QString& base, const QString& target) {
    // A leading slash means the path starts at the archive's root, and entry names carry no such
    // slash.
    if (target.startsWith(u'/'))
        return target.mid(1);
    QStringList parts = base.split(u'/', Qt::SkipEmptyParts);
    for (const QString& piece : target.split(u'/', Qt::SkipEmptyParts)) {
        // With base "xl", "worksheets/sheet1.xml" gives "xl/worksheets/sheet1.xml" and "../a.xml"
        // gives "a.xml". Going above the root is ignored.
        if (piece == QLatin1String("..")) {
            if (!parts.isEmpty())
                parts.removeLast();
        } else if (piece != QLatin1String("."))
            parts.append(piece);
    }
    return parts.join(u'/');
}

// Reads "A12" into a row and a column (both from 0).
bool parseReference(const char* ref, qint64& row, qint64& column) {
    // Letters count in base 26 from A = 1, with no zero: "AB12" gives 1 * 26 + 2 = 28, so column
    // 27 and row 11. XFD gives 16384, the last column allowed.
    qint64 col = 0;
    const char* p = ref;
    while (*p >= 'A' && *p <= 'Z') {
        col = col * 26 + (*p - 'A' + 1);
        // Tested at every letter, so a long run of letters stops before the number can overflow;
        // the digits below do the same.
        if (col > kMaxColumns)
            return false;
        ++p;
    }
    if (col == 0)
        return false;
    qint64 r = 0;
    const char* digits = p;
    while (*p >= '0' && *p <= '9') {
        r = r * 10 + (*p - '0');
        if (r > kMaxRows)
            return false;
        ++p;
    }
    // Refuses a reference without digits, row 0, and anything after the digits, such as "A1:B2".
    // The outputs are written only on success.
    if (p == digits || *p != '\0' || r == 0)
        return false;
    row = r - 1;
    column = col - 1;
    return true;
}

std::optional<double> readNumber(const char* text) {
    bool ok = false;
    // QByteArray converts with a point as the decimal sign whatever the system language, so "1,5"
    // is no number. It also accepts "inf" and "nan", hence the finite test.
    const double value = QByteArray(text).trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Days since 1899-12-30, the serial of the 1900 date system.
std::optional<double> isoDateSerial(const QString& text) {
    // A date with a time is tried first, then a date alone, taken as midnight. When neither fits,
    // the caller gets no value and leaves the cell empty.
    QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!dt.isValid()) {
        const QDate d = QDate::fromString(text, Qt::ISODate);
        if (!d.isValid())
            return std::nullopt;
        dt = QDateTime(d, QTime(0, 0));
    }
    const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0), dt.timeSpec());
    // Milliseconds become days, so twelve hours count as 0.5.
    return static_cast<double>(epoch.msecsTo(dt)) / 86400000.0;
}

// The "t" attribute says how the value is to be read. A cell without one, or with a type not
// listed here, falls through to the number test at the end.
WorkbookCell readXlsxCell(const pugi::xml_node& c, const QStringList& shared, const QString& fileName) {
    const std::string type = attribute(c, "t").value();
    const pugi::xml_node v = child(c, "v");
    if (type == "s") {
        if (!v)
            return {};
        bool ok = false;
        const int index = QByteArray(v.child_value()).trimmed().toInt(&ok);
        // An index outside the table fails the whole read, because a blank cell would hide that
        // its text was lost.
        if (!ok || index < 0 || index >= shared.size())
            throw ReadFailure{damaged(fileName)};
        return shared.at(index).isEmpty() ? WorkbookCell{} : WorkbookCell::fromText(shared.at(index));
    }
    if (type == "inlineStr") {
        // Inline text sits in its own <is> element, not in <v>.
        const QString text = itemText(child(c, "is"));
        return text.isEmpty() ? WorkbookCell{} : WorkbookCell::fromText(text);
    }
    if (type == "str") {
        const QString text = unescape(QString::fromUtf8(v.child_value()));
        return text.isEmpty() ? WorkbookCell{} : WorkbookCell::fromText(text);
    }
    if (type == "b") {
        if (!v)
            return {};
        // Booleans become the numbers 1 and 0; only "1" counts as true.
        return WorkbookCell::fromNumber(QByteArray(v.child_value()).trimmed() == "1" ? 1 : 0);
    }
    if (type == "e")
        return {}; // #N/A, #REF!...: no value
    if (type == "d") {
        const auto serial = isoDateSerial(QString::fromUtf8(v.child_value()).trimmed());
        return serial ? WorkbookCell::fromNumber(*serial) : WorkbookCell{};
    }
    if (!v)
        return {};
    const auto number = readNumber(v.child_value());
    if (number)
        return WorkbookCell::fromNumber(*number);
    // What does not read as a finite number is kept as text rather than dropped.
    const QString raw = QString::fromUtf8(v.child_value()).trimmed();
    return raw.isEmpty() ? WorkbookCell{} : WorkbookCell::fromText(raw);
}

QList<WorkbookRow> readXlsxSheet(const QByteArray& data, const QStringList& shared, qint64& cellBudget,
                                 const QString& fileName) {
    const pugi::xml_document doc = parseXml(data, fileName);
    const pugi::xml_node worksheet = doc.document_element();
    if (!worksheet || !isNamed(worksheet, "worksheet"))
        throw ReadFailure{damaged(fileName)};
    SheetBuilder builder(cellBudget, fileName);
    // Rows and cells may leave out their position; each then follows the one before it, starting
    // from 0.
    qint64 nextRow = 0;
    for (pugi::xml_node row = child(child(worksheet, "sheetData"), "row"); row; row = row.next_sibling()) {
        if (!isNamed(row, "row"))
            continue;
        qint64 rowIndex = nextRow;
        if (const pugi::xml_attribute r = attribute(row, "r")) {
            // Row numbers start at 1 in the file. Text that is not a number reads as 0, becomes -1
            // and is refused.
            rowIndex = r.as_llong(0) - 1;
            if (rowIndex < 0)
                throw ReadFailure{damaged(fileName)};
        }
        qint64 nextColumn = 0;
        for (pugi::xml_node c = row.first_child(); c; c = c.next_sibling()) {
            if (!isNamed(c, "c"))
                continue;
            qint64 cellRow = rowIndex;
            qint64 column = nextColumn;
            if (const pugi::xml_attribute r = attribute(c, "r")) {
                // The cell's own reference wins over the running position, for the row as well as
                // the column. After B2, a cell without a reference lands in column 2, which is C.
                if (!parseReference(r.value(), cellRow, column))
                    throw ReadFailure{damaged(fileName)};
            }
            builder.set(cellRow, column, readXlsxCell(c, shared, fileName));
            nextColumn = column + 1;
        }
        nextRow = rowIndex + 1;
    }
    return builder.take();
}

Workbook readXlsx(const QByteArray& bytes, const QString& fileName, const WorkbookReadOptions& options) {
    XlsxArchive archive(bytes, fileName, options);

    const auto workbookXml = archive.read(QStringLiteral("xl/workbook.xml"));
    // A zip without this part, such as another kind of office document, is reported as not being a
    // workbook rather than as damaged.
    if (!workbookXml)
        throw ReadFailure{notWorkbook(fileName)};
    const pugi::xml_document workbookDoc = parseXml(*workbookXml, fileName);

    // Relationship id to part path, and the shared strings part if named there.
    QHash<QString, QString> targets;
    // The usual place, used unless a relationship names another.
    QString sharedPath = QStringLiteral("xl/sharedStrings.xml");
    if (const auto rels = archive.read(QStringLiteral("xl/_rels/workbook.xml.rels"))) {
        const pugi::xml_document relsDoc = parseXml(*rels, fileName);
        for (pugi::xml_node rel = relsDoc.document_element().first_child(); rel; rel = rel.next_sibling()) {
            if (!isNamed(rel, "Relationship"))
                continue;
            const QString target =
                resolveTarget(QStringLiteral("xl"), QString::fromUtf8(rel.attribute("Target").value()));
            targets.insert(QString::fromUtf8(rel.attribute("Id").value()), target);
            // Only the end of the type is compared, since the namespace before it differs between
            // variants of the format.
            if (QByteArray(rel.attribute("Type").value()).endsWith("/sharedStrings"))
                sharedPath = target;
        }
    }

    QStringList shared;
    // A workbook without shared strings is fine; if a cell refers to one anyway, readXlsxCell
    // refuses it.
    if (const auto sst = archive.read(sharedPath)) {
        const pugi::xml_document sstDoc = parseXml(*sst, fileName);
        // Cells refer to strings by position, so empty items are appended too; skipping one would
        // shift all that follow.
        for (pugi::xml_node si = sstDoc.document_element().first_child(); si; si = si.next_sibling())
            if (isNamed(si, "si"))
                shared.append(itemText(si));
    }

    Workbook book;
    // Declared outside the loop so that all the sheets share one allowance.
    qint64 cellBudget = options.maxCells;
    int index = 0;
    for (pugi::xml_node s = child(child(workbookDoc.document_element(), "sheets"), "sheet"); s; s = s.next_sibling()) {
        if (!isNamed(s, "sheet"))
            continue;
        const QString name = QString::fromUtf8(s.attribute("name").value());
        // Skipped sheets are counted as well, because the position decides which sheet is first
        // and which file name is guessed below.
        const int position = index++;
        if (!pickSheet(options, position, name))
            continue;
        // Without a usable relationship the conventional name is tried: the third sheet, at
        // position 2, becomes sheet3.xml.
        QString path = targets.value(QString::fromUtf8(attribute(s, "id").value()));
        if (path.isEmpty())
            path = QStringLiteral("xl/worksheets/sheet%1.xml").arg(position + 1);
        const auto data = archive.read(path);
        if (!data)
            throw ReadFailure{damaged(fileName)};
        book.sheets.append(WorkbookSheet{name, readXlsxSheet(*data, shared, cellBudget, fileName)});
        // First and Named want a single sheet, so the rest are neither inflated nor parsed.
        if (options.sheets != WorkbookReadOptions::Sheets::All)
            break;
    }
    return book;
}

// ---------------------------------------------------------------- xls

struct XlsCloser {
    void operator()(const void* handle) const { freexl_close(handle); }
};

Workbook readXls(const QByteArray& bytes, const QString& fileName, const WorkbookReadOptions& options) {
    // This format is not zipped, so the size of the file itself is held against the limit.
    if (bytes.size() > options.maxUncompressedBytes)
        throw ReadFailure{tooLarge(fileName)};
    // FreeXL opens only paths: hand it a private copy.
    QTemporaryFile copy;
    // The flush makes a failed write, such as a full disk, show up here and not as a damaged file
    // later.
    if (!copy.open() || copy.write(bytes) != bytes.size() || !copy.flush())
        throw ReadFailure{QStringLiteral("Impossible de lire le fichier « %1 ».").arg(fileName)};
    // Closing keeps the file on disk until the object is destroyed. The handle below is declared
    // later and so is released first, before the file is removed.
    copy.close();

    const void* raw = nullptr;
    const int opened = freexl_open(QFile::encodeName(copy.fileName()).constData(), &raw);
    std::unique_ptr<const void, XlsCloser> handle(raw);
    if (opened != FREEXL_OK || !raw)
        throw ReadFailure{opened == FREEXL_INSUFFICIENT_MEMORY ? tooLarge(fileName) : damaged(fileName)};

    unsigned int password = 0;
    // If the query itself fails, the file is treated as unprotected and reading goes on.
    if (freexl_get_info(raw, FREEXL_BIFF_PASSWORD, &password) == FREEXL_OK && password == FREEXL_BIFF_OBFUSCATED)
        throw ReadFailure{QStringLiteral("Le classeur « %1 » est protégé par un mot de passe.").arg(fileName)};

    unsigned int count = 0;
    if (freexl_get_info(raw, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK)
        throw ReadFailure{damaged(fileName)};

    Workbook book;
    qint64 cellBudget = options.maxCells;
    // FreeXL numbers sheets with an unsigned short, so the loop stops at 65535 rather than let the
    // cast wrap round to sheet 0.
    for (unsigned int i = 0; i < count && i <= 0xFFFF; ++i) {
        const auto index = static_cast<unsigned short>(i);
        const char* utf8Name = nullptr;
        if (freexl_get_worksheet_name(raw, index, &utf8Name) != FREEXL_OK)
            throw ReadFailure{damaged(fileName)};
        const QString name = QString::fromUtf8(utf8Name ? utf8Name : "");
        if (!pickSheet(options, static_cast<int>(i), name))
            continue;
        unsigned int rows = 0;
        unsigned short columns = 0;
        // The dimensions and cell values below refer to the active sheet, so selecting it has to
        // come first.
        if (freexl_select_active_worksheet(raw, index) != FREEXL_OK ||
            freexl_worksheet_dimensions(raw, &rows, &columns) != FREEXL_OK)
            throw ReadFailure{damaged(fileName)};
        SheetBuilder builder(cellBudget, fileName);
        for (unsigned int r = 0; r < rows; ++r) {
            for (unsigned short c = 0; c < columns; ++c) {
                FreeXL_CellValue value;
                // A cell that cannot be fetched is left blank and does not fail the sheet.
                if (freexl_get_cell_value(raw, r, c, &value) != FREEXL_OK)
                    continue;
                switch (value.type) {
                case FREEXL_CELL_INT:
                    builder.set(r, c, WorkbookCell::fromNumber(value.value.int_value));
                    break;
                case FREEXL_CELL_DOUBLE:
                    if (std::isfinite(value.value.double_value))
                        builder.set(r, c, WorkbookCell::fromNumber(value.value.double_value));
                    break;
                // FreeXL hands dates and times over as text, so they stay text here, whereas
                // readXlsxCell turns ISO dates into serial numbers.
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME:
                    if (value.value.text_value && *value.value.text_value)
                        builder.set(r, c, WorkbookCell::fromText(QString::fromUtf8(value.value.text_value)));
                    break;
                default:
                    break;
                }
            }
        }
        book.sheets.append(WorkbookSheet{name, builder.take()});
        if (options.sheets != WorkbookReadOptions::Sheets::All)
            break;
    }
    return book;
}

} // namespace

namespace extras {

// The content decides and not the file extension, so an .xlsx file renamed to .xls still opens.
// Failures come back in the error field with no sheets.
Workbook readWorkbook(const QByteArray& bytes, const QString& fileName, const WorkbookReadOptions& options) {
    static const QByteArray zipMagic("PK\x03\x04", 4);
    static const QByteArray oleMagic("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    Workbook book;
    try {
        if (bytes.startsWith(zipMagic))
            book = readXlsx(bytes, fileName, options);
        else if (bytes.startsWith(oleMagic))
            book = readXls(bytes, fileName, options);
        else
            throw ReadFailure{notWorkbook(fileName)};
        // Neither reader complains about a name it did not find; it shows only here, as a book
        // without sheets.
        if (options.sheets == WorkbookReadOptions::Sheets::Named && book.sheets.isEmpty())
            throw ReadFailure{sheetMissing(fileName, options.sheetName)};
    } catch (const ReadFailure& failure) {
        book = Workbook{};
        book.error = failure.message;
    } catch (const std::bad_alloc&) {
        // Running out of memory is reported like a file over the limit instead of ending the
        // program.
        book = Workbook{};
        book.error = tooLarge(fileName);
    }
    return book;
}

Workbook readWorkbookFile(const QString& path, const WorkbookReadOptions& options) {
    // Messages show the bare name, without the folders.
    const QString fileName = QFileInfo(path).fileName();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Workbook book;
        book.error = QStringLiteral("Impossible d'ouvrir le fichier « %1 ».").arg(fileName);
        return book;
    }
    // Checked before readAll, so an oversized file is refused without being loaded.
    if (file.size() > options.maxUncompressedBytes) {
        Workbook book;
        book.error = tooLarge(fileName);
        return book;
    }
    return extras::readWorkbook(file.readAll(), fileName, options);
}

} // namespace extras

} // namespace tindrel
