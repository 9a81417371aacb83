/*
 * Shows a stored sale with its shop profile as an invoice page that can be finished, previewed or
 * printed as a ticket. The constructor stores record, profile and options, then builds the whole
 * sheet from them; preview and ticket later use the same stored copies. The saleLine helpers
 * produce the values of a line, and the sub-total reuses the line total helper so that it agrees
 * with the table. Text widgets are remembered as they are created, and the text accessors read
 * from them. Finishing depends on the options: go to the point of sale or leave this page, and
 * optionally have the shop profile reloaded.
 */
#include "sale_invoice.h"

#include "core/util/format.h"
#include "core/util/helpers.h"
#include "core/util/numbers.h"
#include "provider/providers.h"
#include "screens/invoice/invoice_kit.h"
#include "screens/invoice_preview/view_invoice_pdf.h"
#include "shell/frame/nav_table.h"
#include "shell/frame/navigator.h"
#include "shell/kit/icons.h"
#include "shell/theme/responsive.h"

#include <QCoreApplication>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace tindrel {

using namespace invoice;

namespace {

// These depend on kColumns: 800 - 2 x 28 = 744 = 290 + 110 + 172 + 172. Adjust them together.
constexpr int kSheetWidth = 800;
constexpr int kPadding = 28;
// Product, quantity, unit price, line total: the content width of the sheet.
const QList<int> kColumns{290, 110, 172, 172};

// The unnamed namespace keeps this apart from the function of the same name in
// purchase_invoice.cpp. Null entries become empty strings, which matters for sale lines, where the
// serial text widget may be absent.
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

} // namespace

// Despite its name, subTotal holds the price of one unit: saleLineTotal multiplies it by the
// quantity. A missing value and a JSON null both give an empty text, distinct from a price of 0.
QString saleLineUnitPrice(const AddToCartModel& line) {
    if (!line.subTotal || line.subTotal->is_null())
        return QString();
    return moneyText(toNum(line.subTotal));
}

// A subTotal of 1500 with quantity 3 gives 4500. The result is not rounded here; callers pass it
// to moneyText or moneyShown.
double saleLineTotal(const AddToCartModel& line) {
    return toNum(line.subTotal) * double(line.quantity);
}

// buildSheet relies on the empty result to leave out the serial row altogether.
QString saleLineSerialText(const AddToCartModel& line) {
    const QStringList serials = line.serialNumbers();
    if (serials.isEmpty())
        return QString();
    return QStringLiteral("En série: [") + serials.join(QStringLiteral(", ")) + u']';
}

// The record and profile must be in their members before the body runs, because buildSheet reads
// the members and not the parameters, which have been moved from.
SaleInvoice::SaleInvoice(SaleTransactionModel sale, PersonalInformationModel profile, Options options, QWidget* parent)
    : QWidget(parent)
    , m_sale(std::move(sale))
    , m_profile(std::move(profile))
    , m_options(options) {
    setObjectName(QStringLiteral("saleInvoice"));
    // Needed for a QWidget subclass to paint its style sheet background.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#saleInvoice { background: white; }"));

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("invoiceScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, #invoiceScrollContent { background: white; }"));
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("invoiceScrollContent"));
    auto* contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(0, 0, 0, 100);
    contentColumn->addWidget(buildSheet(), 0, Qt::AlignHCenter | Qt::AlignTop);
    // Absorbs leftover height so that a short invoice stays at the top of a tall window.
    contentColumn->addStretch(1);
    scroll->setWidget(content);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_gate = new ProfileGate(scroll, this);
    column->addWidget(m_gate);

    m_actions = invoiceActions(this, QStringLiteral("Imprimer la facture"), &SaleInvoice::finish,
                               &SaleInvoice::openPreview, &SaleInvoice::printTicket);
    // Room below the sheet so the floating buttons never hide its last rows.
    m_actions->keepRoomIn(contentColumn);
}

// Fills the sheet in reading order and appends the text widgets to the member lists. Those lists
// are not cleared first, so a second call would leave the accessors returning the rows twice.
QWidget* SaleInvoice::buildSheet() {
    auto* sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("invoiceSheet"));
    sheet->setAttribute(Qt::WA_StyledBackground, true);
    sheet->setStyleSheet(QStringLiteral("#invoiceSheet { background: white; }"));
    sheet->setFixedWidth(kSheetWidth);
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(6);

    column->addWidget(shopHeader(m_profile, 70, &m_header));
    column->addSpacing(12);
    m_title = sheetText(QStringLiteral("FACTURE"), 30, 700, kAccent, Qt::AlignHCenter);
    m_title->setObjectName(QStringLiteral("invoiceTitle"));
    column->addWidget(m_title);
    column->addSpacing(12);

    // One stored date serves as both invoice date and due date in the rows below.
    const QString date = datePart(m_sale.purchaseDate);
    const QList<std::pair<QString, QString>> party{
        {QStringLiteral("Facturer à:"), QStringLiteral("Facture# ") + m_sale.invoiceNumber.value_or(QString())},
        {m_sale.customerName.value_or(QString()), QStringLiteral("Vendeur: ") + sellerOrAdmin(m_sale.sellerName)},
        {m_sale.customerType.value_or(QString()), QStringLiteral("Date:") + date},
        {QStringLiteral("Téléphone:") + m_sale.customerPhone.value_or(QString()),
         QStringLiteral("Date d'échéance:") + date},
    };
    for (const auto& [left, right] : party) {
        const SideRow row = addSideRow(column, left, right);
        m_party.append(QList<SheetText*>{row.left, row.right});
    }
    column->addSpacing(16);

    column->addWidget(tableHead({QStringLiteral("Produit"), QStringLiteral("Quantité"), QStringLiteral("Prix unitaire"),
                                 QStringLiteral("Prix total")},
                                kColumns, kAccent));
    // A sale without a product list is treated as one with no lines: the table head and totals
    // still appear.
    for (const AddToCartModel& line : m_sale.productList.value_or(QList<AddToCartModel>())) {
        // Name and serial numbers are stacked in one widget, so the row still hands tableRow four
        // cells for the four columns.
        auto* product = new QWidget;
        auto* productColumn = new QVBoxLayout(product);
        productColumn->setContentsMargins(0, 0, 0, 0);
        productColumn->setSpacing(2);
        SheetText* name = sheetText(line.productName.value_or(QString()), 14);
        productColumn->addWidget(name);
        const QString serialText = saleLineSerialText(line);
        // Stays null when the line has no serial numbers. It is stored in m_lines all the same, so
        // that quantity, unit price and total keep their positions there.
        SheetText* serial = nullptr;
        if (!serialText.isEmpty()) {
            serial = sheetText(serialText, 12, 400, kGreyText, Qt::AlignLeft, 5);
            serial->setObjectName(QStringLiteral("serialText"));
            productColumn->addWidget(serial);
        }
        SheetText* quantity = sheetText(QString::number(line.quantity), 14);
        SheetText* unit = sheetText(xof(saleLineUnitPrice(line)), 14);
        SheetText* total = sheetText(xof(moneyText(saleLineTotal(line))), 14, 400, 0xFF111827, Qt::AlignRight);
        column->addWidget(tableRow({product, quantity, unit, total}, kColumns));
        // The separator is a widget of its own below the row and is not recorded in m_lines, so
        // lineRows has one entry per sale line.
        auto* rule = new Band(QColor::fromRgba(kRuleGrey));
        rule->setFixedHeight(1);
        column->addWidget(rule);
        // Five entries against four columns: the product cell contributes both name and serial
        // text.
        m_lines.append(QList<SheetText*>{name, serial, quantity, unit, total});
    }
    column->addSpacing(16);

    // Apart from the sub-total, the amounts are those of the record, with 0 for a missing one, so
    // the same eight rows appear for every sale. The flag selects the row that gets the accent
    // band.
    const QList<std::tuple<QString, QString, bool>> totals{
        {QStringLiteral("Sous-total"), xof(getTotalAmount()), false},
        {QStringLiteral("TVA totale"), xof(moneyText(m_sale.vat.value_or(0))), false},
        {QStringLiteral("Frais de service"), xof(moneyText(m_sale.serviceCharge.value_or(0))), false},
        {QStringLiteral("Remise"), xof(moneyText(m_sale.discountAmount.value_or(0))), false},
        {QStringLiteral("Total à payer"), xof(moneyText((m_sale.totalAmount.value_or(0)))), true},
        {QStringLiteral("Montant réçu"), xof(moneyText((m_sale.amountReceipt.value_or(0)))), false},
        {QStringLiteral("Monnaie rendue"), xof(moneyText((m_sale.returnAmount.value_or(0)))), false},
        {QStringLiteral("dû"), xof(moneyText(m_sale.dueAmount.value_or(0))), false},
    };
    for (const auto& [label, value, band] : totals) {
        const TotalRow row =
            addTotalRow(column, label, value, 170, 230, band ? std::optional<QRgb>(kAccent) : std::nullopt);
        m_totals.append(QList<SheetText*>{row.label, row.value});
    }
    return sheet;
}

// Adds the line amounts after moneyShown, not the raw products: lines shown as 4500 and 1200 give
// 5700. Missing or empty product lists give the text for 0.
QString SaleInvoice::getTotalAmount() const {
    double sum = 0;
    for (const AddToCartModel& line : m_sale.productList.value_or(QList<AddToCartModel>()))
        sum += moneyShown(saleLineTotal(line)); // the lines as shown add up to the sub-total
    return moneyText(sum);
}

QString SaleInvoice::titleText() const {
    return m_title->text();
}

QStringList SaleInvoice::headerTexts() const {
    return textsOf(m_header);
}

QList<QStringList> SaleInvoice::partyRows() const {
    return textsOf(m_party);
}

// The second text of a row is empty when the line has no serial numbers.
QList<QStringList> SaleInvoice::lineRows() const {
    return textsOf(m_lines);
}

QList<QStringList> SaleInvoice::totalRows() const {
    return textsOf(m_totals);
}

// The two options act independently. Without a navigator the page change is skipped, but a
// requested profile refresh is still scheduled.
void SaleInvoice::finish() {
    shell::Navigator* navigator = shell::Navigator::of(this);
    if (navigator) {
        // After a sale, one fresh point of sale is the only page: the payment
        // page and the old cart beneath must not pile up sale after sale.
        if (m_options.isPosScreen)
            shell::navigateTo(this, shell::NavIndex::kPosSale);
        else
            navigator->popIfOnTop(this);
    }
    // The timer is bound to the application object because a single shot bound to this page would
    // be dropped if the page were destroyed first. The lambda captures nothing for the same
    // reason.
    if (m_options.refreshProfile) {
        // On the next turn, after the page change: the page may be gone by then.
        QTimer::singleShot(0, QCoreApplication::instance(), [] { profileDetailsProvider().invalidate(); });
    }
}

// Each call creates a new preview from the stored record and profile.
void SaleInvoice::openPreview() {
    shell::pushPage(this, new ViewSalePDF(m_sale, m_profile));
}

// The invoice:: prefix is required: inside the class, the plain name finds this member and hides
// the namespace function. The QPointer becomes null if the page is destroyed, so a holder can tell
// that it is gone.
void SaleInvoice::printTicket() {
    invoice::printTicket(invoiceDocuments().saleTicket, QPointer<QWidget>(this), m_sale, m_profile);
}

// Sets the button form for the current device class first, then positions the buttons. It relies
// on m_actions having been set by the constructor.
void SaleInvoice::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_actions->setIconsOnly(shell::Responsive::isMobileDevice(this));
    m_actions->place();
}

} // namespace tindrel
