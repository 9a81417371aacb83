#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace tindrel {

// One cell as read: empty, a text or a number. Booleans read as 1 and 0; dates
// of an .xlsx read as their serial number, those of an .xls as their text.
struct WorkbookCell {
    enum class Kind { Empty, Text, Number };

    Kind kind = Kind::Empty;
    QString text;
    double number = 0;

    static WorkbookCell fromText(const QString& text);
    static WorkbookCell fromNumber(double number);

    bool isEmpty() const { return kind == Kind::Empty; }
    // The text, or the number in its shortest plain decimal form ("100000", "250.5", never
    // an exponent), or "".
    QString toString() const;
    bool operator==(const WorkbookCell&) const = default;
};

using WorkbookRow = QList<WorkbookCell>;

struct WorkbookSheet {
    QString name;
    QList<WorkbookRow> rows; // rows[0] is the sheet's first row; missing cells are Empty

    // The cell at (row, column), or an empty cell when the sheet has none there.
    WorkbookCell cell(int row, int column) const;
};

struct Workbook {
    QList<WorkbookSheet> sheets;
    QString error; // French message for the person; empty when the read succeeded

    bool ok() const { return error.isEmpty(); }
    const WorkbookSheet* sheet(const QString& name) const;
};

struct WorkbookReadOptions {
    enum class Sheets { All, First, Named };
    Sheets sheets = Sheets::All;
    QString sheetName; // with Sheets::Named

    // Guards against decompression bombs and oversized sheets.
    qint64 maxUncompressedBytes = 200LL * 1024 * 1024;
    int maxEntries = 10000;
    qint64 maxCells = 5'000'000; // cells kept, the empty ones filling gaps included
};

// Reads an .xlsx or a legacy .xls workbook. The kind is told by the bytes, not by
// the name; fileName only names the file in messages.
Workbook readWorkbook(const QByteArray& bytes, const QString& fileName, const WorkbookReadOptions& options = {});

// Reads the file at path, refusing it before loading when it is larger than the cap.
Workbook readWorkbookFile(const QString& path, const WorkbookReadOptions& options = {});

} // namespace tindrel
