/*
 * Builds a proforma invoice as a PDF from a ProformaDocument, which is filled either from a stored
 * proforma or from the sale being edited. The small helpers compose immutable layout pieces for
 * the page header, the footer and the totals. proformaPdf checks and formats the lines first, then
 * hands those pieces and the table to a PdfDocument. The amounts of the totals block come
 * ready-made from the ProformaDocument and are not added up again from the lines. Failures inside
 * proformaPdf travel as exceptions and leave it as the error text of a PdfResult.
 */
#include "documents/proforma_pdf.h"

#include "core/util/dates.h"
#include "core/util/format.h"
#include "core/util/numbers.h"

#include <cmath>

namespace tindrel {

namespace {

const QColor kBlue(0x00, 0x7A, 0xD0);
const QColor kOrange(0xFF, 0x98, 0x00);
const QColor kRed(0xF4, 0x43, 0x36);
const QColor kGrey(0x61, 0x61, 0x61);
const QColor kLightGrey(0x75, 0x75, 0x75);
constexpr qreal kDefaultSize = 11;

// Carries a French message from the line checks to the end of proformaPdf. It does not derive from
// std::exception, so it needs its own catch clause.
struct DocumentError {
    QString message;
};

PdfTextStyle style(qreal size = kDefaultSize, bool bold = false, const QColor& color = Qt::black,
                   Qt::Alignment alignment = Qt::AlignLeft) {
    PdfTextStyle s{size, bold, color};
    s.alignment = alignment;
    return s;
}

// Gives a piece a set width whatever its content, so text inside wraps or aligns within that
// width.
PdfItem fixedWidth(PdfItem item, qreal width) {
    PdfBoxStyle s;
    s.width = width;
    return pdf::box(std::move(item), s);
}

// The width is 0 so that the gap never widens a column that is sized by its content.
PdfItem vgap(qreal points) {
    return pdf::space(0, points);
}

// Every figure in the application's one money text.
QString whole(double value) {
    // Infinity and NaN print as 0, which also covers a product that overflowed.
    return moneyText(std::isfinite(value) ? value : 0.0);
}

// Reads the price from a JSON value that may be a number or a text. An absent value, or a text
// that does not read as a finite number, gives nullopt, which proformaPdf turns into an error. The
// result serves as the unit price: the caller multiplies it by the quantity.
std::optional<double> priceOf(const AddToCartModel& line) {
    if (!line.subTotal)
        return std::nullopt;
    if (line.subTotal->is_number())
        return line.subTotal->get<double>();
    const std::optional<double> n = readDecimal(textualForm(*line.subTotal));
    return n && std::isfinite(*n) ? n : std::nullopt;
}

PdfItem shopRow(const ProformaDocument& d, const PersonalInformationModel& shop, const QImage& logo) {
    QList<PdfFlexItem> row;
    // Without a logo both the picture and its 10 point gap are left out, so the shop's name starts
    // at the left edge.
    if (!logo.isNull()) {
        row.append({pdf::fittedImage(logo, QSizeF(150, 50))}); // the whole logo, never cut
        row.append({pdf::space(10, 0)});
    }
    // The flex of 1 makes this column take the row's free width, which pushes the badge and the
    // number to the right edge.
    row.append({pdf::column({pdf::text(shop.companyName, style(22, true)),
                             pdf::row({{pdf::text(QStringLiteral("Adresse : "), style())},
                                       {pdf::text(shop.countryName, style(kDefaultSize, false, kRed))}}),
                             pdf::row({{pdf::text(QStringLiteral("Tél : "), style())},
                                       {pdf::text(shop.phoneNumberText(), style(kDefaultSize, false, kRed))}})},
                            0, Qt::AlignLeft),
                1});
    PdfBoxStyle badge;
    badge.padding = QMarginsF(12, 6, 12, 6);
    badge.background = kOrange;
    badge.radius = 4;
    row.append({pdf::column({pdf::box(pdf::text(QStringLiteral("PROFORMA"), style(13, true, Qt::white)), badge),
                             vgap(6), pdf::text(d.number, style(14, true, Qt::black, Qt::AlignRight)),
                             pdf::text(d.date, style(11, false, kLightGrey, Qt::AlignRight))},
                            0, Qt::AlignRight)});
    return pdf::row(row, 0, PdfJustify::Start, Qt::AlignTop);
}

PdfItem titleBar() {
    PdfTextStyle title = style(18, true);
    title.padding = QMarginsF(10, 0, 10, 0);
    // The right bar is 80 points wide and the title as wide as its text; the left bar has the only
    // flex and fills the rest, so the band spans the row for any title.
    return pdf::row(
        {{pdf::bar(kBlue, 36), 1}, {pdf::text(QStringLiteral("FACTURE PROFORMA"), title)}, {pdf::bar(kBlue, 36, 80)}},
        0, PdfJustify::Start, Qt::AlignVCenter);
}

// Labels get the same 110 points, so the colons line up from one party line to the next.
PdfItem partyLine(const QString& label, const QString& value) {
    PdfBoxStyle below;
    below.padding = QMarginsF(0, 0, 0, 3);
    return pdf::box(pdf::row({{fixedWidth(pdf::text(label, style(kDefaultSize, false, kGrey)), 110)},
                              {pdf::text(QStringLiteral(" : "), style())},
                              {pdf::text(value, style(kDefaultSize, true))}}),
                    below);
}

PdfItem header(const ProformaDocument& d, const PersonalInformationModel& shop, const QImage& logo) {
    // Both columns are as wide as their content, and SpaceBetween sends the free width between
    // them: customer on the left, document on the right.
    PdfItem parties = pdf::row(
        {{pdf::column({partyLine(QStringLiteral("Facturé à"), d.customerName),
                       partyLine(QStringLiteral("Téléphone"), d.customerPhone),
                       partyLine(QStringLiteral("Type client"), d.customerType)},
                      0, Qt::AlignLeft)},
         {pdf::column({partyLine(QStringLiteral("N° Proforma"), d.number), partyLine(QStringLiteral("Date"), d.date)},
                      0, Qt::AlignLeft)}},
        0, PdfJustify::SpaceBetween);
    // The document is created with no page margins, so the header brings its own 20 points on each
    // side.
    PdfBoxStyle inset;
    inset.padding = QMarginsF(20, 20, 20, 20);
    return pdf::box(pdf::column({shopRow(d, shop, logo), vgap(14), titleBar(), vgap(14), parties}), inset);
}

// The 30 point gap above the line leaves room to sign. The bar and the caption share a width of
// 120, which keeps the caption centred under the line.
PdfItem signature(const QString& caption) {
    return pdf::column({vgap(30), pdf::bar(Qt::black, 1, 120), vgap(4),
                        fixedWidth(pdf::text(caption, style(10, false, kGrey, Qt::AlignHCenter)), 120)},
                       0, Qt::AlignHCenter);
}

// The outer column keeps its default stretching, so the black notice runs the full width of the
// page and the two signatures have room to move apart. Only the signatures are inset at the sides.
PdfItem footer() {
    PdfBoxStyle signatures;
    signatures.padding = QMarginsF(20, 8, 20, 8);
    PdfBoxStyle notice;
    notice.padding = QMarginsF(8, 8, 8, 8);
    notice.background = Qt::black;
    return pdf::column(
        {pdf::box(pdf::row({{signature(QStringLiteral("Signature du client"))},
                            {signature(QStringLiteral("Signature autorisée"))}},
                           0, PdfJustify::SpaceBetween),
                  signatures),
         pdf::box(pdf::text(kProformaFooterNote, style(7, false, Qt::white, Qt::AlignHCenter)), notice)});
}

// Lists the charges that apply, then the total on a blue band. A charge of zero or less gets no
// line, but the total is printed in every case.
PdfItem totalsBlock(const ProformaDocument& d) {
    QList<PdfItem> rows;
    const auto line = [](const QString& label, const QString& value) {
        PdfBoxStyle below;
        below.padding = QMarginsF(0, 0, 0, 5);
        return pdf::box(
            pdf::row({{pdf::text(label, style())}, {pdf::text(value, style())}}, 0, PdfJustify::SpaceBetween), below);
    };
    if (d.vat > 0)
        rows.append(line(QStringLiteral("TVA / TPS :"), whole(d.vat)));
    if (d.serviceCharge > 0)
        rows.append(line(QStringLiteral("Service / Expédition :"), whole(d.serviceCharge)));
    // The discount is held as a positive amount; the minus sign is added only in the text.
    if (d.discount > 0)
        rows.append(line(QStringLiteral("Réduction :"), QStringLiteral("- ") + whole(d.discount)));
    rows.append(vgap(6));
    PdfBoxStyle totalBox;
    totalBox.padding = QMarginsF(10, 10, 10, 10);
    totalBox.background = kBlue;
    rows.append(pdf::box(pdf::row({{pdf::text(QStringLiteral("TOTAL XOF :"), style(kDefaultSize, true, Qt::white))},
                                   {pdf::text(whole(d.total), style(kDefaultSize, true, Qt::white))}},
                                  0, PdfJustify::SpaceBetween),
                         totalBox));
    // The fixed 220 points matter to the rows: the column stretches them to that width, and
    // SpaceBetween then sets labels left and amounts right.
    return fixedWidth(pdf::column(rows), 220);
}

PdfItem note() {
    return pdf::column({pdf::text(QStringLiteral("Note :"), style(kDefaultSize, true)), vgap(4),
                        pdf::text(kProformaValidityNote, style(10, false, kLightGrey))},
                       0, Qt::AlignLeft);
}

} // namespace

// Gives nullopt when the stored purchase date does not parse, so the caller must check before
// printing.
std::optional<ProformaDocument> ProformaDocument::ofStored(const ProformaModel& p) {
    const std::optional<QDateTime> moment = parseDateTime(p.purchaseDate);
    if (!moment)
        return std::nullopt;
    ProformaDocument d;
    d.number = p.proformaNumber;
    // The day is taken in local time: a moment stored as 23:30 UTC prints as the next day on a
    // machine at UTC+1.
    d.date = moment->toLocalTime().toString(QStringLiteral("dd/MM/yyyy"));
    d.customerName = p.customerName;
    d.customerPhone = p.customerPhone;
    d.customerType = p.customerType;
    d.lines = p.productList;
    d.vat = p.vat;
    d.serviceCharge = p.serviceCharge;
    d.discount = p.discountAmount;
    d.total = p.totalAmount;
    return d;
}

// Amounts the sale does not hold yet count as 0 and a missing product list as empty, so a
// half-filled editor still gives a document. Unlike ofStored, it asks for the validity note.
ProformaDocument ProformaDocument::ofEditor(const SaleTransactionModel& sale, const QString& customerName,
                                            const QString& customerPhone, const QString& number, const QDate& today) {
    ProformaDocument d;
    d.number = number;
    d.date = today.toString(QStringLiteral("dd/MM/yyyy"));
    d.customerName = customerName;
    d.customerPhone = customerPhone;
    d.customerType = proformaCustomerType(sale.customerType);
    d.lines = sale.productList.value_or(QList<AddToCartModel>());
    d.vat = sale.vat.value_or(0);
    d.serviceCharge = sale.serviceCharge.value_or(0);
    d.discount = sale.discountAmount.value_or(0);
    d.total = sale.totalAmount.value_or(0);
    d.validityNote = true;
    return d;
}

PdfResult proformaPdf(const ProformaDocument& d, const PersonalInformationModel& shop, const QImage& logo) {
    try {
        QList<QStringList> rows;
        int position = 0;
        // Rows are prepared before any page exists, so one unreadable price refuses the whole
        // document and names the product.
        for (const AddToCartModel& line : d.lines) {
            const QString name = line.productName.value_or(QString());
            const std::optional<double> price = priceOf(line);
            if (!price)
                throw DocumentError{QStringLiteral("le prix de « %1 » n'est pas un nombre.").arg(name)};
            // The line total is worked out here from price and quantity: 3 pieces at 1500 give
            // 4500.
            rows.append({QString::number(++position), name, QString::number(line.quantity), whole(*price),
                         whole(*price * double(line.quantity))});
        }

        // With zero margins the header and footer reach the paper's edges; the insets come from
        // their own boxes and from the flow margins below.
        PdfDocument doc(PdfPageFormat{QPageSize(QPageSize::A4), QMarginsF()});
        doc.setFontFamily(PdfDocument::helveticaFamily());
        doc.setTitle(QStringLiteral("Facture Proforma ") + d.number);
        doc.setPageHeader(header(d, shop, logo));
        doc.setPageFooter(footer());
        // The top is 0 because the header's box already ends with 20 points of padding.
        doc.setFlowMargins(QMarginsF(20, 0, 20, 20));

        PdfTableStyle table;
        table.header = style(10, true, Qt::white);
        table.header.background = kBlue;
        table.cell = style(10);
        table.cellPaddingX = 4;
        table.cellPaddingY = 3;
        table.rowRuleWidth = 0.5;
        // The shares add up to 13. An A4 page is about 595 points wide, so the flow has 555 and
        // Article gets 6/13 of it, about 256.
        doc.table({{QStringLiteral("N°"), 1, Qt::AlignHCenter},
                   {QStringLiteral("Article"), 6, Qt::AlignLeft},
                   {QStringLiteral("Qté"), 2, Qt::AlignHCenter},
                   {QStringLiteral("Prix unit. (XOF)"), 2, Qt::AlignRight},
                   {QStringLiteral("Total (XOF)"), 2, Qt::AlignRight}},
                  rows, table);
        doc.space(20);
        // The block moves to a new page whole, so the totals are not split. With the note, the
        // note's flex takes what is left, 555 - 20 - 220 = 315 points; without it, End places the
        // totals at the right.
        if (d.validityNote)
            doc.block(pdf::row({{note(), 1}, {pdf::space(20, 0)}, {totalsBlock(d)}}, 0, PdfJustify::Start));
        else
            doc.block(pdf::row({{totalsBlock(d)}}, 0, PdfJustify::End));
        return {doc.toPdf(), {}};
    } catch (const DocumentError& e) {
        // On failure the bytes stay empty and the message is set, so ok() tells the two outcomes
        // apart.
        return {{}, e.message};
    } catch (const std::exception& e) {
        return {{}, QString::fromUtf8(e.what())};
    }
}

} // namespace tindrel
