#include "documents/product_list_pdf.h"

#include "core/util/clock.h"
#include "core/util/numbers.h"
#include "documents/pdf_layout.h"

#include <QLocale>
#include <QtNumeric>

namespace tindrel {

namespace {

bool isNullText(const QString& text) {
    return text.isEmpty() || text == QLatin1String("null");
}

// The product of two whole numbers, written without grouping; past 64 bits
// the figure is still written whole rather than wrapped around.
QString wholeProduct(qint64 a, qint64 b) {
    qint64 product = 0;
    if (!qMulOverflow(a, b, &product))
        return QString::number(product);
    return QString::number(double(a) * double(b), 'f', 0);
}

} // namespace

std::optional<QStringList> productListCells(int position, const ProductModel& product) {
    // Only plain digits count as a stock figure; decimals, signs and blanks count as none.
    const qint64 stock = readWholeNumber(product.productStock);
    const QString purchaseText =
        isNullText(product.productPurchasePrice) ? QStringLiteral("1") : product.productPurchasePrice;
    const std::optional<qint64> purchase = parseIntegerText(purchaseText);
    if (!purchase)
        return std::nullopt;
    const qint64 sale = parseIntegerText(product.productSalePrice).value_or(1);
    return QStringList{QString::number(position),
                       product.itemCode.value_or(QString()),
                       product.productName,
                       product.productCategory,
                       product.productStock,
                       product.productSalePrice,
                       wholeProduct(*purchase, stock),
                       wholeProduct(sale, stock)};
}

QString productListHeader(const PersonalInformationModel& profile, const QDateTime& moment) {
    const QLocale french(QLocale::French, QLocale::France);
    return profile.companyName + QStringLiteral(" - ") +
           french.toString(moment.date(), QStringLiteral("dddd d MMMM yyyy")) + QStringLiteral(", ") +
           french.toString(moment.time(), QStringLiteral("HH:mm"));
}

PdfResult productListPdf(const QList<ProductModel>& products, const PersonalInformationModel& profile) {
    QList<QStringList> rows;
    rows.reserve(products.size());
    for (int i = 0; i < products.size(); ++i) {
        std::optional<QStringList> cells = productListCells(i + 1, products[i]);
        if (!cells) {
            return {{},
                    QStringLiteral("Le prix d'achat du produit « %1 » n'est pas un nombre entier.")
                        .arg(products[i].productName)};
        }
        rows.append(*cells);
    }
    if (rows.isEmpty())
        return {};

    PdfDocument doc(PdfPageFormat::usLegal());
    doc.setTitle(QStringLiteral("Produits"));
    doc.setPageFrame(6, Qt::black, 1);
    PdfTextStyle header{12};
    header.padding = QMarginsF(10, 10, 10, 0);
    doc.setPageHeader(productListHeader(profile, Clock::now()), header, 10);

    const QList<PdfTableColumn> columns{
        {QString(), 1},
        {QStringLiteral("ID"), 2},
        {QStringLiteral("Description"), 4},
        {QStringLiteral("Cat"), 2},
        {QStringLiteral("Qte"), 1},
        {QStringLiteral("PU"), 1},
        {QStringLiteral("PA"), 2},
        {QStringLiteral("Total"), 2},
    };
    PdfTableStyle style;
    style.header = PdfTextStyle{12};
    style.header.background = QColor(0xE3, 0xF2, 0xFD);
    style.headerHeight = 20;
    style.gapAfterHeader = 10;
    style.cell = PdfTextStyle{9};
    style.cellPaddingX = 3;
    style.cellPaddingY = 2;
    style.rowRuleColor = QColor(0x9E, 0x9E, 0x9E);
    style.rowRuleWidth = 1;
    style.rowsPerPage = kProductListRowsPerPage;
    doc.table(columns, rows, style);
    return {doc.toPdf(), {}};
}

} // namespace tindrel
