/*
 * Turns the shop's sales, purchases, due payments and products into report tabs with figure tiles,
 * a table and exports. ReportTab supplies the frame with its loading, failure and body pages; each
 * report adds its columns, its data node and its own figures. A loaded list goes through
 * prepareRows, which yields light rows that point back into the list by position; the tab stores
 * list and rows together, fills the table and calls show with the rows to display. For the period
 * tabs a change of period works on the prepared rows alone, without another read. Subclasses call
 * build before they watch their node, since the first value may switch pages at once.
 */
#include "screens/reports/report_tabs.h"

#include "core/util/format.h"
#include "exchange/table_export.h"
#include "provider/providers.h"
#include "screens/invoice/due_invoice.h"
#include "screens/product/view_products_pdf.h"
#include "screens/purchase_list/purchase_details.h"
#include "screens/sale_hooks/sales_report_hook.h"
#include "screens/sale_list/sale_details.h"
#include "shell/frame/navigator.h"
#include "shell/kit/buttons.h"
#include "shell/kit/figure_kit.h"
#include "shell/kit/icons.h"
#include "shell/kit/table_kit.h"
#include "shell/kit/text_block.h"

#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tindrel {

using namespace shell;

namespace {

constexpr QRgb kAmber = 0xFFF59E0B;
constexpr QRgb kRed = 0xFFDC2626;
constexpr QRgb kGreen = 0xFF16A34A;
constexpr QRgb kDarkGreen = 0xFF15803D;
constexpr QRgb kBlue = 0xFF2563EB;
constexpr QRgb kViolet = 0xFF7C3AED;
constexpr QRgb kGrey = 0xFF64748B;

// Stands for "nothing" in a cell: no debt, no payment type or no category.
const QString kDash = QString::fromUtf8("—");

// Gives a copy of the profile, or nothing when it holds no data. The receipt and the PDF actions
// then simply don't open.
std::optional<PersonalInformationModel> loadedProfile() {
    const auto value = profileDetailsProvider().read();
    if (value.hasData())
        return *value.value();
    return std::nullopt;
}

QColor grey() {
    return QColor::fromRgba(kGrey);
}

// "—" in grey when nothing is owed, else the amount in amber.
CellText dueCell(double due) {
    if (due > 0)
        return CellText{formatMoney(due), false, QColor::fromRgba(kAmber), Qt::AlignRight};
    return CellText{kDash, false, grey(), Qt::AlignRight};
}

} // namespace

// ---- The tab's frame ----------------------------------------------------------

ReportTab::ReportTab(const DatePeriod& period, OnPeriod onPeriod, bool withPeriod, QWidget* parent)
    : QWidget(parent)
    , m_period(period)
    , m_onPeriod(std::move(onPeriod))
    , m_withPeriod(withPeriod) {}

// Creates the three pages and the widgets the other methods rely on, so it must run once, in the
// subclass's constructor, before any of them is called. The tiles have to be listed in the order
// in which the subclass later passes their values to show.
void ReportTab::build(const QList<Tile>& tiles, const QList<ListColumn>& columns, const QString& emptyText,
                      bool withPdf, const QString& lead) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget;
    outer->addWidget(m_stack);

    m_loading = new QWidget;
    auto* loadingColumn = new QVBoxLayout(m_loading);
    loadingColumn->setContentsMargins(0, 0, 0, 0);
    loadingColumn->addWidget(new SkeletonBox(400, 16));
    loadingColumn->addStretch(1);

    m_failure = new QWidget;
    auto* failureColumn = new QVBoxLayout(m_failure);
    m_failureState = new EmptyState(QString(), KitIcon::Inbox);
    m_retry = makeFilledButton(QString::fromUtf8("Réessayer"));
    m_retry->setObjectName(QStringLiteral("reportRetry"));
    // Each report invalidates its own node in reload. As showFailure has cleared m_loaded, the
    // loading state that follows replaces the failure page.
    connect(m_retry, &QPushButton::clicked, this, [this] { reload(); });
    failureColumn->addStretch(1);
    failureColumn->addWidget(m_failureState);
    failureColumn->addWidget(m_retry, 0, Qt::AlignHCenter);
    failureColumn->addStretch(1);

    m_body = new QWidget;
    auto* column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* toolbar = new QHBoxLayout;
    toolbar->setSpacing(8);
    if (m_withPeriod) {
        // With a callback the tab doesn't apply the period itself: the owner stores it and calls
        // setPeriod on the tab, so the other tabs can follow later. Without one, the tab applies
        // it directly.
        m_periodSelector = new PeriodSelector(m_period, [this](const DatePeriod& p) {
            if (m_onPeriod)
                m_onPeriod(p);
            else
                setPeriod(p);
        });
        // The chips start at the left edge, under the report's title, whatever the actions.
        toolbar->addWidget(m_periodSelector);
        toolbar->addStretch(1);
    } else {
        // The lead text takes the place of the period chips; a tab with a period doesn't show it.
        auto* leadLabel = plainLabel(lead);
        leadLabel->setStyleSheet(QStringLiteral("color:#64748B;"));
        toolbar->addWidget(leadLabel, 1);
    }
    if (withPdf) {
        m_pdf = makeOutlinedButton(QStringLiteral("PDF"));
        m_pdf->setObjectName(QStringLiteral("reportPdf"));
        m_pdf->setIcon(kitIcon(KitIcon::Pdf, QColor::fromRgba(kRed), 18));
        // What is printed is left to the subclass, which answers in pdfPressed.
        connect(m_pdf, &QPushButton::clicked, this, [this] { pdfPressed(); });
        toolbar->addWidget(m_pdf);
    }
    m_export = makeExcelExportButton([this] { exportPressed(); });
    m_export->setObjectName(QStringLiteral("reportExcel"));
    toolbar->addWidget(m_export);
    column->addLayout(toolbar);

    auto* tileRow = new QHBoxLayout;
    tileRow->setSpacing(12);
    // Kept because tileLabels reads the labels from here.
    m_tileDefs = tiles;
    for (const Tile& t : tiles) {
        // The tiles start at 0 and get their figures from show.
        auto* tile = new MiniStat(t.label, 0, t.money ? KitIcon::Money : KitIcon::ReceiptLong, t.tint, t.money);
        m_tiles << tile;
        tileRow->addWidget(tile, 1);
    }
    column->addLayout(tileRow);

    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("reportCard"));
    card->setStyleSheet(QStringLiteral("#reportCard{background:white;border:1px solid #E5E7EB;border-radius:16px;}"));
    auto* shadow = new QGraphicsDropShadowEffect(card);
    shadow->setBlurRadius(18);
    shadow->setOffset(0, 4);
    shadow->setColor(QColor(15, 23, 42, 20));
    card->setGraphicsEffect(shadow);
    auto* cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(1, 1, 1, 1);
    m_cardStack = new QStackedWidget;
    m_table = new ModernTable(columns);
    m_table->setObjectName(QStringLiteral("reportTable"));
    m_empty = new EmptyState(emptyText, KitIcon::Inbox);
    // The table is the first page and so the current one, which is why tableEmpty is false before
    // the first load.
    m_cardStack->addWidget(m_table);
    m_cardStack->addWidget(m_empty);
    // Keeps the card the same height at least, whether it holds a few rows, many or the empty
    // message.
    m_cardStack->setMinimumHeight(360);
    cardColumn->addWidget(m_cardStack);
    column->addWidget(card, 1);

    // Added first, so the skeleton is what a new tab shows.
    m_stack->addWidget(m_loading);
    m_stack->addWidget(m_failure);
    m_stack->addWidget(m_body);
}

// Covers the part common to the tabs: the period and its chips. The period reports extend it to
// filter their rows as well.
void ReportTab::setPeriod(const DatePeriod& period) {
    m_period = period;
    // A choice made on the chips comes back here with the same value and is not set a second time.
    // The selector is missing in a tab without a period.
    if (m_periodSelector && !(m_periodSelector->value() == period))
        m_periodSelector->setValue(period);
}

// A reload leaves the present report in view; the skeleton appears on the first load and after a
// failure.
void ReportTab::showLoading() {
    if (!m_loaded)
        m_stack->setCurrentWidget(m_loading);
}

// Clearing m_loaded has two effects: the next showLoading may show the skeleton, and a period
// change is merely stored until rows arrive again.
void ReportTab::showFailure(const QString& text) {
    m_loaded = false;
    m_rowsWork.drop();
    m_failureState->messageLabel()->setText(text);
    m_stack->setCurrentWidget(m_failure);
}

// Called once the new rows are stored, since m_loaded lets setPeriod work on them from here on.
void ReportTab::showBody() {
    m_loaded = true;
    m_stack->setCurrentWidget(m_body);
}

// Brings the table, the tiles and the empty message in line with the given positions. A list as
// long as the table counts as all rows without a look at the positions, so they must be distinct.
// With 5 rows, a list of 5 lifts the filter, a list of 2 sets one, and an empty list brings up the
// message.
void ReportTab::show(const QList<int>& shown, const QList<double>& tileValues) {
    const QList<int> before = m_shown;
    m_shown = shown;
    if (m_shown.size() == m_table->itemCount()) {
        if (!m_tableShowsAll)
            m_table->showAllRows();
        m_tableShowsAll = true;
    } else if (m_tableShowsAll || m_shown != before) {
        m_table->setShownRows(m_shown);
        m_tableShowsAll = false;
    }
    // Stops at the shorter list: a tile without a value keeps its last one, and a value without a
    // tile is ignored.
    for (int i = 0; i < m_tiles.size() && i < tileValues.size(); ++i)
        m_tiles[i]->figure()->setValue(tileValues[i]);
    QWidget* card = m_shown.isEmpty() ? static_cast<QWidget*>(m_empty) : m_table;
    if (m_cardStack->currentWidget() != card)
        m_cardStack->setCurrentWidget(card);
}

// The subclass supplies file name, sheet name, headers and lines, so the export itself is the same
// for all reports.
void ReportTab::exportPressed() {
    ReportExport data = exportData();
    exportTableToExcel(data.baseName, data.headers, data.lines, data.sheetName);
}

bool ReportTab::showsFailure() const {
    return m_stack->currentWidget() == m_failure;
}

bool ReportTab::showsLoading() const {
    return m_stack->currentWidget() == m_loading;
}

// Looks at the card alone, so the last answer stands while the loading or failure page covers it.
bool ReportTab::tableEmpty() const {
    return m_cardStack->currentWidget() == m_empty;
}

QString ReportTab::failureText() const {
    return m_failureState->messageLabel()->text();
}

QString ReportTab::emptyText() const {
    return m_empty->messageLabel()->text();
}

QStringList ReportTab::tileLabels() const {
    QStringList out;
    for (const Tile& t : m_tileDefs)
        out << t.label;
    return out;
}

// Read back from the tiles themselves rather than from the figures last passed to show.
QList<double> ReportTab::tileValues() const {
    QList<double> out;
    for (MiniStat* t : m_tiles)
        out << t->figure()->value();
    return out;
}

// ---- Sales ---------------------------------------------------------------------

SalesReportTab::SalesReportTab(const DatePeriod& period, OnPeriod onPeriod, QWidget* parent)
    : ReportTab(period, std::move(onPeriod), true, parent) {
    setObjectName(QStringLiteral("salesReportTab"));
    // The four tiles match the four values in applyPeriod, and the seven columns match the seven
    // cells in showSales, both by order.
    build({{QStringLiteral("Ventes"), false, kBlue},
           {QStringLiteral("Chiffre d'affaires"), true, kGreen},
           {QString::fromUtf8("Encaissé"), true, kDarkGreen},
           {QString::fromUtf8("Non payé"), true, kAmber}},
          {{QStringLiteral("Date"), 3, Qt::AlignLeft, std::nullopt, true},
           {QStringLiteral("Facture"), 2},
           {QStringLiteral("Client"), 3},
           {QStringLiteral("Paiement"), 2, Qt::AlignLeft, std::nullopt, false, 1},
           {QStringLiteral("Montant"), 2, Qt::AlignRight, std::nullopt, true},
           {QString::fromUtf8("Dû"), 2, Qt::AlignRight, std::nullopt, true},
           {QStringLiteral("Statut"), 2, Qt::AlignCenter, std::nullopt, true}},
          QString::fromUtf8("Aucune vente sur la période."), true);
    m_table->setOnRowTap([this](int row) {
        // A table row is a position in m_rows, and that row names the sale's position in m_sales.
        // If row 0 has sale 7, a tap on it opens m_sales[7]; using the row directly would open
        // another sale.
        if (row >= 0 && row < m_rows.size())
            showSaleDetails(this, m_sales.at(m_rows.at(row).sale));
    });
    // The profile changes nothing in the table, so the callback is empty; pdfPressed reads it at
    // the press.
    profileDetailsProvider().watch(this, [](const auto&) {});
    // The present value is handled like later ones. It comes last because onSales needs the pages
    // from build.
    onSales(transitionProvider().watch(this, [this](const auto& v) { onSales(v); }));
}

// Loading and failure end here; complete data goes on to showSales with its rows prepared.
void SalesReportTab::onSales(const AsyncValue<QList<SaleTransactionModel>>& value) {
    if (value.isLoading()) {
        showLoading();
        return;
    }
    // A read cut short holds only the sales before the failure: never shown as the report.
    if (value.hasError() || !transitionReadComplete()) {
        showFailure(QStringLiteral("Impossible de charger les ventes."));
        return;
    }
    // Both functions below hold this same list, so the positions in the rows fit the sales handed
    // to showSales even if the node has moved on. The copy is cheap, as QList shares its data.
    const QList<SaleTransactionModel> sales = *value.value();
    prepareRows([sales] { return saleListRows(sales); },
                [this, sales](QList<SaleListRow> rows) { showSales(sales, std::move(rows)); });
}

void SalesReportTab::showSales(const QList<SaleTransactionModel>& sales, QList<SaleListRow> rows) {
    // The list and its rows are replaced together before the table is filled, because the cell
    // builder reads both members and follows the positions from one into the other.
    m_sales = sales;
    m_rows = std::move(rows);
    m_table->setRows(int(m_rows.size()), [this](int row) -> QList<TableCell> {
        const SaleListRow& r = m_rows.at(row);
        const SaleTransactionModel& s = m_sales.at(r.sale);
        // A missing name and an empty one are treated alike: both are shown as the counter
        // customer.
        const QString customer = s.customerName.value_or(QString());
        return {CellText{formatTxDate(s.purchaseDate.value_or(QString())), false, grey()},
                CellText{QStringLiteral("#") + s.invoiceNumber.value_or(QString()), true},
                CellText{customer.isEmpty() ? QStringLiteral("Client comptoir") : customer},
                CellText{s.paymentType.value_or(kDash), false, grey()},
                CellText{formatMoney(reportAmount(r.total)), true, std::nullopt, Qt::AlignRight},
                dueCell(reportAmount(r.due)),
                TableCell::pill(saleStatusText(r.status), saleStatusColor(r.status))};
    });
    showBody();
    applyPeriod();
}

// Before the first load the period is only stored; showSales applies it once the rows are there.
void SalesReportTab::setPeriod(const DatePeriod& period) {
    ReportTab::setPeriod(period);
    if (m_loaded)
        applyPeriod();
}

// Picks the rows of the period, works out the figures from those rows alone and shows both. It
// runs after each load and each change of period, so table and tiles always speak of the same
// sales.
void SalesReportTab::applyPeriod() {
    const QList<int> shown = rowsIn(m_rows, ReportSpan::of(m_period.start, m_period.end));
    // This m_tiles holds the report's figures; it is a different member from the list of tile
    // widgets that ReportTab fills under the same name.
    m_tiles = salesReportTiles(m_rows, shown);
    // The order follows the tiles given to build. The count becomes a double because show takes
    // one list for counts and amounts.
    show(shown, {double(m_tiles.sales), m_tiles.turnover, m_tiles.cashed, m_tiles.unpaid});
}

// Goes from shown rows to sales in two steps. If rows 0 and 2 are shown and point to sales 5 and
// 3, the positions are 5 then 3, so the result keeps the order of the rows.
QList<SaleTransactionModel> SalesReportTab::shownSales() const {
    QList<int> positions;
    positions.reserve(m_shown.size());
    for (int i : m_shown)
        positions << m_rows.at(i).sale;
    return salesAt(m_sales, positions);
}

// Passes m_shown along, so the sheet is limited to the chosen period.
ReportExport SalesReportTab::exportData() const {
    return {kSalesReportFile, QStringLiteral("Ventes"), salesReportHeaders(),
            salesReportLines(m_sales, m_rows, m_shown)};
}

void SalesReportTab::reload() {
    transitionProvider().invalidate();
}

// Prints the sales of the period on screen, the same set as the Excel export. Without a profile
// the press does nothing.
void SalesReportTab::pdfPressed() {
    if (const auto profile = loadedProfile())
        sales::openSalesReport(this, shownSales(), *profile);
}

// ---- Product purchases ----------------------------------------------------------

PurchaseReportTab::PurchaseReportTab(const DatePeriod& period, OnPeriod onPeriod, QWidget* parent)
    : ReportTab(period, std::move(onPeriod), true, parent) {
    setObjectName(QStringLiteral("purchaseReportTab"));
    // Built like the sales report but without the PDF button. The tiles are in the order
    // applyPeriod uses.
    build({{QStringLiteral("Achats"), false, kBlue},
           {QStringLiteral("Montant total"), true, kAmber},
           {QString::fromUtf8("Payé"), true, kGreen},
           {QString::fromUtf8("Reste dû"), true, kRed}},
          {{QStringLiteral("Date"), 3, Qt::AlignLeft, std::nullopt, true},
           {QStringLiteral("Facture"), 2},
           {QStringLiteral("Fournisseur"), 3},
           {QStringLiteral("Paiement"), 2, Qt::AlignLeft, std::nullopt, false, 1},
           {QStringLiteral("Montant"), 2, Qt::AlignRight, std::nullopt, true},
           {QString::fromUtf8("Dû"), 2, Qt::AlignRight, std::nullopt, true},
           {QStringLiteral("Statut"), 2, Qt::AlignCenter, std::nullopt, true}},
          QString::fromUtf8("Aucun achat sur la période."), false);
    m_table->setOnRowTap([this](int row) {
        // The bounds are checked first, then record leads from the prepared row to the purchase it
        // came from.
        if (row >= 0 && row < m_rows.size())
            showPurchaseDetails(this, m_purchases.at(m_rows.at(row).record));
    });
    // The profile isn't watched here, as the purchase details are opened without it.
    onPurchases(purchaseTransitionProvider().watch(this, [this](const auto& v) { onPurchases(v); }));
}

// Sends a finished read on to showPurchases; loading and failure stop here.
void PurchaseReportTab::onPurchases(const AsyncValue<QList<PurchaseTransactionModel>>& value) {
    if (value.isLoading()) {
        showLoading();
        return;
    }
    if (value.hasError()) {
        showFailure(QStringLiteral("Impossible de charger les achats."));
        return;
    }
    // One list for both functions, so each row's record stays a valid position in the purchases
    // stored with it.
    const QList<PurchaseTransactionModel> purchases = *value.value();
    prepareRows([purchases] { return purchaseReportRows(purchases); },
                [this, purchases](QList<PurchaseReportRow> rows) { showPurchases(purchases, std::move(rows)); });
}

// Replaces the purchases and their rows as a pair, refills the table and applies the period now in
// force, which may have changed during the load.
void PurchaseReportTab::showPurchases(const QList<PurchaseTransactionModel>& purchases, QList<PurchaseReportRow> rows) {
    m_purchases = purchases;
    m_rows = std::move(rows);
    m_table->setRows(int(m_rows.size()), [this](int row) -> QList<TableCell> {
        const PurchaseReportRow& r = m_rows.at(row);
        const PurchaseTransactionModel& p = m_purchases.at(r.record);
        const QString status = purchaseStatusText(r);
        // A cancelled purchase is red even when it still carries a debt: cancelled with 500 due
        // gives red, not amber. Otherwise a debt gives amber, and none gives green.
        const QRgb color = r.canceled ? kRed : (r.due > 0 ? kAmber : kGreen);
        return {CellText{formatTxDate(p.purchaseDate.value_or(QString())), false, grey()},
                CellText{QStringLiteral("#") + p.invoiceNumber.value_or(QString()), true},
                CellText{p.customerName.value_or(QString())},
                CellText{p.paymentType.value_or(kDash), false, grey()},
                CellText{formatMoney(r.total), true, std::nullopt, Qt::AlignRight},
                dueCell(r.due),
                TableCell::pill(status, color)};
    });
    showBody();
    applyPeriod();
}

// The base updates the chips in both cases; the rows are filtered only when there are some loaded.
void PurchaseReportTab::setPeriod(const DatePeriod& period) {
    ReportTab::setPeriod(period);
    if (m_loaded)
        applyPeriod();
}

// Filters the prepared rows and adds up the figures of those that remain, without reading the
// purchases again.
void PurchaseReportTab::applyPeriod() {
    const QList<int> shown = rowsIn(m_rows, ReportSpan::of(m_period.start, m_period.end));
    m_tiles = purchaseReportTiles(m_rows, shown);
    // Same order as the tiles in build: count, total, paid, due.
    show(shown, {double(m_tiles.purchases), m_tiles.total, m_tiles.paid, m_tiles.due});
}

// Takes the rows of the period through m_shown, as the table does.
ReportExport PurchaseReportTab::exportData() const {
    return {kPurchaseReportFile, QStringLiteral("Achats"), purchaseReportHeaders(),
            purchaseReportLines(m_purchases, m_rows, m_shown)};
}

void PurchaseReportTab::reload() {
    purchaseTransitionProvider().invalidate();
}

// ---- Due collections ---------------------------------------------------------------

DueReportTab::DueReportTab(const DatePeriod& period, OnPeriod onPeriod, QWidget* parent)
    : ReportTab(period, std::move(onPeriod), true, parent) {
    setObjectName(QStringLiteral("dueReportTab"));
    // The first and last tiles are counts, the two between them amounts. The last column has no
    // title and holds the print icon.
    build({{QStringLiteral("Paiements"), false, kBlue},
           {QString::fromUtf8("Montant réglé"), true, kGreen},
           {QStringLiteral("Soldes restants"), true, kAmber},
           {QString::fromUtf8("Dettes soldées"), false, kViolet}},
          {{QStringLiteral("Date"), 3, Qt::AlignLeft, std::nullopt, true},
           {QStringLiteral("Facture"), 2},
           {QStringLiteral("Tiers"), 3},
           {QString::fromUtf8("Dû avant"), 2, Qt::AlignRight, std::nullopt, true},
           {QString::fromUtf8("Payé"), 2, Qt::AlignRight, std::nullopt, true},
           {QStringLiteral("Reste"), 2, Qt::AlignRight, std::nullopt, true},
           {QString(), 1, Qt::AlignLeft, 44.0}},
          QStringLiteral("Aucun encaissement sur la période."), false);
    m_table->setOnRowTap([this](int row) {
        // The receipt needs the shop's profile, so a tap before it is loaded has no effect.
        const auto profile = loadedProfile();
        // The receipt's close brings the hub back, on this tab with its period.
        if (profile && row >= 0 && row < m_rows.size())
            pushPage(this, new DueInvoice(m_dues.at(m_rows.at(row).record), *profile));
    });
    profileDetailsProvider().watch(this, [](const auto&) {});
    // Runs after build and after the tap is set, as the first value may already lead to a page
    // switch.
    onDues(dueTransactionProvider().watch(this, [this](const auto& v) { onDues(v); }));
}

// Passes a finished read on to showDues, with the rows prepared from the same list.
void DueReportTab::onDues(const AsyncValue<QList<DueTransactionModel>>& value) {
    if (value.isLoading()) {
        showLoading();
        return;
    }
    if (value.hasError()) {
        showFailure(QStringLiteral("Impossible de charger les encaissements."));
        return;
    }
    const QList<DueTransactionModel> dues = *value.value();
    prepareRows([dues] { return dueReportRows(dues); },
                [this, dues](QList<DueReportRow> rows) { showDues(dues, std::move(rows)); });
}

// Stores payments and rows together, then fills the table and applies the period. The cell builder
// goes through record to find the payment of a row.
void DueReportTab::showDues(const QList<DueTransactionModel>& dues, QList<DueReportRow> rows) {
    m_dues = dues;
    m_rows = std::move(rows);
    m_table->setRows(int(m_rows.size()), [this](int row) -> QList<TableCell> {
        const DueReportRow& r = m_rows.at(row);
        const DueTransactionModel& d = m_dues.at(r.record);
        // A payment that leaves 3000 shows that amount in amber; one that leaves 0 shows "Soldé"
        // in green, so a settled debt reads as a word and not as a zero.
        const CellText left =
            r.left > 0 ? CellText{formatMoney(r.left), false, QColor::fromRgba(kAmber), Qt::AlignRight}
                       : CellText{QString::fromUtf8("Soldé"), false, QColor::fromRgba(kGreen), Qt::AlignRight};
        return {CellText{formatTxDate(d.purchaseDate), false, grey()},
                CellText{QStringLiteral("#") + d.invoiceNumber, true},
                CellText{d.customerName, false, std::nullopt, Qt::AlignLeft, d.customerType},
                CellText{formatMoney(r.before), false, grey(), Qt::AlignRight},
                CellText{formatMoney(r.paid), true, QColor::fromRgba(kGreen), Qt::AlignRight},
                left,
                TableCell::iconCell(KitIcon::Print, kGrey)};
    });
    showBody();
    applyPeriod();
}

// Until the payments are loaded the new period just waits in m_period for showDues.
void DueReportTab::setPeriod(const DatePeriod& period) {
    ReportTab::setPeriod(period);
    if (m_loaded)
        applyPeriod();
}

// Payments and settled debts are counted, paid and remaining are summed, all over the rows of the
// period only.
void DueReportTab::applyPeriod() {
    const QList<int> shown = rowsIn(m_rows, ReportSpan::of(m_period.start, m_period.end));
    m_tiles = dueReportTiles(m_rows, shown);
    show(shown, {double(m_tiles.payments), m_tiles.paid, m_tiles.left, double(m_tiles.settled)});
}

// Exports the payments shown for the period, from the same rows as the table.
ReportExport DueReportTab::exportData() const {
    return {kDueReportFile, QStringLiteral("Encaissements"), dueReportHeaders(),
            dueReportLines(m_dues, m_rows, m_shown)};
}

void DueReportTab::reload() {
    dueTransactionProvider().invalidate();
}

// ---- Stock ---------------------------------------------------------------------------

StockReportTab::StockReportTab(QWidget* parent)
    : ReportTab(DatePeriod::of(PeriodPreset::all), {}, false, parent) {
    setObjectName(QStringLiteral("stockReportTab"));
    // No period and no callback: the tab describes the stock as it stands, so the lead text
    // replaces the chips, and the PDF button is on.
    build({{QString::fromUtf8("Unités en stock"), false, kViolet},
           {QStringLiteral("Valeur d'achat"), true, kAmber},
           {QStringLiteral("Valeur de vente"), true, kGreen},
           {QStringLiteral("Ruptures"), false, kRed}},
          {{QStringLiteral("Produit"), 4},
           {QString::fromUtf8("Catégorie"), 2, Qt::AlignLeft, std::nullopt, false, 1},
           {QStringLiteral("Stock"), 2, Qt::AlignCenter, std::nullopt, true},
           {QStringLiteral("Prix achat"), 2, Qt::AlignRight, std::nullopt, true, 2},
           {QStringLiteral("Prix vente"), 2, Qt::AlignRight, std::nullopt, true, 2},
           {QStringLiteral("Valeur achat"), 2, Qt::AlignRight, std::nullopt, true},
           {QStringLiteral("Valeur vente"), 2, Qt::AlignRight, std::nullopt, true}},
          QStringLiteral("Aucun produit."), true, QString::fromUtf8("État du stock à cet instant"));
    profileDetailsProvider().watch(this, [](const auto&) {});
    onProducts(productProvider().watch(this, [this](const auto& v) { onProducts(v); }));
}

// Unlike the period reports, it has the figures worked out together with the rows, since no later
// filter can change them.
void StockReportTab::onProducts(const AsyncValue<QList<ProductModel>>& value) {
    if (value.isLoading()) {
        showLoading();
        return;
    }
    if (value.hasError()) {
        showFailure(QStringLiteral("Impossible de charger les produits."));
        return;
    }
    const QList<ProductModel> products = *value.value();
    // Carries rows and figures as one result, so showProducts never pairs the rows of one load
    // with the figures of another.
    struct Prepared {
        QList<StockReportRow> rows;
        StockReportTiles tiles;
    };
    prepareRows(
        [products] {
            Prepared p;
            p.rows = stockReportRows(products);
            // Needs the rows from the line above, as the totals are taken from them and not from
            // the products.
            p.tiles = stockReportTiles(p.rows);
            return p;
        },
        [this, products](Prepared p) { showProducts(products, std::move(p.rows), p.tiles); });
}

// Stores the three parts of one load together, fills the table and shows all rows at once.
void StockReportTab::showProducts(const QList<ProductModel>& products, QList<StockReportRow> rows,
                                  const StockReportTiles& tiles) {
    m_products = products;
    m_rows = std::move(rows);
    m_tiles = tiles;
    m_table->setRows(int(m_rows.size()), [this](int row) -> QList<TableCell> {
        const StockReportRow& r = m_rows.at(row);
        const ProductModel& p = m_products.at(r.record);
        // A code or category may hold the word "null" as text. The code is then left blank and the
        // category becomes a dash, so the word doesn't reach the table.
        const QString code = p.productCode == QLatin1String("null") ? QString() : p.productCode;
        const QString category = p.productCategory == QLatin1String("null") ? kDash : p.productCategory;
        return {CellText{p.productName, true, std::nullopt, Qt::AlignLeft, code},
                CellText{category, false, grey()},
                r.stock > 0 ? TableCell::pill(formatQty(r.stock), kGreen)
                            : TableCell::pill(QStringLiteral("Rupture"), kRed),
                CellText{formatMoney(r.purchasePrice), false, grey(), Qt::AlignRight},
                CellText{formatMoney(r.salePrice), false, std::nullopt, Qt::AlignRight},
                CellText{formatMoney(r.purchaseValue), false, std::nullopt, Qt::AlignRight},
                CellText{formatMoney(r.saleValue), true, std::nullopt, Qt::AlignRight}};
    });
    showBody();
    // show expects positions, so the full list is written out: three products give 0, 1, 2. Its
    // length equals the table's, which takes the branch for all rows.
    QList<int> all(m_rows.size());
    for (int i = 0; i < all.size(); ++i)
        all[i] = i;
    // Units, purchase value, sale value and products out of stock, in the order of the tiles.
    show(all, {m_tiles.units, m_tiles.purchaseValue, m_tiles.saleValue, double(m_tiles.outOfStock)});
}

// Passes no selection of rows, as this report has no filter: the whole stock is exported.
ReportExport StockReportTab::exportData() const {
    return {kStockReportFile, QStringLiteral("Stock"), stockReportHeaders(), stockReportLines(m_products, m_rows)};
}

void StockReportTab::reload() {
    productProvider().invalidate();
}

// Does nothing until the profile is loaded, since the document is made with it.
void StockReportTab::pdfPressed() {
    const auto profile = loadedProfile();
    if (!profile)
        return;
    // The products are put in the order of the prepared rows, which can differ from the order in
    // which they were read, so the document follows the report.
    QList<ProductModel> ordered;
    ordered.reserve(m_rows.size());
    for (const StockReportRow& r : m_rows)
        ordered << m_products.at(r.record);
    pushPage(this, new ViewProductsPDF(ordered, *profile));
}

} // namespace tindrel
