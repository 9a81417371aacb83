/*
 * Joins the parties, sales and purchases into one line per party, shows them in a table with a
 * search and type chips, and opens one party's operations in a dialog. The three providers push
 * their lists into LedgerScreen, where each arrival ends in rebuild(), which recomputes rows and
 * figures from scratch and then calls update() to apply the filter. Filtering works on row indexes
 * into m_rows, so rows, filter and table must be replaced together. LedgerDetails gets copies of
 * the lists and narrows its operations by period, and its print() puts an invoice page over the
 * ledger while the dialog hides.
 */
#include "screens/party_ledger/ledger_screen.h"

#include "core/util/format.h"
#include "provider/providers.h"
#include "repository/node_reader.h"
#include "screens/invoice/purchase_invoice.h"
#include "screens/invoice/sale_invoice.h"
#include "shell/dialogs/app_dialog.h"
#include "shell/frame/main_frame.h"
#include "shell/frame/nav_table.h"
#include "shell/frame/navigator.h"
#include "shell/frame/top_bar.h"
#include "shell/kit/buttons.h"
#include "shell/kit/figure_kit.h"
#include "shell/kit/flow_layout.h"
#include "shell/kit/kit_font.h"
#include "shell/kit/load_progress_notice.h"
#include "shell/kit/table_kit.h"
#include "shell/kit/text_block.h"
#include "shell/theme/colors.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tindrel {

using namespace shell;

namespace {

// The leading byte is the alpha. The text cells pass these values through QColor::fromRgba, which
// keeps it, so a colour written without FF in front would come out transparent.
constexpr QRgb kGreen = 0xFF16A34A;
constexpr QRgb kDarkGreen = 0xFF15803D;
constexpr QRgb kBlue = 0xFF2563EB;
constexpr QRgb kAmber = 0xFFF59E0B;
constexpr QRgb kViolet = 0xFF7C3AED;
constexpr QRgb kRed = 0xFFDC2626;
constexpr QRgb kGrey = 0xFF64748B;
constexpr QRgb kMuted = 0xFF94A3B8;

// The name serves as object name and as the id selector of the style, so the border stays on this
// frame and does not spread to the widgets inside. The 1 px margins keep the body from painting
// over the border line.
QFrame* makeCard(const QString& name, QWidget* body, bool bordered) {
    auto* card = new QFrame;
    card->setObjectName(name);
    card->setStyleSheet(QStringLiteral("#%1{background:white;border:1px solid %2;border-radius:16px;}")
                            .arg(name, bordered ? QStringLiteral("#E5E7EB") : QStringLiteral("#EEF2F7")));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(1, 1, 1, 1);
    column->addWidget(body);
    return card;
}

// During a refresh the list of the last load stands in, so the table stays filled. Null means
// there is nothing to show yet or the load gave no list. Callers copy the list at once and do not
// keep the pointer.
template <class T> const QList<T>* listOf(const AsyncValue<QList<T>>& value) {
    return value.hasData() ? value.value() : (value.isRefreshing() ? value.latestValue() : nullptr);
}

} // namespace

// ---- LedgerFigureGrid ----

LedgerFigureGrid::LedgerFigureGrid(QList<QWidget*> figures, QWidget* parent)
    : QWidget(parent)
    , m_figures(std::move(figures))
    , m_grid(new QGridLayout(this)) {
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setSpacing(12);
    // One row of five until the first resize event brings the real width.
    place(5);
}

// The limit itself belongs to the narrow layout: a width of 1000 gives three per row, 1001 gives
// five.
void LedgerFigureGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place(event->size().width() > 1000 ? 5 : 3);
}

// Returns early when the count is unchanged, so dragging the window edge does not lay the grid out
// again at each pixel. With five figures at three per row, figure 3 lands in row 1, column 0 and
// figure 4 in row 1, column 1. The stretch is set on five columns whatever the count, because
// columns 3 and 4 must drop back to 0 after a wide layout.
void LedgerFigureGrid::place(int perRow) {
    if (perRow == m_perRow)
        return;
    m_perRow = perRow;
    // Taking a widget out of the layout neither deletes it nor changes its parent, so the same
    // figures can be added again below.
    for (QWidget* figure : std::as_const(m_figures))
        m_grid->removeWidget(figure);
    for (int i = 0; i < m_figures.size(); ++i)
        m_grid->addWidget(m_figures.at(i), i / perRow, i % perRow);
    // Equal columns: a figure of a short last row keeps the width of the others.
    for (int c = 0; c < 5; ++c)
        m_grid->setColumnStretch(c, c < perRow ? 1 : 0);
}

// ---- LedgerScreen ----

LedgerScreen::LedgerScreen(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("LedgerScreen"));

    m_stack = new QStackedWidget;
    m_loading = new QWidget;
    auto* loadingColumn = new QVBoxLayout(m_loading);
    loadingColumn->setContentsMargins(20, 20, 20, 20);
    loadingColumn->setSpacing(16);
    // The sales are the long read of a big shop: their count shows while they come.
    m_loadProgress = new LoadProgressNotice(QString::fromUtf8("vente chargée"), QString::fromUtf8("ventes chargées"),
                                            QStringLiteral("Sales Transition"), m_loading);
    // The notice is the receiver of both connections, so they end with it, although the progress
    // object is shared and outlives the screen.
    connect(&repository::LoadProgress::instance(), &repository::LoadProgress::recordsRead, m_loadProgress,
            &LoadProgressNotice::recordsRead);
    connect(&repository::LoadProgress::instance(), &repository::LoadProgress::finished, m_loadProgress,
            &LoadProgressNotice::finished);
    loadingColumn->addWidget(m_loadProgress, 0, Qt::AlignLeft | Qt::AlignTop);
    auto* box = new SkeletonBox(200);
    // Lifts any maximum height, so that the expanding policy and the stretch let the placeholder
    // fill the page under the notice.
    box->setMaximumHeight(QWIDGETSIZE_MAX);
    box->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    loadingColumn->addWidget(box, 1);
    // Has to come before the providers are watched: their first values already run rebuild(),
    // which writes to the table, the figures and the chips.
    buildBody();
    // The order counts: the loading page is index 0 and the body index 1. rebuild() selects the
    // body by its index, since the page in the stack is the scroll wrapper and not m_body.
    m_stack->addWidget(m_loading);
    m_stack->addWidget(bodyScroll(m_body));

    TopBar::Options bar;
    bar.showSearch = true;
    bar.showRefresh = true;
    bar.onSearch = [this](const QString& text) { setSearch(text); };
    bar.onRefresh = [this] { refresh(); };
    m_topBar = fillWithFrame(this, NavIndex::kLedger, bar, m_stack)->topBar();

    // Started before the first values are handled, because rebuild() stops the notice once the
    // lists are there. Started afterwards, it would keep running over lists that were already
    // loaded.
    m_loadProgress->start();
    // watch() hands back the present state, which goes through the same handler as the later
    // changes, so lists already held show without waiting for a new event.
    onParties(allCustomerProvider().watch(this, [this](const auto& v) { onParties(v); }));
    onPurchases(purchaseTransitionProvider().watch(this, [this](const auto& v) { onPurchases(v); }));
    onSales(transitionProvider().watch(this, [this](const auto& v) { onSales(v); }));
}

LedgerScreen::~LedgerScreen() = default;

void LedgerScreen::buildBody() {
    m_body = new QWidget;
    m_body->setObjectName(QStringLiteral("ledgerBody"));
    auto* column = new QVBoxLayout(m_body);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);

    auto* title = plainLabel(QStringLiteral("Registre des tiers"));
    title->setFont(kitFont(22, 800));
    title->setStyleSheet(QStringLiteral("color: %1;").arg(colors::css(colors::kStrongText)));

    // rebuild() fills these by position, 0 to 4, so a change of order here needs the same change
    // there.
    m_stats = {new MiniStat(QStringLiteral("Ventes aux clients"), 0, KitIcon::TrendingUp, kGreen, true),
               new MiniStat(QString::fromUtf8("Encaissé"), 0, KitIcon::Wallet, kBlue, true),
               new MiniStat(QString::fromUtf8("Dû par les clients"), 0, KitIcon::PendingActions, kAmber, true),
               new MiniStat(QStringLiteral("Achats fournisseurs"), 0, KitIcon::LocalShipping, kViolet, true),
               new MiniStat(QString::fromUtf8("Dû aux fournisseurs"), 0, KitIcon::Money, kRed, true)};
    // The grid gets the same widgets as m_stats: it places them, while m_stats stays the way to
    // their values.
    m_figureGrid = new LedgerFigureGrid({m_stats.begin(), m_stats.end()});

    m_chipRow = new QWidget;
    m_chipFlow = new FlowLayout(m_chipRow, 8);
    m_chipFlow->setCentered(false);

    m_tableStack = new QStackedWidget;
    // Nine columns, matched by position with the nine cells that rebuild() returns for a row. A
    // column added or moved here must be added or moved there too.
    m_table = new ModernTable({{QString(), 1, Qt::AlignLeft, 52.0},
                               {QStringLiteral("Tiers"), 4, Qt::AlignLeft, std::nullopt, false, 0, 140},
                               {QStringLiteral("Type"), 2, Qt::AlignLeft, std::nullopt, false, 1},
                               {QString::fromUtf8("Opérations"), 1, Qt::AlignRight, std::nullopt, true},
                               {QStringLiteral("Total"), 2, Qt::AlignRight, std::nullopt, true},
                               {QString::fromUtf8("Payé"), 2, Qt::AlignRight, std::nullopt, true},
                               {QString::fromUtf8("Solde dû"), 2, Qt::AlignRight, std::nullopt, true},
                               {QString::fromUtf8("Dernière op."), 2, Qt::AlignRight, std::nullopt, true},
                               {QString(), 1, Qt::AlignLeft, 44.0}});
    // The row is taken as an index into m_rows, not as a position among the rows left by the
    // filter.
    m_table->setOnRowTap([this](int row) { openDetails(row); });
    m_emptyTable = new EmptyState(QString::fromUtf8("Aucun tiers pour ces critères."), KitIcon::MenuBook);
    m_tableStack->addWidget(m_table);
    m_tableStack->addWidget(m_emptyTable);
    auto* card = makeCard(QStringLiteral("ledgerTableCard"), m_tableStack, true);
    card->setMinimumHeight(420);

    column->addWidget(new FadeInUp(title, 0));
    column->addWidget(new FadeInUp(m_figureGrid, 60));
    column->addWidget(new FadeInUp(m_chipRow, 120));
    column->addWidget(new FadeInUp(card, 180), 1);
}

// A value without a list clears the old sales, so figures never mix a failed load with earlier
// data. The two handlers below follow the same pattern, and each ends in rebuild(), so the lists
// may arrive in any order.
void LedgerScreen::onSales(const AsyncValue<QList<SaleTransactionModel>>& value) {
    const auto* list = listOf(value);
    m_salesLoading = value.isLoading();
    m_salesHave = list != nullptr;
    m_sales = list ? *list : QList<SaleTransactionModel>();
    rebuild();
}

void LedgerScreen::onPurchases(const AsyncValue<QList<PurchaseTransactionModel>>& value) {
    const auto* list = listOf(value);
    m_purchasesLoading = value.isLoading();
    m_purchasesHave = list != nullptr;
    m_purchases = list ? *list : QList<PurchaseTransactionModel>();
    rebuild();
}

void LedgerScreen::onParties(const AsyncValue<QList<CustomerModel>>& value) {
    const auto* list = listOf(value);
    m_partiesLoading = value.isLoading();
    m_partiesHave = list != nullptr;
    m_parties = list ? *list : QList<CustomerModel>();
    rebuild();
}

// The loading page shows while something loads and at least one list is missing. If sales reload
// and the three lists are held, the table stays; if sales reload and the parties have no list, the
// loading page returns. When nothing loads any more, a missing list counts as empty and the body
// is shown.
bool LedgerScreen::isLoading() const {
    const bool anyLoading = m_salesLoading || m_purchasesLoading || m_partiesLoading;
    return anyLoading && !(m_salesHave && m_purchasesHave && m_partiesHave);
}

// Recomputes everything that depends on the three lists. The order matters: rows first, then the
// figures, filter and table built on them, then the chips, and update() last.
void LedgerScreen::rebuild() {
    if (isLoading()) {
        m_stack->setCurrentWidget(m_loading);
        return;
    }
    m_loadProgress->finish();
    m_rows = ledgerRows(m_parties, m_sales, m_purchases);
    m_figures = ledgerFigures(m_rows);
    // The filter takes over a list of its own, and m_rows stays intact for the cells, the tap and
    // the figures. Both hold the same order, so an index from the filter fits m_rows.
    QList<LedgerRow> searchRows = m_rows;
    m_filter.setRows(std::move(searchRows));

    // The function reads m_rows through this and holds no copy, so the new rows must be in place
    // before the table is given its count.
    m_table->setRows(int(m_rows.size()), [this](int row) -> QList<TableCell> {
        const LedgerRow& r = m_rows.at(row);
        const bool s = r.supplier;
        QList<TableCell> cells{
            TableCell::iconCell(s ? KitIcon::LocalShipping : KitIcon::People, s ? kAmber : kDarkGreen,
                                s ? 0xFFFEF3C7 : 0xFFDCFCE7),
            CellText{r.party.customerName, true, std::nullopt, Qt::AlignLeft, r.party.phoneNumber},
            TableCell::pill(r.party.type.isEmpty() ? QString::fromUtf8("—") : r.party.type, s ? kAmber : kBlue),
            TableCell(CellText{QString::number(r.operations), false, std::nullopt, Qt::AlignRight})
                .sortBy(r.operations),
            TableCell(CellText{formatMoney(r.total), true, std::nullopt, Qt::AlignRight}).sortBy(r.total),
            TableCell(CellText{formatMoney(r.paid), false, QColor::fromRgba(kGrey), Qt::AlignRight}).sortBy(r.paid)};
        // Zero or a negative balance reads as settled, but the sort key remains the number: a line
        // at -50 sorts below one at 0 though both show the same text.
        cells << (r.due > 0 ? TableCell(CellText{formatMoney(r.due), true, QColor::fromRgba(kAmber), Qt::AlignRight})
                            : TableCell(CellText{QString::fromUtf8("À jour"), false, QColor::fromRgba(kGreen),
                                                 Qt::AlignRight}))
                     .sortBy(r.due);
        // Sorts by the stored date and not by the text shown. A party without any operation has an
        // empty key and so groups at one end.
        cells << TableCell(CellText{ledgerDayText(r.lastDate), false, QColor::fromRgba(kGrey), Qt::AlignRight})
                     .sortBy(r.lastDate.value_or(QString()));
        cells << CellText{QString::fromUtf8("›"), true, QColor::fromRgba(kMuted)};
        return cells;
    });
    // The table has just been given its full set of rows. With the flag set, update() sends an
    // active filter to it again, even if the resulting indexes equal those from before the reload.
    m_tableShowsAll = true;
    m_shown.clear();

    // Taken from the full set of rows, so search and type do not change these five figures.
    m_stats[0]->figure()->setValue(m_figures.customerSales);
    m_stats[1]->figure()->setValue(m_figures.collected);
    m_stats[2]->figure()->setValue(m_figures.customerDue);
    m_stats[3]->figure()->setValue(m_figures.supplierPurchases);
    m_stats[4]->figure()->setValue(m_figures.supplierDue);
    // Before update(), which sets the checked state of the chips and must find the new ones.
    rebuildTypeChips(ledgerTypeChips(m_parties));
    update();
    m_stack->setCurrentIndex(1);
}

// Unchanged types keep their buttons, so an ordinary reload does not replace the chips under the
// pointer.
void LedgerScreen::rebuildTypeChips(const QStringList& types) {
    if (types == m_typesShown)
        return;
    for (QPushButton* chip : std::as_const(m_typeChips)) {
        m_chipFlow->removeWidget(chip);
        // The button is destroyed when control is back in the event loop, so one that is still
        // handling an event is not deleted under it.
        chip->deleteLater();
    }
    m_typeChips.clear();
    for (const QString& type : types) {
        auto* chip = makeFilterChip(type, m_chipRow);
        // The type is captured by value because the loop variable is gone when the click comes.
        // The same text is the key by which update() finds the checked chip.
        connect(chip, &QPushButton::clicked, this, [this, type] { setType(type); });
        m_chipFlow->addWidget(chip);
        m_typeChips << chip;
    }
    m_typesShown = types;
}

// Hides QWidget::update(): a plain update() in this class filters again and is not a repaint
// request.
void LedgerScreen::update() {
    const QList<int> before = m_shown;
    m_shown = m_filter.apply(m_filterValue);
    for (QPushButton* chip : std::as_const(m_typeChips)) {
        const bool on = chip->text() == m_filterValue.type;
        // A click has already toggled the button before its handler runs. Clicking the chip of the
        // current type would therefore leave it unchecked, and this puts the mark back.
        if (chip->isChecked() != on)
            chip->setChecked(on);
    }
    // Equal sizes mean that no row was filtered out. With 40 rows, 40 hits show the whole table
    // and 12 hits pass their indexes on. With no rows at all the sizes are equal too, and the
    // empty notice is chosen below.
    if (m_shown.size() == m_rows.size()) {
        if (!m_tableShowsAll)
            m_table->showAllRows();
        m_tableShowsAll = true;
    } else if (m_tableShowsAll || m_shown != before) {
        // Reached when the table was whole or the indexes differ; typing a letter that leaves the
        // same hits does not touch the table.
        m_table->setShownRows(m_shown);
        m_tableShowsAll = false;
    }
    QWidget* wanted = m_shown.isEmpty() ? static_cast<QWidget*>(m_emptyTable) : m_table;
    if (m_tableStack->currentWidget() != wanted)
        m_tableStack->setCurrentWidget(wanted);
}

// Builds a new filter from the text but carries the chosen type over, just as setType() leaves the
// search alone.
void LedgerScreen::setSearch(const QString& text) {
    m_filterValue = LedgerFilter::of(text, m_filterValue.type);
    update();
}

void LedgerScreen::setType(const QString& type) {
    m_filterValue.type = type;
    update();
}

// Search and type stay as they are; the new lists come back through the handlers set in the
// constructor and the filter is applied to them again.
void LedgerScreen::refresh() {
    transitionProvider().invalidate();
    purchaseTransitionProvider().invalidate();
    allCustomerProvider().invalidate();
}

bool LedgerScreen::tableEmpty() const {
    return m_tableStack->currentWidget() == m_emptyTable;
}

void LedgerScreen::openDetails(int row) {
    if (row < 0 || row >= m_rows.size())
        return;
    // The line and both lists are copied for the dialog. A reload while it is open replaces the
    // screen's lists, but the operations in the dialog refer to invoices by index and need the
    // lists they were computed from.
    const LedgerRow line = m_rows.at(row);
    const QList<SaleTransactionModel> sales = m_sales;
    const QList<PurchaseTransactionModel> purchases = m_purchases;
    // The profile as it is now; without one the invoices cannot be drawn.
    const AsyncValue<PersonalInformationModel> held = profileDetailsProvider().read();
    std::optional<PersonalInformationModel> profile;
    // Falls back on the last known profile while a reload runs or after a failure. If there is
    // none either, the dialog still opens, and print() does nothing.
    if (const PersonalInformationModel* p = held.hasData() ? held.value() : held.latestValue())
        profile = *p;
    // The content takes 62 % of the window's height, whatever it holds.
    const int height = int((window() ? window()->height() : 768) * 0.62);
    // The height is cut to whole pixels: the fallback of 768 gives 476. Since it is fixed, the
    // dialog does not change size when a period holds few operations.
    openAppDialog(
        [line, sales, purchases, profile, height](DialogPage*) -> QWidget* {
            AppDialog::Options o;
            o.title = QString::fromUtf8("Registre · ") + line.party.customerName;
            o.icon = line.supplier ? KitIcon::LocalShipping : KitIcon::People;
            o.color = line.supplier ? kAmber : kGreen;
            o.maxWidth = 820;
            o.content = new LedgerDetails(line.party, sales, purchases, profile);
            o.content->setFixedHeight(height);
            return new AppDialog(o);
        },
        this, true);
}

// ---- LedgerDetails ----

LedgerDetails::LedgerDetails(CustomerModel party, QList<SaleTransactionModel> sales,
                             QList<PurchaseTransactionModel> purchases, std::optional<PersonalInformationModel> profile,
                             QWidget* parent)
    : QWidget(parent)
    , m_party(std::move(party))
    , m_sales(std::move(sales))
    , m_purchases(std::move(purchases))
    , m_profile(std::move(profile))
    , m_period(DatePeriod::of(PeriodPreset::all)) {
    setObjectName(QStringLiteral("LedgerDetails"));
    // Works from the members because the parameters were moved from in the initialiser list. The
    // index in each operation refers to m_sales or m_purchases, so these lists must not change
    // afterwards.
    m_all = ledgerOperations(m_party, m_sales, m_purchases);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_selector = new PeriodSelector(
        m_period, [this](const DatePeriod& p) { setPeriod(p); }, false);
    column->addWidget(m_selector);

    auto* figures = new QWidget;
    auto* figureRow = new QHBoxLayout(figures);
    figureRow->setContentsMargins(0, 0, 0, 0);
    figureRow->setSpacing(12);
    // Filled by position in update(): total, paid, remaining.
    m_stats = {new MiniStat(QStringLiteral("Total"), 0, KitIcon::ReceiptLong, kBlue, true),
               new MiniStat(QString::fromUtf8("Payé"), 0, KitIcon::CheckCircle, kGreen, true),
               new MiniStat(QString::fromUtf8("Reste dû"), 0, KitIcon::PendingActions, kAmber, true)};
    for (MiniStat* stat : std::as_const(m_stats))
        figureRow->addWidget(stat, 1);
    column->addWidget(figures);

    m_tableStack = new QStackedWidget;
    m_table = new ModernTable({{QStringLiteral("Date"), 3, Qt::AlignLeft, std::nullopt, true},
                               {QStringLiteral("Facture"), 2, Qt::AlignLeft, std::nullopt, true},
                               {QStringLiteral("Montant"), 2, Qt::AlignRight, std::nullopt, true},
                               {QString::fromUtf8("Dû"), 2, Qt::AlignRight, std::nullopt, true},
                               {QStringLiteral("Statut"), 2, Qt::AlignHCenter, std::nullopt, true},
                               {QString(), 1, Qt::AlignLeft, 44.0}});
    // Reports the tap as handled for the print column and leaves the others to the table.
    // kPrintColumn has to match the place of the print icon in the column list above.
    m_table->setOnCellTap([this](int row, int col) {
        if (col != kPrintColumn)
            return false;
        print(row);
        return true;
    });
    m_empty = new EmptyState(QString::fromUtf8("Aucune opération sur la période."), KitIcon::Inbox);
    m_tableStack->addWidget(m_table);
    m_tableStack->addWidget(m_empty);
    auto* card = makeCard(QStringLiteral("ledgerOperationsCard"), m_tableStack, true);
    column->addWidget(card, 1);

    // Last, since it writes to the figures, the table and the stack created above.
    update();
}

// A choice made in the selector and a direct call both pass here. Writing the period back keeps
// the selector in step with a direct call.
void LedgerDetails::setPeriod(const DatePeriod& period) {
    m_period = period;
    m_selector->setValue(period);
    update();
}

// Here too the name hides QWidget::update(). Unlike in LedgerScreen, m_shown holds the operations
// themselves, so the table gets a fresh set of rows for each period, and the figures cover that
// period alone.
void LedgerDetails::update() {
    m_shown = ledgerOperationsBetween(m_all, m_period.start, m_period.end);
    m_figures = ledgerOperationFigures(m_shown);
    m_stats[0]->figure()->setValue(m_figures.total);
    m_stats[1]->figure()->setValue(m_figures.paid);
    m_stats[2]->figure()->setValue(m_figures.remaining);
    const bool printable = canPrint();
    m_table->setRows(int(m_shown.size()), [this, printable](int row) -> QList<TableCell> {
        const LedgerOperation& op = m_shown.at(row);
        const QString status = ledgerOperationStatus(op);
        // The first match wins: a cancelled operation with 300 still due is red, not amber, and a
        // pending one is blue whatever is due.
        const QRgb statusColor = op.canceled ? kRed : op.pending ? kBlue : (op.due > 0 ? kAmber : kGreen);
        // Six cells in the order of the columns. Dates and amounts sort by their raw values, since
        // the formatted text would not sort by size or by day.
        return {TableCell(CellText{formatTxDate(op.date)}).sortBy(op.date),
                CellText{QStringLiteral("#") + op.invoiceNumber, true},
                TableCell(CellText{formatMoney(op.total), false, std::nullopt, Qt::AlignRight}).sortBy(op.total),
                TableCell(op.due > 0
                              ? CellText{formatMoney(op.due), false, QColor::fromRgba(kAmber), Qt::AlignRight}
                              : CellText{QString::fromUtf8("—"), false, QColor::fromRgba(kMuted), Qt::AlignRight})
                    .sortBy(op.due),
                TableCell::pill(status, statusColor),
                TableCell::iconCell(KitIcon::Print, printable ? kGrey : 0xFFCBD5E1, std::nullopt,
                                    printable ? QStringLiteral("Imprimer la facture") : QString())};
    });
    m_tableStack->setCurrentWidget(m_shown.isEmpty() ? static_cast<QWidget*>(m_empty) : m_table);
}

bool LedgerDetails::tableEmpty() const {
    return m_tableStack->currentWidget() == m_empty;
}

// Two indexes are at work: the row counts in the operations of the period, and op.index counts in
// the full list of sales or purchases. Row 0 of a single month may well be sale 37. Both are
// checked before a page is created, so an early return leaves nothing behind.
void LedgerDetails::print(int row) {
    if (!m_profile || row < 0 || row >= m_shown.size())
        return;
    const LedgerOperation& op = m_shown.at(row);
    QWidget* page = nullptr;
    if (m_party.isSupplier()) {
        if (op.index < 0 || op.index >= m_purchases.size())
            return;
        page = new PurchaseInvoice(m_purchases.at(op.index), *m_profile);
    } else {
        if (op.index < 0 || op.index >= m_sales.size())
            return;
        page = new SaleInvoice(m_sales.at(op.index), *m_profile);
    }
    // The dialog lies over every page: it steps aside while the invoice is open
    // and comes back, with its period, when the invoice page is closed. Should
    // the ledger be gone by then, the dialog goes too.
    QPointer<DialogPage> dialog(DialogPage::of(this));
    // There may be no navigator around this widget; the guarded pointers then stay null.
    Navigator* nav = Navigator::of(this);
    // Read before the push, while the current page is still the one under the dialog and not the
    // invoice.
    QPointer<QWidget> under(nav ? nav->currentPage() : nullptr);
    QPointer<Navigator> navigator(nav);
    // Hidden and not closed, because this widget lives inside the dialog and the period chosen in
    // it has to survive.
    if (dialog)
        dialog->hide();
    // Any of the three may be deleted while the invoice is open, hence the guarded pointers. With
    // this as context, the connection also ends if the details go first.
    connect(page, &QObject::destroyed, this, [dialog, under, navigator] {
        if (!dialog || dialog->isClosing())
            return;
        // The dialog returns only over the page it was opened from. If that page is gone or
        // another one covers it, the dialog would lie over the wrong page and is closed.
        if (under && navigator && navigator->isOnTop(under)) {
            dialog->show();
            dialog->raise();
        } else {
            dialog->close();
        }
    });
    // Pushed last, when the page below is recorded and the connection stands, so that closing the
    // invoice is sure to be noticed.
    pushPage(this, page);
}

} // namespace tindrel
