/*
 * Turns a list of products into a printable table with one numbered row per product. Each product
 * becomes a list of eight cells, the stamped heading is composed from the profile and the clock,
 * and both go to a PdfDocument that does the paging and painting. The cells and the table's
 * columns are matched by position alone, so a change to one needs the same change to the other.
 */
#include "documents/product_list_pdf.h"

#include "core/util/clock.h"
#include "core/util/format.h"
#include "core/util/numbers.h"
#include "documents/pdf_layout.h"

#include <QLocale>
#include <QtNumeric>
#include <cmath>

namespace tindrel {

namespace {

// Prices and stocks as the forms accept them ("250.5", "1 500", "12,5"); what
// does not read, a blank included, counts as 0.
double leniently(const QString& text) {
    return readTypedNumber(text).value_or(0.0);
}

} // namespace

// Stock is printed as typed, while its parsed number feeds both values: a stock of "12" bought at
// "1 500" gives 12 * 1500 = 18000.
QStringList productListCells(int position, const ProductModel& product) {
    const double stock = leniently(product.productStock);
    const double purchase = leniently(product.productPurchasePrice);
    const double sale = leniently(product.productSalePrice);
    // Amounts in the app's money text, whatever way the price was typed ("12,5", "15 000").
    return QStringList{QString::number(position),     product.itemCode.value_or(QString()),
                       product.productName,           product.productCategory,
                       product.productStock,          formatMoney(sale),
                       formatMoney(purchase * stock), formatMoney(sale * stock)};
}

// The locale is fixed so that day and month names stay French whatever the system's language.
QString productListHeader(const PersonalInformationModel& profile, const QDateTime& moment) {
    const QLocale french(QLocale::French, QLocale::France);
    return profile.companyName + QStringLiteral(" - ") +
           french.toString(moment.date(), QStringLiteral("dddd d MMMM yyyy")) + QStringLiteral(", ") +
           french.toString(moment.time(), QStringLiteral("HH:mm"));
}

PdfResult productListPdf(const QList<ProductModel>& products, const PersonalInformationModel& profile) {
    QList<QStringList> rows;
    rows.reserve(products.size());
    for (int i = 0; i < products.size(); ++i)
        rows.append(productListCells(i + 1, products[i]));
    // An empty list ends here with no bytes and no error, so ok() is still true for the caller.
    if (rows.isEmpty())
        return {};

    PdfDocument doc(PdfPageFormat::usLegal());
    doc.setTitle(QStringLiteral("Produits"));
    doc.setPageFrame(6, Qt::black, 1);
    PdfTextStyle header{12};
    header.padding = QMarginsF(10, 10, 10, 0);
    doc.setPageHeader(productListHeader(profile, Clock::now()), header, 10);

    // Fitted columns are measured first. ID, Description and Cat then split the remainder 2:4:2,
    // so 400 points left would give 100, 200 and 100.
    const QList<PdfTableColumn> columns{
        // Positions and figures as wide as they need; the texts share the rest.
        {QString(), 1, Qt::AlignLeft, true},
        {QStringLiteral("ID"), 2},
        {QStringLiteral("Description"), 4},
        {QStringLiteral("Cat"), 2},
        {QStringLiteral("Qte"), 1, Qt::AlignLeft, true},
        {QStringLiteral("PU"), 1, Qt::AlignLeft, true},
        {QStringLiteral("PA"), 2, Qt::AlignLeft, true},
        {QStringLiteral("Total"), 2, Qt::AlignLeft, true},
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
