/*
 * Shows the product catalogue with its filters, figures, ticked rows and row actions. The
 * provider's list enters through showValue(), where prepare() sorts it into m_order and gives the
 * filter one row for each place. From then on a "position" is a place in m_order, shared by the
 * filter rows, the table rows and m_shown, and productAt() leads back to the product. Each filter
 * setter stores its value and calls rebuild(), which refreshes figures, chips and shown rows.
 * Ticks are kept by product key, not by position. Writes end by invalidating the provider, which
 * brings the new list back through showValue().
 */
#include "product_screen.h"

#include "core/http/cloud_request.h"
#include "core/session.h"
#include "core/stock_settings.h"
#include "core/util/clock.h"
#include "core/util/dates.h"
#include "core/util/format.h"
#include "core/util/numbers.h"
#include "core/util/text_fold.h"
#include "model/stock_analytics.h"
#include "provider/providers.h"
#include "repository/catalogue_writes.h"
#include "repository/load_progress.h"
#include "screens/product/add_product.h"
#include "screens/product/edit_product.h"
#include "screens/product/product_export_button.h"
#include "screens/product/product_rules.h"
#include "screens/product/stock_adjust_dialog.h"
#include "screens/product/view_products_pdf.h"
#include "shell/dialogs/app_dialog.h"
#include "shell/frame/main_frame.h"
#include "shell/frame/nav_table.h"
#include "shell/frame/navigator.h"
#include "shell/kit/buttons.h"
#include "shell/kit/figure_kit.h"
#include "shell/kit/flow_layout.h"
#include "shell/kit/load_progress_notice.h"
#include "shell/kit/save_run.h"
#include "shell/kit/slow_load_hint.h"
#include "shell/kit/table_kit.h"
#include "shell/kit/text_block.h"
#include "shell/overlay/app_overlay.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <numeric>

namespace tindrel {

using namespace shell;

namespace {

constexpr QRgb kBlue = 0xFF2563EB;
constexpr QRgb kGreen = 0xFF16A34A;
constexpr QRgb kAmber = 0xFFF59E0B;
constexpr QRgb kRed = 0xFFDC2626;
constexpr int kSelectionBarHeight = 48;
constexpr int kSelectionMs = 260;

// Table columns, in order.
enum Column {
    // tableColumns() and rowCells() list their eleven entries in this same order, from 0 for the
    // tick box to 10 for the actions. A column added or moved in one place has to change in the
    // others too, or cells land under the wrong heading.
    ColCheck,
    ColPicture,
    ColProduct,
    ColCategory,
    ColStock,
    ColSale,
    ColPurchase,
    ColWholesale,
    ColDealer,
    ColAdded,
    ColActions
};

// Lays out at once, from `changed` up to `top`, what a change of size inside `changed` moves.
// Posted, the layout requests climb one level a turn of the event loop, with a repaint between.
void layOutNow(QWidget* changed, QWidget* top) {
    // sendEvent() handles each request before it returns, so a parent is laid out after the child
    // whose size it depends on. `top` itself is included; if it is no ancestor of `changed`, the
    // loop ends at the window.
    for (QWidget* w = changed; w; w = w->parentWidget()) {
        QEvent request(QEvent::LayoutRequest);
        QCoreApplication::sendEvent(w, &request);
        if (w == top)
            break;
    }
}

// The catalogue also holds the word "null" for a field without a value, so both forms are treated
// as unset.
bool isSet(const QString& text) {
    return !text.isEmpty() && text != QLatin1String("null");
}

// The plural starts at two: 1 gives "1 produit sélectionné", 3 gives "3 produits sélectionnés",
// and 0 stays singular.
QString selectionText(int n) {
    const QString s = n >= 2 ? QStringLiteral("s") : QString();
    return QString::number(n) + QStringLiteral(" produit") + s + QStringLiteral(" sélectionné") + s;
}

// The numbers an owner reads first (stock, prices) are fitted to their content and never cut;
// when the row is short, the dealer and wholesale prices, then the date, then the category give way.
QList<ListColumn> tableColumns() {
    // The last numbers of "Marchand" (4), "Gros" (3), "Ajouté le" (2) and "Catégorie" (1) follow
    // the order in which columns give way, the largest first. The picture, tick and action columns
    // have a set width instead.
    return {
        {QString(), 1, Qt::AlignLeft, 40.0},
        {QString(), 1, Qt::AlignLeft, 56.0},
        {QStringLiteral("Produit"), 5, Qt::AlignLeft, std::nullopt, false, 0, 180},
        {QStringLiteral("Catégorie"), 3, Qt::AlignLeft, std::nullopt, false, 1, 100},
        {QStringLiteral("Stock"), 2, Qt::AlignHCenter, std::nullopt, true},
        {QStringLiteral("Prix vente"), 2, Qt::AlignRight, std::nullopt, true},
        {QStringLiteral("Prix achat"), 2, Qt::AlignRight, std::nullopt, true},
        {QStringLiteral("Gros"), 2, Qt::AlignRight, std::nullopt, true, 3},
        {QStringLiteral("Marchand"), 2, Qt::AlignRight, std::nullopt, true, 4},
        {QStringLiteral("Ajouté le"), 2, Qt::AlignRight, std::nullopt, true, 2},
        {QString(), 1, Qt::AlignLeft, 44.0},
    };
}

} // namespace

// The texts serve as object names of the filter chips, so changing one breaks a look-up by name.
QString stockFilterText(StockFilter filter) {
    switch (filter) {
    case StockFilter::all:
        return QStringLiteral("_StockFilter.all");
    case StockFilter::inStock:
        return QStringLiteral("_StockFilter.inStock");
    case StockFilter::low:
        return QStringLiteral("_StockFilter.low");
    case StockFilter::out:
        return QStringLiteral("_StockFilter.out");
    }
    return {};
}

// ---- CatalogueDropdown ----

CatalogueDropdown::CatalogueDropdown(const QString& allLabel, QWidget* parent)
    : QWidget(parent)
    , m_allLabel(allLabel) {
    // The border is the frame's, so the combo box keeps its own arrow.
    m_box = new QFrame(this);
    // restyle() addresses the frame by this name, which keeps the border and background off the
    // combo box and the arrow inside it.
    m_box->setObjectName(QStringLiteral("dropdownBox"));
    m_box->setFixedHeight(40);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_box);
    auto* layout = new QHBoxLayout(m_box);
    layout->setContentsMargins(8, 1, 4, 1);
    m_combo = new QComboBox(m_box);
    m_combo->setFrame(false);
    m_combo->setFixedHeight(36);
    // The theme's field look would draw a second box; the frame and the arrow below are the look.
    m_combo->setStyleSheet(
        QStringLiteral("QComboBox{border:none;background:transparent;padding:0 2px;color:#0F172A;font-size:13px;}"
                       "QComboBox:focus{border:none;padding:0 2px;}"
                       "QComboBox::drop-down{border:none;width:0px;}"
                       "QComboBox::down-arrow{image:none;width:0px;height:0px;}"));
    m_combo->setMinimumWidth(190);
    m_combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_combo->setView(new QListView(m_combo));
    // At most 420 px of entries open at once.
    m_combo->setMaxVisibleItems(420 / 30);
    layout->addWidget(m_combo, 1);
    auto* arrow = new QLabel(m_box);
    arrow->setPixmap(kitPixmap(KitIcon::ArrowDropDown, QColor::fromRgba(0xFF64748B), 20, devicePixelRatioF()));
    arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(arrow);
    // activated is sent for a user's choice and not for setCurrentIndex(), so filling the box
    // reports nothing. Entry 0 is the "all" label and gives no value; entry 3 gives m_options[2].
    connect(m_combo, &QComboBox::activated, this, [this](int index) {
        if (m_updating)
            return;
        choose(index <= 0 ? std::nullopt : std::optional<QString>(m_options.value(index - 1)));
    });
    setState(std::nullopt, {});
}

// Called on every change of any filter: only what differs is touched, since a new style
// sheet repolishes the box and the combo box (most of a keystroke's work once).
void CatalogueDropdown::setState(const std::optional<QString>& value, const QStringList& options) {
    m_updating = true;
    // The count test matters on the constructor's call: the options given and m_options are both
    // empty and therefore equal, and only 0 entries against the 1 expected gets the "all" entry
    // added.
    if (options != m_options || m_combo->count() != options.size() + 1) {
        m_options = options;
        m_combo->clear();
        m_combo->addItem(m_allLabel);
        m_combo->addItems(options);
    }
    m_value = value;
    // An option's entry is one further than its place in the list, because the label comes first:
    // option 2 sits at entry 3. A place of -1, for no value or one that is not listed, leads to
    // entry 0.
    const int at = value ? int(m_options.indexOf(*value)) : -1;
    if (m_combo->currentIndex() != (at >= 0 ? at + 1 : 0))
        m_combo->setCurrentIndex(at >= 0 ? at + 1 : 0);
    m_updating = false;
    restyle();
}

QString CatalogueDropdown::shownText() const {
    return m_combo->currentText();
}

// The box takes its new state before the callback runs. The page's callback ends in rebuild(),
// which calls setState() again with the same value; by then nothing differs, so the entries and
// the style sheet are left alone.
void CatalogueDropdown::choose(const std::optional<QString>& value) {
    setState(value, m_options);
    if (m_onChanged)
        m_onChanged(value);
}

void CatalogueDropdown::restyle() {
    // Only the presence of a value picks the border colour, so going from one category to another
    // needs no new style sheet.
    if (m_styledWithValue == m_value.has_value())
        return;
    m_styledWithValue = m_value.has_value();
    const QString border = m_value ? QStringLiteral("#16A34A") : QStringLiteral("#E5E7EB");
    m_box->setStyleSheet(
        QStringLiteral("#dropdownBox{background:white;border:1px solid %1;border-radius:10px;}").arg(border));
}

// ---- Product ----

Product::Product(QWidget* parent)
    : QWidget(parent)
    , m_period(DatePeriod::of(PeriodPreset::all)) {
    setObjectName(QStringLiteral("Product"));
    auto* content = new QWidget();
    m_stack = new QStackedLayout(content);

    m_loadingView = new QWidget(content);
    auto* loading = new QVBoxLayout(m_loadingView);
    loading->setContentsMargins(24, 20, 24, 24);
    loading->setSpacing(16);
    // Counts the products read when the list takes longer than a moment to come.
    m_loadProgress = new LoadProgressNotice(QString::fromUtf8("produit chargé"), QString::fromUtf8("produits chargés"),
                                            QStringLiteral("Products"), m_loadingView);
    connect(&repository::LoadProgress::instance(), &repository::LoadProgress::recordsRead, m_loadProgress,
            &LoadProgressNotice::recordsRead);
    connect(&repository::LoadProgress::instance(), &repository::LoadProgress::finished, m_loadProgress,
            &LoadProgressNotice::finished);
    loading->addWidget(m_loadProgress, 0, Qt::AlignLeft | Qt::AlignTop);
    // A cloud that does not answer is told after 15 s, with a way to read again.
    loading->addWidget(new SlowLoadHint([] { productProvider().invalidate(); }, m_loadingView), 0, Qt::AlignLeft);
    loading->addWidget(new SkeletonBox(120, 16, m_loadingView));
    auto* rest = new SkeletonBox(80, 16, m_loadingView);
    // The table's place: it fills the page, as the table will (the box is built at a fixed height).
    rest->setMaximumHeight(QWIDGETSIZE_MAX);
    rest->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    loading->addWidget(rest, 1);
    m_stack->addWidget(m_loadingView);

    m_errorView = new QWidget(content);
    auto* error = new QVBoxLayout(m_errorView);
    m_errorState = new EmptyState(QString(), KitIcon::Error, m_errorView);
    error->addWidget(m_errorState);
    m_retry = makeFilledButton(QStringLiteral("Réessayer"));
    m_retry->setObjectName(QStringLiteral("productRetry"));
    connect(m_retry, &QPushButton::clicked, this, [] { productProvider().invalidate(); });
    error->addWidget(m_retry, 0, Qt::AlignHCenter);
    error->addStretch(1);
    m_stack->addWidget(m_errorView);

    TopBar::Options bar;
    bar.showSearch = true;
    bar.showRefresh = true;
    bar.refreshProfile = false;
    bar.onSearch = [this](const QString& text) { setSearchText(text.trimmed()); };
    bar.onRefresh = [this] {
        // Filters, search text and ticks are cleared before the list is read again, so the
        // refreshed catalogue is shown whole.
        reset();
        productProvider().invalidate();
    };
    m_frame = fillWithFrame(this, NavIndex::kProducts, bar, content);

    // The pointer goes in as a parameter because a coroutine keeps its parameters, while the
    // captures of this temporary lambda would end with the statement. After the wait it tells
    // whether the page still exists.
    QPointer<Product> self(this);
    [](QPointer<Product> screen) -> QCoro::Task<> {
        const int stored = co_await StockSettings::lowStockThreshold();
        if (screen)
            screen->setThreshold(stored);
    }(self);

    // watch() registers the callback for later changes and also returns a value, which is shown at
    // once so that the page starts on the right view.
    showValue(productProvider().watch(this, [this](const AsyncValue<QList<ProductModel>>& v) { showValue(v); }));
}

Product::~Product() = default;

// A usable list comes first, then an error, then the loading view. The list is the fresh one if
// there is data; otherwise the last one known, provided the catalogue was already shown or the
// provider is refreshing. The error view therefore appears only when there is no list to fall back
// on.
void Product::showValue(const AsyncValue<QList<ProductModel>>& value) {
    // A reload that fails keeps the catalogue shown as it was; it reloads by
    // itself once the cloud answers again.
    const QList<ProductModel>* list =
        value.hasData() ? value.value() : (m_loaded || value.isRefreshing() ? value.latestValue() : nullptr);
    if (list) {
        m_loadProgress->finish();
        // The order of these calls matters. prepare() fills the order and the filter rows that the
        // later calls read, and buildLoadedView() creates the widgets they write to. rebuild()
        // comes last because setTableRows() puts every row back in the table, and the current
        // filters have to be applied to it again.
        prepare(*list);
        if (!m_loadedView)
            buildLoadedView();
        m_loaded = true;
        m_stateText.clear();
        m_stack->setCurrentWidget(m_loadedView);
        refreshChips();
        setTableRows();
        rebuild();
        return;
    }
    if (value.hasError()) {
        m_loadProgress->finish();
        m_loaded = false;
        m_stateText = QStringLiteral("Impossible de charger les produits.\n") +
                      QStringLiteral("Vérifiez votre connexion internet.");
        m_errorState->messageLabel()->setText(m_stateText);
        m_stack->setCurrentWidget(m_errorView);
        return;
    }
    // The provider may report a loading state several times; the test keeps a running count from
    // being started over.
    if (!m_loadProgress->isRunning())
        m_loadProgress->start();
    m_stack->setCurrentWidget(m_loadingView);
}

bool Product::showsCatalogue() const {
    return m_loadedView && m_stack->currentWidget() == m_loadedView;
}

bool Product::showsNoMatch() const {
    return showsCatalogue() && m_tableStack->currentWidget() == m_noMatch;
}

// Builds what depends on the whole list: m_order, the filter rows and the two drop-down lists.
// m_order holds indexes into m_products, newest time first. With times 5, none and 9 it becomes 2,
// 0, 1, since a missing time counts as 0. The stable sort leaves products of equal time in the
// order they came.
void Product::prepare(const QList<ProductModel>& products) {
    m_products = products;
    m_order.resize(products.size());
    std::iota(m_order.begin(), m_order.end(), 0);
    std::stable_sort(m_order.begin(), m_order.end(),
                     [this](int a, int b) { return m_products[a].time.value_or(0) > m_products[b].time.value_or(0); });
    QList<CatalogueRow> rows;
    rows.reserve(products.size());
    QSet<QString> categories;
    QSet<QString> brands;
    // The rows are appended in m_order's order, which is what lets rowCells() and the filter
    // result use one position for both lists.
    for (int index : std::as_const(m_order)) {
        const ProductModel& p = m_products.at(index);
        rows << catalogueRow(p);
        if (isSet(p.productCategory))
            categories.insert(p.productCategory);
        if (isSet(p.brandName))
            brands.insert(p.brandName);
    }
    m_filter.setRows(std::move(rows));
    // The sets removed the duplicates but have no fixed order, so the sort that follows is needed:
    // CatalogueDropdown compares the lists by order as well, and would refill its box for a mere
    // reshuffle.
    m_categoryOptions = QStringList(categories.begin(), categories.end());
    m_brandOptions = QStringList(brands.begin(), brands.end());
    // Character-code order: upper case before lower case.
    std::sort(m_categoryOptions.begin(), m_categoryOptions.end());
    std::sort(m_brandOptions.begin(), m_brandOptions.end());
}

QString Product::keyAt(int position) const {
    // A position out of range and a product without a key both give an empty text. The selection
    // code never stores an empty key, so such a row reads as not ticked.
    return position >= 0 && position < m_order.size() ? productAt(position).keyId.value_or(QString()) : QString();
}

// Runs once, when the first list arrives, and showValue() checks that. A second run would append
// to m_figures and m_chips, whose entries are addressed by their place. The view is created
// without a parent; adding it to m_stack at the end gives it its owner.
void Product::buildLoadedView() {
    m_loadedView = new QWidget();
    auto* column = new QVBoxLayout(m_loadedView);
    column->setContentsMargins(24, 20, 24, 24);
    column->setSpacing(16);

    // Header row.
    auto* header = new QWidget(m_loadedView);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(plainLabel(QStringLiteral("Produits"),
                              QStringLiteral("font-size:22px;font-weight:800;color:#0F172A;"), header));
    m_countPill = new StatusPill(QStringLiteral("0"), kBlue, header);
    row->addWidget(m_countPill);
    row->addStretch(1);
    m_print = makeOutlinedButton(QString(), header);
    m_print->setObjectName(QStringLiteral("printButton"));
    m_print->setIcon(kitIcon(KitIcon::Print, QColor::fromRgba(0xFF334155), 20));
    m_print->setFixedSize(40, 40);
    connect(m_print, &QPushButton::clicked, this, [this] { print(); });
    row->addWidget(m_print);
    // Handing over a function rather than a list makes the export follow the ticks and filters as
    // they are when it is called: the ticked products, or the shown ones when nothing is ticked.
    m_export =
        new ExportButton([this] { return m_selectedOrder.isEmpty() ? shownProducts() : selectedProducts(); }, header);
    row->addWidget(m_export);
    m_add = makeFilledButton(QStringLiteral("Ajouter un produit"), kGreen, header);
    m_add->setObjectName(QStringLiteral("addProductButton"));
    connect(m_add, &QPushButton::clicked, this, [this] { add(); });
    row->addWidget(m_add);

    // Figure strip.
    m_figureStrip = new QWidget(m_loadedView);
    // The strip's own width decides how many tiles fit in a row, so its resize events are watched
    // in eventFilter().
    m_figureStrip->installEventFilter(this);
    m_figureGrid = new QGridLayout(m_figureStrip);
    m_figureGrid->setContentsMargins(0, 0, 0, 0);
    m_figureGrid->setSpacing(12);
    // The order of the tiles is that of the figures array in rebuild(), which fills them by index.
    m_figures << new MiniStat(QStringLiteral("Références"), 0, KitIcon::Inventory, kBlue, false, m_figureStrip)
              << new MiniStat(QStringLiteral("Unités en stock"), 0, KitIcon::Table, 0xFF7C3AED, false, m_figureStrip)
              << new MiniStat(QStringLiteral("Valeur d'achat"), 0, KitIcon::AddShoppingCart, kAmber, true,
                              m_figureStrip)
              << new MiniStat(QStringLiteral("Valeur de vente"), 0, KitIcon::Money, kGreen, true, m_figureStrip)
              << new MiniStat(QStringLiteral("Marge potentielle"), 0, KitIcon::TrendingUp, 0xFF15803D, true,
                              m_figureStrip);
    for (MiniStat* tile : m_figures)
        tile->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_figureStrip->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    layoutFigures();

    // Filter bar.
    auto* filters = new QWidget(m_loadedView);
    auto* flow = new FlowLayout(filters, 10);
    flow->setCentered(false);
    // The chips must stand in the order of StockFilter's values: rebuild() checks chip i when i
    // equals int(m_stockFilter), and refreshChips() writes the four texts by place.
    for (StockFilter f : {StockFilter::all, StockFilter::inStock, StockFilter::low, StockFilter::out}) {
        auto* chip = new QPushButton(filters);
        chip->setCheckable(true);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setStyleSheet(shell::filterChipStyle(shell::ChipTone::Green));
        chip->setObjectName(stockFilterText(f));
        if (f == StockFilter::low)
            chip->setIcon(kitIcon(KitIcon::Warning, QColor::fromRgba(kAmber), 16));
        else if (f == StockFilter::out)
            chip->setIcon(kitIcon(KitIcon::Error, QColor::fromRgba(kRed), 16));
        connect(chip, &QPushButton::clicked, this, [this, f] { setStockFilter(f); });
        flow->addWidget(chip);
        m_chips << chip;
    }
    m_categoryBox = new CatalogueDropdown(QStringLiteral("Toutes les catégories"), filters);
    m_categoryBox->setOnChanged([this](const std::optional<QString>& v) { setCategoryFilter(v); });
    flow->addWidget(m_categoryBox);
    m_brandBox = new CatalogueDropdown(QStringLiteral("Toutes les marques"), filters);
    m_brandBox->setOnChanged([this](const std::optional<QString>& v) { setBrandFilter(v); });
    flow->addWidget(m_brandBox);
    m_dateChip = new QPushButton(QStringLiteral("Date d'ajout"), filters);
    m_dateChip->setObjectName(QStringLiteral("dateChip"));
    m_dateChip->setToolTip(QStringLiteral("Date d'ajout"));
    m_dateChip->setIcon(kitIcon(KitIcon::DateRange, QColor::fromRgba(0xFF334155), 16));
    m_dateChip->setStyleSheet(shell::filterChipStyle(shell::ChipTone::Green));
    m_dateChip->setCursor(Qt::PointingHandCursor);
    connect(m_dateChip, &QPushButton::clicked, this, [this] { openDateMenu(); });
    flow->addWidget(m_dateChip);
    m_reset = makeTextButton(QStringLiteral("Réinitialiser"), kGreen, filters);
    m_reset->setObjectName(QStringLiteral("resetButton"));
    connect(m_reset, &QPushButton::clicked, this, [this] { reset(); });
    flow->addWidget(m_reset);

    // Table card.
    auto* card = new QFrame(m_loadedView);
    card->setObjectName(QStringLiteral("productTableCard"));
    card->setStyleSheet(
        QStringLiteral("#productTableCard{background:white;border:1px solid #E5E7EB;border-radius:16px;}"));
    auto* cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(1, 1, 1, 1);
    cardColumn->setSpacing(0);

    m_selectionBar = new QWidget(card);
    m_selectionBar->setObjectName(QStringLiteral("selectionBar"));
    m_selectionBar->setStyleSheet(
        QStringLiteral("#selectionBar{background:#DBEAFE;border-top-left-radius:15px;border-top-right-radius:15px;}"));
    // A maximum height of 0 is the closed state of the bar. refreshSelection() opens and closes it
    // by animating this limit, so the table below moves along with it.
    m_selectionBar->setMaximumHeight(0);
    auto* selRow = new QHBoxLayout(m_selectionBar);
    selRow->setContentsMargins(16, 6, 12, 6);
    m_selectionLabel = plainLabel(QString(), QStringLiteral("color:#2563EB;font-weight:600;"), m_selectionBar);
    selRow->addWidget(m_selectionLabel);
    selRow->addStretch(1);
    m_changeCategory = makeTextButton(QStringLiteral("Changer la catégorie"), kBlue, m_selectionBar);
    m_changeCategory->setObjectName(QStringLiteral("changeCategoryButton"));
    connect(m_changeCategory, &QPushButton::clicked, this, [this] { changeCategory(); });
    selRow->addWidget(m_changeCategory);
    auto* deselect = makeTextButton(QStringLiteral("Désélectionner"), kBlue, m_selectionBar);
    deselect->setObjectName(QStringLiteral("deselectButton"));
    connect(deselect, &QPushButton::clicked, this, [this] { clearSelection(); });
    selRow->addWidget(deselect);
    cardColumn->addWidget(m_selectionBar);
    m_selectionAnimation = new QVariantAnimation(this);
    m_selectionAnimation->setDuration(kSelectionMs);
    m_selectionAnimation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_selectionAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { m_selectionBar->setMaximumHeight(v.toInt()); });

    auto* tableHolder = new QWidget(card);
    m_tableStack = new QStackedLayout(tableHolder);
    m_noMatch = new EmptyState(QStringLiteral("Aucun produit pour ces critères."), KitIcon::Inbox, tableHolder);
    m_tableStack->addWidget(m_noMatch);
    m_tableArea = new QWidget(tableHolder);
    auto* tableColumn = new QVBoxLayout(m_tableArea);
    tableColumn->setContentsMargins(0, 0, 0, 0);
    tableColumn->setSpacing(0);
    m_table = new ModernTable(tableColumns(), m_tableArea);
    m_table->setBackground(Qt::white); // the card's
    // The table's rows are positions in the whole list; its proxy shows those passing the filters.
    m_table->setOnRowTap([this](int row) {
        if (row >= 0 && row < m_order.size())
            edit(productAt(row));
    });
    // The table stores no tick of its own; it asks here by product key. Ticks therefore stay with
    // their product when a filter hides it or a reload gives it another position.
    m_table->setCheckBoxes([this](int row) { return m_selected.contains(keyAt(row)); },
                           [this](int row) { toggleSelected(keyAt(row)); });
    m_table->setRowColor([this](int row) -> std::optional<QColor> {
        if (!m_selected.contains(keyAt(row)))
            return std::nullopt;
        // The half-transparent blue lets the white card show through, so a ticked row is paler
        // than the selection bar of the same colour.
        QColor c = QColor::fromRgba(0xFFDBEAFE);
        c.setAlphaF(0.5f);
        return c;
    });
    // The menu hands back a row of the whole list, so the bounds are those of m_order;
    // chooseRowAction() is the counterpart for a place among the shown rows.
    m_table->setActions([](int) { return rowActions(); },
                        [this](int row, const QString& value) {
                            if (row >= 0 && row < m_order.size())
                                chooseAction(productAt(row), value);
                        });
    tableColumn->addWidget(m_table, 1);
    auto* footer = new QFrame(m_tableArea);
    footer->setObjectName(QStringLiteral("tableFooter"));
    footer->setStyleSheet(QStringLiteral("#tableFooter{border-top:1px solid #E5E7EB;}"));
    auto* footRow = new QHBoxLayout(footer);
    footRow->setContentsMargins(16, 8, 16, 8);
    m_selectAll = new QCheckBox(QStringLiteral("Tout sélectionner"), footer);
    m_selectAll->setObjectName(QStringLiteral("selectAllBox"));
    // clicked is used and not toggled, because refreshSelection() sets this box from code. toggled
    // would then fire too, and unticking one row would clear all the shown ones.
    connect(m_selectAll, &QCheckBox::clicked, this, [this](bool checked) { setAllShownSelected(checked); });
    footRow->addWidget(m_selectAll);
    footRow->addStretch(1);
    footRow->addWidget(plainLabel(QStringLiteral("Cliquez sur une ligne pour modifier le produit"),
                                  QStringLiteral("color:#64748B;font-size:12px;"), footer));
    tableColumn->addWidget(footer);
    m_tableStack->addWidget(m_tableArea);
    cardColumn->addWidget(tableHolder, 1);

    column->addWidget(new FadeInUp(header, 0, 18, m_loadedView));
    column->addWidget(new FadeInUp(m_figureStrip, 60, 18, m_loadedView));
    column->addWidget(new FadeInUp(filters, 120, 18, m_loadedView));
    auto* cardFade = new FadeInUp(card, 180, 18, m_loadedView);
    // The card is the one entry with a stretch, so the height left by the header, figures and
    // filters goes to the table.
    cardFade->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    column->addWidget(cardFade, 1);
    m_stack->addWidget(m_loadedView);
}

void Product::layoutFigures() {
    if (!m_figureGrid)
        return;
    // Five tiles a row when each has room for its whole figure ("12 345 678 XOF" is never cut),
    // else three, else two.
    int widest = 0;
    for (MiniStat* tile : std::as_const(m_figures)) {
        // A figure that changed asks for its new room: measured now, not at the next layout pass.
        tile->layout()->invalidate();
        // invalidate() drops the cached size and activate() works it out again, so the sizeHint()
        // read next belongs to the figure now in the tile.
        tile->layout()->activate();
        widest = std::max(widest, tile->sizeHint().width());
    }
    const int spacing = m_figureGrid->horizontalSpacing();
    // Takes the gaps off the width before sharing it out. At 1200 px with gaps of 12, five tiles
    // get (1200 - 48) / 5 = 230 px and three get 392; if the widest needs 240, the row holds
    // three. Two is the last resort and is not tested.
    auto fits = [&](int count) { return (m_figureStrip->width() - (count - 1) * spacing) / count >= widest; };
    const int perRow = fits(5) ? 5 : fits(3) ? 3 : 2;
    if (perRow == m_figuresPerRow)
        return;
    m_figuresPerRow = perRow;
    for (MiniStat* tile : m_figures)
        m_figureGrid->removeWidget(tile);
    // Tiles fill the grid row by row: with three in a row, tile 4 goes to row 1, column 1.
    for (int i = 0; i < m_figures.size(); ++i)
        m_figureGrid->addWidget(m_figures[i], i / perRow, i % perRow);
    // Columns no longer used must go back to a stretch of 0; after a change from five to three,
    // the two empty ones would otherwise still take their share of the width.
    for (int c = 0; c < 5; ++c)
        m_figureGrid->setColumnStretch(c, c < perRow ? 1 : 0);
}

bool Product::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_figureStrip && event->type() == QEvent::Resize)
        layoutFigures();
    // The resize is only observed here; passing it on lets the strip lay out its grid as usual.
    return QWidget::eventFilter(watched, event);
}

// Gives the cells of one position, eleven in the order of the columns. Texts come from the
// product, while stock, sale and purchase amounts and the date come from the filter's row at the
// same position, so the table shows the very numbers the filters work on.
QList<TableCell> Product::rowCells(int position) const {
    const ProductModel& p = productAt(position);
    const CatalogueRow& r = m_filter.rows().at(position);
    QList<TableCell> cells;
    cells.reserve(11);
    cells << TableCell::check() << TableCell::image(p.productPicture);
    QStringList second;
    if (!p.itemCode.value_or(QString()).isEmpty())
        second << QStringLiteral("Réf. ") + *p.itemCode;
    if (isSet(p.productCode))
        second << QStringLiteral("Code ") + p.productCode;
    cells << TableCell(CellText{p.productName, true, std::nullopt, Qt::AlignLeft, second.join(QStringLiteral(" · "))});
    cells << TableCell(CellText{p.productCategory == QLatin1String("null") ? QStringLiteral("—") : p.productCategory,
                                false, QColor::fromRgba(0xFF64748B), Qt::AlignLeft,
                                isSet(p.brandName) ? p.brandName : QString()});
    // With a threshold of 5, a stock of 12 is green, 5 is amber, and 0 or less is the red
    // "Rupture". refreshChips() counts with the same limits, and the two must agree.
    if (r.stock > 0) {
        const QString unit = p.productUnit == QLatin1String("null") ? QString() : p.productUnit;
        // The trim removes the blank left behind the quantity when the product has no unit.
        cells << TableCell::pill((formatQty(r.stock) + QLatin1Char(' ') + unit).trimmed(),
                                 r.stock > m_threshold ? kGreen : kAmber);
    } else {
        cells << TableCell::pill(QStringLiteral("Rupture"), kRed);
    }
    cells << TableCell(CellText{formatMoney(r.sale), true, std::nullopt, Qt::AlignRight, {}});
    cells << TableCell(CellText{formatMoney(r.purchase), false, std::nullopt, Qt::AlignRight, {}});
    cells << TableCell(CellText{formatMoney(toNum(p.productWholeSalePrice)), false, std::nullopt, Qt::AlignRight, {}});
    cells << TableCell(CellText{formatMoney(toNum(p.productDealerPrice)), false, std::nullopt, Qt::AlignRight, {}});
    cells << TableCell(CellText{r.added ? r.added->date().toString(QStringLiteral("dd/MM/yyyy")) : QStringLiteral("—"),
                                false,
                                std::nullopt,
                                Qt::AlignRight,
                                {}});
    cells << TableCell::actions();
    return cells;
}

void Product::setTableRows() {
    if (!m_table)
        return;
    // New rows start out all shown, whatever was filtered before. Recording that here is what
    // makes the next rebuild() send the filter to the table again.
    m_tableShowsAll = true;
    m_table->setRows(int(m_order.size()), [this](int position) { return rowCells(position); });
}

// Applies the current filters and brings every dependent part of the page in line: counter,
// figures, chips, drop-downs, reset button, table and selection. Before the first list has arrived
// there is no loaded view, so it returns; the values set meanwhile are used by the first full run.
void Product::rebuild() {
    if (!m_loadedView)
        return;
    // The preset "all" passes no date range at all, instead of a very wide one.
    const std::optional<std::pair<QDateTime, QDateTime>> added =
        m_period.preset == PeriodPreset::all ? std::nullopt : std::optional(std::pair(m_period.start, m_period.end));
    const QList<int> before = m_shown;
    // Typing on narrows the last result: only the rows shown already are tried. Erasing goes
    // back to a result, and its figures, worked out before.
    const CatalogueSearch::Result& result =
        m_filter.apply(CatalogueFilter::of(m_searchText, m_category, m_brand, m_stockFilter, m_threshold, added));
    m_shown = result.passing;
    const StockValuation& valuation = result.valuation;

    m_countPill->setText(QString::number(m_shown.size()));
    // Same order as the tiles in m_figures: references, units, purchase value, sale value, and
    // margin as sale minus purchase. Purchases of 800 and sales of 1000 give a margin of 200.
    const double figures[] = {double(valuation.references), valuation.units, valuation.purchaseValue,
                              valuation.saleValue, valuation.saleValue - valuation.purchaseValue};
    // A figure set again, even to its value, would count again from where it stands.
    bool roomChanged = false;
    for (int i = 0; i < m_figures.size(); ++i) {
        AnimatedNumber* figure = m_figures[i]->figure();
        if (figure->value() != figures[i]) {
            const int before = figure->sizeHint().width();
            figure->setValue(figures[i]);
            roomChanged = roomChanged || figure->sizeHint().width() != before;
        }
    }
    // A longer figure may need more room than its place in the row. Measuring the tiles lays
    // the whole page out again: only when a figure's width changed.
    if (roomChanged) {
        const int perRow = m_figuresPerRow;
        layoutFigures();
        if (m_figuresPerRow != perRow)
            layOutNow(m_figureStrip, m_loadedView); // the tiles moved: the page below them moves too
    }

    // A click toggles a checkable button by itself, so pressing the active chip would leave it
    // unchecked. Setting all the chips from m_stockFilter puts that right.
    for (int i = 0; i < m_chips.size(); ++i)
        m_chips[i]->setChecked(i == int(m_stockFilter));
    m_categoryBox->setState(m_category, m_categoryOptions);
    m_brandBox->setState(m_brand, m_brandOptions);
    m_dateChip->setText(m_period.preset == PeriodPreset::all ? QStringLiteral("Date d'ajout") : m_period.label());
    // isVisibleTo() asks whether the button would show if its parent did. isVisible() would be
    // false whenever the page itself is hidden, and would start a layout pass for no change.
    if (m_reset->isVisibleTo(m_reset->parentWidget()) != resetVisible()) {
        // The button is taller than the chips: the card moves. Laid out now, the page is
        // painted once, in its new place, instead of once per level of the layout.
        m_reset->setVisible(resetVisible());
        layOutNow(m_reset->parentWidget(), m_loadedView);
    }

    // The table keeps its built rows; only the shown ones change, and only when they do.
    if (m_shown.size() == m_order.size()) {
        // The filter result is a part of the list, so equal sizes mean that no row was filtered
        // out.
        if (!m_tableShowsAll)
            m_table->showAllRows();
        m_tableShowsAll = true;
    } else if (m_tableShowsAll || m_shown != before) {
        // Comparing with the former result is not enough. After a reload the table shows
        // everything again although the filter may pass the same positions as before;
        // m_tableShowsAll catches that case.
        m_table->setShownRows(m_shown);
        m_tableShowsAll = false;
    }
    m_tableStack->setCurrentWidget(m_shown.isEmpty() ? static_cast<QWidget*>(m_noMatch) : m_tableArea);
    refreshSelection(false); // the rows repaint when the shown ones change
}

// Counts over the whole catalogue, not over the filtered rows, so the numbers on the chips stay
// put while the user searches. With a threshold of 5, stocks of 0, 3, 5 and 8 give "Stock bas ≤ 5
// (2)" and "Rupture (1)".
void Product::refreshChips() {
    if (m_chips.size() != 4)
        return;
    int out = 0;
    int low = 0;
    for (const CatalogueRow& r : m_filter.rows()) {
        if (r.stock <= 0)
            ++out;
        else if (r.stock <= m_threshold)
            ++low;
    }
    m_chips[0]->setText(QStringLiteral("Tous (%1)").arg(m_products.size()));
    m_chips[1]->setText(QStringLiteral("En stock"));
    m_chips[2]->setText(QStringLiteral("Stock bas ≤ %1 (%2)").arg(m_threshold).arg(low));
    m_chips[3]->setText(QStringLiteral("Rupture (%1)").arg(out));
}

// Brings the bar, the tooltip, the "select all" box and, if asked, the rows in line with the
// ticks. It has to run after m_shown changes as well as after a tick, since the box depends on
// both.
void Product::refreshSelection(bool repaintRows) {
    if (!m_loadedView)
        return;
    const int count = int(m_selectedOrder.size());
    m_selectionLabel->setText(selectionText(count));
    m_changeCategory->setVisible(!session().isSubUser);
    m_print->setToolTip(count == 0 ? QStringLiteral("Imprimer la liste affichée")
                                   : QStringLiteral("Imprimer la sélection"));
    const int target = count > 0 ? kSelectionBarHeight : 0;
    const int now = m_selectionBar->maximumHeight();
    // A bar already on its way to the target is left alone, so ticking more rows does not restart
    // it. Otherwise it sets out from the height it has now: unticking the last row at 20 px closes
    // it from 20, without a jump to 48.
    if (now != target && (m_selectionAnimation->state() != QAbstractAnimation::Running ||
                          m_selectionAnimation->endValue().toInt() != target)) {
        m_selectionAnimation->stop();
        m_selectionAnimation->setStartValue(now);
        m_selectionAnimation->setEndValue(target);
        m_selectionAnimation->start();
    }
    // Only the shown rows count, whatever is ticked behind the filter. An empty result leaves the
    // box unticked, and so does a shown product without a key.
    bool allShown = !m_shown.isEmpty();
    for (int position : std::as_const(m_shown)) {
        if (!m_selected.contains(keyAt(position))) {
            allShown = false;
            break;
        }
    }
    m_selectAll->setChecked(allShown);
    if (repaintRows)
        m_table->view()->viewport()->update();
}

QList<ProductModel> Product::shownProducts() const {
    QList<ProductModel> list;
    list.reserve(m_shown.size());
    for (int position : m_shown)
        list << productAt(position);
    return list;
}

// Walks the catalogue, so the products come in the provider's order and not in the order of
// ticking. Ticked products hidden by a filter are included; keys the catalogue no longer has are
// passed over, so the list can be shorter than m_selectedOrder.
QList<ProductModel> Product::selectedProducts() const {
    QList<ProductModel> list;
    if (m_selected.isEmpty())
        return list;
    for (const ProductModel& p : m_products) {
        if (p.keyId && m_selected.contains(*p.keyId))
            list << p;
    }
    return list;
}

QString Product::countPillText() const {
    return m_countPill ? m_countPill->text() : QString();
}

QList<double> Product::figureValues() const {
    QList<double> values;
    for (MiniStat* tile : m_figures)
        values << tile->figure()->value();
    return values;
}

QList<ActionItem> Product::rowActions() {
    // The first text of each item is the value chooseAction() compares; an entry added here needs
    // its branch there.
    QList<ActionItem> items{
        actionItem(QStringLiteral("edit"), KitIcon::Edit, QStringLiteral("Modifier")),
        actionItem(QStringLiteral("stock"), KitIcon::Inventory, QStringLiteral("Ajuster le stock")),
        actionItem(QStringLiteral("first"), KitIcon::TrendingUp, QStringLiteral("Mettre en première position"))};
    if (!session().isSubUser) {
        items << actionDivider();
        items << actionItem(QStringLiteral("delete"), KitIcon::Delete, QStringLiteral("Supprimer"), kRed);
    }
    return items;
}

QStringList Product::rowActionValues() const {
    QStringList values;
    for (const ActionItem& item : rowActions()) {
        if (!item.divider)
            values << item.value;
    }
    return values;
}

bool Product::resetVisible() const {
    // Has to name every filter that reset() clears, or a filter could be active with no button to
    // undo it. Ticks do not count, as they have their own button in the selection bar.
    return !m_searchText.isEmpty() || m_category || m_brand || m_stockFilter != StockFilter::all ||
           m_period.preset != PeriodPreset::all;
}

void Product::setSearchText(const QString& text) {
    m_searchText = text;
    rebuild();
}

void Product::setStockFilter(StockFilter filter) {
    m_stockFilter = filter;
    rebuild();
}

void Product::setCategoryFilter(const std::optional<QString>& category) {
    m_category = category;
    rebuild();
}

void Product::setBrandFilter(const std::optional<QString>& brand) {
    m_brand = brand;
    rebuild();
}

void Product::setAddedPeriod(PeriodPreset preset) {
    // The start and end are worked out at the moment of choice and kept; rebuild() reuses them and
    // does not compute them again.
    m_period = DatePeriod::of(preset);
    rebuild();
}

void Product::setThreshold(int threshold) {
    if (threshold == m_threshold)
        return;
    // The stored threshold may arrive before the catalogue. There are then no chips, table or
    // loaded view, so the refreshes below do nothing, and the value waits here for the first
    // build.
    m_threshold = threshold;
    refreshChips();
    // The stock pills take their colour from the threshold.
    if (m_table)
        m_table->reload();
    rebuild();
}

void Product::toggleSelected(const QString& key) {
    if (key.isEmpty())
        return;
    // m_selected answers whether a key is ticked, and m_selectedOrder holds the same keys in the
    // order of ticking. The two must change together, because the counter and the choice between
    // ticked and shown products rely on the list, while the rows rely on the set.
    if (m_selected.contains(key)) {
        m_selected.remove(key);
        m_selectedOrder.removeOne(key);
    } else {
        m_selected.insert(key);
        m_selectedOrder << key;
    }
    refreshSelection();
}

void Product::setAllShownSelected(bool selected) {
    // Only shown rows are touched. With A ticked and hidden by a filter, selecting all of B and C
    // leaves three ticks, and clearing them again leaves A.
    for (int position : std::as_const(m_shown)) {
        const QString key = keyAt(position);
        if (key.isEmpty())
            continue;
        if (selected && !m_selected.contains(key)) {
            m_selected.insert(key);
            m_selectedOrder << key;
        } else if (!selected && m_selected.remove(key)) {
            m_selectedOrder.removeOne(key);
        }
    }
    refreshSelection();
}

void Product::clearSelection() {
    m_selected.clear();
    m_selectedOrder.clear();
    refreshSelection();
}

void Product::openDateMenu() {
    QMenu menu(this);
    const QList<QPair<QString, PeriodPreset>> entries{{QStringLiteral("Toutes les dates"), PeriodPreset::all},
                                                      {QStringLiteral("Ajoutés aujourd'hui"), PeriodPreset::today},
                                                      {QStringLiteral("Ajoutés ces 7 jours"), PeriodPreset::week},
                                                      {QStringLiteral("Ajoutés ce mois-ci"), PeriodPreset::month}};
    for (const auto& [label, preset] : entries) {
        QAction* action = menu.addAction(label);
        const PeriodPreset chosen = preset;
        connect(action, &QAction::triggered, this, [this, chosen] { setAddedPeriod(chosen); });
    }
    // exec() returns only once the menu has closed, so the menu can live on the stack. The point
    // given is the chip's lower left corner.
    menu.exec(m_dateChip->mapToGlobal(QPoint(0, m_dateChip->height())));
}

void Product::reset() {
    m_searchText.clear();
    if (QLineEdit* search = m_frame->topBar()->searchBox()) {
        // Without the blocker, clear() would send its change signals and could start a search
        // while the other filters still hold their old values; the single rebuild() below covers
        // them together.
        const QSignalBlocker block(search);
        search->clear();
    }
    m_category.reset();
    m_brand.reset();
    m_stockFilter = StockFilter::all;
    m_period = DatePeriod::of(PeriodPreset::all);
    m_selected.clear();
    m_selectedOrder.clear();
    rebuild();
    refreshSelection(); // the ticks go even where the shown rows stay
}

void Product::add() {
    // The names and codes come from the whole catalogue, so one hidden by the current filters
    // still counts as taken.
    pushPage(this,
             new AddProduct(product::takenNames(m_products), product::takenCodes(m_products), NavIndex::kProducts));
}

void Product::edit(const ProductModel& productToEdit) {
    pushPage(this, new EditProduct(productToEdit, product::takenNames(m_products), product::takenCodes(m_products),
                                   NavIndex::kProducts));
}

void Product::print() {
    const AsyncValue<PersonalInformationModel> profile = profileDetailsProvider().read();
    // The PDF page is given the profile, so without a loaded one the press does nothing.
    if (!profile.hasData())
        return;
    const QList<ProductModel> list = m_selectedOrder.isEmpty() ? shownProducts() : selectedProducts();
    pushPage(this, new ViewProductsPDF(list, *profile.value()));
}

void Product::chooseRowAction(int shownRow, const QString& value) {
    // Goes from a place among the shown rows to a position in the list: with m_shown holding 4 and
    // 7, shown row 1 is position 7.
    if (shownRow >= 0 && shownRow < m_shown.size())
        chooseAction(productAt(m_shown.at(shownRow)), value);
}

void Product::chooseAction(const ProductModel& product, const QString& value) {
    // `product` can refer to an entry of m_products, which prepare() replaces on every reload. The
    // copy stays valid while the chosen action runs.
    const ProductModel chosen = product;
    if (value == QLatin1String("edit"))
        edit(chosen);
    else if (value == QLatin1String("stock"))
        adjustStock(chosen);
    else if (value == QLatin1String("first"))
        moveFirst(chosen);
    else if (value == QLatin1String("delete"))
        deleteProduct(chosen);
}

QCoro::Task<> Product::adjustStock(ProductModel productToAdjust) {
    // The dialog's save run reloads the list.
    co_await showStockAdjustDialog(this, productToAdjust);
}

QCoro::Task<> Product::deleteProduct(ProductModel productToDelete) {
    // Checked here as well as by the hidden menu entry.
    if (session().isSubUser) {
        AppOverlay::showError(QStringLiteral("Vous n'avez pas cette permission."));
        co_return;
    }
    const QString key = productToDelete.keyId.value_or(QString());
    const QString message = QStringLiteral("« ") + productToDelete.productName +
                            QStringLiteral(" » sera définitivement supprimé du catalogue.");
    const QString title = QStringLiteral("Supprimer le produit");
    const QString confirm = QStringLiteral("Supprimer");
    // Named, not a temporary of the co_await expression: GCC 12 destroys those twice.
    ConfirmAction onConfirm = [key](DialogPage* page) -> QCoro::Task<> {
        // The write is awaited below, and the dialog may be gone by the time it answers; the
        // QPointer then reads as null instead of dangling.
        QPointer<DialogPage> dialog(page);
        auto write = [key]() -> QCoro::Task<SaveOutcome> {
            const WriteResult written = co_await CatalogueWrites::deleteProduct(key);
            co_return SaveOutcome::of(written, QString::fromUtf8("Échec de la suppression du produit."));
        };
        SaveRun run;
        run.form = page;
        run.busyText = QString::fromUtf8("Un instant…");
        run.write = write;
        run.failureText = QString::fromUtf8("Échec de la suppression du produit.");
        run.successText = QString::fromUtf8("Produit supprimé");
        // Invalidating the provider is what takes the row off the page: the list is read again and
        // comes back through showValue().
        run.refresh = [] { productProvider().invalidate(); };
        co_await runSave(std::move(run));
        // The question has nothing to keep: it closes whatever the answer, the failure shown.
        closeDialogOf(dialog, true);
    };
    co_await showAppConfirmDialog(this, title, message, confirm, onConfirm);
}

// Moves a product by giving it the current time in milliseconds: prepare() sorts by time, newest
// first, so it comes before products with an earlier time. No other product is written.
QCoro::Task<> Product::moveFirst(ProductModel productToMove) {
    const QString key = productToMove.keyId.value_or(QString());
    auto write = [key]() -> QCoro::Task<SaveOutcome> {
        Json fields = Json::object();
        // Written as text: the product reader takes such a text as a whole number.
        fields["time"] = QString::number(Clock::now().toMSecsSinceEpoch()).toStdString();
        const WriteResult written = co_await CatalogueWrites::patchProduct(key, fields);
        co_return SaveOutcome::of(written, QString::fromUtf8("Échec de la mise à jour"));
    };
    SaveRun run;
    run.form = this;
    run.busyText = QString::fromUtf8("Un instant…");
    run.write = write;
    run.failureText = QString::fromUtf8("Échec de la mise à jour");
    run.successText = QString::fromUtf8("Produit placé en tête de liste");
    run.refresh = [] { productProvider().invalidate(); };
    co_await runSave(std::move(run));
}

QCoro::Task<> Product::changeCategory() {
    QPointer<Product> self(this);
    if (session().isSubUser) {
        AppOverlay::showError(QStringLiteral("Vous n'avez pas cette permission."));
        co_return;
    }
    // The ticked products are taken before the dialog opens, so the number on its button and the
    // products written afterwards are the same, even if the ticks or the list change meanwhile.
    const QList<ProductModel> selected = selectedProducts();
    const QStringList options = m_categoryOptions;
    // Shared between this coroutine and the dialog's handlers: the combo box writes the choice,
    // and it is still there to read once the dialog and its widgets are gone.
    auto chosen = std::make_shared<std::optional<QString>>();
    const int n = int(selected.size());
    DialogBuilder builder = [options, chosen, n](DialogPage* page) -> QWidget* {
        QPointer<DialogPage> dialog(page);
        auto* box = new QComboBox();
        box->setObjectName(QStringLiteral("categoryChoice"));
        box->setMinimumHeight(40);
        box->addItems(options);
        // Must follow addItems(), since a combo box selects its first entry when it is filled.
        // With no entry selected the placeholder shows, and the user has to make a choice.
        box->setCurrentIndex(-1);
        box->setPlaceholderText(QStringLiteral("Catégorie"));
        auto* cancel = makeOutlinedButton(QStringLiteral("Annuler"));
        cancel->setObjectName(QStringLiteral("cancelButton"));
        QObject::connect(cancel, &QPushButton::clicked, page, [dialog] {
            if (dialog)
                dialog->close(false);
        });
        const QString s = n >= 2 ? QStringLiteral("s") : QString();
        auto* apply = makeFilledButton(
            QStringLiteral("Appliquer à ") + QString::number(n) + QStringLiteral(" produit") + s, kGreen);
        apply->setObjectName(QStringLiteral("applyButton"));
        apply->setEnabled(false);
        QObject::connect(box, &QComboBox::currentIndexChanged, apply, [box, apply, chosen](int index) {
            *chosen = index >= 0 ? std::optional<QString>(box->itemText(index)) : std::nullopt;
            // "Appliquer" is enabled by a chosen category only, and is disabled again if the index
            // goes back to -1.
            apply->setEnabled(chosen->has_value());
        });
        QObject::connect(apply, &QPushButton::clicked, page, [dialog] {
            if (dialog)
                dialog->close(true);
        });
        AppDialog::Options o;
        o.title = QStringLiteral("Changer la catégorie");
        o.content = box;
        o.icon = KitIcon::Table;
        o.color = kGreen;
        o.maxWidth = 440;
        o.showClose = true;
        o.actions = {cancel, apply};
        return new AppDialog(o);
    };
    const QVariant result = co_await showAppDialog(builder, this, true);
    // Goes on only after "Appliquer", which closes with true. "Annuler" gives false, and a dialog
    // closed in another way may give no bool at all, hence the type test before the value is read.
    if (!(result.typeId() == QMetaType::Bool && result.toBool()) || !chosen->has_value())
        co_return;

    const QString category = **chosen;
    QStringList keys;
    for (const ProductModel& p : selected)
        keys << p.keyId.value_or(QString());
    auto write = [keys, category]() -> QCoro::Task<SaveOutcome> {
        // Stops at the first refused product, whose answer it gives.
        const WriteResult written = co_await CatalogueWrites::patchProductsCategory(keys, category);
        co_return SaveOutcome::of(written, QString::fromUtf8("Échec de la mise à jour"));
    };
    auto close = [self] { self->clearSelection(); };
    SaveRun run;
    run.form = this;
    run.busyText = QString::fromUtf8("Mise à jour…");
    run.write = write;
    run.failureText = QString::fromUtf8("Échec de la mise à jour");
    run.successText = QString::fromUtf8("Catégorie mise à jour");
    run.refresh = [] { productProvider().invalidate(); };
    run.close = close;
    co_await runSave(std::move(run));
}

} // namespace tindrel
