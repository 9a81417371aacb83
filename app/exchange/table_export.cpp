#include "table_export.h"

#include "core/platform/file_selector.h"
#include "core/platform/platform.h"
#include "core/util/dates.h"
#include "shell/kit/buttons.h"
#include "shell/kit/icons.h"
#include "shell/overlay/app_overlay.h"

#include <QDebug>
#include <QLocale>
#include <QPushButton>
#include <cmath>
#include <exception>

namespace tindrel {

namespace {

QString text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

QString saveDialogTitle() {
    return text("Enregistrer l'export Excel");
}

XlsxCell tableCell(const QVariant& value) {
    if (!value.isValid() || value.isNull())
        return XlsxCell::fromText(QString());
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return XlsxCell::fromInteger(value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return XlsxCell::fromDecimal(value.toDouble());
    case QMetaType::QString:
        return XlsxCell::fromText(value.toString());
    default:
        return XlsxCell::fromText(value.toString());
    }
}

QString failureText(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const PlatformError& e) {
        return e.message();
    } catch (const ExportError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return text("erreur inconnue");
    }
}

// ---- Product reading rules ----

// A whole number in digits; anything else (decimal point, empty text) counts as 0.
qint64 readStock(const QString& value) {
    const QString t = value.trimmed();
    if (t.isEmpty())
        return 0;
    for (int i = 0; i < t.size(); ++i) {
        const QChar c = t.at(i);
        const bool sign = i == 0 && (c == u'-' || c == u'+') && t.size() > 1;
        if (!sign && !(c >= u'0' && c <= u'9'))
            return 0;
    }
    bool ok = false;
    const qint64 n = t.toLongLong(&ok, 10);
    return ok ? n : 0;
}

// A decimal number written with a point; grouped thousands, a decimal comma,
// NaN and infinities count as 0.
double readPrice(const QString& value) {
    const QString t = value.trimmed();
    if (t.isEmpty() || t.contains(u',') || t.contains(u' '))
        return 0;
    bool ok = false;
    const double d = t.toDouble(&ok);
    return ok && std::isfinite(d) ? d : 0;
}

QString dateCellText(const std::optional<QString>& createAt) {
    if (!createAt || createAt->trimmed().isEmpty())
        return QString();
    const std::optional<QDateTime> moment = parseDateTime(*createAt);
    if (!moment)
        return *createAt; // a date that does not read is shown as stored, not a failed export
    return moment->toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

} // namespace

// ---- Any table ----

XlsxWorkbook buildTableWorkbook(const QStringList& headers, const QList<QVariantList>& rows, const QString& sheetName) {
    XlsxWorkbook book;
    XlsxSheet& sheet = book.addSheet(sheetName);

    XlsxCellStyle headerStyle;
    headerStyle.bold = true;
    headerStyle.fontColor = QColor(QStringLiteral("#FFFFFF"));
    headerStyle.fillColor = QColor(QStringLiteral("#16A34A"));

    XlsxRow headerRow;
    for (int c = 0; c < headers.size(); ++c) {
        headerRow.append(XlsxCell::fromText(headers.at(c), headerStyle));
        const qsizetype length = headers.at(c).size();
        sheet.columnWidths.insert(c, length >= 12 ? double(length + 6) : 16.0);
    }
    sheet.rows.append(headerRow);

    for (const QVariantList& values : rows) {
        XlsxRow row;
        row.reserve(values.size());
        for (const QVariant& v : values)
            row.append(tableCell(v));
        sheet.rows.append(row);
    }
    return book;
}

QString tableExportFileName(const QString& baseName, const QDateTime& now) {
    return baseName + u'_' + now.toString(QStringLiteral("yyyyMMdd_HHmm")) + QStringLiteral(".xlsx");
}

QCoro::Task<> exportTableToExcel(QString baseName, QStringList headers, QList<QVariantList> rows, QString sheetName) {
    if (rows.isEmpty()) {
        shell::AppOverlay::showInfo(text("Aucune donnée à exporter."));
        co_return;
    }
    std::exception_ptr failure;
    try {
        const XlsxWorkbook book = buildTableWorkbook(headers, rows, sheetName);
        // Encoded before asking, so a workbook that cannot be written never leaves a file behind.
        QString error;
        const QByteArray bytes = writeXlsx(book, &error);
        if (bytes.isEmpty())
            throw ExportError(error.isEmpty() ? text("fichier vide") : error);
        const QString suggested = tableExportFileName(baseName);
        QStringList extensions;
        extensions.append(text("xlsx"));
        const QString title = saveDialogTitle();
        const std::optional<QString> path = co_await FileSelector::saveFile(suggested, extensions, bytes, title);
        if (!path)
            co_return;
        shell::AppOverlay::showSuccess(text("Export enregistré"));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        shell::AppOverlay::showError(text("Échec de l'export : ") + failureText(failure));
}

QPushButton* makeExcelExportButton(std::function<void()> onPressed, QWidget* parent) {
    QPushButton* button = shell::makeOutlinedButton(QStringLiteral("Excel"), parent);
    button->setIcon(shell::kitIcon(shell::KitIcon::Table, QColor::fromRgba(0xFF16A34A), 18));
    QObject::connect(button, &QPushButton::clicked, button, [onPressed = std::move(onPressed)] {
        if (onPressed)
            onPressed();
    });
    return button;
}

// ---- The product catalogue ----

namespace ExcelExporter {

QStringList productHeaders() {
    static const char* const names[kProductColumnCount] = {"ID",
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
    QStringList out;
    for (const char* n : names)
        out.append(QString::fromUtf8(n));
    return out;
}

QString currencyText(double amount) {
    return QLocale(QLocale::French, QLocale::France).toCurrencyString(amount, QStringLiteral("XOF"), 2);
}

XlsxWorkbook buildProductWorkbook(const QList<ProductModel>& products) {
    static const double widths[kProductColumnCount] = {8,  15, 30, 20, 25, 15, 10, 12, 15, 12, 10, 12,
                                                       10, 10, 15, 15, 10, 15, 15, 15, 15, 20, 20};
    constexpr int kStockColumn = 13;                 // N
    constexpr int kFirstMoney = 14, kLastMoney = 20; // O to U

    XlsxWorkbook book;
    book.addSheet(QString()); // the new workbook's default sheet, left empty and first
    XlsxSheet& sheet = book.addSheet(QStringLiteral("Produits"));

    XlsxCellStyle headerStyle;
    headerStyle.bold = true;
    headerStyle.fontSize = 12;
    headerStyle.fontColor = QColor(QStringLiteral("#FFFFFF"));
    headerStyle.fillColor = QColor(QStringLiteral("#4F46E5"));
    headerStyle.alignment = Qt::AlignHCenter | Qt::AlignVCenter;

    XlsxRow header;
    for (const QString& h : productHeaders())
        header.append(XlsxCell::fromText(h, headerStyle));
    sheet.rows.append(header);

    XlsxCellStyle plain;
    XlsxCellStyle centred;
    centred.alignment = Qt::AlignHCenter;
    XlsxCellStyle money;
    money.alignment = Qt::AlignRight;
    money.numberFormat = QStringLiteral("#,##0.00 \"XOF\"");

    for (int i = 0; i < products.size(); ++i) {
        const ProductModel& p = products.at(i);
        const qint64 stock = readStock(p.productStock);
        const double purchase = readPrice(p.productPurchasePrice);
        const double sale = readPrice(p.productSalePrice);
        const QStringList values = {
            QString::number(i + 1),
            p.productCode,
            p.productName,
            p.productCategory,
            QString(),
            p.brandName,
            p.size,
            p.color,
            p.type,
            p.warranty,
            p.weight,
            p.capacity,
            p.productUnit,
            QString::number(stock),
            currencyText(purchase),
            currencyText(sale),
            p.productDiscount + u'%',
            currencyText(readPrice(p.productWholeSalePrice)),
            currencyText(readPrice(p.productDealerPrice)),
            currencyText(double(stock) * purchase),
            currencyText(double(stock) * sale),
            p.productManufacturer,
            dateCellText(p.createAt),
        };
        const bool banded = i % 2 == 0; // sheet rows 2, 4, 6 ...
        XlsxRow row;
        for (int c = 0; c < kProductColumnCount; ++c) {
            XlsxCellStyle style = c == kStockColumn ? centred : (c >= kFirstMoney && c <= kLastMoney ? money : plain);
            if (banded)
                style.fillColor = QColor(QStringLiteral("#F3F4F6"));
            row.append(XlsxCell::fromText(values.at(c), style));
        }
        sheet.rows.append(row);
    }

    for (int c = 0; c < kProductColumnCount; ++c)
        sheet.columnWidths.insert(c, widths[c]);
    return book;
}

QByteArray productWorkbookBytes(const QList<ProductModel>& products) {
    QString error;
    const QByteArray bytes = writeXlsx(buildProductWorkbook(products), &error);
    if (bytes.isEmpty())
        throw ExportError(error.isEmpty() ? text("Erreur lors de la création du fichier Excel") : error);
    return bytes;
}

QString productExportFileName(const QDate& today) {
    return QStringLiteral("export_produits_") + today.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".xlsx");
}

QCoro::Task<std::optional<QString>> exportProductsToExcel(QList<ProductModel> products) {
    try {
        const QByteArray bytes = productWorkbookBytes(products);
        const QString suggested = productExportFileName();
        QStringList extensions;
        extensions.append(text("xlsx"));
        const QString title = saveDialogTitle();
        std::optional<QString> path = co_await FileSelector::saveFile(suggested, extensions, bytes, title);
        co_return path;
    } catch (...) {
        qDebug().noquote() << text("Erreur export Excel: ") + failureText(std::current_exception());
        throw;
    }
}

} // namespace ExcelExporter

} // namespace tindrel
