/*
 * Turns a stored purchase into an on-screen invoice. Either kind of purchase record is first
 * reduced to one PurchaseSheet; the shared page combines it with the shop profile to fill the
 * header, party rows, item table and totals while it is being constructed. The two subclasses
 * supply what differs: picture size, the route opened after a save, and callbacks that make the
 * preview or print the ticket from the full record. The text accessors read the kept text widgets
 * back, not the sheet data. Nothing rebuilds the sheet later, so another record needs a new page.
 */
#include "purchase_invoice.h"

#include "core/util/format.h"
#include "core/util/numbers.h"
#include "screens/invoice/invoice_kit.h"
#include "screens/invoice_preview/view_invoice_pdf.h"
#include "shell/frame/navigator.h"
#include "shell/kit/icons.h"
#include "shell/theme/responsive.h"

#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tindrel {

using namespace invoice;

namespace {

// Width less padding on both sides must equal the sum of kColumns: 700 - 2 x 24 = 652 = 236 + 96 +
// 160 + 160. Change one of the three and the others have to follow.
constexpr int kSheetWidth = 700;
constexpr int kPadding = 24;
// Product, quantity, unit price, line total: the content width of the sheet.
const QList<int> kColumns{236, 96, 160, 160};
// Nothing is charged for these: zero in the same money text as every other figure.
const QString kFixedZero = QStringLiteral("XOF ") + moneyText(0);

// A null entry becomes an empty string instead of being dropped, so positions in the result match
// positions in the list of widgets.
QStringList textsOf(const QList<SheetText*>& texts) {
    QStringList out;
    for (const SheetText* t : texts)
        out.append(t ? t->text() : QString());
    return out;
}

QList<QStringList> textsOf(const QList<QList<SheetText*>>& rows) {
    QList<QStringList> out;
    for (const auto& row : rows)
        out.append(textsOf(row));
    return out;
}

// The two record types share field names but no base type here, hence a template. The supplier is
// read from the record's customer fields. Missing texts become empty and missing amounts 0, while
// the date and seller stay optional because datePart and sellerOrAdmin take them in that form.
template <typename Purchase> PurchaseSheet sheetOf(const Purchase& purchase) {
    PurchaseSheet sheet;
    sheet.invoiceNumber = purchase.invoiceNumber.value_or(QString());
    sheet.supplierName = purchase.customerName.value_or(QString());
    sheet.supplierPhone = purchase.customerPhone.value_or(QString());
    sheet.supplierType = purchase.customerType.value_or(QString());
    sheet.purchaseDate = purchase.purchaseDate;
    sheet.sellerName = purchase.sellerName;
    sheet.discountAmount = purchase.discountAmount.value_or(0);
    sheet.totalAmount = purchase.totalAmount.value_or(0);
    sheet.dueAmount = purchase.dueAmount.value_or(0);
    // A record without a product list gives a sheet without lines. The values follow the order of
    // Line's fields (name, quantity, unit price); all three are strings, so a swapped pair would
    // still compile.
    if (purchase.productList) {
        for (const auto& item : *purchase.productList)
            sheet.lines.append({item.productName, item.productStock, item.productPurchasePrice});
    }
    return sheet;
}

} // namespace

PurchaseSheet PurchaseSheet::of(const PurchaseTransactionModel& purchase) {
    return sheetOf(purchase);
}

PurchaseSheet PurchaseSheet::of(const PurchaseArticleTransactionModel& purchase) {
    return sheetOf(purchase);
}

// Both factors are stored as text, so they are converted before multiplying: "1500" and "2" give
// 3000.
double purchaseLineTotal(const PurchaseSheet::Line& line) {
    // The same reading for the line and the sub-total, so the sub-total is the sum of the lines shown.
    return toNum(line.unitPrice) * toNum(line.quantity);
}

// The members buildSheet reads, m_sheet and m_pictureSide, are set in the initializer list, before
// the body calls it. m_pictureSide is declared ahead of m_kind and so takes its value before kind
// is moved from.
PurchaseInvoicePage::PurchaseInvoicePage(PurchaseSheet sheet, const PersonalInformationModel& profile,
                                         bool isPurchaseScreen, Kind kind, QWidget* parent)
    : QWidget(parent)
    , m_sheet(std::move(sheet))
    , m_isPurchaseScreen(isPurchaseScreen)
    , m_pictureSide(kind.pictureSide)
    , m_kind(std::move(kind)) {
    setObjectName(QStringLiteral("purchaseInvoice"));
    // A QWidget subclass does not paint a style sheet background without this attribute. The id
    // selector keeps the white background from cascading to the child widgets.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#purchaseInvoice { background: white; }"));

    // Both ways: a long purchase keeps its last lines and totals within reach.
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // The content grows with the viewport but not below its minimum size, so a window narrower
    // than the fixed-width sheet scrolls sideways instead of squeezing the columns.
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, #invoiceScrollContent { background: white; }"));
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("invoiceScrollContent"));
    auto* contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(0, 0, 0, 100);
    contentColumn->addWidget(buildSheet(profile), 0, Qt::AlignHCenter | Qt::AlignTop);
    // Takes up the spare height when the viewport is taller than the invoice, which keeps the
    // sheet at the top.
    contentColumn->addStretch(1);
    // QScrollArea needs the content's layout to be in place before this call, so the column is
    // filled first.
    scroll->setWidget(content);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_gate = new ProfileGate(scroll, this);
    column->addWidget(m_gate);

    m_actions = invoiceActions(this, QStringLiteral("Imprimer la facture"), &PurchaseInvoicePage::finish,
                               &PurchaseInvoicePage::openPreview, &PurchaseInvoicePage::printTicket);
    // Room below the sheet so the floating buttons never hide its last rows.
    m_actions->keepRoomIn(contentColumn);
}

// Creates the sheet from top to bottom and records its text widgets in m_header, m_title, m_party,
// m_lines and m_totals on the way. It appends to those lists without clearing them, so it is meant
// to run once, from the constructor.
QWidget* PurchaseInvoicePage::buildSheet(const PersonalInformationModel& profile) {
    auto* sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("invoiceSheet"));
    sheet->setAttribute(Qt::WA_StyledBackground, true);
    sheet->setStyleSheet(QStringLiteral("#invoiceSheet { background: white; }"));
    sheet->setFixedWidth(kSheetWidth);
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(6);

    column->addWidget(shopHeader(profile, m_pictureSide, &m_header));
    column->addSpacing(12);
    m_title = sheetText(QStringLiteral("FACTURE"), 30, 700, kAccent, Qt::AlignHCenter);
    m_title->setObjectName(QStringLiteral("invoiceTitle"));
    column->addWidget(m_title);
    column->addSpacing(12);

    // The record's single date fills both the date and the due date cells below.
    const QString date = datePart(m_sheet.purchaseDate);
    const QList<std::pair<QString, QString>> party{
        {QStringLiteral("Facture à:"), QStringLiteral("Facture# ") + m_sheet.invoiceNumber},
        {m_sheet.supplierName, QStringLiteral("Vendeur: ") + sellerOrAdmin(m_sheet.sellerName)},
        {m_sheet.supplierType, QStringLiteral("Date:") + date},
        {QStringLiteral("Téléphone:") + m_sheet.supplierPhone, QStringLiteral("Date d'échéance:") + date},
    };
    // Both sides of a row are kept together, so partyRows returns left and right pairs in display
    // order.
    for (const auto& [left, right] : party) {
        const SideRow row = addSideRow(column, left, right);
        m_party.append(QList<SheetText*>{row.left, row.right});
    }
    column->addSpacing(16);

    column->addWidget(tableHead({QStringLiteral("Produit"), QStringLiteral("Quantité"), QStringLiteral("Prix unitaire"),
                                 QStringLiteral("Prix total")},
                                kColumns, kAccent));
    // A line's cells follow the order of kColumns, and the same order goes into m_lines for
    // lineRows.
    for (const PurchaseSheet::Line& line : m_sheet.lines) {
        SheetText* name = sheetText(line.name, 14);
        SheetText* quantity = sheetText(line.quantity, 14);
        // An empty stored price is passed on as an empty text, which keeps it apart from a stored
        // "0". The line total beside it is still calculated, with the empty price counting as 0.
        SheetText* unit = sheetText(xof(line.unitPrice.isEmpty() ? QString() : moneyText(toNum(line.unitPrice))), 14);
        SheetText* total = sheetText(xof(moneyText(purchaseLineTotal(line))), 14, 400, 0xFF111827, Qt::AlignRight);
        column->addWidget(tableRow({name, quantity, unit, total}, kColumns));
        m_lines.append(QList<SheetText*>{name, quantity, unit, total});
    }
    column->addSpacing(16);

    // The sub-total is recomputed from the lines, while discount, total and due come from the
    // record. The paid amount is derived: a total of 10000 with 2500 due shows 7500 paid. The flag
    // marks the one row drawn with the accent band.
    const QList<std::tuple<QString, QString, bool>> totals{
        {QStringLiteral("Sous-total"), xof(getTotalAmount()), false},
        {QStringLiteral("TVA totale"), kFixedZero, false},
        {QStringLiteral("Remise"), xof(moneyText(m_sheet.discountAmount)), false},
        {QStringLiteral("Frais de livraison"), kFixedZero, false},
        {QStringLiteral("Total à payer"), xof(moneyText(m_sheet.totalAmount)), true},
        {QStringLiteral("Payé"), xof(moneyText(m_sheet.totalAmount - m_sheet.dueAmount)), false},
        {QStringLiteral("dû"), xof(moneyText(m_sheet.dueAmount)), false},
    };
    for (const auto& [label, value, band] : totals) {
        const TotalRow row =
            addTotalRow(column, label, value, 170, 230, band ? std::optional<QRgb>(kAccent) : std::nullopt);
        m_totals.append(QList<SheetText*>{row.label, row.value});
    }
    return sheet;
}

// Each line goes through moneyShown before it is added, instead of formatting the raw sum once at
// the end. Lines shown as 3000 and 1200 give 4200; a sheet without lines gives the text for 0.
QString PurchaseInvoicePage::getTotalAmount() const {
    double sum = 0;
    for (const PurchaseSheet::Line& line : m_sheet.lines)
        sum += moneyShown(purchaseLineTotal(line)); // the lines as shown add up to the sub-total
    return moneyText(sum);
}

QString PurchaseInvoicePage::titleText() const {
    return m_title->text();
}

QStringList PurchaseInvoicePage::headerTexts() const {
    return textsOf(m_header);
}

QList<QStringList> PurchaseInvoicePage::partyRows() const {
    return textsOf(m_party);
}

QList<QStringList> PurchaseInvoicePage::lineRows() const {
    return textsOf(m_lines);
}

QList<QStringList> PurchaseInvoicePage::totalRows() const {
    return textsOf(m_totals);
}

// Without a navigator around this page there is nowhere to go, and the call does nothing. After a
// save it opens the route given by the subclass; otherwise it asks to pop this page, and only if
// it is on top.
void PurchaseInvoicePage::finish() {
    shell::Navigator* navigator = shell::Navigator::of(this);
    if (!navigator)
        return;
    if (m_isPurchaseScreen)
        navigator->pushNamed(m_kind.purchaseRoute);
    else
        navigator->popIfOnTop(this);
}

// makePreview builds a new page on every call, so no preview is shared between openings. An empty
// callback makes this a no-op, and printTicket below follows the same rule.
void PurchaseInvoicePage::openPreview() {
    if (m_kind.makePreview)
        shell::pushPage(this, m_kind.makePreview());
}

void PurchaseInvoicePage::printTicket() {
    if (m_kind.printTicket)
        m_kind.printTicket(this);
}

// The button style is chosen before place() so that the positions are worked out for the form
// actually shown. m_actions is used unchecked because the constructor has already set it.
void PurchaseInvoicePage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_actions->setIconsOnly(shell::Responsive::isMobileDevice(this));
    m_actions->place();
}

// The base class is initialised before m_purchase, so the sheet and both lambdas have taken their
// copies by the time purchase is moved from. The lambdas own their copies of record and profile
// and do not refer back to this object.
PurchaseInvoice::PurchaseInvoice(PurchaseTransactionModel purchase, PersonalInformationModel profile,
                                 bool isPurchaseScreen, QWidget* parent)
    : PurchaseInvoicePage(PurchaseSheet::of(purchase), profile, isPurchaseScreen,
                          {70, QStringLiteral("/purchase"),
                           [purchase, profile]() -> QWidget* { return new ViewPurchasePDF(purchase, profile); },
                           [purchase, profile](QWidget* context) {
                               invoice::printTicket(invoiceDocuments().purchaseTicket, QPointer<QWidget>(context),
                                                    purchase, profile);
                           }},
                          parent)
    , m_purchase(std::move(purchase)) {}

// Same construction order as PurchaseInvoice: purchase must stay intact until the base has
// received the sheet and callbacks. Only the record type, picture size, route, preview page and
// ticket document differ.
PurchaseArticleInvoice::PurchaseArticleInvoice(PurchaseArticleTransactionModel purchase,
                                               PersonalInformationModel profile, bool isPurchaseScreen, QWidget* parent)
    : PurchaseInvoicePage(PurchaseSheet::of(purchase), profile, isPurchaseScreen,
                          {100, QStringLiteral("/purchase_article"),
                           [purchase, profile]() -> QWidget* { return new ViewPurchaseArticlePDF(purchase, profile); },
                           [purchase, profile](QWidget* context) {
                               invoice::printTicket(invoiceDocuments().purchaseArticleTicket,
                                                    QPointer<QWidget>(context), purchase, profile);
                           }},
                          parent)
    , m_purchase(std::move(purchase)) {}

} // namespace tindrel
