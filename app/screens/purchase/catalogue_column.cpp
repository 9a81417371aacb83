/*
 * Builds and sizes the widgets the purchase screens share. The catalogue panel is set up for
 * buying, then its two areas sit beside the cart panel in one scrolled content widget, the last
 * page of a stack that also holds a loading page and an error page. Nothing here switches those
 * pages: the caller has to follow the shop profile, and to pass in the window height whenever the
 * lists must be refitted.
 */
#include "screens/purchase/catalogue_column.h"

#include "core/util/format.h"
#include "core/util/numbers.h"
#include "provider/providers.h"
#include "screens/common/catalogue_panel.h"
#include "screens/common/trade_kit.h"
#include "screens/pos_sale/pos_product_grid.h"
#include "screens/purchase/purchase_cart_panel.h"
#include "shell/kit/placeholders.h"
#include "shell/kit/slow_load_hint.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tindrel {

namespace {
constexpr QRgb kInStock = 0xFF10B981;
}

CataloguePanel* purchaseCataloguePanel(ProviderBase& items, QObject* parent, const QString& addText,
                                       bool searchesNames) {
    auto* panel =
        new CataloguePanel(items, categoryProvider(), addText,
                           searchesNames ? &PosGridFilter::ofAnyPrice : &PosGridFilter::ofCodesAnyPrice, parent);
    // A purchase shows what the item is bought at.
    panel->model()->setPriceText([](const ProductModel& p) {
        return QString::fromUtf8("Achat · ") + formatMoney(toNum(p.productPurchasePrice));
    });
    panel->model()->setInStockColor(QColor::fromRgba(kInStock));
    // Every category tile stands out pale blue; the chosen one blue.
    panel->categoryList()->setStyleSheet(panel->categoryList()->styleSheet() +
                                         QStringLiteral("QListWidget::item{background:#EFF6FF;margin:1px 0;}"
                                                        "QListWidget::item:selected{background:#2563EB;color:white;}"));
    return panel;
}

// The returned stack has no parent, so the caller must place it in a layout or own it. The stack
// owns its three pages, and the scroll area owns the content.
PurchaseFrame makePurchaseFrame(QWidget* screen, PurchaseCart& cart, ProviderBase& catalogue,
                                const QList<QWidget*>& rows, const QString& addText, bool searchesNames) {
    PurchaseFrame f;
    f.content = new QWidget;
    f.content->setObjectName(QStringLiteral("purchaseContent"));
    // With a resizable scroll widget, this minimum is what makes the sideways scroll bar appear: a
    // wider viewport stretches the content, a narrower one scrolls it.
    f.content->setMinimumWidth(1080);
    auto* column = new QVBoxLayout(f.content);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(12);
    for (QWidget* row : rows)
        column->addWidget(row);
    auto* work = new QHBoxLayout;
    work->setSpacing(12);
    f.panel = new PurchaseCartPanel(cart);
    f.catalogue = purchaseCataloguePanel(catalogue, screen, addText, searchesNames);
    // Spare width is shared 6 to 5 between cart and grid, while the category column, at 0, keeps
    // its own width.
    work->addWidget(f.panel, 6, Qt::AlignTop);
    work->addWidget(f.catalogue->categoryArea(), 0, Qt::AlignTop);
    work->addWidget(f.catalogue->gridArea(), 5, Qt::AlignTop);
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
    // The hint's callback invalidates the profile provider, since the profile is what this page
    // waits for.
    lc->addWidget(new shell::SlowLoadHint([] { profileDetailsProvider().invalidate(); }), 0, Qt::AlignHCenter);
    lc->addStretch(1);
    auto* oops = trade::label(QStringLiteral("Oups, erreur"), 16, 700, trade::kRed);
    oops->setAlignment(Qt::AlignCenter);
    // The order must match trade::Area, and the first page added is the one a stack shows until
    // told otherwise.
    f.pages->addWidget(loading);
    f.pages->addWidget(oops);
    f.pages->addWidget(f.scroll);
    return f;
}

void fitPurchaseHeights(PurchaseCartPanel* panel, CataloguePanel* catalogue, int windowHeight) {
    panel->setLinesHeight(windowHeight < 720 ? 246 : qMax(160, windowHeight - 450));
    catalogue->fitHeights(windowHeight);
}

} // namespace tindrel
