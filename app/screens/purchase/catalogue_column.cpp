#include "screens/purchase/catalogue_column.h"

#include "core/util/format.h"
#include "core/util/numbers.h"
#include "screens/common/trade_kit.h"
#include "screens/pos_sale/pos_product_grid.h"
#include "shell/kit/kit_font.h"
#include "shell/kit/shown_rows_proxy.h"

#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tindrel {

namespace {
constexpr QRgb kInStock = 0xFF10B981;
}

QListWidget* purchaseCategoryList() {
    auto* list = new QListWidget;
    list->setObjectName(QStringLiteral("categoryList"));
    list->setFocusPolicy(Qt::NoFocus);
    list->setFont(shell::kitFont(14, 600));
    list->setSpacing(2);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setTextElideMode(Qt::ElideRight);
    list->setStyleSheet(
        QStringLiteral("QListWidget{background:white;border:1px solid #E5E7EB;border-radius:12px;padding:4px;}"
                       "QListWidget::item{padding:8px 6px;border-radius:8px;color:#0F172A;background:#EFF6FF;"
                       "margin:1px 0;}"
                       "QListWidget::item:selected{background:#2563EB;color:white;}"));
    return list;
}

PurchaseGrid makePurchaseGrid(QObject* owner) {
    PurchaseGrid g;
    g.model = new PosProductModel(owner);
    // A purchase shows what the item is bought at.
    g.model->setPriceText([](const ProductModel& p) {
        return QString::fromUtf8("Achat · ") + formatMoney(toNum(p.productPurchasePrice));
    });
    g.model->setInStockColor(QColor::fromRgba(kInStock));
    g.proxy = new shell::ShownRowsProxy(owner);
    g.proxy->setSourceModel(g.model);
    g.view = new QListView;
    g.view->setObjectName(QStringLiteral("productGrid"));
    g.view->setViewMode(QListView::IconMode);
    g.view->setMovement(QListView::Static);
    g.view->setResizeMode(QListView::Adjust);
    g.view->setFlow(QListView::LeftToRight);
    g.view->setWrapping(true);
    g.view->setUniformItemSizes(true);
    g.view->setSelectionMode(QAbstractItemView::NoSelection);
    g.view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g.view->setFocusPolicy(Qt::NoFocus);
    g.view->setMouseTracking(true);
    g.view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    g.view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    g.view->setGridSize({PosProductDelegate::kCardWidth + PosProductDelegate::kGap,
                         PosProductDelegate::kCardHeight + PosProductDelegate::kGap});
    g.view->setStyleSheet(QStringLiteral("QListView{background:transparent;border:none;}"));
    g.view->setModel(g.proxy);
    g.view->setItemDelegate(new PosProductDelegate(g.model, g.view->viewport(), g.view));

    auto* empty = new QWidget;
    auto* ev = new QVBoxLayout(empty);
    ev->addStretch(1);
    auto* picture = new QLabel;
    picture->setPixmap(QPixmap(QStringLiteral(":/images/empty_screen.png")));
    picture->setAlignment(Qt::AlignCenter);
    ev->addWidget(picture, 0, Qt::AlignHCenter);
    g.emptyAdd = trade::actionButton(QStringLiteral("Ajouter le produit"), trade::kBlue);
    g.emptyAdd->setObjectName(QStringLiteral("emptyAddProduct"));
    ev->addWidget(g.emptyAdd, 0, Qt::AlignHCenter);
    ev->addStretch(1);

    g.pages = new QStackedWidget;
    g.pages->addWidget(g.view);
    g.pages->addWidget(empty);
    return g;
}

void showGridOrEmpty(const PurchaseGrid& grid, bool empty) {
    grid.pages->setCurrentIndex(empty ? 1 : 0);
}

} // namespace tindrel
