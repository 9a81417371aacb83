/*
 * Shows the purchases of one book with period, supplier, status and search filters, summary tiles
 * and per-row actions. A load arrives in onPurchases, which builds one row per listed purchase;
 * scopeChanged then narrows by period and supplier and computes the figures, and applyFilter
 * narrows further by status and search and updates the table. Positions link the lists: m_scoped
 * and m_shown hold indexes into m_rows, and a row's `purchase` field indexes m_purchases, so they
 * have to be rebuilt together. Filter changes made before a load are stored and take effect when
 * it arrives.
 */
#include "screens/purchase_list/purchase_list.h"

#include "core/session.h"
#include "core/util/format.h"
#include "provider/load_failure.h"
#include "provider/providers.h"
#include "repository/load_progress.h"
#include "screens/invoice/purchase_invoice.h"
#include "screens/purchase_hooks/purchase_hooks.h"
#include "screens/purchase_list/purchase_actions.h"
#include "screens/purchase_list/purchase_details.h"
#include "shell/frame/main_frame.h"
#include "shell/frame/nav_table.h"
#include "shell/frame/navigator.h"
#include "shell/frame/top_bar.h"
#include "shell/kit/buttons.h"
#include "shell/kit/figure_kit.h"
#include "shell/kit/kit_font.h"
#include "shell/kit/load_progress_notice.h"
#include "shell/kit/slow_load_hint.h"
#include "shell/kit/table_kit.h"
#include "shell/kit/text_block.h"
#include "shell/overlay/app_overlay.h"
#include "shell/theme/colors.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace tindrel {

using namespace shell;

namespace {

constexpr QRgb kAmber = 0xFFF59E0B;
constexpr QRgb kRed = 0xFFDC2626;
constexpr QRgb kGreen = 0xFF16A34A;
constexpr QRgb kBlue = 0xFF2563EB;
constexpr QRgb kViolet = 0xFF7C3AED;
constexpr QRgb kGrey = 0xFF64748B;
constexpr QRgb kCancelledRow = 0xFFFEF2F2;

const QString kProductsLoading = QString::fromUtf8("Chargement des produits, réessayez.");

// The five tiles, in order.
struct Tile {
    // Held as UTF-8 bytes because of the accents, so it goes through QString::fromUtf8 wherever it
    // is used.
    const char* label;
    KitIcon icon;
    QRgb color;
    bool money;
};
// scopeChanged fills the tiles by position, so this order must match its list of new values:
// count, total, paid, due, units.
const Tile kTiles[] = {{"Achats", KitIcon::ReceiptLong, kBlue, false},
                       {"Montant total", KitIcon::Money, kAmber, true},
                       {"Payé", KitIcon::CheckCircle, kGreen, true},
                       {"Reste dû aux fournisseurs", KitIcon::Wallet, kRed, true},
                       {"Unités achetées", KitIcon::Inventory, kViolet, false}};

// The purchases of the book. Only the product purchases have this list today;
// the article purchases (their own record type) come through here once they do.
ListProvider<PurchaseTransactionModel>& purchasesOf(const PurchaseBook&) {
    return purchaseTransitionProvider();
}

} // namespace

// The order matters: the page and the words timer must exist before the watches at the end,
// because data already held by the provider is handed to onPurchases during construction.
PurchaseList::PurchaseList(PurchaseBook book, QWidget* parent)
    : QWidget(parent)
    , m_book(std::move(book))
    , m_period(DatePeriod::of(PeriodPreset::today)) {
    setObjectName(QStringLiteral("PurchaseList"));

    m_stack = new QStackedWidget;
    m_loading = new QWidget;
    auto* loadingColumn = new QVBoxLayout(m_loading);
    loadingColumn->setContentsMargins(20, 20, 20, 20);
    loadingColumn->setSpacing(16);
    // Counts the purchases read when a big shop's list takes longer than a moment.
    m_loadProgress = new LoadProgressNotice(QString::fromUtf8("achat chargé"), QString::fromUtf8("achats chargés"),
                                            m_book.node, m_loading);
    // The notice is the receiver of both connections, so Qt drops them when it is destroyed,
    // although the progress object is shared and outlives this screen.
    connect(&repository::LoadProgress::instance(), &repository::LoadProgress::recordsRead, m_loadProgress,
            &LoadProgressNotice::recordsRead);
    connect(&repository::LoadProgress::instance(), &repository::LoadProgress::finished, m_loadProgress,
            &LoadProgressNotice::finished);
    loadingColumn->addWidget(m_loadProgress, 0, Qt::AlignLeft | Qt::AlignTop);
    const PurchaseBook reload = m_book;
    loadingColumn->addWidget(new SlowLoadHint([reload] { purchasesOf(reload).invalidate(); }), 0, Qt::AlignLeft);
    loadingColumn->addWidget(new SkeletonBox(120));
    auto* block = new SkeletonBox(200);
    // Lifts the height limit so that the expanding policy and the stretch of 1 let this box take
    // the rest of the page.
    block->setMaximumHeight(QWIDGETSIZE_MAX);
    block->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    loadingColumn->addWidget(block, 1);
    m_error = new EmptyState(QString(), KitIcon::WifiOff);
    // The pages are added in a fixed order, loading 0, error 1, body 2. onPurchases selects the
    // body by its index, so a page inserted before it would break that call.
    m_stack->addWidget(m_loading);
    m_stack->addWidget(m_error);
    m_stack->addWidget(bodyScroll(buildBody()));

    TopBar::Options bar;
    bar.showSearch = true;
    bar.showRefresh = true;
    bar.onSearch = [this](const QString& text) { setSearch(text); };
    bar.onRefresh = [this] { refresh(); };
    // The bar is kept because reset() has to empty its search box.
    m_topBar = fillWithFrame(this, NavIndex::kPurchaseList, bar, m_stack)->topBar();

    m_wordsTimer = new QTimer(this);
    // An interval of 0 fires whenever the event loop has handled its waiting events. The timer
    // repeats until fillWords stops it, and setRowsOfLoad starts it again for each load.
    m_wordsTimer->setInterval(0);
    connect(m_wordsTimer, &QTimer::timeout, this, &PurchaseList::fillWords);

    // The profile is what print and edit need; held while the list is open.
    profileDetailsProvider().watch(this, [](const auto&) {});
    supplierProvider().watch(this, [this](const auto&) { onSuppliers(); });
    // The watch callback ignores its argument and onSuppliers reads the provider itself, so this
    // direct call fills the box from whatever is held now.
    onSuppliers();
    // watch returns the current value, which goes through the same path as later changes. An
    // already loaded list therefore shows at once, without waiting for a notification.
    onPurchases(purchasesOf(m_book).watch(this, [this](const auto& v) { onPurchases(v); }));
}

PurchaseList::~PurchaseList() = default;

// Read from the session on each call rather than stored, so the menu and the check in runAction
// both follow the current session.
bool PurchaseList::isSubUser() const {
    return session().isSubUser;
}

// Called once by the constructor, before any data is there. The count, tile figures and chip texts
// hold starting values until the first scopeChanged.
QWidget* PurchaseList::buildBody() {
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("purchaseListBody"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);

    // Header: the title, the number of rows shown, and the way to a new purchase.
    auto* header = new QWidget;
    auto* titleRow = new QHBoxLayout(header);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(10);
    auto* title = plainLabel(QStringLiteral("Achats"));
    title->setFont(kitFont(22, 800));
    title->setStyleSheet(QStringLiteral("color:%1;").arg(colors::css(colors::kStrongText)));
    titleRow->addWidget(title);
    m_count = plainLabel(QStringLiteral("0"));
    m_count->setObjectName(QStringLiteral("purchaseListCount"));
    m_count->setStyleSheet(
        QStringLiteral("background:#FEF3C7;color:#B45309;border-radius:11px;padding:2px 10px;font-weight:700;"));
    titleRow->addWidget(m_count);
    titleRow->addStretch(1);
    m_newPurchase = makeFilledButton(QStringLiteral("Nouvel achat"));
    m_newPurchase->setObjectName(QStringLiteral("newPurchase"));
    m_newPurchase->setIcon(kitIcon(KitIcon::AddShoppingCart, Qt::white, 18));
    connect(m_newPurchase, &QPushButton::clicked, this, [this] { navigateTo(this, NavIndex::kPurchase); });
    titleRow->addWidget(m_newPurchase);
    column->addWidget(new FadeInUp(header, 0));

    // Filters: the period (no time of day) and the supplier.
    auto* filters = new QWidget;
    auto* filterRow = new QHBoxLayout(filters);
    filterRow->setContentsMargins(0, 0, 0, 0);
    filterRow->setSpacing(12);
    m_periodSelector = new PeriodSelector(
        m_period, [this](const DatePeriod& p) { setPeriod(p); }, false);
    filterRow->addWidget(m_periodSelector);
    m_supplierBox = new QComboBox;
    m_supplierBox->setObjectName(QStringLiteral("supplierFilter"));
    m_supplierBox->setMinimumWidth(220);
    m_supplierBox->setFixedHeight(38);
    m_supplierBox->setStyleSheet(QStringLiteral("QComboBox{background:white;border:1px solid #E5E7EB;"
                                                "border-radius:10px;padding:0 10px;color:#0F172A;}"));
    // The open list stays within 420 px.
    m_supplierBox->setMaxVisibleItems(10);
    m_supplierBox->view()->setMaximumHeight(420);
    // `activated` is sent for a user's choice but not for setCurrentIndex, so rebuilding the box
    // in onSuppliers does not come back here. The first entry carries no data, which gives an
    // invalid variant and so no supplier limit.
    connect(m_supplierBox, &QComboBox::activated, this, [this](int index) {
        const QVariant v = m_supplierBox->itemData(index);
        setSupplier(v.isValid() ? std::optional<QString>(v.toString()) : std::nullopt);
    });
    filterRow->addWidget(m_supplierBox);
    filterRow->addStretch(1);
    column->addWidget(new FadeInUp(filters, 60));

    // Tiles.
    m_tilesBox = new QWidget;
    m_tileGrid = new QGridLayout(m_tilesBox);
    m_tileGrid->setContentsMargins(0, 0, 0, 0);
    m_tileGrid->setSpacing(12);
    // The grid's container is watched for resizes, which eventFilter turns into a new tile layout.
    m_tilesBox->installEventFilter(this);
    for (const Tile& t : kTiles)
        m_tiles << new MiniStat(QString::fromUtf8(t.label), 0, t.icon, t.color, t.money);
    // The box has not been laid out yet and is narrower than the limit, so the tiles start three a
    // row. The first real resize corrects this if there is room for five.
    placeTiles();
    column->addWidget(new FadeInUp(m_tilesBox, 120));

    // The card: status chips over the table.
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("purchaseListCard"));
    card->setStyleSheet(
        QStringLiteral("#purchaseListCard{background:white;border:1px solid #E5E7EB;border-radius:14px;}"));
    auto* cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(14, 14, 14, 14);
    cardColumn->setSpacing(12);
    auto* chips = new QHBoxLayout;
    chips->setSpacing(8);
    // The chip's position is cast straight to PurchaseStatus here, in chipTexts and when the
    // checked chip is set. The four enum values must therefore keep running from 0 to 3 in the
    // order the chips are shown.
    for (int i = 0; i < 4; ++i) {
        auto* chip = makeFilterChip(QString(), nullptr, ChipTone::Green);
        chip->setObjectName(QStringLiteral("statusChip%1").arg(i));
        connect(chip, &QPushButton::clicked, this, [this, i] { setStatus(PurchaseStatus(i)); });
        chips->addWidget(chip);
        m_chips << chip;
    }
    chips->addStretch(1);
    cardColumn->addLayout(chips);
    m_tableStack = new QStackedWidget;
    // The date and time are read whole, like the amounts.
    m_table = new ModernTable({{QStringLiteral("Date"), 3, Qt::AlignLeft, std::nullopt, true},
                               {QStringLiteral("Facture"), 2},
                               {QStringLiteral("Fournisseur"), 4},
                               {QStringLiteral("Saisi par"), 2, Qt::AlignLeft, std::nullopt, false, 2},
                               // A short text read whole: never cut, left out before it would be.
                               {QStringLiteral("Paiement"), 2, Qt::AlignLeft, std::nullopt, true, 1},
                               {QStringLiteral("Montant"), 3, Qt::AlignRight, std::nullopt, true},
                               {QString::fromUtf8("Dû"), 2, Qt::AlignRight, std::nullopt, true},
                               {QStringLiteral("Statut"), 2, Qt::AlignCenter, std::nullopt, true},
                               {QString(), 1, Qt::AlignLeft, 44.0}});
    m_table->setObjectName(QStringLiteral("purchaseListTable"));
    // The table's row numbers are positions in m_rows, also while a filter hides some rows, so no
    // translation through m_shown is needed. The range check covers a number that no longer fits
    // the current rows.
    m_table->setOnRowTap([this](int row) {
        if (row >= 0 && row < m_rows.size())
            showPurchaseDetails(this, m_purchases.at(m_rows.at(row).purchase));
    });
    m_table->setRowColor([this](int row) -> std::optional<QColor> {
        if (row >= 0 && row < m_rows.size() && m_rows.at(row).status == PurchaseStatus::canceled)
            return QColor::fromRgba(kCancelledRow);
        return std::nullopt;
    });
    // Both callbacks receive the same row number, and the value passed to runAction is the
    // identifier set in actionsOf.
    m_table->setActions([this](int row) { return actionsOf(row); },
                        [this](int row, const QString& value) { runAction(row, value); });
    m_emptyTable = new EmptyState(QString::fromUtf8("Aucun achat pour ces critères."), KitIcon::Assignment);
    m_tableStack->addWidget(m_table);
    m_tableStack->addWidget(m_emptyTable);
    m_tableStack->setMinimumHeight(420);
    cardColumn->addWidget(m_tableStack, 1);
    column->addWidget(new FadeInUp(card, 180), 1);
    return body;
}

void PurchaseList::placeTiles() {
    // Five a row above 1000 of width, else three; the grid's columns share the width.
    const int perRow = m_tilesBox->width() > 1000 ? 5 : 3;
    // Resize events come in numbers while a window is dragged; the tiles are moved only when the
    // width crosses the limit.
    if (perRow == m_tilesPerRow)
        return;
    m_tilesPerRow = perRow;
    for (MiniStat* tile : std::as_const(m_tiles))
        m_tileGrid->removeWidget(tile);
    // A QGridLayout keeps its columns once they have existed. Going from five to three a row,
    // columns 3 and 4 would go on taking a share of the width if their stretch were not cleared.
    for (int c = 0; c < m_tileGrid->columnCount(); ++c)
        m_tileGrid->setColumnStretch(c, 0);
    // Fills row by row: with three a row, tile 4 lands in row 1, column 1; with five, every tile
    // is in row 0.
    for (int i = 0; i < m_tiles.size(); ++i)
        m_tileGrid->addWidget(m_tiles[i], i / perRow, i % perRow);
    for (int c = 0; c < perRow; ++c)
        m_tileGrid->setColumnStretch(c, 1);
}

bool PurchaseList::eventFilter(QObject* watched, QEvent* event) {
    // The tiles follow the width they are given, not the window's.
    if (watched == m_tilesBox && event->type() == QEvent::Resize)
        placeTiles();
    // The event is only observed: it goes on to the base class and the tile box still handles its
    // own resize.
    return QWidget::eventFilter(watched, event);
}

void PurchaseList::onSuppliers() {
    const auto suppliers = supplierProvider().read();
    // A failed or unfinished load offers no supplier.
    const QStringList names = suppliers.hasData() ? supplierNames(*suppliers.value()) : QStringList();
    // Clearing and refilling moves the current index several times; the blocker keeps those
    // passing changes from being signalled.
    const QSignalBlocker block(m_supplierBox);
    m_supplierBox->clear();
    const QColor grey = QColor::fromRgba(kGrey);
    // Added without item data, which the selection handler reads as no supplier limit.
    m_supplierBox->addItem(kitIcon(KitIcon::LocalShipping, grey, 18), QStringLiteral("Tous les fournisseurs"));
    int current = 0;
    for (const QString& name : names) {
        m_supplierBox->addItem(kitIcon(KitIcon::LocalShipping, grey, 18), name, name);
        // The entry just added is the last one, so its index is count minus one. The second
        // supplier, for example, gets index 2 because index 0 is the entry for all suppliers.
        if (m_supplier && name == *m_supplier)
            current = m_supplierBox->count() - 1;
    }
    // A choice no longer among the suppliers shows as all, while the list stays limited to it.
    m_supplierBox->setCurrentIndex(current);
}

// Takes the three states of a load in turn: loading, failed, loaded. While a refresh runs, the
// page on screen stays; a load that is not a refresh brings back the loading page and clears
// m_loaded, so the filter setters only store their values.
void PurchaseList::onPurchases(const AsyncValue<QList<PurchaseTransactionModel>>& value) {
    if (value.isLoading()) {
        if (!m_loaded)
            m_loadProgress->start();
        if (!value.isRefreshing()) {
            m_stack->setCurrentWidget(m_loading);
            m_loaded = false;
        }
        return;
    }
    // Reached for failures as well as results, so the notice ends either way.
    m_loadProgress->finish();
    if (value.hasError()) {
        showFailure(loadFailureReason(value.error()));
        return;
    }
    m_stateText.clear();
    m_purchases = *value.value();
    // Runs the filters itself without looking at m_loaded, so the table, tiles and chips are up to
    // date before the body page is shown.
    setRowsOfLoad();
    m_loaded = true;
    m_stack->setCurrentIndex(2);
    // The catalogue the cancel asks for, held once the purchases are in.
    QTimer::singleShot(0, this, [this] { productProvider().watch(this, [](const auto&) {}); });
}

// Replaces even a list that was showing before. m_loaded goes false, so filter changes are stored
// until a later load succeeds, which also clears the stored message.
void PurchaseList::showFailure(const QString& reason) {
    m_loaded = false;
    m_stateText = QStringLiteral("Impossible de charger les achats.\n") + reason;
    m_error->messageLabel()->setText(m_stateText);
    m_stack->setCurrentWidget(m_error);
}

bool PurchaseList::showsFailure() const {
    return m_stack->currentWidget() == m_error;
}

// Starts a load over: new rows, a fresh folder and the word count back to 0, so nothing prepared
// for the previous rows is applied to these. The cell function reads m_rows and m_purchases when
// it is called, so both must come from the same load.
void PurchaseList::setRowsOfLoad() {
    m_rows = purchaseListRows(m_purchases);
    m_folder = SearchFolder();
    m_wordsDone = 0;
    m_wordsTimer->start();
    m_table->setRows(int(m_rows.size()), [this](int row) -> QList<TableCell> {
        const PurchaseListRow& r = m_rows.at(row);
        const PurchaseTransactionModel& p = m_purchases.at(r.purchase);
        const bool cancelled = r.status == PurchaseStatus::canceled;
        const std::optional<QColor> grey =
            cancelled ? std::optional<QColor>(QColor::fromRgba(kGrey)) : std::optional<QColor>();
        const QString supplier = p.customerName.value_or(QString());
        const qsizetype lines = p.productList ? p.productList->size() : 0;
        // Amber needs an amount still due on a purchase that is not cancelled. A cancelled
        // purchase with 300 due still shows the 300, but in grey.
        const QColor dueColor = QColor::fromRgba(r.due > 0 && !cancelled ? kAmber : kGrey);
        return {CellText{formatTxDate(p.purchaseDate.value_or(QString())), false, grey},
                CellText{QStringLiteral("#") + p.invoiceNumber.value_or(QString()), true, grey},
                CellText{supplier.isEmpty() ? QString::fromUtf8("—") : supplier, false, grey, Qt::AlignLeft,
                         lineCountText(lines, p.customerPhone.value_or(QString()))},
                CellText{p.sellerName.value_or(QString::fromUtf8("—")), false, QColor::fromRgba(kGrey)},
                CellText{p.paymentType.value_or(QString::fromUtf8("—")), false, QColor::fromRgba(kGrey)},
                CellText{formatMoney(r.total), true, grey, Qt::AlignRight},
                CellText{r.due > 0 ? formatMoney(r.due) : QString::fromUtf8("—"), false, dueColor, Qt::AlignRight},
                TableCell::pill(purchaseStatusText(r.status), purchaseStatusColor(r.status)),
                TableCell::actions()};
    });
    // Must be set before scopeChanged, because setRows has just replaced the table's content. With
    // a stale false, a filter result equal to the previous one would be taken as already applied
    // and the table would not be narrowed.
    m_tableShowsAll = true;
    scopeChanged();
}

// Holds the period and supplier only. Status and search stay outside, so the tiles and the chip
// counts do not move when those two change.
PurchaseScope PurchaseList::scope() const {
    return PurchaseScope::of(m_period.start, m_period.end, m_supplier);
}

// To be called after any change of rows, period or supplier. It rebuilds the scope, then the
// figures, then the visible rows, each step using the one before.
void PurchaseList::scopeChanged() {
    const PurchaseScope s = scope();
    m_scoped.clear();
    for (int i = 0; i < m_rows.size(); ++i) {
        if (s.contains(m_rows.at(i)))
            m_scoped.append(i);
    }
    // The units bought are in the lines: the scope's lines are read once, on
    // every core, with the search words, rather than one by one for the tiles.
    if (!searchReady())
        addPurchaseSearchWordsOf(m_rows, m_scoped, m_purchases);
    m_figures = purchaseListFigures(m_rows, m_purchases, s);
    // The kept results are row positions found within the old scope, and after a load they may
    // point into rows that have been replaced.
    m_steps.clear();
    // Reads what the tiles hold now, so that only those with a different figure are set below.
    const QList<double> values = tileValues();
    // Same order as kTiles; the purchase count becomes a double because the tiles take one type of
    // value.
    const QList<double> next{double(m_figures.purchases), m_figures.total, m_figures.paid, m_figures.due,
                             m_figures.units};
    for (int i = 0; i < m_tiles.size(); ++i) {
        if (values[i] != next[i])
            m_tiles[i]->figure()->setValue(next[i]);
    }
    const QStringList texts = chipTexts();
    for (int i = 0; i < m_chips.size(); ++i) {
        if (m_chips[i]->text() != texts[i])
            m_chips[i]->setText(texts[i]);
    }
    applyFilter();
}

// Puts the count after the label, so 12 purchases of a status end in " (12)". The counts come from
// the scope, whichever chip is selected.
QStringList PurchaseList::chipTexts() const {
    QStringList out;
    for (int i = 0; i < 4; ++i)
        out << purchaseChipLabel(PurchaseStatus(i)) + QStringLiteral(" (") +
                   QString::number(m_figures.chips[size_t(i)]) + QLatin1Char(')');
    return out;
}

// Prepares search words in batches of up to 256 rows and remembers its place in m_wordsDone
// between turns. The clock is read between batches, so a turn can run past 6 ms by the length of
// one batch. With 600 rows the batches end at 256, 512 and 600.
void PurchaseList::fillWords() {
    // A few milliseconds a turn, so the window stays responsive.
    QElapsedTimer clock;
    clock.start();
    while (m_wordsDone < m_rows.size() && clock.elapsed() < 6) {
        const qsizetype end = std::min(m_rows.size(), m_wordsDone + 256);
        for (; m_wordsDone < end; ++m_wordsDone) {
            PurchaseListRow& r = m_rows[m_wordsDone];
            addPurchaseSearchWords(r, m_purchases.at(r.purchase), &m_folder);
        }
    }
    // An empty load also ends here: 0 is not below 0, so the first turn stops the timer.
    if (m_wordsDone >= m_rows.size())
        m_wordsTimer->stop();
}

void PurchaseList::applyFilter() {
    // The scope's rows have their words already (scopeChanged reads them).
    const PurchaseListFilter filter = PurchaseListFilter::of(scope(), m_status, m_search);
    // Looks first for a kept result of this same filter, so going back to an earlier search or
    // status need not test the rows again.
    const QList<int>* passing = m_steps.find(filter);
    if (!passing) {
        const QList<int>* narrowed = m_steps.last();
        // Rows missing from the starting list cannot come back, so last() must belong to a filter
        // at least as wide as the new one. Rows found for "ab" can serve "abc", but not "a". With
        // nothing kept, the whole scope is the start.
        const QList<int>& from = narrowed ? *narrowed : m_scoped;
        // The matching rows are computed before keep() is entered, so reading the earlier list is
        // over by the time m_steps changes.
        passing = &m_steps.keep(filter, passingPurchaseRows(m_rows, from, filter));
    }
    // Kept for comparison, so that the table is touched only when its visible rows really change.
    const QList<int> before = m_shown;
    m_shown = *passing;
    // m_shown is a selection of positions from m_rows without repeats, so equal sizes mean that
    // every row passes. An empty load also takes this branch, and the empty message is chosen
    // further down.
    if (m_shown.size() == m_rows.size()) {
        if (!m_tableShowsAll)
            m_table->showAllRows();
        m_tableShowsAll = true;
    } else if (m_tableShowsAll || m_shown != before) {
        m_table->setShownRows(m_shown);
        m_tableShowsAll = false;
    }
    const QString count = countText();
    if (m_count->text() != count)
        m_count->setText(count);
    // Leaves exactly the chip of m_status checked. A click toggles a checkable button by itself,
    // so clicking the current chip would otherwise leave none checked.
    for (int i = 0; i < m_chips.size(); ++i) {
        if (m_chips[i]->isChecked() != (i == int(m_status)))
            m_chips[i]->setChecked(i == int(m_status));
    }
    // The cast gives both branches the common type QWidget*, which the conditional needs.
    QWidget* shownWidget = m_shown.isEmpty() ? static_cast<QWidget*>(m_emptyTable) : m_table;
    if (m_tableStack->currentWidget() != shownWidget)
        m_tableStack->setCurrentWidget(shownWidget);
}

// Compares the trimmed text, so adding a space at the end does not filter again. Search changes
// leave the scope and its figures alone, so applyFilter is enough.
void PurchaseList::setSearch(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed == m_search)
        return;
    m_search = trimmed;
    if (m_loaded)
        applyFilter();
}

// The selector is set as well, so that it matches when the call does not come from it. A new
// period changes the scope, hence the full recalculation.
void PurchaseList::setPeriod(const DatePeriod& period) {
    m_period = period;
    m_periodSelector->setValue(period);
    if (m_loaded)
        scopeChanged();
}

// Once loaded, applyFilter also updates the chips. Before that it cannot run, so the chips are
// checked here and the status is applied when the rows arrive.
void PurchaseList::setStatus(PurchaseStatus status) {
    m_status = status;
    if (m_loaded) {
        applyFilter();
        return;
    }
    for (int i = 0; i < m_chips.size(); ++i)
        m_chips[i]->setChecked(i == int(m_status));
}

// No value means all suppliers. onSuppliers rebuilds the box so that its selection follows
// m_supplier, whoever made the call.
void PurchaseList::setSupplier(const std::optional<QString>& supplier) {
    m_supplier = supplier;
    onSuppliers();
    if (m_loaded)
        scopeChanged();
}

// Sets the fields directly instead of calling the setters, so the list is recalculated once, with
// all filters already at their defaults.
void PurchaseList::reset() {
    m_search.clear();
    if (QLineEdit* box = m_topBar->searchBox()) {
        // Without the blocker, clearing the box could signal a search change and run the filter
        // while the period, status and supplier still hold old values.
        const QSignalBlocker block(box);
        box->clear();
    }
    m_period = DatePeriod::of(PeriodPreset::today);
    m_periodSelector->setValue(m_period);
    m_status = PurchaseStatus::all;
    m_supplier.reset();
    onSuppliers();
    if (m_loaded)
        scopeChanged();
}

// The filters go back first, so the reloaded purchases are met by the defaults. The new data comes
// in through the watch set up in the constructor.
void PurchaseList::refresh() {
    reset();
    purchasesOf(m_book).invalidate();
}

QString PurchaseList::countText() const {
    return QString::number(m_shown.size());
}

bool PurchaseList::tableEmpty() const {
    return m_tableStack->currentWidget() == m_emptyTable;
}

QStringList PurchaseList::tileLabels() const {
    QStringList out;
    for (const Tile& t : kTiles)
        out << QString::fromUtf8(t.label);
    return out;
}

// Returns the figures held by the tiles rather than m_figures; scopeChanged relies on this to see
// the values from before its update.
QList<double> PurchaseList::tileValues() const {
    QList<double> out;
    for (MiniStat* t : m_tiles)
        out << t->figure()->value();
    return out;
}

QList<PurchaseTransactionModel> PurchaseList::displayedPurchases() const {
    QList<PurchaseTransactionModel> out;
    out.reserve(m_shown.size());
    // Two steps lead to the record: if m_shown holds 4 and row 4 has `purchase` 9, the result is
    // m_purchases[9].
    for (int i : m_shown)
        out << m_purchases.at(m_rows.at(i).purchase);
    return out;
}

// The identifiers given here are the strings runAction compares, so both must change together. A
// sub-user gets view and print; a cancelled purchase loses edit and cancel but can still be
// deleted.
QList<ActionItem> PurchaseList::actionsOf(int row) const {
    if (row < 0 || row >= m_rows.size())
        return {};
    const bool cancelled = m_rows.at(row).status == PurchaseStatus::canceled;
    QList<ActionItem> items{actionItem(QStringLiteral("view"), KitIcon::Info, QStringLiteral("Voir le détail")),
                            actionItem(QStringLiteral("print"), KitIcon::Print, QStringLiteral("Imprimer la facture"))};
    if (isSubUser())
        return items;
    if (!cancelled) {
        items << actionItem(QStringLiteral("edit"), KitIcon::Edit, QStringLiteral("Modifier"));
        items << actionDivider();
        items << actionItem(QStringLiteral("cancel"), KitIcon::Refresh, QStringLiteral("Annuler l'achat"), kAmber);
    }
    items << actionItem(QStringLiteral("delete"), KitIcon::Delete, QStringLiteral("Supprimer"), kRed);
    return items;
}

// Takes the value by copy, so the coroutine owns it. The row is checked again because the rows may
// have changed since the menu was built.
QCoro::Task<> PurchaseList::runAction(int row, QString value) {
    if (row < 0 || row >= m_rows.size())
        co_return;
    // Copied out of the list, since a reload can replace m_purchases while a dialog or flow opened
    // below is still in use.
    const PurchaseTransactionModel purchase = m_purchases.at(m_rows.at(row).purchase);
    const QString key = purchase.keyId.value_or(QString());
    const bool cancelled = purchase.isCanceled.value_or(false);
    // Checked here too, whatever the menu offered: a sub-user views and prints only.
    if (isSubUser() && value != QLatin1String("view") && value != QLatin1String("print")) {
        AppOverlay::showError(QString::fromUtf8("Vous n'avez pas cette permission."));
        co_return;
    }
    const auto profileValue = profileDetailsProvider().read();
    // Stays empty until the profile has loaded; print and edit then do nothing, while view, cancel
    // and delete do not use it.
    const std::optional<PersonalInformationModel> profile =
        profileValue.hasData() ? std::optional(*profileValue.value()) : std::nullopt;

    if (value == QLatin1String("view")) {
        showPurchaseDetails(this, purchase);
    } else if (value == QLatin1String("print")) {
        if (profile)
            pushPage(this, new PurchaseInvoice(purchase, *profile));
    } else if (value == QLatin1String("edit")) {
        if (profile && !cancelled)
            purchases::openPurchaseEdit(this, purchases::PurchaseEditRequest{m_book, key, purchase});
    } else if (value == QLatin1String("cancel")) {
        // The menu leaves this entry out for a cancelled purchase; the check here keeps a second
        // cancel from starting through another route.
        if (cancelled)
            co_return;
        // The catalogue as held now, not asked for: without it the cancel waits.
        if (!productProvider().read().hasData()) {
            AppOverlay::showInfo(kProductsLoading);
            co_return;
        }
        // A done cancel invalidates the lists itself: every screen showing them reloads.
        purchases::runCancelFlow(this, m_book, key, purchase, nullptr);
    } else if (value == QLatin1String("delete")) {
        // Unlike cancel, this needs neither the catalogue nor an active purchase, so cancelled
        // purchases come through here too.
        purchases::runDeleteFlow(this, m_book, key, purchase, nullptr);
    }
}

} // namespace tindrel
