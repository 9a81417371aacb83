#pragma once

// Loading a stock list kept in a spreadsheet into the product catalogue.
//
// Every sheet has the same layout: row 1 is a header and is skipped; on each
// later row column A is the product name, B + C - D - E the stock, G the
// purchase (and wholesale) price and H the sale price. Figures read as the
// product forms read them ("12,5", "7 500"), prices are stored in the forms'
// plain form ("12.5", "7500"), and a cell that is no such figure is a row error
// naming its sheet, row and column, never a silent 0. A product is known by an
// item code made from its name, or else by its name compared as the product
// forms compare names (blanks and case aside), so importing the same file again,
// or a product already made in the form, updates it instead of creating it twice.

#include "exchange/workbook_reader.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace tindrel {

// The outcome of one import.
struct ImportResult {
    int sheets = 0;     // sheets read to their end (a sheet without rows is not counted)
    int created = 0;    // products created
    int updated = 0;    // products updated
    QStringList errors; // one French text per failed row, or one for a failure that ended the import

    bool hasErrors() const { return !errors.isEmpty(); }
    // "✅ 3 créés | 🔄 1 mis à jour | 📄 2 feuilles | ❌ 0 erreurs"
    QString toString() const;
};

class ExcelImportService {
public:
    // Rows handled so far (written or failed) out of the rows that carry a name.
    using Progress = std::function<void(int done, int total)>;

    // Reads every sheet of the workbook `bytes` (an .xlsx or an .xls; `fileName`
    // only names it in messages) and creates or updates the shop's products,
    // one row after the other. Never throws: every failure ends up in `errors`;
    // the writes made before a failure that ends the import stay and are counted.
    // A workbook without a named row below the headers ends with "Aucune ligne trouvée".
    // Only the owner may import. The product list is invalidated when anything
    // was written. The task keeps nothing of the service, so the service may go
    // before the task ends.
    QCoro::Task<ImportResult> importFromExcel(QString fileName, QByteArray bytes, Progress progress = {}) const;

    // Map from item code to the key of the product that holds it ("itemCode" of
    // the stored records; a later record with the same code wins). Throws when
    // the list cannot be read, so that a failed read never passes for an empty
    // catalogue (every row would then be created again).
    static QCoro::Task<QHash<QString, QString>> fetchExistingProducts();

    // First 8 hexadecimal digits, upper case, of the MD5 of the name lower-cased,
    // trimmed and with its runs of blanks turned into one "_".
    static QString generateItemCode(const QString& name);
    // The cell's text, trimmed; empty when the row has no such cell.
    static QString cellStr(const WorkbookRow& row, int column);
    // A price cell: an empty cell gives an empty price; a number, or a text the
    // product forms read as one ("12,5", "7 500", "15 000"), gives its stored
    // form ("12.5", "7500", "15000"). Anything else (words, a formula text, a
    // negative price, a number too large) gives no price and the French reason.
    struct PriceReading {
        std::optional<QString> price;
        QString problem;
    };
    static PriceReading readPrice(const WorkbookRow& row, int column);
    // The stock of a row, or the first cell that does not read as a count.
    struct StockReading {
        std::optional<QString> stock; // B + C - D - E as decimal text
        int column = -1;              // with no stock: the cell at fault (-1: the figure itself)
        QString problem;              // with no stock: why, in French
    };
    // Each stock cell must be empty, a formula text (counts as 0) or a whole
    // count: a number, or a text the product forms read as one ("7 500").
    // Text that is no number, a fraction (250.5 is no stock, and never 250), a
    // negative count and a count too large to be kept exactly (1e309,
    // 1.797E308) are refused, never read as 0.
    static StockReading readStock(const WorkbookRow& row);
    static std::optional<QString> computeStock(const WorkbookRow& row) { return readStock(row).stock; }
    // True for the sheet written by the catalogue export: its columns are not
    // the import's, and reading it as such would create a product per line number.
    static bool isCatalogueExportSheet(const WorkbookSheet& sheet);
};

} // namespace tindrel
