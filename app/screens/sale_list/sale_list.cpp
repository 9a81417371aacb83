/*
 * Shows the shop's sales as a filterable table, with totals by seller and by product for owners,
 * and starts the actions on a sale. Data comes in through onSales(), which picks the loading,
 * failure or body page; setRowsOfLoad() turns the sales into rows, scopeChanged() narrows them by
 * period and seller and computes the figures, and applyFilter() narrows them further by status and
 * search. Three index levels result: m_shown and m_scoped hold positions in m_rows, and each row's
 * sale field is a position in m_sales. During a first load, a small read of the newest sales may
 * fill the body until the whole read ends.
 */
#include "screens/sale_list/sale_list.h"

#include "core/connectivity.h"
#include "core/session.h"
#include "core/util/format.h"
#include "provider/load_failure.h"
#include "provider/providers.h"
#include "repository/load_progress.h"
#include "repository/transaction_repos.h"
#include "screens/invoice/sale_invoice.h"
#include "screens/sale_hooks/sale_hooks.h"
#include "screens/sale_hooks/sales_report_hook.h"
#include "screens/sale_list/sale_details.h"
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

#include <QButtonGroup>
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
constexpr QRgb kDarkGreen = 0xFF14532D;

const QString kProductsLoading = QString::fromUtf8("Chargement des produits, réessayez.");

// The segFirst and segLast selectors round only the outer corners, so the buttons look like one
// bar; they match the object names given in buildBody().
QString segmentStyle() {
    return QStringLiteral("QPushButton{background:white;border:1px solid #E5E7EB;padding:7px 14px;color:#334155;"
                          "font-size:13px;}"
                          "QPushButton:checked{background:#16A34A;border-color:#16A34A;color:white;font-weight:600;}"
                          "QPushButton#segFirst{border-top-left-radius:10px;border-bottom-left-radius:10px;}"
                          "QPushButton#segLast{border-top-right-radius:10px;border-bottom-right-radius:10px;}");
}

// The green total line under the sellers and products views.
QWidget* makeTotalBar(QLabel*& label, QLabel*& amount) {
    // The caller's two pointers are set to labels that the bar owns, so they hold only while the
    // bar lives. Both start empty and are given their text by the caller.
    auto* bar = new QFrame;
    bar->setObjectName(QStringLiteral("totalBar"));
    bar->setStyleSheet(QStringLiteral("#totalBar{background:#F0FDF4;border:none;border-top:1px solid #BBF7D0;}"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 12, 16, 12);
    label = plainLabel(QString(), bar);
    label->setFont(kitFont(14, 600));
    label->setStyleSheet(QStringLiteral("color:#14532D;"));
    amount = plainLabel(QString(), bar);
    amount->setFont(kitFont(16, 800));
    amount->setStyleSheet(QStringLiteral("color:#14532D;"));
    row->addWidget(label);
    row->addStretch(1);
    row->addWidget(amount);
    return bar;
}

QString sellerCell(const SaleTransactionModel& s) {
    return s.sellerName ? *s.sellerName : QString::fromUtf8("—");
}

} // namespace

// Order matters here: the body, the top bar and the words timer must exist before the first
// onSales(), because a value already at hand runs straight through scopeChanged() and showView(),
// which use all three.
SaleList::SaleList(QWidget* parent)
    : QWidget(parent)
    , m_period(DatePeriod::of(PeriodPreset::today)) {
    setObjectName(QStringLiteral("SaleList"));

    m_stack = new QStackedWidget;
    m_loading = new QWidget;
    auto* loadingColumn = new QVBoxLayout(m_loading);
    loadingColumn->setContentsMargins(20, 20, 20, 20);
    loadingColumn->setSpacing(16);
    // Counts the sales read when a big shop's list takes longer than a moment.
    m_loadProgress = new LoadProgressNotice(QStringLiteral("vente chargée"), QStringLiteral("ventes chargées"),
                                            QStringLiteral("Sales Transition"), m_loading);
    connect(&repository::LoadProgress::instance(), &repository::LoadProgress::recordsRead, m_loadProgress,
            &LoadProgressNotice::recordsRead);
    connect(&repository::LoadProgress::instance(), &repository::LoadProgress::finished, m_loadProgress,
            &LoadProgressNotice::finished);
    loadingColumn->addWidget(m_loadProgress, 0, Qt::AlignLeft | Qt::AlignTop);
    // A cloud that does not answer is told after 15 s, with a way to read again.
    loadingColumn->addWidget(new SlowLoadHint([] { transitionProvider().invalidate(); }), 0, Qt::AlignLeft);
    loadingColumn->addWidget(new SkeletonBox(120));
    auto* block = new SkeletonBox(200);
    // Lifts the height limit so that the expanding policy and the stretch of 1 let this block fill
    // the rest of the page.
    block->setMaximumHeight(QWIDGETSIZE_MAX);
    block->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    loadingColumn->addWidget(block, 1);
    m_failure = new QWidget;
    auto* failureColumn = new QVBoxLayout(m_failure);
    m_error = new EmptyState(QString(), KitIcon::Error);
    m_retry = makeFilledButton(QStringLiteral("Réessayer"));
    m_retry->setObjectName(QStringLiteral("saleListRetry"));
    // Nothing is read here directly: the new read comes back through the watch() below and
    // onSales() changes the page.
    connect(m_retry, &QPushButton::clicked, this, [] { transitionProvider().invalidate(); });
    failureColumn->addStretch(1);
    failureColumn->addWidget(m_error);
    failureColumn->addWidget(m_retry, 0, Qt::AlignHCenter);
    failureColumn->addStretch(1);
    buildBody();
    // Loading, failure, body, in this order: onSales() and showNewestFirst() select the body by
    // its index 2.
    m_stack->addWidget(m_loading);
    m_stack->addWidget(m_failure);
    m_stack->addWidget(bodyScroll(m_body));

    TopBar::Options bar;
    bar.showSearch = true;
    bar.showRefresh = true;
    bar.onSearch = [this](const QString& text) { setSearch(text); };
    bar.onRefresh = [this] { refresh(); };
    m_topBar = fillWithFrame(this, NavIndex::kSaleList, bar, m_stack)->topBar();

    // An interval of 0 fires on each turn of the event loop. scopeChanged() starts the timer and
    // fillWords() stops it once the whole scope has its words.
    m_wordsTimer = new QTimer(this);
    m_wordsTimer->setInterval(0);
    connect(m_wordsTimer, &QTimer::timeout, this, &SaleList::fillWords);

    // The profile and the catalogue are what the actions need; they are held
    // while the list is open (the catalogue asked once the sales are in).
    profileDetailsProvider().watch(this, [](const auto&) {});
    if (!isSubUser())
        userRoleProvider().watch(this, [this](const auto&) { onRoles(); });
    // Fills the seller box with what is known now, before any answer about the roles; for a
    // sub-user there is no box and the call returns at once.
    onRoles();
    // The newest sales are asked for once the whole read has its first page,
    // so that they never overtake it, and only when more pages follow (a read
    // of one page has ended by the next turn); at once when that read ran before.
    connect(&repository::LoadProgress::instance(), &repository::LoadProgress::recordsRead, this,
            [this](const QString& node) {
                // The signal is shared by all the reads that report progress, so the node name is
                // compared; m_newestWanted makes only the first page count.
                if (!m_newestWanted || node != QLatin1String("Sales Transition"))
                    return;
                QTimer::singleShot(0, this, [this] {
                    // Asked again because onSales() may have run in between and cleared the flag,
                    // when the read was done after one page.
                    if (!m_newestWanted)
                        return;
                    m_newestWanted = false;
                    showNewestFirst();
                });
            });
    // Taken before this screen's own watch(), which could change the answer, and true only during
    // the first onSales() call: later loads wait for their first page instead.
    m_newestAtOnce = transitionProvider().isActive();
    onSales(transitionProvider().watch(this, [this](const auto& v) { onSales(v); }));
    m_newestAtOnce = false;
}

SaleList::~SaleList() = default;

bool SaleList::isSubUser() const {
    return session().isSubUser;
}

void SaleList::buildBody() {
    // Decides once, at construction, which controls exist. For a sub-user m_sellerBox and m_print
    // are not created and m_viewButtons stays empty, which is why onRoles() tests the box and
    // showView() loops over the list's own size.
    const bool owner = !isSubUser();
    m_body = new QWidget;
    m_body->setObjectName(QStringLiteral("saleListBody"));
    auto* column = new QVBoxLayout(m_body);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);

    // Title row.
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    auto* title = plainLabel(QStringLiteral("Ventes"));
    title->setFont(kitFont(22, 800));
    title->setStyleSheet(QStringLiteral("color:%1;").arg(colors::css(colors::kStrongText)));
    titleRow->addWidget(title);
    m_count = plainLabel(QStringLiteral("0"));
    m_count->setObjectName(QStringLiteral("saleListCount"));
    m_count->setStyleSheet(
        QStringLiteral("background:#DCFCE7;color:#15803D;border-radius:11px;padding:2px 10px;font-weight:700;"));
    titleRow->addWidget(m_count);
    // Over the newest sales: the rest is still being read.
    m_restProgress = new LoadProgressNotice(QStringLiteral("vente chargée"), QStringLiteral("ventes chargées"),
                                            QStringLiteral("Sales Transition"));
    connect(&repository::LoadProgress::instance(), &repository::LoadProgress::recordsRead, m_restProgress,
            &LoadProgressNotice::recordsRead);
    connect(&repository::LoadProgress::instance(), &repository::LoadProgress::finished, m_restProgress,
            &LoadProgressNotice::finished);
    titleRow->addWidget(m_restProgress);
    titleRow->addStretch(1);
    if (owner) {
        m_viewSwitch = new QWidget;
        auto* segments = new QHBoxLayout(m_viewSwitch);
        segments->setContentsMargins(0, 0, 0, 0);
        segments->setSpacing(0);
        auto* group = new QButtonGroup(m_viewSwitch);
        const QStringList labels{QStringLiteral("Liste"), QStringLiteral("Par vendeur"),
                                 QStringLiteral("Produits vendus")};
        // The index i serves three times: as button id, as View value in the cast, and as page of
        // m_views. Labels, enumerators and the pages added further down must therefore keep the
        // same order.
        for (int i = 0; i < labels.size(); ++i) {
            auto* b = new QPushButton(labels[i]);
            b->setCheckable(true);
            b->setCursor(Qt::PointingHandCursor);
            if (i == 0)
                b->setObjectName(QStringLiteral("segFirst"));
            else if (i == labels.size() - 1)
                b->setObjectName(QStringLiteral("segLast"));
            b->setStyleSheet(segmentStyle());
            group->addButton(b, i);
            segments->addWidget(b);
            m_viewButtons << b;
            connect(b, &QPushButton::clicked, this, [this, i] { setView(View(i)); });
        }
        // setChecked() does not emit clicked, so marking the first segment does not call setView()
        // while the body is still being built.
        m_viewButtons[0]->setChecked(true);
        titleRow->addWidget(m_viewSwitch);
        m_print = new QPushButton;
        m_print->setObjectName(QStringLiteral("saleListPrint"));
        m_print->setIcon(kitIcon(KitIcon::Print, QColor::fromRgba(0xFF334155), 20));
        m_print->setIconSize(QSize(20, 20));
        m_print->setFixedSize(40, 36);
        m_print->setCursor(Qt::PointingHandCursor);
        m_print->setToolTip(QStringLiteral("Imprimer la liste affichée"));
        m_print->setStyleSheet(QStringLiteral("QPushButton{background:white;border:1px solid #E5E7EB;"
                                              "border-radius:10px;}QPushButton:hover{border-color:#94A3B8;}"));
        connect(m_print, &QPushButton::clicked, this, &SaleList::printList);
        titleRow->addWidget(m_print);
    }
    column->addLayout(titleRow);

    // Filter row.
    auto* filterRow = new QHBoxLayout;
    filterRow->setSpacing(12);
    m_periodSelector = new PeriodSelector(
        m_period, [this](const DatePeriod& p) { setPeriod(p); }, true);
    filterRow->addWidget(m_periodSelector);
    filterRow->addStretch(1);
    if (owner) {
        m_sellerBox = new QComboBox;
        m_sellerBox->setObjectName(QStringLiteral("sellerFilter"));
        m_sellerBox->setMinimumWidth(200);
        m_sellerBox->setFixedHeight(38);
        m_sellerBox->setStyleSheet(QStringLiteral("QComboBox{background:white;border:1px solid #E5E7EB;"
                                                  "border-radius:10px;padding:0 10px;color:#0F172A;}"));
        // activated comes only from a choice by the user, so the index set by onRoles() does not
        // come back here as a new filter.
        connect(m_sellerBox, &QComboBox::activated, this, [this](int index) {
            // An entry without data gives an invalid QVariant, which becomes nullopt, meaning no
            // seller filter.
            const QVariant v = m_sellerBox->itemData(index);
            setSeller(v.isValid() ? std::optional<QString>(v.toString()) : std::nullopt);
        });
        filterRow->addWidget(m_sellerBox);
    }
    column->addLayout(filterRow);

    // Tiles.
    m_tilesBox = new QWidget;
    m_tileGrid = new QGridLayout(m_tilesBox);
    m_tileGrid->setContentsMargins(0, 0, 0, 0);
    m_tileGrid->setSpacing(12);
    // Installed before the tiles are placed, so that the first real width the box receives already
    // reaches placeTiles().
    m_tilesBox->installEventFilter(this);
    buildTiles();
    column->addWidget(m_tilesBox);

    // The three views.
    m_views = new QStackedWidget;

    m_listView = new QWidget;
    auto* listColumn = new QVBoxLayout(m_listView);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(12);
    auto* chips = new QHBoxLayout;
    chips->setSpacing(8);
    // The chip's index is cast to SaleStatus and also picks its label in chipTexts() and its count
    // in m_figures.chips, so the enumerators must run from 0 to 4 in the order of those labels.
    for (int i = 0; i < 5; ++i) {
        auto* chip = makeFilterChip(QString(), nullptr, ChipTone::Green);
        chip->setObjectName(QStringLiteral("statusChip%1").arg(i));
        connect(chip, &QPushButton::clicked, this, [this, i] { setStatus(SaleStatus(i)); });
        chips->addWidget(chip);
        m_chips << chip;
    }
    chips->addStretch(1);
    listColumn->addLayout(chips);
    m_tableStack = new QStackedWidget;
    // The date and time are read whole, like the amounts.
    m_table = new ModernTable({{QStringLiteral("Date"), 3, Qt::AlignLeft, std::nullopt, true},
                               {QStringLiteral("Facture"), 2},
                               {QStringLiteral("Client"), 4},
                               {QStringLiteral("Vendeur"), 2, Qt::AlignLeft, std::nullopt, false, 2},
                               // A short text read whole: never cut, left out before it would be.
                               {QStringLiteral("Paiement"), 2, Qt::AlignLeft, std::nullopt, true, 1},
                               {QStringLiteral("Montant"), 3, Qt::AlignRight, std::nullopt, true},
                               {QString::fromUtf8("Dû"), 2, Qt::AlignRight, std::nullopt, true},
                               {QStringLiteral("Statut"), 2, Qt::AlignCenter, std::nullopt, true},
                               {QString(), 1, Qt::AlignLeft, 44.0}});
    m_table->setObjectName(QStringLiteral("saleListTable"));
    m_table->setBackground(QColor::fromRgba(colors::kPageBackground)); // the page's, which the body fills
    // The table callbacks take row as a position in m_rows, whatever filter is on, as
    // setShownRows() is also given such positions. The bounds test covers a row number that no
    // longer fits after a reload.
    m_table->setOnRowTap([this](int row) {
        if (row >= 0 && row < m_rows.size())
            showSaleDetails(this, m_sales.at(m_rows.at(row).sale));
    });
    // No value leaves the row its usual colour; only cancelled sales get the tint.
    m_table->setRowColor([this](int row) -> std::optional<QColor> {
        if (row >= 0 && row < m_rows.size() && m_rows.at(row).status == SaleStatus::canceled)
            return QColor::fromRgba(kCancelledRow);
        return std::nullopt;
    });
    m_table->setActions([this](int row) { return actionsOf(row); },
                        [this](int row, const QString& value) { runAction(row, value); });
    m_emptyTable = new EmptyState(QString::fromUtf8("Aucune vente pour ces critères."), KitIcon::ReceiptLong);
    m_tableStack->addWidget(m_table);
    m_tableStack->addWidget(m_emptyTable);
    m_tableStack->setMinimumHeight(420);
    listColumn->addWidget(m_tableStack, 1);
    m_views->addWidget(m_listView);

    // Sellers.
    m_sellersStack = new QStackedWidget;
    auto* sellers = new QWidget;
    auto* sellersColumn = new QVBoxLayout(sellers);
    sellersColumn->setContentsMargins(0, 0, 0, 0);
    sellersColumn->setSpacing(0);
    m_sellersTable = new ModernTable({{QStringLiteral("Vendeur"), 3},
                                      {QStringLiteral("Ventes"), 1, Qt::AlignRight, std::nullopt, true},
                                      {QStringLiteral("Part"), 4},
                                      {QStringLiteral("Total"), 2, Qt::AlignRight, std::nullopt, true},
                                      {QString::fromUtf8("Encaissé (soldé)"), 2, Qt::AlignRight, std::nullopt, true}});
    m_sellersTable->setObjectName(QStringLiteral("sellersTable"));
    sellersColumn->addWidget(m_sellersTable, 1);
    // This caption is fixed, so a local pointer is enough; the one of the products bar is a member
    // because showView() rewrites it with the quantity sold.
    QLabel* sellersLabel = nullptr;
    sellersColumn->addWidget(makeTotalBar(sellersLabel, m_sellersTotal));
    sellersLabel->setText(QString::fromUtf8("Total général encaissé"));
    m_sellersEmpty = new EmptyState(QString::fromUtf8("Aucune vente sur la période."), KitIcon::Inbox);
    m_sellersStack->addWidget(sellers);
    m_sellersStack->addWidget(m_sellersEmpty);
    m_sellersStack->setMinimumHeight(420);
    m_views->addWidget(m_sellersStack);

    // Products.
    m_productsStack = new QStackedWidget;
    auto* products = new QWidget;
    auto* productsColumn = new QVBoxLayout(products);
    productsColumn->setContentsMargins(0, 0, 0, 0);
    productsColumn->setSpacing(0);
    m_productsTable = new ModernTable({{QStringLiteral("#"), 1, Qt::AlignLeft, 44.0},
                                       {QStringLiteral("Produit"), 5},
                                       {QString::fromUtf8("Quantité"), 2, Qt::AlignRight, std::nullopt, true},
                                       {QStringLiteral("Montant"), 2, Qt::AlignRight, std::nullopt, true}});
    m_productsTable->setObjectName(QStringLiteral("productsTable"));
    productsColumn->addWidget(m_productsTable, 1);
    productsColumn->addWidget(makeTotalBar(m_productsLabel, m_productsTotal));
    m_productsEmpty = new EmptyState(QString::fromUtf8("Aucun produit vendu sur la période."), KitIcon::Inbox);
    m_productsStack->addWidget(products);
    m_productsStack->addWidget(m_productsEmpty);
    m_productsStack->setMinimumHeight(420);
    m_views->addWidget(m_productsStack);

    column->addWidget(m_views, 1);
}

// Creates the tiles in the order of the values in scopeChanged() and the labels in tileLabels(),
// which both go by position. A sub-user gets the first three, so profit and loss must stay last.
void SaleList::buildTiles() {
    struct Tile {
        QString label;
        KitIcon icon;
        QRgb color;
        bool money;
    };
    QList<Tile> tiles{{QStringLiteral("Ventes"), KitIcon::ReceiptLong, kBlue, false},
                      {QStringLiteral("Chiffre d'affaires"), KitIcon::TrendingUp, kGreen, true},
                      {QString::fromUtf8("Reste dû"), KitIcon::Wallet, kAmber, true}};
    if (!isSubUser()) {
        tiles.append({QString::fromUtf8("Bénéfice"), KitIcon::Savings, kViolet, true});
        tiles.append({QStringLiteral("Perte"), KitIcon::TrendingDown, kRed, true});
    }
    for (const Tile& t : tiles)
        m_tiles << new MiniStat(t.label, 0, t.icon, t.color, t.money);
    placeTiles();
}

void SaleList::placeTiles() {
    // All in one row above 1000 of width, else three a row.
    const int width = m_tilesBox->width();
    // With five tiles, a width of 1200 gives one row of five; a width of 900 gives three, so tile
    // 3 lands at row 1, column 0 and tile 4 at row 1, column 1. Exactly 1000 still gives three.
    const int perRow = width > 1000 ? int(m_tiles.size()) : 3;
    // Most resizes end here. Without this test, each placement could cause another resize of the
    // box and lay the same grid out again.
    if (perRow == m_tilesPerRow)
        return;
    m_tilesPerRow = perRow;
    // removeWidget() only takes the tile out of the layout; it is neither hidden nor deleted and
    // is added again below.
    for (MiniStat* tile : std::as_const(m_tiles))
        m_tileGrid->removeWidget(tile);
    // A grid does not forget its columns when they become empty: going from five to three, columns
    // 3 and 4 would keep their stretch of 1 and hold space with nothing in it.
    for (int c = 0; c < m_tileGrid->columnCount(); ++c)
        m_tileGrid->setColumnStretch(c, 0);
    for (int i = 0; i < m_tiles.size(); ++i)
        m_tileGrid->addWidget(m_tiles[i], i / perRow, i % perRow);
    for (int c = 0; c < perRow; ++c)
        m_tileGrid->setColumnStretch(c, 1);
}

void SaleList::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeTiles();
}

bool SaleList::eventFilter(QObject* watched, QEvent* event) {
    // The tiles follow the width they are given, not the window's.
    if (watched == m_tilesBox && event->type() == QEvent::Resize)
        placeTiles();
    // The resize event is passed on, not consumed, so the box still lays out its own children.
    return QWidget::eventFilter(watched, event);
}

// Rebuilds the seller box from the roles known so far, an empty list while they are still being
// read. It runs on each change of the roles and also after setSeller() and reset(), to bring the
// selection in line with m_seller.
void SaleList::onRoles() {
    if (!m_sellerBox)
        return;
    const auto roles = userRoleProvider().read();
    const auto options = sellerOptions(roles.hasData() ? *roles.value() : QList<UserRoleModel>(), roles.hasData());
    // clear() and the added entries change the current index, and listeners are not to hear of
    // these passing states.
    const QSignalBlocker block(m_sellerBox);
    m_sellerBox->clear();
    // Entry 0 is selected unless an option's value equals m_seller, so a cleared filter shows the
    // first entry.
    int current = 0;
    for (int i = 0; i < options.size(); ++i) {
        const SellerOption& o = options[i];
        const QColor iconColor = QColor::fromRgba(kGrey);
        m_sellerBox->addItem(kitIcon(i == 0 ? KitIcon::People : KitIcon::AccountSettings, iconColor, 18), o.label,
                             o.value ? QVariant(*o.value) : QVariant());
        if (o.value && m_seller && *o.value == *m_seller)
            current = i;
    }
    m_sellerBox->setCurrentIndex(current);
}

// Handles each state of the sales read. While loading, it chooses between keeping the current page
// and showing the skeleton, and arranges the read of the newest sales; an error or an incomplete
// read goes to showFailure(); a complete one replaces m_sales and everything computed from it.
void SaleList::onSales(const AsyncValue<QList<SaleTransactionModel>>& value) {
    if (value.isLoading()) {
        if (!m_loaded)
            m_loadProgress->start();
        // A refresh keeps the page and the rows on screen. Any other load drops m_loaded and
        // returns to the skeleton, except when the newest sales are already shown: these stay
        // until the whole read ends.
        if (!value.isRefreshing()) {
            if (!m_newestOnly)
                m_stack->setCurrentWidget(m_loading);
            m_loaded = false;
            // Neither branch is taken while the newest sales are shown or being read, so a second
            // loading value does not ask for them twice.
            if (!m_newestOnly && !m_newestAsked && m_newestAtOnce)
                showNewestFirst();
            else if (!m_newestOnly && !m_newestAsked)
                m_newestWanted = true;
        }
        return;
    }
    // Both notices end here, before the outcome is looked at, so that a failure does not leave a
    // counter running.
    m_loadProgress->finish();
    m_restProgress->finish();
    // Cleared on failure as well: a later load must start with the skeleton and be free to ask for
    // the newest sales again.
    m_newestOnly = false;
    m_newestWanted = false;
    // A read cut short holds only the sales before the failure: never shown as the list.
    if (value.hasError()) {
        showFailure(loadFailureReason(value.error()));
        return;
    }
    if (!transitionReadComplete()) {
        // The null test matters: a read can be incomplete with no exception kept, and then the
        // general reason is given.
        const std::exception_ptr failure = transitionReadFailure();
        showFailure(failure ? loadFailureReason(failure) : interruptedReadReason());
        return;
    }
    m_stateText.clear();
    m_sales = *value.value();
    // Runs after m_sales is replaced, since the rows hold positions in it.
    setRowsOfLoad();
    m_loaded = true;
    m_stack->setCurrentIndex(2);
    // The catalogue, for cancel and edit, once the sales are in.
    QTimer::singleShot(0, this, [this] { productProvider().watch(this, [](const auto&) {}); });
}

QCoro::Task<> SaleList::showNewestFirst() {
    // Nothing held: the newest sales come in one small read, shown while the
    // whole node is read; they give way to it, or to its failure.
    m_newestAsked = true;
    // The screen can be closed during the wait below. The guard turns null in that case, and no
    // member may be touched before it has been tested.
    QPointer<SaleList> self(this);
    QList<SaleTransactionModel> newest;
    try {
        newest = co_await transitionRepo().readNewest(kNewestSales);
    } catch (...) {
        newest.clear(); // the whole read tells its own failure
    }
    if (!self)
        co_return;
    // Lowered as soon as the wait is over, whatever came back, so that a later load can ask again.
    m_newestAsked = false;
    // The small read may come too late or bring nothing. If the whole list is in, or the page is
    // no longer the skeleton because a failure is shown, its result is dropped so that it cannot
    // replace the newer state.
    if (newest.isEmpty() || m_loaded || m_stack->currentWidget() != m_loading)
        co_return;
    m_sales = std::move(newest);
    // Tells onSales() that the body holds partial data: a further loading value then leaves the
    // page as it is, and the end of the whole read clears the flag.
    m_newestOnly = true;
    setRowsOfLoad();
    m_stack->setCurrentIndex(2);
    m_restProgress->start();
}

// Drops the loaded state and shows the reason with the retry button. m_sales and m_rows keep their
// content, only out of sight behind the failure page.
void SaleList::showFailure(const QString& reason) {
    m_loaded = false;
    m_newestOnly = false;
    m_stateText = QStringLiteral("Impossible de charger les ventes.\n") + reason;
    m_error->messageLabel()->setText(m_stateText);
    m_stack->setCurrentWidget(m_failure);
}

bool SaleList::showsFailure() const {
    return m_stack->currentWidget() == m_failure;
}

// Rebuilds all that depends on m_sales: the rows, the search words and the table. It serves both
// the newest sales and the whole list, and ends in scopeChanged(), so the period, seller, status
// and search already chosen apply to the new rows.
void SaleList::setRowsOfLoad() {
    m_rows = saleListRows(m_sales);
    // Folder and words belong to the former rows. With no words filled yet there is nothing to
    // pack, hence the flag set to true.
    m_folder = SearchFolder();
    m_words.clear();
    m_wordsPacked = true;
    // The callback holds only this and reads m_rows and m_sales when a row is asked for, so the
    // two must be replaced together, and setRows() called again after that.
    m_table->setRows(int(m_rows.size()), [this](int row) -> QList<TableCell> {
        const SaleListRow& r = m_rows.at(row);
        const SaleTransactionModel& s = m_sales.at(r.sale);
        const bool cancelled = r.status == SaleStatus::canceled;
        const std::optional<QColor> grey =
            cancelled ? std::optional<QColor>(QColor::fromRgba(kGrey)) : std::optional<QColor>();
        const QString customer = s.customerName.value_or(QString());
        const qsizetype lines = s.productList ? s.productList->size() : 0;
        const QString sub = lineCountText(lines, s.customerPhone.value_or(QString()));
        // Amber marks money still expected; a cancelled sale keeps its due figure but in grey.
        const QColor dueColor = QColor::fromRgba(r.due > 0 && !cancelled ? kAmber : kGrey);
        const QString pay = s.paymentType.value_or(QString::fromUtf8("—"));
        return {CellText{formatTxDate(s.purchaseDate.value_or(QString())), false, grey},
                CellText{QStringLiteral("#") + s.invoiceNumber.value_or(QString()), true, grey},
                CellText{customer.isEmpty() ? QStringLiteral("Client comptoir") : customer, false, grey, Qt::AlignLeft,
                         sub},
                CellText{sellerCell(s), false, QColor::fromRgba(kGrey)},
                CellText{pay, false, QColor::fromRgba(kGrey)},
                CellText{formatMoney(r.total), true, grey, Qt::AlignRight},
                CellText{r.due > 0 ? formatMoney(r.due) : QString::fromUtf8("—"), false, dueColor, Qt::AlignRight},
                TableCell::pill(saleStatusText(r.status), saleStatusColor(r.status)),
                TableCell::actions()};
    });
    // setRows() has just given the table every row, so applyFilter() must compare its result with
    // that state and not with the former selection.
    m_tableShowsAll = true;
    scopeChanged();
}

// The period and seller that bound the figures as well as the table. A sub-user is held to the
// title in its session, and m_seller is not even passed on.
SaleScope SaleList::scope() const {
    return SaleScope::of(m_period.start, m_period.end,
                         scopedSeller(isSubUser(), session().subUserTitle, isSubUser() ? std::nullopt : m_seller));
}

// To be called when the rows, the period or the seller change. It recomputes the figures and the
// positions in scope, restarts the filling of the words, then filters and shows the view. Status
// and search need only applyFilter(), as they do not alter the figures.
void SaleList::scopeChanged() {
    const SaleScope s = scope();
    m_figures = saleListFigures(m_rows, s);
    m_scoped.clear();
    m_scoped.reserve(m_figures.chips[0]);
    for (int i = 0; i < m_rows.size(); ++i) {
        if (s.contains(m_rows.at(i)))
            m_scoped.append(i);
    }
    // The scope is another list now, so the count of rows done starts from zero and the timer runs
    // again.
    m_wordsDone = 0;
    m_wordsTimer->start();
    // The kept filter results were drawn from the former scope and would bring back rows that are
    // no longer in it.
    m_steps.clear();
    // Same order as the tiles in buildTiles(). The loop below runs over the tiles, so for a
    // sub-user the last two values are not read.
    const QList<double> values{double(m_figures.sales), m_figures.turnover, m_figures.due, m_figures.profit,
                               m_figures.loss};
    for (int i = 0; i < m_tiles.size(); ++i)
        m_tiles[i]->figure()->setValue(values[i]);
    const QStringList texts = chipTexts();
    for (int i = 0; i < m_chips.size(); ++i) {
        if (m_chips[i]->text() != texts[i])
            m_chips[i]->setText(texts[i]);
    }
    // The two reports are only marked here; showView() rebuilds one when it is on screen, so a
    // change of period in the list view does not pay for them.
    m_sellersStale = true;
    m_productsStale = true;
    applyFilter();
    showView();
}

QStringList SaleList::chipTexts() const {
    static const QStringList labels{QStringLiteral("Toutes"), QString::fromUtf8("Payées"), QStringLiteral("Dues"),
                                    QStringLiteral("En attente"), QString::fromUtf8("Annulées")};
    QStringList out;
    for (int i = 0; i < 5; ++i)
        out << labels[i] + QStringLiteral(" (") + QString::number(m_figures.chips[size_t(i)]) + QLatin1Char(')');
    return out;
}

void SaleList::fillWordsNow() {
    // Before a search: the rows of the scope get their words first.
    addSearchWordsOf(m_rows, m_scoped, m_sales);
    // Set to the end so that the next turn of the timer finds nothing left to fill and stops.
    m_wordsDone = m_scoped.size();
    m_wordsPacked = false;
}

void SaleList::fillWords() {
    // A few milliseconds a turn, so the window stays responsive.
    QElapsedTimer clock;
    // The clock is read between batches of 256 rows, so a turn can pass 6 ms by the length of one
    // batch. A scope of 600 rows goes in batches ending at 256, 512 and 600, in one turn or
    // several.
    clock.start();
    while (m_wordsDone < m_scoped.size() && clock.elapsed() < 6) {
        const qsizetype end = std::min(m_scoped.size(), m_wordsDone + 256);
        for (; m_wordsDone < end; ++m_wordsDone) {
            SaleListRow& r = m_rows[m_scoped.at(m_wordsDone)];
            addSearchWords(r, m_sales.at(r.sale), &m_folder);
        }
        // New words make the packed copy out of date, even if this turn does not reach the end of
        // the scope.
        m_wordsPacked = false;
    }
    // An empty scope comes here on its first turn, so the timer does not go on running for
    // nothing.
    if (m_wordsDone >= m_scoped.size()) {
        m_wordsTimer->stop();
        m_folder = SearchFolder(); // its texts are in the words now
        packWords();               // here rather than at the first keystroke
    }
}

void SaleList::packWords() {
    // Once per fill of the words: a search then reads them in order.
    if (m_wordsPacked)
        return;
    m_words.pack(m_rows);
    m_wordsPacked = true;
}

// Works out which rows pass the scope, status and search, and touches the table, count and chips
// only as needed. A search that comes before the timer has finished fills the remaining words at
// once, since matching reads the packed words.
void SaleList::applyFilter() {
    const SaleListFilter filter = SaleListFilter::of(scope(), m_status, m_search);
    if (!filter.query.isEmpty() && !searchReady())
        fillWordsNow();
    // Has to follow the filling above, which marks the words as unpacked.
    if (!filter.query.isEmpty())
        packWords();
    // A filter met before in this scope is answered from the kept steps. Otherwise the rows are
    // tested from the last kept step, or from the whole scope if there is none, and the result is
    // kept in turn.
    const QList<int>* passing = m_steps.find(filter);
    if (!passing) {
        const QList<int>* narrowed = m_steps.last();
        const QList<int>& from = narrowed ? *narrowed : m_scoped;
        passing = &m_steps.keep(filter, passingRows(m_rows, m_words, from, filter));
    }
    // Cheap, as QList shares its data until one side is changed; it serves only to see whether the
    // selection has moved.
    const QList<int> before = m_shown;
    m_shown = *passing;
    // Positions in m_rows are not repeated, so equal sizes mean that all the rows pass and the
    // table needs no list of them.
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
    // Set on each pass because a click toggles a checkable button by itself: clicking the current
    // chip again would otherwise leave it unmarked.
    for (int i = 0; i < m_chips.size(); ++i)
        m_chips[i]->setChecked(i == int(m_status));
    QWidget* shownWidget = m_shown.isEmpty() ? static_cast<QWidget*>(m_emptyTable) : m_table;
    if (m_tableStack->currentWidget() != shownWidget)
        m_tableStack->setCurrentWidget(shownWidget);
}

// Brings the segments, the search box and the page in line with m_view, and builds the visible
// report if it is stale. scopeChanged() ends with this call, so an open report follows a new
// period at once.
void SaleList::showView() {
    if (isSubUser())
        m_view = View::list;
    for (int i = 0; i < m_viewButtons.size(); ++i)
        m_viewButtons[i]->setChecked(i == int(m_view));
    // The search acts on the list alone, so its box is hidden over the two reports; the text stays
    // and applies again on return.
    if (QLineEdit* box = m_topBar->searchBox())
        box->setVisible(m_view == View::list);
    m_views->setCurrentIndex(int(m_view));
    if (m_view == View::sellers && m_sellersStale) {
        m_sellersStale = false;
        // Kept in a member because the row callback below reads the groups each time the table
        // asks for a row. The same holds for the product groups.
        m_sellerGroups = sellersReport(m_sales, m_figures.base);
        m_sellersStack->setCurrentIndex(m_sellerGroups.isEmpty() ? 1 : 0);
        m_sellersTable->setRows(int(m_sellerGroups.size()), [this](int row) -> QList<TableCell> {
            const SellerGroup& g = m_sellerGroups.at(row);
            // The share as a bar of block characters, ten steps to a full bar.
            const int filled = int(std::lround(sellerShare(m_sellerGroups, row) * 20));
            // A bar is 20 characters long: a share of 0.25 gives 5 filled and 15 light ones, and a
            // share under 0.025 rounds to none filled.
            CellText bar{QString(filled, QChar(0x2588)) + QString(20 - filled, QChar(0x2591)), false,
                         QColor::fromRgba(kGreen)};
            return {CellText{g.seller.toUpper(), true}, CellText{QString::number(g.count), false, {}, Qt::AlignRight},
                    bar, CellText{formatMoney(g.total), false, {}, Qt::AlignRight},
                    CellText{formatMoney(g.paid), true, {}, Qt::AlignRight}};
        });
        m_sellersTotal->setText(formatMoney(sellersPaidTotal(m_sellerGroups)));
    } else if (m_view == View::products && m_productsStale) {
        m_productsStale = false;
        m_productGroups = productsReport(m_sales, m_figures.base);
        m_productsStack->setCurrentIndex(m_productGroups.isEmpty() ? 1 : 0);
        m_productsTable->setRows(int(m_productGroups.size()), [this](int row) -> QList<TableCell> {
            const ProductGroup& g = m_productGroups.at(row);
            return {CellText{QString::number(row + 1), false, QColor::fromRgba(kGrey)}, CellText{g.product, true},
                    CellText{formatQty(g.quantity), false, {}, Qt::AlignRight},
                    CellText{formatMoney(g.amount), false, {}, Qt::AlignRight}};
        });
        m_productsLabel->setText(formatQty(productsQuantity(m_productGroups)) + QString::fromUtf8(" unités vendues"));
        m_productsTotal->setText(formatMoney(productsAmount(m_productGroups)));
    }
}

// Compares the trimmed text, so a space typed at either end starts no new filtering. Without rows
// the text is only stored, and applies when a load reaches applyFilter().
void SaleList::setSearch(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed == m_search)
        return;
    m_search = trimmed;
    if (hasRows())
        applyFilter();
}

void SaleList::setPeriod(const DatePeriod& period) {
    m_period = period;
    m_periodSelector->setValue(period);
    if (hasRows())
        scopeChanged();
}

// Status narrows the table but not the figures or the counts on the chips, so applyFilter() is
// enough. Without rows only the marked chip is updated.
void SaleList::setStatus(SaleStatus status) {
    m_status = status;
    if (hasRows())
        applyFilter();
    else
        for (int i = 0; i < m_chips.size(); ++i)
            m_chips[i]->setChecked(i == int(m_status));
}

void SaleList::setSeller(const std::optional<QString>& seller) {
    if (isSubUser())
        return; // a sub-user's list is its own sales
    m_seller = seller;
    // Puts the box on the new seller, needed when the call does not come from the box itself.
    onRoles();
    if (hasRows())
        scopeChanged();
}

void SaleList::setView(View view) {
    // A sub-user is kept on the list whatever is asked, as the reports cover the other sellers
    // too.
    m_view = isSubUser() ? View::list : view;
    showView();
}

// Returns every filter and the view to their starting values, then recomputes once instead of once
// per filter, which calling the setters would do.
void SaleList::reset() {
    m_search.clear();
    if (QLineEdit* box = m_topBar->searchBox()) {
        // m_search is already empty, and the blocked signal keeps the cleared box from reporting a
        // search of its own.
        const QSignalBlocker block(box);
        box->clear();
    }
    m_period = DatePeriod::of(PeriodPreset::today);
    m_periodSelector->setValue(m_period);
    m_status = SaleStatus::all;
    m_seller.reset();
    m_view = View::list;
    // With m_seller empty, this puts the seller box back on its first entry.
    onRoles();
    if (hasRows())
        scopeChanged();
    else
        showView();
}

void SaleList::refresh() {
    // Done before the new read, so that its rows meet the cleared filters.
    reset();
    transitionProvider().invalidate();
}

QString SaleList::countText() const {
    return QString::number(m_shown.size());
}

bool SaleList::tableEmpty() const {
    return m_tableStack->currentWidget() == m_emptyTable;
}

QStringList SaleList::tileLabels() const {
    static const QStringList all{QStringLiteral("Ventes"), QStringLiteral("Chiffre d'affaires"),
                                 QString::fromUtf8("Reste dû"), QString::fromUtf8("Bénéfice"), QStringLiteral("Perte")};
    // Cut to the number of tiles built: three for a sub-user, five otherwise.
    return all.mid(0, m_tiles.size());
}

QList<double> SaleList::tileValues() const {
    QList<double> out;
    for (MiniStat* t : m_tiles)
        out << t->figure()->value();
    return out;
}

// The sales in the table's filter order, found in two steps: m_shown gives the position in m_rows,
// and that row's sale field the position in m_sales. Using m_shown on m_sales directly would pick
// other sales wherever the two orders differ.
QList<SaleTransactionModel> SaleList::displayedSales() const {
    QList<int> positions;
    positions.reserve(m_shown.size());
    for (int i : m_shown)
        positions << m_rows.at(i).sale;
    return salesAt(m_sales, positions);
}

QString SaleList::sellersTotalText() const {
    return m_sellersTotal->text();
}

// Reads the labels as they stand. They are written only when showView() builds the products
// report, so before that both parts are empty.
QString SaleList::productsTotalText() const {
    return m_productsLabel->text() + QStringLiteral(" | ") + m_productsTotal->text();
}

QString SaleList::viewEmptyText() const {
    if (m_view == View::sellers && m_sellersStack->currentIndex() == 1)
        return m_sellersEmpty->messageLabel()->text();
    if (m_view == View::products && m_productsStack->currentIndex() == 1)
        return m_productsEmpty->messageLabel()->text();
    return QString();
}

// The menu of a row, by the sale's state and the user: edit only for a pending sale, cancel only
// for an owner and a sale not yet cancelled, delete only for an owner. The ids given here are the
// values that runAction() compares.
QList<ActionItem> SaleList::actionsOf(int row) const {
    if (row < 0 || row >= m_rows.size())
        return {};
    const SaleTransactionModel& s = m_sales.at(m_rows.at(row).sale);
    QList<ActionItem> items{actionItem(QStringLiteral("view"), KitIcon::Info, QStringLiteral("Voir le détail")),
                            actionItem(QStringLiteral("print"), KitIcon::Print, QStringLiteral("Imprimer la facture"))};
    if (s.pending.value_or(false))
        items << actionItem(QStringLiteral("edit"), KitIcon::Edit, QStringLiteral("Modifier"));
    if (!isSubUser()) {
        items << actionDivider();
        if (!s.isCanceled.value_or(false))
            items << actionItem(QStringLiteral("cancel"), KitIcon::Warning, QStringLiteral("Annuler la vente"), kAmber);
        items << actionItem(QStringLiteral("delete"), KitIcon::Delete, QStringLiteral("Supprimer"), kRed);
    }
    return items;
}

// Runs the chosen menu entry. The value is taken by copy because a coroutine can outlive its
// caller's arguments, and the rights are tested here again, not left to what actionsOf() offered.
QCoro::Task<> SaleList::runAction(int row, QString value) {
    if (row < 0 || row >= m_rows.size())
        co_return;
    // A copy, since a reload during the wait below may replace m_sales and leave a reference or a
    // row number pointing elsewhere.
    const SaleTransactionModel sale = m_sales.at(m_rows.at(row).sale);
    const QString key = sale.keyId.value_or(QString());
    const bool subUser = isSubUser();
    // A sub-user acts on its own sales only, and never cancels or deletes.
    if (subUser &&
        (sale.sellerName.value_or(QString()) != session().subUserTitle || value == "cancel" || value == "delete")) {
        AppOverlay::showError(kAccessRefusedText);
        co_return;
    }
    const auto profileValue = profileDetailsProvider().read();
    const std::optional<PersonalInformationModel> profile =
        profileValue.hasData() ? std::optional(*profileValue.value()) : std::nullopt;
    QPointer<SaleList> self(this);

    if (value == QLatin1String("view")) {
        showSaleDetails(this, sale);
    } else if (value == QLatin1String("print")) {
        // Without the shop profile there is no invoice page, and the entry does nothing.
        if (profile)
            pushPage(this, new SaleInvoice(sale, *profile));
    } else if (value == QLatin1String("edit")) {
        // Pending is tested again because the menu's offer is not enough to rely on; the profile
        // must also be there.
        if (!profile || !sale.pending.value_or(false))
            co_return;
        const auto products = productProvider().read();
        if (!products.hasData()) {
            AppOverlay::showInfo(kProductsLoading);
            co_return;
        }
        // Copied before the wait, so the edit page gets the catalogue as it was when the action
        // was chosen.
        const QList<ProductModel> list = *products.value();
        if (!co_await checkInternet()) {
            AppOverlay::showInfo(kOfflineText);
            co_return;
        }
        // The list may have been closed while the connection was being checked; opening a page
        // over it would then use a dead widget.
        if (!self)
            co_return;
        sales::openSaleEdit(self, key, sale, list);
    } else if (value == QLatin1String("cancel") || value == QLatin1String("delete")) {
        if (value == QLatin1String("cancel") && sale.isCanceled.value_or(false))
            co_return;
        const auto products = productProvider().read();
        // Cancelling needs the catalogue and stops without it; deleting goes on with an empty
        // product list.
        if (value == QLatin1String("cancel") && !products.hasData()) {
            AppOverlay::showInfo(kProductsLoading);
            co_return;
        }
        const QList<ProductModel> list = products.hasData() ? *products.value() : QList<ProductModel>();
        // A done cancel or delete invalidates the sales itself (every screen
        // showing them reloads): invalidating here too would read them twice.
        if (value == QLatin1String("cancel"))
            sales::runSaleCancel(this, key, sale, list, nullptr);
        else
            sales::runSaleDelete(this, key, sale, list, nullptr);
    }
}

void SaleList::printList() {
    // The print button is built only for owners, but the method tests the right itself because it
    // can be called without the button.
    if (isSubUser()) {
        AppOverlay::showError(kAccessRefusedText);
        return;
    }
    const auto profileValue = profileDetailsProvider().read();
    // Ends without a notice when the profile is not there, since the report cannot be opened
    // without it.
    if (!profileValue.hasData())
        return;
    // Hands over the rows that pass the current filters, not the whole load: a list narrowed to 12
    // sales gives a report of 12.
    sales::openSalesReport(this, displayedSales(), *profileValue.value());
}

} // namespace tindrel
