/*
 * Lays out shop records as PDF, either as narrow tickets or as A4 invoices and receipts, and hands
 * back the bytes or a French message. The builders run their body inside build(), which turns a
 * DocumentError thrown by a helper such as priceOrFail or shortDate into that message. A ticket is
 * filled from top to bottom: newTicket, ticketHeader, rows, finish. An A4 document needs its
 * header first, because newA4 takes it at creation; the table and the sums then go into the flow.
 * No state is kept between calls, so a document depends on its arguments and the bundled logo
 * alone.
 */
#include "documents/invoice_documents.h"

#include "core/util/amount_words.h"
#include "core/util/dates.h"
#include "core/util/format.h"
#include "core/util/json.h"
#include "core/util/numbers.h"

#include <QDate>
#include <array>
#include <cmath>
#include <functional>

namespace tindrel {

namespace {

// PDF lengths are in points, 72 to an inch of 25.4 mm: mm(3) is about 8.5 and mm(5) about 14.2.
constexpr qreal mm(qreal millimetres) {
    return millimetres * 72 / 25.4;
}

const QColor kAccent(0x00, 0x7A, 0xD0);
const QColor kContact(0xF4, 0x43, 0x36);
const QColor kReceiptTitle(0xBA, 0x68, 0xC8);
const QColor kStripe(0xF5, 0xF5, 0xF5);
const QColor kPanel(0xFA, 0xFA, 0xFA);

// Thrown inside a builder to end it with a French message.
struct DocumentError {
    QString message;
};

// An empty name and the exact text "null" both give "Admin"; the comparison is case-sensitive, so
// "Null" would print as it stands.
QString sellerOrAdmin(const QString& seller) {
    return seller.isEmpty() || seller == u"null" ? QStringLiteral("Admin") : seller;
}

// Amounts in the application's one money text; one the record does not hold
// reads 0, as a stored record reads back.
QString amount(const std::optional<double>& value) {
    return moneyText(value.value_or(0.0));
}
QString amount(double value) {
    return moneyText(value);
}

// A line's total as it is printed, to the cent, so that the lines add up to
// the sub-total printed under them.
double lineTotal(double price, double quantity) {
    // Rounding comes before any adding up. With two lines of 0.333 x 1, each prints 0.33 and the
    // sum is 0.66; rounding the raw sum 0.666 instead would print 0.67 under lines that do not add
    // up to it.
    return moneyShown(price * quantity);
}

// A value kept as stored: a text as it is, a number in its own form.
QString storedText(const std::optional<Json>& value) {
    // Feeds the error message of priceOrFail, where a missing price leaves nothing between the
    // quotes.
    return value ? textualForm(*value) : QString();
}

// A price as the cart stores it (a text, or a number in old lines).
std::optional<double> decimalOf(const std::optional<Json>& value) {
    // Three cases end as none, and the caller cannot tell them apart: no value, a text readDecimal
    // turns down ("12,5" with a comma is one), and JSON of another kind such as null, a boolean or
    // a list.
    if (!value)
        return std::nullopt;
    if (value->is_number())
        return value->get<double>();
    if (value->is_string())
        return readDecimal(stringValue(*value));
    return std::nullopt;
}

// Ends the whole document rather than counting 0, since the price goes into both the line total
// and the sum under the lines. It throws, so call it only from code running inside build().
double priceOrFail(const std::optional<Json>& price, const QString& article) {
    const auto value = decimalOf(price);
    if (!value)
        throw DocumentError{
            // Both texts go into a single arg() call, which fills the markers in one pass. With
            // chained calls, a stored price containing "%1" would itself be filled with the
            // article's name.
            QStringLiteral("Le prix « %1 » de l'article « %2 » n'est pas un nombre.").arg(storedText(price), article)};
    return *value;
}

// The counterpart of priceOrFail for purchase lines, whose figures are plain texts and not JSON.
// `what` opens the French sentence, so it comes with its article and capital: "Le prix", "La
// quantité".
double decimalOrFail(const QString& text, const QString& what, const QString& article) {
    const auto value = readDecimal(text);
    if (!value)
        throw DocumentError{
            QStringLiteral("%1 « %2 » de l'article « %3 » n'est pas un nombre.").arg(what, text, article)};
    return *value;
}

// The A4 builders call this before creating the document, so an amount that cannot be written out
// is refused before any layout work.
QString wordsOrFail(double value) {
    const auto words = frenchAmountInWords(value);
    if (!words)
        throw DocumentError{
            QStringLiteral("Le montant %1 est trop grand pour être écrit en lettres.").arg(amount(value))};
    return words->toUpper();
}

QDateTime dateOrFail(const QString& text) {
    const auto moment = parseDateTime(text);
    if (!moment)
        throw DocumentError{QStringLiteral("La date « %1 » du document est illisible.").arg(text)};
    return *moment;
}

// "16/12/2026": the French form, whatever the system language.
QString shortDate(const QString& text) {
    // Called for its throw alone, the moment itself is dropped. An unreadable date therefore
    // refuses an A4 document, whereas a ticket prints the same text as stored through ticketDate.
    dateOrFail(text);
    return frenchDate(text).value_or(text);
}

// A ticket's date line: "16/12/2026 14:03"; a text that is no date prints as stored.
QString ticketDate(const QString& text) {
    return frenchDateTime(text).value_or(text);
}

// The last step of each builder, once all blocks are added. An empty byte array is taken as the
// sign of failure, so a result carries either bytes or a message, not both.
PdfResult finish(PdfDocument& doc) {
    QByteArray bytes = doc.toPdf();
    if (bytes.isEmpty())
        return {{}, QStringLiteral("Le document n'a pas pu être créé.")};
    return {std::move(bytes), {}};
}

// Only DocumentError is caught here; any other exception goes on to the caller. Whatever was laid
// out before the throw is destroyed with the lambda's locals, so a half-filled document never gets
// out.
PdfResult build(const std::function<PdfResult()>& make) {
    try {
        return make();
    } catch (const DocumentError& e) {
        return {{}, e.message};
    }
}

// ---- Tickets ----

PdfTextStyle ticketText(Qt::Alignment alignment = Qt::AlignLeft, bool bold = false) {
    PdfTextStyle style{7, bold};
    style.alignment = alignment;
    return style;
}

// A rule drawn as a line of hyphens, cut at the ticket's edges when longer.
void hyphens(PdfDocument& doc, int count, qreal size) {
    // The page is 80 mm wide, about 227 points, and a Helvetica hyphen is about a third of its
    // font size. The 402 hyphens asked for at size 3 thus measure about 400 points, and clip is
    // what ends the rule at the edge.
    PdfTextStyle style{size};
    style.alignment = Qt::AlignHCenter;
    style.clip = true;
    doc.text(QString(count, QLatin1Char('-')), style);
}

// Holds finished texts, not numbers, so that a purchase quantity can print exactly as stored while
// prices and totals have already gone through amount().
struct TicketLine {
    QString name;
    QString price;
    QString quantity;
    QString total;
};

// The name and phone are the customer's; those of the shop come from its own model. Callers fill
// the fields by position, and three texts in the wrong order would still compile.
struct TicketHeader {
    QString seller;
    QString name;
    QString phone;
};

// A label on the left and its value on the right. Callers mostly give just these two and rely on
// the defaults; gapBefore is the space above the row and is ignored for the first one.
struct TicketRow {
    QString label;
    QString value;
    qreal gapBefore = 2;
    bool bold = false;
};

// Ends with a rule, so what follows can start directly: the article table on a trade ticket, the
// amounts on a due ticket.
void ticketHeader(PdfDocument& doc, const PersonalInformationModel& shop, const TicketHeader& h) {
    PdfTextStyle name{10};
    name.alignment = Qt::AlignHCenter;
    doc.text(shop.companyName, name);
    doc.space(5);
    doc.text(QStringLiteral("Vendeur: ") + sellerOrAdmin(h.seller), ticketText());
    doc.space(2);
    doc.text(shop.countryName, ticketText());
    doc.space(2);
    doc.text(QStringLiteral("Tel: ") + shop.phoneNumberText(), ticketText());
    doc.space(10);
    doc.text(QStringLiteral("Nom  :  ") + h.name, ticketText());
    doc.text(QStringLiteral("Mobile: ") + h.phone, ticketText());
    doc.space(10);
    hyphens(doc, 85, 7);
}

// Each cell sits under its header cell: the same share of the width, the same alignment.
void ticketLines(PdfDocument& doc, const QList<TicketLine>& lines) {
    // The number after each cell is its share of the width, 3 + 1 + 1 + 2 = 7 in all: on a line of
    // 210 points the article gets 90, price and quantity 30 each, the total 60. Change a share
    // here and in the loop below together, or the columns no longer line up.
    doc.block(pdf::row({{pdf::text(QStringLiteral("Article"), ticketText(Qt::AlignLeft, true)), 3},
                        {pdf::text(QStringLiteral("Prix"), ticketText(Qt::AlignHCenter, true)), 1},
                        {pdf::text(QStringLiteral("Qte"), ticketText(Qt::AlignHCenter, true)), 1},
                        {pdf::text(QStringLiteral("Total"), ticketText(Qt::AlignRight, true)), 2}}));
    hyphens(doc, 85, 7);
    for (const TicketLine& line : lines) {
        doc.block(pdf::row({{pdf::text(line.name, ticketText()), 3},
                            {pdf::text(line.price, ticketText(Qt::AlignHCenter)), 1},
                            {pdf::text(line.quantity, ticketText(Qt::AlignHCenter)), 1},
                            {pdf::text(line.total, ticketText(Qt::AlignRight)), 2}}));
        hyphens(doc, 85, 7);
    }
}

void ticketRows(PdfDocument& doc, const QList<TicketRow>& rows) {
    bool first = true;
    for (const TicketRow& r : rows) {
        // The gap belongs between rows, so the first one starts right under what precedes it, and
        // no space is left after the last.
        if (!first)
            doc.space(r.gapBefore);
        first = false;
        doc.block(pdf::row({{pdf::text(r.label, ticketText(Qt::AlignLeft, r.bold)), 1},
                            {pdf::text(r.value, ticketText(Qt::AlignRight, r.bold)), 1}}));
    }
}

// The holder owns the document and the returned pointer only borrows it. Callers declare the
// holder first and keep it alive until finish() has taken the bytes.
PdfDocument* newTicket(std::unique_ptr<PdfDocument>& holder) {
    // ExactMatch keeps Qt from replacing the custom size with a standard page size that is merely
    // close to it.
    PdfPageFormat format{
        QPageSize(QSizeF(80, 200), QPageSize::Millimeter, QStringLiteral("Ticket 80 x 200 mm"), QPageSize::ExactMatch),
        QMarginsF(kTicketMarginPt, kTicketMarginPt, kTicketMarginPt, kTicketMarginPt)};
    holder = std::make_unique<PdfDocument>(format);
    holder->setFontFamily(PdfDocument::helveticaFamily());
    holder->setTitle(QStringLiteral("Ticket"));
    return holder.get();
}

// The figures printed under a trade ticket's lines. linesTotal is worked out from those lines,
// while the others are taken from the record as they are and not checked against it. Callers fill
// the fields by position, so a new one belongs at the end, or both callers must change with it.
struct TradeTotals {
    double linesTotal = 0;
    std::optional<double> total;
    std::optional<double> discount;
    std::optional<double> vat;
    std::optional<double> service;
    QString paymentType;
    std::optional<double> received;
    std::optional<double> returned;
    std::optional<double> due;
    QString date;
};

// The purchase flag changes only the closing sentence; the rows depend on the figures alone. For
// lines of 10000, a discount of 500 and a service charge of 250, the rows read 10000, 500, 250 and
// then the record's own total, which is printed and not recomputed.
void tradeTicketBottom(PdfDocument& doc, const TradeTotals& t, bool purchase) {
    // "Total" is what the lines add up to, "TOTAL" what is to be paid: the
    // discount, VAT and service charge between them each under its own label.
    QList<TicketRow> rows{{QStringLiteral("Total"), amount(t.linesTotal)},
                          {QStringLiteral("Remise"), amount(t.discount)}};
    // VAT and service charge get a row only when present and not 0; a purchase passes none for
    // both. The discount has its row in any case, reading 0 when the record has none.
    if (t.vat.value_or(0) != 0)
        rows.append({QStringLiteral("TVA"), amount(t.vat)});
    if (t.service.value_or(0) != 0)
        rows.append({QStringLiteral("Frais de service"), amount(t.service)});
    // A gap of 5 instead of 2, and bold type, set the amount to pay apart from the rows leading to
    // it.
    rows.append({QStringLiteral("TOTAL"), amount(t.total), 5, true});
    rows.append({QStringLiteral("Type pmt"), t.paymentType});
    rows.append({QStringLiteral("Montant réçu"), amount(t.received)});
    rows.append({QStringLiteral("Montant rendu"), amount(t.returned)});
    rows.append({QStringLiteral("Montant dû"), amount(t.due)});
    ticketRows(doc, rows);
    doc.space(2);
    hyphens(doc, 402, 3);
    doc.space(5);
    doc.text(QStringLiteral("Merci pour votre confiance!"), ticketText(Qt::AlignHCenter));
    doc.space(2);
    doc.text(ticketDate(t.date), ticketText());
    doc.space(10);
    doc.text(purchase ? QStringLiteral("BON D'ENTRE")
                      : QStringLiteral("Attention : les marchandises une fois vendues ne seront ni reprises ni "
                                       "échangées."),
             ticketText(Qt::AlignHCenter));
}

// Works for both kinds of purchase line, as long as the type has productName, productPurchasePrice
// and productStock as texts. The printed totals are added to *sum, which the caller must set to 0
// beforehand. A figure that does not read ends the ticket.
template <typename Line> QList<TicketLine> purchaseTicketLines(const QList<Line>& products, double* sum) {
    QList<TicketLine> lines;
    for (const Line& p : products) {
        const double price = decimalOrFail(p.productPurchasePrice, QStringLiteral("Le prix"), p.productName);
        const double quantity = decimalOrFail(p.productStock, QStringLiteral("La quantité"), p.productName);
        // The rounded total is what gets added, so the sum matches the printed column. moneyAmount
        // then trims the drift at each step: 0.1 + 0.2 comes out as 0.30000000000000004 in binary
        // and goes on as 0.3.
        const double total = lineTotal(price, quantity);
        *sum = moneyAmount(*sum + total);
        // The quantity keeps its stored spelling, so "1.50" prints as "1.50", while the parsed
        // number serves the multiplication only.
        lines.append({p.productName, amount(price), p.productStock, amount(total)});
    }
    return lines;
}

// One body for the two purchase records, which differ in type but share the field names used here.
template <typename Purchase>
PdfResult purchaseTicketOf(const Purchase& purchase, const PersonalInformationModel& shop) {
    return build([&] {
        std::unique_ptr<PdfDocument> holder;
        PdfDocument& doc = *newTicket(holder);
        ticketHeader(doc, shop,
                     {purchase.sellerName.value_or(QString()), purchase.customerName.value_or(QString()),
                      purchase.customerPhone.value_or(QString())});
        double sum = 0;
        // sum is filled while this argument is being built, so the statement has to stay ahead of
        // tradeTicketBottom, which reads it. The decltype names the list type inside the optional,
        // so a record without a list gets an empty one of the right type.
        ticketLines(doc,
                    purchaseTicketLines(
                        purchase.productList.value_or(typename decltype(purchase.productList)::value_type()), &sum));
        tradeTicketBottom(doc,
                          {sum, purchase.totalAmount, purchase.discountAmount, std::nullopt, std::nullopt,
                           purchase.paymentType.value_or(QString()), purchase.amountReceipt, purchase.returnAmount,
                           purchase.dueAmount, purchase.purchaseDate.value_or(QString())},
                          true);
        return finish(doc);
    });
}

// ---- A4 documents ----

PdfTextStyle a4Text(qreal size = 12, bool bold = false, const QColor& color = Qt::black,
                    Qt::Alignment alignment = Qt::AlignLeft) {
    PdfTextStyle style{size, bold, color};
    style.alignment = alignment;
    return style;
}

PdfItem fixedWidth(PdfItem item, qreal width) {
    PdfBoxStyle style;
    style.width = width;
    return pdf::box(std::move(item), style);
}

PdfItem vgap(qreal points) {
    return pdf::space(0, points);
}

// The logo is fitted into 150 x 50 points, and a null image falls back to the bundled logo. Only
// the sale invoice asks for the address line, whose text is the shop's countryName.
PdfItem identityRow(const PersonalInformationModel& shop, const QImage& logo, bool withAddress) {
    PdfBoxStyle logoBox;
    logoBox.margin = QMarginsF(0, 0, 0, mm(3));
    QList<PdfItem> identity{pdf::text(shop.companyName, a4Text(25, true))};
    if (withAddress)
        identity.append(pdf::text(QStringLiteral("Adresse: ") + shop.countryName, a4Text(12, false, kContact)));
    identity.append(pdf::text(QStringLiteral("Tel: ") + shop.phoneNumberText(), a4Text(12, false, kContact)));
    return pdf::row(
        {{pdf::box(pdf::fittedImage(logo.isNull() ? defaultDocumentLogo() : logo, QSizeF(150, 50)), logoBox)},
         {pdf::space(10, 0)},
         {pdf::column(identity, 0, Qt::AlignLeft), 1}});
}

PdfItem invoiceTitleBar() {
    PdfTextStyle title = a4Text(25, true);
    title.padding = QMarginsF(10, 0, 10, 0);
    return pdf::row(
        {{pdf::bar(kAccent, 40), 1}, {pdf::text(QStringLiteral("FACTURE"), title)}, {pdf::bar(kAccent, 40, 100)}}, 0,
        PdfJustify::Start, Qt::AlignVCenter);
}

// Fixed widths make the colons of stacked lines fall under each other. Two such columns take 2 x
// 210 = 420 points of the 555 that an A4 page, 595 wide, has left inside the header's padding of
// 20 on each side.
PdfItem partyLine(const QString& label, const QString& value) {
    return pdf::row({{fixedWidth(pdf::text(label, a4Text()), 100)},
                     {fixedWidth(pdf::text(QStringLiteral(":"), a4Text()), 10)},
                     {fixedWidth(pdf::text(value, a4Text()), 100)}});
}

// What tells one invoice header from another. The label is a field because sales and purchases
// word it differently; the fields are filled by position, all of them texts, so mind the order.
struct InvoiceParties {
    QString billedLabel;
    QString customerName;
    QString customerPhone;
    QString seller;
    QString invoiceNumber;
    QString date;
};

// Must run inside build(), because shortDate throws on a date that does not read.
PdfItem invoiceHeader(const PersonalInformationModel& shop, const QImage& logo, bool withAddress,
                      const InvoiceParties& p) {
    PdfItem parties =
        pdf::row({{pdf::column({partyLine(p.billedLabel, p.customerName),
                                partyLine(QStringLiteral("Téléphone"), p.customerPhone)},
                               0, Qt::AlignLeft)},
                  {pdf::column({partyLine(QStringLiteral("Vendu par"), sellerOrAdmin(p.seller)),
                                partyLine(QStringLiteral("Numéro de facture"), QStringLiteral("#") + p.invoiceNumber),
                                partyLine(QStringLiteral("Date"), shortDate(p.date))},
                               0, Qt::AlignLeft)}},
                 0, PdfJustify::SpaceBetween);
    // newA4 gives the page no margins, so the header has to bring its own distance from the
    // paper's edge.
    PdfBoxStyle inset;
    inset.padding = QMarginsF(20, 20, 20, 20);
    return pdf::box(pdf::column({identityRow(shop, logo, withAddress), vgap(30), invoiceTitleBar(), vgap(30), parties}),
                    inset);
}

PdfItem signatureBlock(const QString& caption) {
    PdfBoxStyle style;
    style.padding = QMarginsF(mm(3), mm(3), mm(3), mm(3));
    style.margin = QMarginsF(0, 0, 0, mm(3));
    return pdf::box(pdf::column({pdf::bar(Qt::black, 2, 120), vgap(4), pdf::text(caption, a4Text())}, 0, Qt::AlignLeft),
                    style);
}

PdfItem documentFooter() {
    PdfBoxStyle signatures;
    signatures.padding = QMarginsF(10, 10, 10, 10);
    PdfBoxStyle credit;
    credit.padding = QMarginsF(10, 10, 10, 10);
    credit.background = Qt::black;
    return pdf::column(
        {pdf::box(pdf::row({{signatureBlock(QStringLiteral("Signature du client"))},
                            {signatureBlock(QStringLiteral("Signature autorisée"))}},
                           0, PdfJustify::SpaceBetween),
                  signatures),
         pdf::box(pdf::text(QStringLiteral("Propulsé par Corvane"), a4Text(6, false, Qt::white, Qt::AlignHCenter)),
                  credit)});
}

// The header must be complete on entry, so names, number and date are worked out before this call.
// The page itself has no margins: header and footer pad themselves, and the flow between them gets
// 20 left, right and bottom, but 0 at the top, where the header's padding already leaves room.
std::unique_ptr<PdfDocument> newA4(PdfItem header, const QString& title) {
    auto doc = std::make_unique<PdfDocument>(PdfPageFormat{QPageSize(QPageSize::A4), QMarginsF()});
    doc->setFontFamily(PdfDocument::helveticaFamily());
    doc->setTitle(title);
    doc->setPageHeader(std::move(header));
    doc->setPageFooter(documentFooter());
    doc->setFlowMargins(QMarginsF(20, 0, 20, 20));
    return doc;
}

// Each row needs five texts in the order of the columns below. Their shares add up to 1 + 6 + 2 +
// 2 + 2 = 13, so the article gets about 256 of the 555 points between the flow margins.
void invoiceTable(PdfDocument& doc, const QList<QStringList>& rows) {
    PdfTableStyle style;
    style.header = a4Text(12, true, Qt::white);
    style.header.background = kAccent;
    style.cell = a4Text(9.6);
    style.cellPaddingX = 5;
    style.cellPaddingY = 5;
    style.rowRuleWidth = 0;
    style.stripe = kStripe;
    style.cellVertical = Qt::AlignVCenter;
    doc.table({{QStringLiteral("SL"), 1, Qt::AlignHCenter},
               {QStringLiteral("Article"), 6, Qt::AlignLeft},
               {QStringLiteral("Quantité"), 2, Qt::AlignHCenter},
               {QStringLiteral("Prix unitaire"), 2, Qt::AlignRight},
               {QStringLiteral("Prix total"), 2, Qt::AlignRight}},
              rows, style);
}

// With totalBox set, amountLine writes its own caption and ignores label, which is why callers
// leave the label empty there.
struct SummaryLine {
    QString label;
    QString value;
    bool totalBox = false;
};

PdfItem amountLine(const SummaryLine& line) {
    if (line.totalBox) {
        PdfBoxStyle box;
        // 150 wide, wider when a large total would otherwise wrap.
        box.minWidth = 150;
        box.padding = QMarginsF(10, 10, 10, 10);
        box.background = kAccent;
        return pdf::row({{pdf::box(pdf::text(QStringLiteral("Montant total: ") + line.value,
                                             a4Text(12, true, Qt::white, Qt::AlignRight)),
                                   box)}},
                        0, PdfJustify::End);
    }
    return pdf::row({{fixedWidth(pdf::text(line.label, a4Text()), 100)},
                     {pdf::text(line.value, a4Text(12, false, Qt::black, Qt::AlignRight)), 1}});
}

// The sums keep a width of 200 and the left side takes what remains, about 355 points of the 555
// in the flow, so a long amount in words has room to wrap without pushing the figures. The lines
// print in the order given.
void invoiceSummary(PdfDocument& doc, const QString& paymentType, const QString& words,
                    const QList<SummaryLine>& lines) {
    PdfItem left = pdf::column({pdf::text(QStringLiteral("Mode de paiement: ") + paymentType, a4Text()), vgap(10),
                                pdf::text(QStringLiteral("Montant en lettres"), a4Text(12, true)), vgap(10),
                                pdf::text(words, a4Text(12, true))},
                               0, Qt::AlignLeft);
    QList<PdfItem> right;
    for (const SummaryLine& line : lines)
        right.append(amountLine(line));
    doc.space(mm(5));
    doc.block(pdf::row({{left, 1}, {fixedWidth(pdf::column(right, 10), 200)}}, 0, PdfJustify::SpaceBetween));
}

// Throws nothing, unlike purchaseTicketLines: a stored price of "abc" prints as "abc" with a line
// total of 0, and the invoice still comes out. No sum is returned, as the summary works from the
// record's own total.
template <typename Line> QList<QStringList> purchaseInvoiceRows(const QList<Line>& products) {
    QList<QStringList> rows;
    int position = 0;
    for (const Line& p : products) {
        // What does not read as a number counts 0 in the total and prints as stored.
        const auto price = readDecimal(p.productPurchasePrice);
        const double quantity = readDecimal(p.productStock).value_or(0.0);
        rows.append({QString::number(++position), p.productName, p.productStock,
                     price ? amount(*price) : p.productPurchasePrice,
                     amount(lineTotal(price.value_or(0.0), quantity))});
    }
    return rows;
}

template <typename Purchase>
PdfResult purchaseInvoiceOf(const Purchase& purchase, const PersonalInformationModel& shop, const QImage& logo) {
    return build([&] {
        const double total = purchase.totalAmount.value_or(0.0);
        const double discount = purchase.discountAmount.value_or(0.0);
        // Done first because it can refuse the document; an unreadable date is refused next, while
        // the header is built.
        const QString words = wordsOrFail(total);
        auto doc = newA4(
            invoiceHeader(shop, logo, false,
                          {QStringLiteral("Facturer à"), purchase.customerName.value_or(QString()),
                           purchase.customerPhone.value_or(QString()), purchase.sellerName.value_or(QString()),
                           purchase.invoiceNumber.value_or(QString()), purchase.purchaseDate.value_or(QString())}),
            QStringLiteral("Facture d'achat"));
        invoiceTable(*doc, purchaseInvoiceRows(
                               purchase.productList.value_or(typename decltype(purchase.productList)::value_type())));
        // "Total:" is the amount before the discount, worked back from the record: 9500 to pay
        // after a discount of 500 prints 10000, then 9500 in the coloured box. A total or discount
        // the record lacks counts as 0.
        invoiceSummary(*doc, purchase.paymentType.value_or(QString()), words,
                       {{QStringLiteral("T.V.A:"), amount(0.0)},
                        {QStringLiteral("Taxe:"), amount(0.0)},
                        {QStringLiteral("à payer:"), amount(purchase.dueAmount)},
                        {QStringLiteral("Réduction:"), amount(discount)},
                        {QStringLiteral("Total:"), amount(total + discount)},
                        {QString(), amount(total), true}});
        return finish(*doc);
    });
}

} // namespace

// Prices come as JSON values here, hence priceOrFail where purchases use decimalOrFail. The first
// price that does not read ends the ticket with a message naming its article.
PdfResult saleTicket(const SaleTransactionModel& sale, const PersonalInformationModel& shop) {
    return build([&] {
        std::unique_ptr<PdfDocument> holder;
        PdfDocument& doc = *newTicket(holder);
        ticketHeader(doc, shop,
                     {sale.sellerName.value_or(QString()), sale.customerName.value_or(QString()),
                      sale.customerPhone.value_or(QString())});
        QList<TicketLine> lines;
        double sum = 0;
        for (const AddToCartModel& line : sale.productList.value_or(QList<AddToCartModel>())) {
            const QString name = line.productName.value_or(QString());
            const double price = priceOrFail(line.subTotal, name);
            // subTotal serves as the price of one unit: "1500" with a quantity of 3 prints 1500 in
            // the price column and 4500 as the line's total.
            const double total = lineTotal(price, double(line.quantity));
            sum = moneyAmount(sum + total);
            lines.append({name, amount(price), QString::number(line.quantity), amount(total)});
        }
        ticketLines(doc, lines);
        tradeTicketBottom(doc,
                          {sum, sale.totalAmount, sale.discountAmount, sale.vat, sale.serviceCharge,
                           sale.paymentType.value_or(QString()), sale.amountReceipt, sale.returnAmount, sale.dueAmount,
                           sale.purchaseDate.value_or(QString())},
                          false);
        return finish(doc);
    });
}

PdfResult purchaseTicket(const PurchaseTransactionModel& purchase, const PersonalInformationModel& shop) {
    return purchaseTicketOf(purchase, shop);
}

PdfResult articlePurchaseTicket(const PurchaseArticleTransactionModel& purchase, const PersonalInformationModel& shop) {
    return purchaseTicketOf(purchase, shop);
}

// A settlement has no article lines, so the rows follow the header directly and no sum is worked
// out. Nothing in this body raises a DocumentError of its own: a date that does not read prints as
// stored.
PdfResult dueTicket(const DueTransactionModel& due, const PersonalInformationModel& shop) {
    return build([&] {
        std::unique_ptr<PdfDocument> holder;
        PdfDocument& doc = *newTicket(holder);
        ticketHeader(doc, shop, {due.sellerName, due.customerName, due.customerPhone});
        ticketRows(doc, {{QStringLiteral("Montant dû"), amount(due.totalDue)},
                         {QStringLiteral("Type pmt"), due.paymentType},
                         {QStringLiteral("Montant réçu"), amount(due.amountReceipt)},
                         {QStringLiteral("Monnaie rendue"), amount(due.returnAmount)},
                         {QStringLiteral("Reste à payer"), amount(due.dueAmountAfterPay)}});
        doc.space(2);
        hyphens(doc, 399, 3);
        doc.space(5);
        doc.text(QStringLiteral("Merci pour votre confiance!"), ticketText(Qt::AlignHCenter));
        doc.space(2);
        doc.text(ticketDate(due.purchaseDate), ticketText());
        doc.space(2);
        return finish(doc);
    });
}

PdfResult saleInvoiceA4(const SaleTransactionModel& sale, const PersonalInformationModel& shop, const QImage& logo) {
    return build([&] {
        const double total = sale.totalAmount.value_or(0.0);
        // "Payé:" below is the total less this value, not the record's amountReceipt: 10000 with
        // 4000 due prints 6000. A record without a due amount therefore shows as paid in full.
        const double due = sale.dueAmount.value_or(0.0);
        const QString words = wordsOrFail(total);
        // Refusals come in a fixed order: the amount in words above, the date while this header is
        // built, then the first unreadable price in the loop. The user is told of the first one
        // only.
        auto doc = newA4(invoiceHeader(shop, logo, true,
                                       {QStringLiteral("Facturé à"), sale.customerName.value_or(QString()),
                                        sale.customerPhone.value_or(QString()), sale.sellerName.value_or(QString()),
                                        sale.invoiceNumber.value_or(QString()), sale.purchaseDate.value_or(QString())}),
                         QStringLiteral("Facture"));
        QList<QStringList> rows;
        int position = 0;
        double sum = 0;
        for (const AddToCartModel& line : sale.productList.value_or(QList<AddToCartModel>())) {
            const QString name = line.productName.value_or(QString());
            const double price = priceOrFail(line.subTotal, name);
            const double lineSum = lineTotal(price, double(line.quantity));
            // Lines of 2 x 1500 and 1 x 750 bring the sum to 3000 and then 3750, the same figures
            // as in the last column of the table.
            sum = moneyAmount(sum + lineSum);
            rows.append(
                {QString::number(++position), name, QString::number(line.quantity), amount(price), amount(lineSum)});
        }
        invoiceTable(*doc, rows);
        // "Total:" is the sum of the lines as printed above it; the record's own
        // VAT, service charge and discount lead from it to the amount to pay.
        invoiceSummary(*doc, sale.paymentType.value_or(QString()), words,
                       {{QStringLiteral("T.V.A:"), amount(sale.vat)},
                        {QStringLiteral("Taxe:"), amount(sale.serviceCharge)},
                        {QStringLiteral("Réduction:"), amount(sale.discountAmount)},
                        {QStringLiteral("Total:"), amount(sum)},
                        {QString(), amount(total), true},
                        {QStringLiteral("Payé:"), amount(total - due)},
                        {QStringLiteral("Montant dû:"), amount(due)}});
        return finish(*doc);
    });
}

PdfResult purchaseInvoiceA4(const PurchaseTransactionModel& purchase, const PersonalInformationModel& shop,
                            const QImage& logo) {
    return purchaseInvoiceOf(purchase, shop, logo);
}

PdfResult articlePurchaseInvoiceA4(const PurchaseArticleTransactionModel& purchase,
                                   const PersonalInformationModel& shop, const QImage& logo) {
    return purchaseInvoiceOf(purchase, shop, logo);
}

PdfResult dueReceiptA4(const DueTransactionModel& due, const PersonalInformationModel& shop, const QImage& logo) {
    return build([&] {
        // The words spell out what is being paid now, payDueAmount, and not the whole debt,
        // totalDue. A debt of 10000 with 4000 paid is therefore written out as four thousand.
        const QString words = wordsOrFail(due.payDueAmount);
        // Read ahead of the layout so that an unreadable date stops the receipt before any item is
        // made.
        const QString date = shortDate(due.purchaseDate);

        PdfTextStyle title = a4Text(25, true, kReceiptTitle);
        title.padding = QMarginsF(10, 0, 10, 0);
        PdfItem parties =
            pdf::row({{pdf::column({pdf::text(QStringLiteral("Reçu de:"), a4Text(12, true)),
                                    pdf::text(due.customerName, a4Text(12, true)),
                                    pdf::text(QStringLiteral("N° de contact:") + due.customerPhone, a4Text())},
                                   0, Qt::AlignLeft)},
                      {pdf::column({pdf::text(QStringLiteral("reçu n°:#") + due.invoiceNumber, a4Text(12, true)),
                                    pdf::text(QStringLiteral("Date:") + date, a4Text())},
                                   0, Qt::AlignLeft)}},
                     0, PdfJustify::SpaceBetween);
        PdfBoxStyle inset;
        inset.padding = QMarginsF(20, 20, 20, 20);
        // Built here and not through invoiceHeader, since a receipt has a centred title of its own
        // and words its parties differently; the padding of 20 is the same.
        PdfItem header =
            pdf::box(pdf::column({identityRow(shop, logo, false), vgap(30),
                                  pdf::row({{pdf::text(QStringLiteral("Reçu"), title)}}, 0, PdfJustify::Center),
                                  vgap(30), parties}),
                     inset);
        auto doc = newA4(header, QStringLiteral("Reçu"));

        // The label has no share and the amount has 1, so the amount takes the rest of the row and
        // its right alignment brings the figures under each other whatever the label's length.
        auto line = [](const QString& label, double value) {
            return pdf::row({{pdf::text(label, a4Text())},
                             {pdf::text(amount(value), a4Text(12, false, Qt::black, Qt::AlignRight)), 1}});
        };
        PdfBoxStyle wordsBox;
        wordsBox.padding = QMarginsF(4, 4, 4, 4);
        wordsBox.background = kPanel;
        PdfItem left = pdf::column({pdf::text(QStringLiteral("Montant en lettres"), a4Text(12, true)), vgap(10),
                                    pdf::box(pdf::text(words, a4Text()), wordsBox)});
        PdfBoxStyle sides;
        sides.padding = QMarginsF(10, 0, 10, 0);
        PdfItem right = pdf::column({line(QStringLiteral("Total dû"), due.totalDue), vgap(4), pdf::bar(kPanel, 3),
                                     pdf::box(pdf::column({line(QStringLiteral("Montant payé"), due.payDueAmount),
                                                           line(QStringLiteral("Reste à payer"), due.dueAmountAfterPay),
                                                           line(QStringLiteral("Monnaie rendue"), due.returnAmount)}),
                                              sides)});
        PdfBoxStyle panel;
        panel.padding = QMarginsF(10, 10, 10, 10);
        panel.background = Qt::white;
        panel.radius = 10;
        doc->space(mm(5));
        // Both sides have a share of 1 with 20 between them. Of the 555 points in the flow, the
        // panel's padding takes 20 and the gap another 20, which leaves about 257 for each side.
        doc->block(pdf::box(pdf::row({{left, 1}, {right, 1}}, 20), panel));
        return finish(*doc);
    });
}

QImage defaultDocumentLogo() {
    // The bag icon of the square sign-in logo: the wide wordmark would lose its
    // ends in the disc.
    const QImage square(QStringLiteral(":/images/signin_logo.png"));
    // The crop is measured on a 512 x 512 picture, where it ends at 362 across and 282 down. On
    // any other size these coordinates would cut the wrong part, so such an image is used whole;
    // only when the file does not load is the wide logo tried.
    if (square.width() == 512 && square.height() == 512)
        return square.copy(QRect(150, 70, 212, 212));
    return square.isNull() ? QImage(QStringLiteral(":/images/logo.png")) : square;
}

} // namespace tindrel
