/*
 * Shows the receipt of a payment on a due balance, in a layout chosen by the window's width.
 * DueInvoice builds both forms up front, its own sheet and a TabDueInvoice, and puts them in a
 * stack; applyLayout() picks one at construction and on each resize. Each form writes its texts
 * once from its own copy of the transaction and profile, and keeps pointers to the text widgets so
 * that texts() and wideTexts() can report what is displayed. From either form the user can leave
 * the receipt or open the PDF preview, and the main sheet can also print a ticket.
 */
#include "due_invoice.h"

#include "core/util/format.h"
#include "core/util/numbers.h"
#include "screens/invoice/invoice_kit.h"
#include "screens/invoice_preview/view_invoice_pdf.h"
#include "shell/frame/navigator.h"
#include "shell/kit/icons.h"
#include "shell/kit/kit_font.h"
#include "shell/theme/colors.h"
#include "shell/theme/responsive.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace tindrel {

using namespace invoice;

namespace {

// The widest and narrowest the receipt sheet may get; applyLayout() fits it between these two.
constexpr int kWideWidth = 700;
constexpr int kNarrowestReceipt = 360;

// A null entry becomes an empty string instead of being skipped, so each text keeps its position
// in the list.
QStringList textsOf(const QList<SheetText*>& texts) {
    QStringList out;
    for (const SheetText* t : texts)
        out.append(t ? t->text() : QString());
    return out;
}

// Keeps one inner list per row, so rows of different lengths, such as the lone billing label of
// the tablet form, remain recognisable.
QList<QStringList> textsOf(const QList<QList<SheetText*>>& rows) {
    QList<QStringList> out;
    for (const auto& row : rows)
        out.append(textsOf(row));
    return out;
}

// The one-row table as wide as the receipt: two columns sharing its width.
// The receipt's own number, under its own label: the invoice it settles has its column.
QString receiptNumberText(const DueTransactionModel& due) {
    return QStringLiteral("Reçu n°: ") + due.invoiceNumber;
}

// The number of the sale or purchase the payment settles; a payment on the
// opening balance, or one stored without the number, settles no invoice.
QString settledInvoiceText(const DueTransactionModel& due) {
    // The dash replaces only an unset number; a number stored as an empty string is shown as it
    // is.
    return due.saleInvoiceNumber.value_or(QStringLiteral("—"));
}

// Titles and values are separate rows that line up only because both use side margins of 10 and
// give each column the same stretch. The lists should therefore have the same length. Only the
// value cells are returned, which is why callers keep the titles themselves.
QList<SheetText*> addOneRowTable(QVBoxLayout* column, const QStringList& titles, const QStringList& values) {
    auto* head = new Band(QColor::fromRgba(kAccent));
    head->setObjectName(QStringLiteral("tableHead"));
    head->setFixedHeight(34);
    auto* headRow = new QHBoxLayout(head);
    headRow->setContentsMargins(10, 0, 10, 0);
    for (int i = 0; i < titles.size(); ++i) {
        auto* title = new QLabel(titles.at(i), head);
        title->setTextFormat(Qt::PlainText);
        title->setFont(shell::kitFont(14, 700));
        title->setStyleSheet(QStringLiteral("color: white;"));
        // The last column is aligned right and the others left; with two titles, the first is left
        // and the second right. The value cells below follow the same rule, so an amount sits
        // under its heading.
        title->setAlignment(Qt::AlignVCenter | (i + 1 == titles.size() ? Qt::AlignRight : Qt::AlignLeft));
        headRow->addWidget(title, 1);
    }
    column->addWidget(head);
    // This layout has no parent until addLayout() below gives it to the column, which then owns
    // it.
    auto* row = new QHBoxLayout;
    row->setContentsMargins(10, 6, 10, 6);
    QList<SheetText*> cells;
    for (int i = 0; i < values.size(); ++i) {
        SheetText* cell =
            sheetText(values.at(i), 14, 400, 0xFF111827, i + 1 == values.size() ? Qt::AlignRight : Qt::AlignLeft);
        row->addWidget(cell, 1);
        cells.append(cell);
    }
    column->addLayout(row);
    auto* rule = new Band(QColor::fromRgba(kRuleGrey));
    rule->setFixedHeight(1);
    column->addWidget(rule);
    return cells;
}

QWidget* scrollBoth(QWidget* content, const QString& background) {
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // The content fills the viewport when there is room but is not squeezed below its minimum
    // size; beyond that point the scroll bars take over in either direction. Fixed widths inside,
    // such as the receipt's, depend on this.
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: %1; }").arg(background));
    scroll->setWidget(content);
    return scroll;
}

} // namespace

// Closes the receipt and, when `returnTo` lies beneath it, the pages between the two. With pages 0
// to 3, the receipt at 3 and `returnTo` at 1, two pops leave page 1 on top; without `returnTo` a
// single pop leaves page 2. A page that is in no navigator, or that the navigator does not know,
// closes nothing.
void closeReceiptPages(QWidget* page, QWidget* returnTo) {
    shell::Navigator* navigator = shell::Navigator::of(page);
    if (!navigator)
        return;
    const int own = navigator->indexOfPage(page);
    if (own < 0)
        return;
    int keep = own - 1; // the page under the receipt stays on top
    if (returnTo) {
        const int target = navigator->indexOfPage(returnTo);
        // A target that is missing, or not below the receipt, is ignored, and the default of
        // closing down to the page underneath applies.
        if (target >= 0 && target < own)
            keep = target;
    }
    // pop() refuses to close the last page, so the window is never left empty.
    while (navigator->depth() - 1 > keep && navigator->pop()) {
    }
}

// ---- tablet layout

TabDueInvoice::TabDueInvoice(DueTransactionModel due, PersonalInformationModel profile, QWidget* parent)
    : QWidget(parent)
    , m_due(std::move(due))
    , m_profile(std::move(profile)) {
    setObjectName(QStringLiteral("tabDueInvoice"));
    // A QWidget subclass does not paint a style sheet background without this attribute. The rule
    // is addressed by object name so that the colour does not spread to the child widgets.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#tabDueInvoice { background: %1; }").arg(shell::colors::css(0xFFF3F4F6)));

    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tabDuePage"));
    page->setStyleSheet(QStringLiteral("#tabDuePage { background: %1; }").arg(shell::colors::css(0xFFF3F4F6)));
    auto* pageColumn = new QVBoxLayout(page);
    // The large bottom margin leaves space under the card for the floating buttons, which lie over
    // the page and take no room in its layout.
    pageColumn->setContentsMargins(0, 24, 0, 110);
    m_card = new QWidget;
    m_card->setObjectName(QStringLiteral("tabDueCard"));
    m_card->setAttribute(Qt::WA_StyledBackground, true);
    m_card->setStyleSheet(QStringLiteral("#tabDueCard { background: white; border-radius: 12px; }"));
    pageColumn->addWidget(m_card, 0, Qt::AlignHCenter | Qt::AlignTop);
    pageColumn->addStretch(1);

    auto* column = new QVBoxLayout(m_card);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(6);
    // Besides returning the header widget, the call fills m_header with its text widgets, which
    // texts() reads later.
    column->addWidget(shopHeader(m_profile, 100, &m_header));
    column->addSpacing(12);
    m_title = sheetText(QStringLiteral("Solde dû"), 30, 700, 0xFF111827, Qt::AlignHCenter);
    column->addWidget(m_title);
    column->addSpacing(12);

    SheetText* billTo = sheetText(QStringLiteral("Facturer à:"), 14);
    column->addWidget(billTo);
    // The billing label stands alone on its line here, so the first row of m_party has one text
    // and the following ones have two.
    m_party.append(QList<SheetText*>{billTo});
    const QString date = datePart(m_due.purchaseDate);
    const QList<std::pair<QString, QString>> party{
        {m_due.customerName, receiptNumberText(m_due)},
        {m_due.customerType, QStringLiteral("Date:") + date},
        {QStringLiteral("Téléphone:") + m_due.customerPhone, QStringLiteral("Date d'échéance:") + date},
    };
    for (const auto& [left, right] : party) {
        const SideRow row = addSideRow(column, left, right);
        m_party.append(QList<SheetText*>{row.left, row.right});
    }
    column->addSpacing(16);
    // The titles are kept as plain strings because the table returns only its value cells; texts()
    // takes them from here.
    m_tableHead = {QStringLiteral("N° de facture"), QStringLiteral("Total dû")};
    m_tableRow = addOneRowTable(column, m_tableHead, {settledInvoiceText(m_due), moneyText(m_due.totalDue)});
    column->addSpacing(16);
    // The flag marks the line that gets the accent band, the total due. These lines are not shared
    // with the receipt in buildWide(), whose last two labels differ, so a change to one list has
    // to be considered for the other.
    const QList<std::tuple<QString, QString, bool>> summary{
        {QStringLiteral("Total dû"), xof(moneyText(m_due.totalDue)), true},
        {QStringLiteral("Montant payé"), xof(moneyText(m_due.payDueAmount)), false},
        {QStringLiteral("Restant dû"), xof(moneyText(m_due.dueAmountAfterPay)), false},
        {QStringLiteral("Frais de livraison"), xof(moneyText(0)), false},
    };
    for (const auto& [label, value, band] : summary) {
        const TotalRow row =
            addTotalRow(column, label, value, 170, 230, band ? std::optional<QRgb>(kAccent) : std::nullopt);
        m_summary.append(QList<SheetText*>{row.label, row.value});
    }

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_gate = new ProfileGate(scrollBoth(page, shell::colors::css(0xFFF3F4F6)), this);
    outer->addWidget(m_gate);

    // The button callbacks hold a QPointer rather than `this`, so a click handled after the widget
    // is destroyed does nothing.
    QPointer<TabDueInvoice> self(this);
    m_actions = new FloatingActions(
        {
            {QStringLiteral("cancelButton"), QStringLiteral("Annuler"), int(shell::KitIcon::Close),
             int(shell::KitIcon::Close),
             [self] {
                 if (self)
                     self->cancel();
             }},
            {QStringLiteral("printButton"), QStringLiteral("La facture d'impression"), int(shell::KitIcon::Print),
             int(shell::KitIcon::Print),
             [self] {
                 if (self)
                     self->openPreview();
             }},
        },
        kAccent, this);
}

ReceiptTexts TabDueInvoice::texts() const {
    // The values are matched to the fields by position, and several have the same type, so a
    // swapped pair would compile; wideTexts() uses the same order.
    return {textsOf(m_header), m_title->text(), textsOf(m_party), m_tableHead, textsOf(m_tableRow), textsOf(m_summary)};
}

void TabDueInvoice::cancel() {
    closeReceiptPages(this, nullptr);
}

void TabDueInvoice::openPreview() {
    shell::pushPage(this, new ViewDuePDF(m_due, m_profile));
}

void TabDueInvoice::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The card takes the width divided by 1.2 but at least 320: a window 900 wide gives 750, while
    // one 360 wide gives 300, raised to 320. The buttons are in no layout, so they have to be
    // placed again after each resize.
    m_card->setFixedWidth(qMax(320, int(width() / 1.2)));
    m_actions->place();
}

// ---- the receipt

DueInvoice::DueInvoice(DueTransactionModel due, PersonalInformationModel profile, QWidget* returnTo, QWidget* parent)
    : QWidget(parent)
    , m_due(std::move(due))
    , m_profile(std::move(profile))
    , m_returnTo(returnTo) {
    setObjectName(QStringLiteral("dueInvoice"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#dueInvoice { background: white; }"));

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("dueScrollContent"));
    content->setStyleSheet(QStringLiteral("#dueScrollContent { background: white; }"));
    auto* contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(24, 0, 24, 100);
    contentColumn->addWidget(buildWide(), 0, Qt::AlignHCenter | Qt::AlignTop);
    contentColumn->addStretch(1);
    m_gate = new ProfileGate(scrollBoth(content, QStringLiteral("white")));
    // The sheet's page in the stack is the gate around it, not the receipt widget, so this is the
    // pointer to select.
    m_wide = m_gate;
    // The tablet form receives copies, because this widget still needs both values for the preview
    // and the ticket.
    m_tablet = new TabDueInvoice(m_due, m_profile);

    m_stack = new QStackedLayout(this);
    m_stack->addWidget(m_wide);
    m_stack->addWidget(m_tablet);

    m_actions = invoiceActions(this, QStringLiteral("Imprimer"), &DueInvoice::finish, &DueInvoice::openPreview,
                               &DueInvoice::printTicket);
    // Room below the sheet so the floating buttons never hide its last rows.
    m_actions->keepRoomIn(contentColumn);
    // Comes last because it uses the stack, the receipt and the buttons, all of which must exist.
    // It also gives m_layout its value before the first resize event.
    applyLayout();
}

// Builds the sheet that serves both the wide and the narrow layout. It fills m_receipt, m_header,
// m_title and the text lists on the way, so it is meant to run once: a second call would append to
// m_party and m_summary again.
QWidget* DueInvoice::buildWide() {
    auto* receipt = new QWidget;
    receipt->setObjectName(QStringLiteral("dueReceipt"));
    receipt->setFixedWidth(kWideWidth);
    m_receipt = receipt;
    auto* column = new QVBoxLayout(receipt);
    column->setContentsMargins(0, 24, 0, 24);
    column->setSpacing(6);
    column->addWidget(shopHeader(m_profile, 100, &m_header));
    column->addSpacing(12);
    m_title = sheetText(QStringLiteral("Solde dû"), 30, 700, 0xFF111827, Qt::AlignHCenter);
    m_title->setObjectName(QStringLiteral("receiptTitle"));
    column->addWidget(m_title);
    column->addSpacing(12);

    const QString date = datePart(m_due.purchaseDate);
    // Turns a null name into an absent one, the form in which sellerOrAdmin() takes its argument.
    // A name that is empty but not null is still passed on as a value.
    const std::optional<QString> seller =
        m_due.sellerName.isNull() ? std::nullopt : std::optional<QString>(m_due.sellerName);
    const QList<std::pair<QString, QString>> party{
        {QStringLiteral("Facturer à:"), receiptNumberText(m_due)},
        {m_due.customerName, QStringLiteral("Vendeur: ") + sellerOrAdmin(seller)},
        {m_due.customerType, QStringLiteral("Date:") + date},
        {QStringLiteral("Téléphone:") + m_due.customerPhone, QStringLiteral("Date d'échéance:") + date},
    };
    for (const auto& [left, right] : party) {
        const SideRow row = addSideRow(column, left, right);
        m_party.append(QList<SheetText*>{row.left, row.right});
    }
    column->addSpacing(16);
    m_tableHead = {QStringLiteral("Facture n°."), QStringLiteral("Total")};
    m_tableRow = addOneRowTable(column, m_tableHead, {settledInvoiceText(m_due), moneyText(m_due.totalDue)});
    column->addSpacing(16);
    const QList<std::tuple<QString, QString, bool>> summary{
        {QStringLiteral("Total dû"), xof(moneyText(m_due.totalDue)), true},
        {QStringLiteral("Montant payé"), xof(moneyText(m_due.payDueAmount)), false},
        {QStringLiteral("Reste à payer"), xof(moneyText(m_due.dueAmountAfterPay)), false},
        {QStringLiteral("Monnaie rendue"), xof(moneyText(m_due.returnAmount)), false},
    };
    for (const auto& [label, value, band] : summary) {
        const TotalRow row =
            addTotalRow(column, label, value, 170, 230, band ? std::optional<QRgb>(kAccent) : std::nullopt);
        m_summary.append(QList<SheetText*>{row.label, row.value});
    }
    return receipt;
}

// Stands for the narrow layout too, since that one shows the same sheet with a smaller width.
ReceiptTexts DueInvoice::wideTexts() const {
    return {textsOf(m_header), m_title->text(), textsOf(m_party), m_tableHead, textsOf(m_tableRow), textsOf(m_summary)};
}

// Maps the width to a layout and then adjusts the sheet and the buttons to it. The 48 taken off
// the width are the two side margins of 24 around the sheet: a window 1200 wide gives the full
// 700, one of 500 gives 452, and one of 380 would give 332 but stops at 360, after which the page
// scrolls.
void DueInvoice::applyLayout() {
    switch (shell::Responsive::layoutFor(width())) {
    case shell::Responsive::Layout::Desktop:
        m_layout = Layout::Wide;
        break;
    case shell::Responsive::Layout::Tablet:
        m_layout = Layout::Tablet;
        break;
    case shell::Responsive::Layout::Mobile:
        m_layout = Layout::Narrow;
        break;
    }
    // Only the tablet layout has a page of its own; wide and narrow both show m_wide.
    m_stack->setCurrentWidget(m_layout == Layout::Tablet ? static_cast<QWidget*>(m_tablet) : m_wide);
    // 700 wide, narrower only when the window is: its texts wrap rather than leave the screen.
    m_receipt->setFixedWidth(qBound(kNarrowestReceipt, width() - 48, kWideWidth));
    // The tablet page brings its own buttons, so these are hidden there to avoid two sets. place()
    // comes last because switching to icons only changes the size of the buttons it has to
    // position.
    m_actions->setVisible(m_layout != Layout::Tablet);
    m_actions->setIconsOnly(m_layout == Layout::Narrow);
    m_actions->place();
}

void DueInvoice::finish() {
    // Passes the page to return to, so finishing can also close the pages opened on the way to
    // this receipt, whereas cancelling in the tablet form names none.
    closeReceiptPages(this, m_returnTo);
}

void DueInvoice::openPreview() {
    shell::pushPage(this, new ViewDuePDF(m_due, m_profile));
}

void DueInvoice::printTicket() {
    // The namespace has to be spelled out: inside the class, the plain name finds this method and
    // hides the free function. The page goes along as a QPointer, so its destruction during
    // printing can be noticed.
    invoice::printTicket(invoiceDocuments().dueTicket, QPointer<QWidget>(this), m_due, m_profile);
}

void DueInvoice::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyLayout();
}

} // namespace tindrel
