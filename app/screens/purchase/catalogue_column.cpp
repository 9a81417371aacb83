#include "screens/purchase/catalogue_column.h"

#include "core/util/format.h"
#include "core/util/numbers.h"
#include "provider/providers.h"
#include "screens/common/trade_kit.h"
#include "screens/pos_sale/pos_product_grid.h"
#include "screens/purchase/purchase_cart_panel.h"
#include "shell/kit/kit_font.h"
#include "shell/kit/placeholders.h"
#include "shell/kit/shown_rows_proxy.h"
#include "shell/kit/slow_load_hint.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tindrel {

namespace {
constexpr QRgb kInStock = 0xFF10B981;
}

PurchaseCatalogue::PurchaseCatalogue(ProviderBase& catalogue, QObject* parent)
    : QObject(parent) {
    m_categoryList = new QListWidget;
    m_categoryList->setObjectName(QStringLiteral("categoryList"));
    m_categoryList->setFocusPolicy(Qt::NoFocus);
    m_categoryList->setFont(shell::kitFont(14, 600));
    m_categoryList->setSpacing(2);
    m_categoryList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_categoryList->setTextElideMode(Qt::ElideRight);
    m_categoryList->setStyleSheet(
        QStringLiteral("QListWidget{background:white;border:1px solid #E5E7EB;border-radius:12px;padding:4px;}"
                       "QListWidget::item{padding:8px 6px;border-radius:8px;color:#0F172A;background:#EFF6FF;"
                       "margin:1px 0;}"
                       "QListWidget::item:selected{background:#2563EB;color:white;}"));
    connect(m_categoryList, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        chooseCategory(item->text());
        emit categoryClicked(item->text());
    });
    m_categoryStack = trade::areaStack(m_categoryList, categoryProvider());
    m_categoryStack->setFixedWidth(150);

    m_gridModel = new PosProductModel(this);
    // A purchase shows what the item is bought at.
    m_gridModel->setPriceText([](const ProductModel& p) {
        return QString::fromUtf8("Achat · ") + formatMoney(toNum(p.productPurchasePrice));
    });
    m_gridModel->setInStockColor(QColor::fromRgba(kInStock));
    m_gridProxy = new shell::ShownRowsProxy(this);
    m_gridProxy->setSourceModel(m_gridModel);
    m_grid = new QListView;
    m_grid->setObjectName(QStringLiteral("productGrid"));
    m_grid->setViewMode(QListView::IconMode);
    m_grid->setMovement(QListView::Static);
    m_grid->setResizeMode(QListView::Adjust);
    m_grid->setFlow(QListView::LeftToRight);
    m_grid->setWrapping(true);
    m_grid->setUniformItemSizes(true);
    m_grid->setSelectionMode(QAbstractItemView::NoSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setFocusPolicy(Qt::NoFocus);
    m_grid->setMouseTracking(true);
    m_grid->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_grid->setGridSize({PosProductDelegate::kCardWidth + PosProductDelegate::kGap,
                         PosProductDelegate::kCardHeight + PosProductDelegate::kGap});
    m_grid->setStyleSheet(QStringLiteral("QListView{background:transparent;border:none;}"));
    m_grid->setModel(m_gridProxy);
    m_grid->setItemDelegate(new PosProductDelegate(m_gridModel, m_grid->viewport(), m_grid));
    connect(m_grid, &QListView::clicked, this, [this](const QModelIndex& index) {
        const QModelIndex source = m_gridProxy->mapToSource(index);
        if (source.isValid())
            emit productTapped(source.row());
    });

    auto* empty = new QWidget;
    auto* ev = new QVBoxLayout(empty);
    ev->addStretch(1);
    auto* picture = new QLabel;
    picture->setPixmap(QPixmap(QStringLiteral(":/images/empty_screen.png")));
    picture->setAlignment(Qt::AlignCenter);
    ev->addWidget(picture, 0, Qt::AlignHCenter);
    m_emptyAdd = trade::actionButton(QStringLiteral("Ajouter le produit"), trade::kBlue);
    m_emptyAdd->setObjectName(QStringLiteral("emptyAddProduct"));
    ev->addWidget(m_emptyAdd, 0, Qt::AlignHCenter);
    ev->addStretch(1);

    m_gridPages = new QStackedWidget;
    m_gridPages->addWidget(m_grid);
    m_gridPages->addWidget(empty);
    m_gridStack = trade::areaStack(m_gridPages, catalogue, 80);
    m_gridStack->setMinimumWidth(2 * (PosProductDelegate::kCardWidth + PosProductDelegate::kGap) + 24);
}

QWidget* PurchaseCatalogue::categoryPanel() const {
    return m_categoryStack;
}

QWidget* PurchaseCatalogue::gridPanel() const {
    return m_gridStack;
}

bool PurchaseCatalogue::showProducts(const AsyncValue<QList<ProductModel>>& value) {
    m_gridStack->setCurrentIndex(trade::areaOf(value));
    const QList<ProductModel>* products = value.latestValue();
    if (!products)
        return false;
    // A reload replaces the catalogue; a cart keeps its lines as they were made.
    m_products = *products;
    m_productsLoaded = true;
    QList<PosGridRow> rows;
    rows.reserve(m_products.size());
    for (const ProductModel& p : m_products)
        rows.append(posGridRow(p));
    m_filter.setRows(std::move(rows));
    m_gridModel->setProducts(m_products);
    applyFilter();
    return true;
}

void PurchaseCatalogue::showCategories(const AsyncValue<QList<CategoryModel>>& value) {
    m_categoryStack->setCurrentIndex(trade::areaOf(value));
    const QList<CategoryModel>* categories = value.latestValue();
    if (!categories)
        return;
    m_categoriesLoaded = true;
    m_categoryList->clear();
    m_categoryList->addItems(categoryEntries(*categories));
    refreshCategoryHighlight();
}

void PurchaseCatalogue::search(const QString& text) {
    m_searchText = text;
    m_category = kAllCategories;
    refreshCategoryHighlight();
    applyFilter();
}

void PurchaseCatalogue::chooseCategory(const QString& category) {
    m_category = category;
    refreshCategoryHighlight();
    applyFilter();
}

void PurchaseCatalogue::applyFilter() {
    const QList<int>& passing = m_filter.apply(PosGridFilter::ofAnyPrice(m_searchText, m_category));
    m_gridProxy->setShownRows(passing);
    m_gridPages->setCurrentIndex(passing.isEmpty() ? 1 : 0);
}

void PurchaseCatalogue::refreshCategoryHighlight() {
    for (int i = 0; i < m_categoryList->count(); ++i) {
        QListWidgetItem* item = m_categoryList->item(i);
        if (item->text() == m_category) {
            if (!item->isSelected())
                m_categoryList->setCurrentItem(item);
            return;
        }
    }
    m_categoryList->clearSelection();
}

void PurchaseCatalogue::fitHeights(int windowHeight) {
    const bool low = windowHeight < 720;
    m_categoryStack->setFixedHeight(low ? 514 : windowHeight - 206);
    m_gridStack->setFixedHeight(low ? 520 : windowHeight - 200);
}

PurchaseFrame makePurchaseFrame(QWidget* screen, PurchaseCart& cart, ProviderBase& catalogue,
                                const QList<QWidget*>& rows) {
    PurchaseFrame f;
    f.content = new QWidget;
    f.content->setObjectName(QStringLiteral("purchaseContent"));
    f.content->setMinimumWidth(1080);
    auto* column = new QVBoxLayout(f.content);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(12);
    for (QWidget* row : rows)
        column->addWidget(row);
    auto* work = new QHBoxLayout;
    work->setSpacing(12);
    f.panel = new PurchaseCartPanel(cart);
    f.catalogue = new PurchaseCatalogue(catalogue, screen);
    work->addWidget(f.panel, 6, Qt::AlignTop);
    work->addWidget(f.catalogue->categoryPanel(), 0, Qt::AlignTop);
    work->addWidget(f.catalogue->gridPanel(), 5, Qt::AlignTop);
    column->addLayout(work);
    column->addStretch(1);

    f.scroll = new QScrollArea;
    f.scroll->setObjectName(QStringLiteral("purchaseScroll"));
    f.scroll->setWidgetResizable(true);
    f.scroll->setFrameShape(QFrame::NoFrame);
    f.scroll->setFocusPolicy(Qt::NoFocus);
    f.scroll->setWidget(f.content);

    f.pages = new QStackedWidget;
    auto* loading = new QWidget;
    auto* lc = new QVBoxLayout(loading);
    lc->addStretch(1);
    lc->addWidget(new shell::CardLoaderLottie(80), 0, Qt::AlignCenter);
    lc->addWidget(new shell::SlowLoadHint([] { profileDetailsProvider().invalidate(); }), 0, Qt::AlignHCenter);
    lc->addStretch(1);
    auto* oops = trade::label(QStringLiteral("Oups, erreur"), 16, 700, trade::kRed);
    oops->setAlignment(Qt::AlignCenter);
    f.pages->addWidget(loading);
    f.pages->addWidget(oops);
    f.pages->addWidget(f.scroll);
    return f;
}

} // namespace tindrel
