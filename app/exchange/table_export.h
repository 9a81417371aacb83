#pragma once

// Spreadsheet exports: any table as a one-sheet workbook, and the product
// catalogue as its fixed 23-column sheet. Both are saved where the user chooses
// through the host's save dialog. The saved file is not opened afterwards: the
// host's launcher deliberately opens only web and mail addresses.

#include "exchange/xlsx_writer.h"
#include "model/product_models.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <stdexcept>

class QPushButton;
class QWidget;

namespace tindrel {

// A failure of an export, with its French text.
class ExportError : public std::runtime_error {
public:
    explicit ExportError(const QString& message)
        : std::runtime_error(message.toStdString())
        , m_message(message) {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// ---- Any table ----------------------------------------------------------

// The workbook of a table: headers in row 1 (green, white, bold), then the rows
// in order. Null values give empty text cells, integers whole-number cells,
// floating-point values decimal cells (12.0 included), texts text cells and any
// other value a text cell holding its text form.
XlsxWorkbook buildTableWorkbook(const QStringList& headers, const QList<QVariantList>& rows, const QString& sheetName);

// "<base>_yyyyMMdd_HHmm.xlsx".
QString tableExportFileName(const QString& baseName, const QDateTime& now = QDateTime::currentDateTime());

// Builds the workbook, asks where to save it and writes it there. Tells the
// person itself with toasts ("Aucune donnée à exporter.", "Export enregistré",
// "Échec de l'export : ..."); a cancelled dialog ends silently. Never throws.
QCoro::Task<> exportTableToExcel(QString baseName, QStringList headers, QList<QVariantList> rows, QString sheetName);

// The outlined "Excel" button with its green table icon, running onPressed.
QPushButton* makeExcelExportButton(std::function<void()> onPressed, QWidget* parent = nullptr);

// ---- The product catalogue ----------------------------------------------

namespace ExcelExporter {

inline constexpr int kProductColumnCount = 23;

QStringList productHeaders();

// The catalogue workbook: an empty default sheet first, then "Produits" with the
// 23 columns, every cell a text. A creation date that does not read is written
// as its raw text rather than failing the whole export.
XlsxWorkbook buildProductWorkbook(const QList<ProductModel>& products);

// The encoded workbook; throws ExportError when it cannot be encoded.
QByteArray productWorkbookBytes(const QList<ProductModel>& products);

// "export_produits_yyyyMMdd.xlsx".
QString productExportFileName(const QDate& today = QDate::currentDate());

// The amount in the fr_FR currency form with "XOF" and two decimals.
QString currencyText(double amount);

// Asks where to save the catalogue and writes it. The saved path, or none when
// the person cancelled; failures are logged and passed on (ExportError,
// PlatformError).
QCoro::Task<std::optional<QString>> exportProductsToExcel(QList<ProductModel> products);

} // namespace ExcelExporter

} // namespace tindrel
