/*
 * Builds the category list and the product grid, and keeps both in step with one search text and
 * one category. A loaded catalogue becomes filter rows and model rows in the same order, so a
 * position means the same product in m_products, the filter and the model. refilter() asks the
 * screen's function for a filter, gives the passing positions to the proxy and picks the grid or
 * the empty page. Whether that page shows at all is decided one level up, in the outer stacks, by
 * areaOf().
 */
#include "screens/common/catalogue_panel.h"

#include "screens/common/trade_kit.h"
#include "screens/pos_sale/pos_product_grid.h"
#include "shell/kit/kit_font.h"
#include "shell/kit/shown_rows_proxy.h"

#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tindrel {

using namespace shell;
using namespace trade;

CataloguePanel::CataloguePanel(ProviderBase& catalogue, ProviderBase& categories, const QString& addText,
                               FilterOf filterOf, QObject* parent)
    : QObject(parent)
    , m_filterOf(std::move(filterOf)) {
    m_categoryList = new QListWidget;
    m_categoryList->setObjectName(QStringLiteral("categoryList"));
    m_categoryList->setFocusPolicy(Qt::NoFocus);
    m_categoryList->setFont(kitFont(14, 600));
    m_categoryList->setSpacing(2);
    m_categoryList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_categoryList->setTextElideMode(Qt::ElideRight);
    m_categoryList->setStyleSheet(
        QStringLiteral("QListWidget{background:white;border:1px solid #E5E7EB;border-radius:12px;padding:4px;}"
                       "QListWidget::item{padding:8px 6px;border-radius:8px;color:#0F172A;}"
                       "QListWidget::item:selected{background:#2563EB;color:white;}"
                       "QListWidget::item:hover:!selected{background:#EFF6FF;}"));
    // itemClicked comes from a user's click, so the selection made in refreshCategoryHighlight()
    // does not lead back here. The entry's text is itself the category, and the filter has already
    // run when categoryClicked goes out.
    connect(m_categoryList, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        chooseCategory(item->text());
        emit categoryClicked();
    });
    m_categoryStack = areaStack(m_categoryList, categories);
    m_categoryStack->setFixedWidth(150);

    m_model = new PosProductModel(this);
    m_proxy = new ShownRowsProxy(this);
    m_proxy->setSourceModel(m_model);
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
    m_grid->setModel(m_proxy);
    m_grid->setItemDelegate(new PosProductDelegate(m_model, m_grid->viewport(), m_grid));
    connect(m_grid, &QListView::clicked, this, [this](const QModelIndex& index) {
        // The click gives a row among the shown tiles, while tileTapped carries a position in
        // products(): with positions 2, 5 and 9 shown, the second tile maps back to 5.
        const QModelIndex source = m_proxy->mapToSource(index);
        if (source.isValid())
            emit tileTapped(source.row());
    });

    auto* empty = new QWidget;
    auto* ev = new QVBoxLayout(empty);
    ev->addStretch(1);
    auto* picture = new QLabel;
    picture->setPixmap(QPixmap(QStringLiteral(":/images/empty_screen.png")));
    picture->setAlignment(Qt::AlignCenter);
    ev->addWidget(picture, 0, Qt::AlignHCenter);
    m_emptyAdd = actionButton(addText, kBlue);
    m_emptyAdd->setObjectName(QStringLiteral("emptyAddProduct"));
    connect(m_emptyAdd, &QPushButton::clicked, this, &CataloguePanel::addRequested);
    ev->addWidget(m_emptyAdd, 0, Qt::AlignHCenter);
    ev->addStretch(1);

    // The page order matters: refilter() picks index 0 for the grid and 1 for the empty page.
    m_gridInner = new QStackedWidget;
    m_gridInner->addWidget(m_grid);
    m_gridInner->addWidget(empty);
    m_gridStack = areaStack(m_gridInner, catalogue, 80);
    m_gridStack->setMinimumWidth(2 * (PosProductDelegate::kCardWidth + PosProductDelegate::kGap) + 24);
}

QWidget* CataloguePanel::categoryArea() const {
    return m_categoryStack;
}

QWidget* CataloguePanel::gridArea() const {
    return m_gridStack;
}

// The outer stack follows each state passed in, but without a latest value the work stops there,
// and the earlier products, filter rows and tiles stay.
void CataloguePanel::showCatalogue(const AsyncValue<QList<ProductModel>>& value) {
    m_gridStack->setCurrentIndex(areaOf(value));
    const QList<ProductModel>* products = value.latestValue();
    if (!products)
        return;
    // A reload replaces the catalogue; the cart keeps its lines as they were made.
    m_products = *products;
    m_productsLoaded = true;
    QList<PosGridRow> rows;
    rows.reserve(m_products.size());
    for (const ProductModel& p : m_products)
        rows.append(posGridRow(p));
    // Filter rows and model are both replaced before refilter(), because the positions it gives
    // the proxy count in the new list.
    m_filter.setRows(std::move(rows));
    m_model->setProducts(m_products);
    refilter();
}

// Clearing the list drops the selection, so the highlight is set again from m_category. The chosen
// category survives a reload even when its entry is gone; then no entry is highlighted.
void CataloguePanel::showCategories(const AsyncValue<QList<CategoryModel>>& value) {
    m_categoryStack->setCurrentIndex(areaOf(value));
    const QList<CategoryModel>* categories = value.latestValue();
    if (!categories)
        return;
    m_categoriesLoaded = true;
    m_categoryList->clear();
    m_categoryList->addItems(categoryEntries(*categories));
    refreshCategoryHighlight();
}

void CataloguePanel::refilter() {
    const QList<int>& passing = m_filter.apply(m_filterOf(m_searchText, m_category));
    m_proxy->setShownRows(passing);
    m_gridInner->setCurrentIndex(passing.isEmpty() ? 1 : 0);
}

// The category is reset before the single refilter(), so the new text is never filtered with the
// old category. Emptying the field resets it too.
void CataloguePanel::setSearch(const QString& text) {
    m_searchText = text;
    m_category = kAllCategories;
    refreshCategoryHighlight();
    refilter();
}

void CataloguePanel::chooseCategory(const QString& category) {
    m_category = category;
    refreshCategoryHighlight();
    refilter();
}

// Selects the first entry whose text equals m_category; with no match the selection is cleared, so
// no stale entry stays marked.
void CataloguePanel::refreshCategoryHighlight() {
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

// Below 720 the heights stop shrinking. Both rules meet at the limit, so nothing jumps there: 720
// gives 720 - 206 = 514 and 720 - 200 = 520, the fixed values; 900 gives 694 and 700.
void CataloguePanel::fitHeights(int windowHeight) {
    const bool low = windowHeight < 720;
    m_categoryStack->setFixedHeight(low ? 514 : windowHeight - 206);
    m_gridStack->setFixedHeight(low ? 520 : windowHeight - 200);
}

} // namespace tindrel
