#pragma once

#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

namespace tindrel {

// Look of one cell. A default-constructed style leaves the cell in the
// workbook's default look.
struct XlsxCellStyle {
    bool bold = false;
    double fontSize = 0;     // points; 0 keeps the default
    QColor fontColor;        // invalid keeps the default
    QColor fillColor;        // invalid: no fill
    Qt::Alignment alignment; // horizontal and vertical flags; none keeps the default
    QString numberFormat;    // e.g. #,##0.00 "XOF"; empty keeps the kind's default

    bool operator==(const XlsxCellStyle&) const = default;
};

// One cell as the caller types it. Texts are always written as strings: a text
// that starts with "=" stays a text, it is never turned into a formula.
struct XlsxCell {
    enum class Kind { Empty, Text, Integer, Decimal, Date, DateTime };

    Kind kind = Kind::Empty;
    QString text;
    double number = 0;
    QDateTime dateTime; // Date and DateTime kinds; its date and time fields are written as they are
    XlsxCellStyle style;

    static XlsxCell empty(const XlsxCellStyle& style = {});
    static XlsxCell fromText(const QString& text, const XlsxCellStyle& style = {});
    // Cells hold doubles: integers beyond 2^53 lose their last digits.
    static XlsxCell fromInteger(qint64 value, const XlsxCellStyle& style = {});
    static XlsxCell fromDecimal(double value, const XlsxCellStyle& style = {});
    static XlsxCell fromDate(const QDate& date, const XlsxCellStyle& style = {});
    static XlsxCell fromDateTime(const QDateTime& dateTime, const XlsxCellStyle& style = {});
};

using XlsxRow = QList<XlsxCell>;

struct XlsxSheet {
    QString name;                   // at most 31 characters, no brackets, colon, star, question mark or slash
    QList<XlsxRow> rows;            // row 0 is the sheet's first row
    QMap<int, double> columnWidths; // column index (0 = A) to width in character units
};

// A workbook built in memory and written in one piece.
struct XlsxWorkbook {
    QList<XlsxSheet> sheets;

    XlsxSheet& addSheet(const QString& name);
};

// Default number formats of date cells without their own format.
inline constexpr const char* kXlsxDateFormat = "dd/mm/yyyy";
inline constexpr const char* kXlsxDateTimeFormat = "dd/mm/yyyy hh:mm";

// Encodes the workbook as xlsx. Returns the bytes, or empty bytes with a French
// message in *error (invalid sheet name, text too long, no sheet, write failure).
QByteArray writeXlsx(const XlsxWorkbook& workbook, QString* error = nullptr);

// Writes the workbook to path, replacing any file there. False with *error on failure;
// a failed write leaves no partial file behind.
bool writeXlsxFile(const XlsxWorkbook& workbook, const QString& path, QString* error = nullptr);

} // namespace tindrel
