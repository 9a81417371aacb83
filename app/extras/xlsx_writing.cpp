/*
 * Builds an .xlsx workbook from plain data and returns its bytes. The public function creates a
 * workbook in a private temporary folder, adds each sheet with its column widths, hands the cells
 * one by one to a writer that picks the library call by cell kind, then closes the workbook and
 * reads the finished file back. Styles go through a cache tied to the open workbook, so no cell
 * may be written after the close. The first failure stops the work with a French message and an
 * empty result.
 */
#include "exchange/xlsx_writer.h"
#include "extras/extras_module.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>
#include <cmath>
#include <utility>
#include <vector>
#include <xlsxwriter.h>

// Writing .xlsx workbooks with the spreadsheet writer library; part of the
// extras module.
namespace tindrel {

namespace {

// Closes the workbook on the early returns, since closing is also what frees it. Setting book to
// null takes the workbook back, as writeXlsx does before its own checked close.
struct WorkbookCloser {
    lxw_workbook* book = nullptr;
    ~WorkbookCloser() {
        if (book)
            workbook_close(book);
    }
};

// The tests run in order, so with several horizontal flags set the first match wins.
// Qt::AlignCenter carries one flag for this function and one for vertical().
uint8_t horizontal(Qt::Alignment a) {
    if (a & Qt::AlignLeft)
        return LXW_ALIGN_LEFT;
    if (a & Qt::AlignHCenter)
        return LXW_ALIGN_CENTER;
    if (a & Qt::AlignRight)
        return LXW_ALIGN_RIGHT;
    if (a & Qt::AlignJustify)
        return LXW_ALIGN_JUSTIFY;
    return LXW_ALIGN_NONE;
}

uint8_t vertical(Qt::Alignment a) {
    if (a & Qt::AlignTop)
        return LXW_ALIGN_VERTICAL_TOP;
    if (a & Qt::AlignVCenter)
        return LXW_ALIGN_VERTICAL_CENTER;
    if (a & Qt::AlignBottom)
        return LXW_ALIGN_VERTICAL_BOTTOM;
    return LXW_ALIGN_NONE;
}

lxw_color_t rgbOf(const QColor& c) {
    // QColor::rgb() gives 0xAARRGGBB and the mask drops the alpha: 0xFF336699 becomes 0x336699.
    return static_cast<lxw_color_t>(c.rgb() & 0xFFFFFF);
}

// Formats live as long as the workbook; identical styles share one format so a
// large sheet does not grow the style table row by row.
class FormatCache {
public:
    explicit FormatCache(lxw_workbook* book)
        : m_book(book) {}

    // Returns the shared format of a style, made on first use. Null means the library's default
    // look; it is also the answer when no format can be created, and as nothing is cached then,
    // the next cell of that style tries again.
    lxw_format* formatFor(const XlsxCellStyle& style) {
        if (style == XlsxCellStyle{})
            return nullptr;
        // Styles are compared for equality only, so a lookup costs as many comparisons as there
        // are distinct styles so far, however many cells the sheet has.
        for (const auto& [known, format] : m_formats)
            if (known == style)
                return format;
        lxw_format* format = workbook_add_format(m_book);
        if (!format)
            return nullptr;
        if (style.bold)
            format_set_bold(format);
        if (style.fontSize > 0)
            format_set_font_size(format, style.fontSize);
        if (style.fontColor.isValid())
            format_set_font_color(format, rgbOf(style.fontColor));
        if (style.fillColor.isValid()) {
            format_set_pattern(format, LXW_PATTERN_SOLID);
            format_set_bg_color(format, rgbOf(style.fillColor));
        }
        if (const uint8_t h = horizontal(style.alignment); h != LXW_ALIGN_NONE)
            format_set_align(format, h);
        // The library keeps horizontal and vertical alignment apart, so this second call does not
        // undo the first.
        if (const uint8_t v = vertical(style.alignment); v != LXW_ALIGN_NONE)
            format_set_align(format, v);
        if (!style.numberFormat.isEmpty())
            format_set_num_format(format, style.numberFormat.toUtf8().constData());
        m_formats.emplace_back(style, format);
        return format;
    }

private:
    lxw_workbook* m_book;
    std::vector<std::pair<XlsxCellStyle, lxw_format*>> m_formats;
};

QString cellName(int row, int column) {
    QString letters;
    // Column letters count from 1 with no zero digit, hence the c - 1 in both places. Column 27
    // starts at c = 28: 27 % 26 gives B, then c = 27 / 26 = 1 gives A, so row 0 reads AB1.
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        letters.prepend(QChar(u'A' + (c - 1) % 26));
    return letters + QString::number(row + 1);
}

// Readers turn _xHHHH_ into the character HHHH, and this libxlsxwriter leaves such
// a literal text as it is: escape its underscore (_x005F_) so the text reads back unchanged.
QString protectEscapes(const QString& text) {
    // A match of the pattern below needs "_x", so this plain search spares ordinary text the
    // regular expression.
    if (!text.contains(QLatin1String("_x")))
        return text;
    static const QRegularExpression escape(QStringLiteral("_(x[0-9A-Fa-f]{4}_)"));
    QString out = text;
    // For example _x0041_ becomes _x005F_x0041_: a reader decodes _x005F_ to the underscore and
    // keeps x0041_ as text, where it would otherwise show A.
    return out.replace(escape, QStringLiteral("_x005F_\\1"));
}

QString failure(const QString& what) {
    return QStringLiteral("Impossible de créer le classeur Excel : %1").arg(what);
}

// Writes one cell at zero-based positions. On false, *error holds the message, so error must not
// be null; on true it is left untouched.
bool writeCell(lxw_worksheet* sheet, FormatCache& formats, int row, int column, const XlsxCell& cell, QString* error) {
    const auto r = static_cast<lxw_row_t>(row);
    const auto c = static_cast<lxw_col_t>(column);
    lxw_error result = LXW_NO_ERROR;
    switch (cell.kind) {
    case XlsxCell::Kind::Empty:
        // An empty cell is written only to carry a format; with the default style no call is made.
        if (lxw_format* format = formats.formatFor(cell.style))
            result = worksheet_write_blank(sheet, r, c, format);
        break;
    case XlsxCell::Kind::Text: {
        // Always a string cell: never worksheet_write_formula, whatever the text starts with.
        const QByteArray utf8 = protectEscapes(cell.text).toUtf8();
        result = worksheet_write_string(sheet, r, c, utf8.constData(), formats.formatFor(cell.style));
        break;
    }
    case XlsxCell::Kind::Integer:
    case XlsxCell::Kind::Decimal:
        // NaN and infinity have no form as a workbook number, so they are refused here with the
        // cell's name.
        if (!std::isfinite(cell.number)) {
            *error = failure(QStringLiteral("nombre invalide en %1").arg(cellName(row, column)));
            return false;
        }
        result = worksheet_write_number(sheet, r, c, cell.number, formats.formatFor(cell.style));
        break;
    case XlsxCell::Kind::Date:
    case XlsxCell::Kind::DateTime: {
        const QDateTime& dt = cell.dateTime;
        // The year is checked before the value reaches the library, so that the message can name
        // the cell. 1900 and 9999 themselves pass.
        if (!dt.isValid() || dt.date().year() < 1900 || dt.date().year() > 9999) {
            *error = failure(QStringLiteral("date invalide en %1").arg(cellName(row, column)));
            return false;
        }
        // A date is stored as a serial number and would show as a plain number without a format.
        // The default goes into a copy before the cache lookup, so these cells share one format as
        // well.
        XlsxCellStyle style = cell.style;
        if (style.numberFormat.isEmpty())
            style.numberFormat =
                QString::fromLatin1(cell.kind == XlsxCell::Kind::Date ? kXlsxDateFormat : kXlsxDateTimeFormat);
        const QDate d = dt.date();
        const QTime t = dt.time();
        // The date and time are taken as the value holds them, with no time zone conversion.
        // Milliseconds go in as a fraction: 12 s 250 ms gives 12.25. The Date kind stores its time
        // of day too; only its default format differs.
        lxw_datetime value{d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second() + t.msec() / 1000.0};
        result = worksheet_write_datetime(sheet, r, c, &value, formats.formatFor(style));
        break;
    }
    }
    // These two library errors are reworded to name the cell; the others below keep the library's
    // own text.
    if (result == LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED) {
        *error = failure(QStringLiteral("texte trop long en %1").arg(cellName(row, column)));
        return false;
    }
    if (result == LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE) {
        *error = failure(QStringLiteral("cellule hors de la feuille (%1)").arg(cellName(row, column)));
        return false;
    }
    if (result != LXW_NO_ERROR) {
        *error = failure(QString::fromUtf8(lxw_strerror(result)));
        return false;
    }
    return true;
}

} // namespace

namespace extras {

// An empty array means failure, with the reason in *error when error is given. The message is
// cleared first, so it stays empty on success.
QByteArray writeXlsx(const XlsxWorkbook& workbook, QString* error) {
    QString localError;
    QString& message = error ? *error : localError;
    message.clear();

    if (workbook.sheets.isEmpty()) {
        message = failure(QStringLiteral("aucune feuille"));
        return {};
    }

    // This libxlsxwriter writes only to a path: build the file in a private
    // temporary folder, then read it back.
    QTemporaryDir dir;
    if (!dir.isValid()) {
        message = failure(QStringLiteral("dossier temporaire indisponible"));
        return {};
    }
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("classeur.xlsx")));
    // The library keeps its own temporary files in this same folder, so they go away with it.
    // options.tmpdir points into this array, which is declared before closer and so outlives the
    // workbook on each return.
    QByteArray tmp = QFile::encodeName(QDir::toNativeSeparators(dir.path()));

    lxw_workbook_options options{};
    options.tmpdir = tmp.data();
    options.use_zip64 = LXW_TRUE;
    WorkbookCloser closer{workbook_new_opt(path.constData(), &options)};
    if (!closer.book) {
        message = failure(QStringLiteral("création impossible"));
        return {};
    }

    // Holds pointers owned by the workbook; they are dead once it is closed below.
    FormatCache formats(closer.book);
    for (const XlsxSheet& sheet : workbook.sheets) {
        const QByteArray name = sheet.name.toUtf8();
        // An empty name is passed on as null, which lets the library number the sheet itself, so
        // only a given name is validated.
        if (!sheet.name.isEmpty()) {
            const lxw_error valid = workbook_validate_sheet_name(closer.book, name.constData());
            if (valid != LXW_NO_ERROR) {
                message = failure(QStringLiteral("nom de feuille invalide « %1 »").arg(sheet.name));
                return {};
            }
        }
        lxw_worksheet* ws = workbook_add_worksheet(closer.book, sheet.name.isEmpty() ? nullptr : name.constData());
        if (!ws) {
            message = failure(QStringLiteral("nom de feuille invalide « %1 »").arg(sheet.name));
            return {};
        }
        for (auto it = sheet.columnWidths.cbegin(); it != sheet.columnWidths.cend(); ++it) {
            // Checked before the cast, because the column type is 16 bits wide and 65536 would
            // wrap to column 0.
            if (it.key() < 0 || it.key() >= LXW_COL_MAX) {
                message = failure(QStringLiteral("colonne hors de la feuille"));
                return {};
            }
            const auto col = static_cast<lxw_col_t>(it.key());
            worksheet_set_column(ws, col, col, it.value(), nullptr);
        }
        for (int r = 0; r < sheet.rows.size(); ++r) {
            const XlsxRow& row = sheet.rows.at(r);
            for (int c = 0; c < row.size(); ++c)
                if (!writeCell(ws, formats, r, c, row.at(c), &message))
                    return {};
        }
    }

    // Taken out of closer before closing, so its destructor cannot close the workbook a second
    // time. The close is done by hand because it writes the file, and its error is the only sign
    // that this failed.
    lxw_workbook* book = std::exchange(closer.book, nullptr);
    const lxw_error closed = workbook_close(book);
    if (closed != LXW_NO_ERROR) {
        message = failure(QString::fromUtf8(lxw_strerror(closed)));
        return {};
    }
    QFile file(QFile::decodeName(path));
    if (!file.open(QIODevice::ReadOnly)) {
        message = failure(QStringLiteral("lecture du fichier temporaire impossible"));
        return {};
    }
    QByteArray bytes = file.readAll();
    // A failed read also ends up here, as readAll() then returns an empty array; the message keeps
    // the empty result from going unexplained.
    if (bytes.isEmpty())
        message = failure(QStringLiteral("fichier vide"));
    return bytes;
}

} // namespace extras

} // namespace tindrel
