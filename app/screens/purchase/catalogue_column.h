#pragma once

// The catalogue side of the purchase edit screen: the category column and the
// grid of product cards priced at their buying price, with the empty state
// (the picture and "Ajouter le produit"), the search by code and the category
// filter. Each shows its list's loading animation or "Oups, erreur" in its own
// place.

#include "core/util/list_filter.h"
#include "model/pos_sale_rules.h"
#include "model/product_models.h"
#include "provider/async_value.h"

#include <QList>
#include <QObject>
#include <QString>

class QListView;
class QListWidget;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QWidget;

namespace tindrel {

namespace shell {
class ShownRowsProxy;
}
class PosProductModel;
class ProviderBase;
class PurchaseCart;
class PurchaseCartPanel;

class PurchaseCatalogue : public QObject {
    Q_OBJECT
public:
    // `catalogue`: the provider the grid's "Réessayer" reads again.
    PurchaseCatalogue(ProviderBase& catalogue, QObject* parent);

    QWidget* categoryPanel() const;
    QWidget* gridPanel() const;
    QListWidget* categoryList() const { return m_categoryList; }
    QListView* grid() const { return m_grid; }
    QPushButton* emptyAddButton() const { return m_emptyAdd; }

    bool productsLoaded() const { return m_productsLoaded; }
    bool categoriesLoaded() const { return m_categoriesLoaded; }
    const QList<ProductModel>& products() const { return m_products; }
    // Positions in products() of the cards shown, in order.
    const QList<int>& shown() const { return m_filter.passing(); }
    const QString& category() const { return m_category; }

    // The lists as their providers give them; true when products arrived.
    bool showProducts(const AsyncValue<QList<ProductModel>>& value);
    void showCategories(const AsyncValue<QList<CategoryModel>>& value);
    // A change of the search text: every category, products by code.
    void search(const QString& text);
    void chooseCategory(const QString& category);
    // The column and the grid fill the window's height.
    void fitHeights(int windowHeight);

signals:
    void productTapped(int index);
    void categoryClicked(const QString& category);

private:
    void applyFilter();
    void refreshCategoryHighlight();

    QString m_searchText;
    QString m_category = kAllCategories;
    bool m_productsLoaded = false;
    bool m_categoriesLoaded = false;
    QList<ProductModel> m_products;
    ListFilter<PosGridRow, PosGridFilter> m_filter;
    QStackedWidget* m_categoryStack = nullptr;
    QListWidget* m_categoryList = nullptr;
    QStackedWidget* m_gridStack = nullptr;
    QStackedWidget* m_gridPages = nullptr; // the grid, then the empty state
    QListView* m_grid = nullptr;
    PosProductModel* m_gridModel = nullptr;
    shell::ShownRowsProxy* m_gridProxy = nullptr;
    QPushButton* m_emptyAdd = nullptr;
};

// The frame of a purchase screen: `rows` above the working area (the cart
// panel of `cart`, the category column, the grid), scrolled sideways below
// 1080 wide, the whole waiting for the shop profile (the loading animation,
// or "Oups, erreur" with its own retry).
struct PurchaseFrame {
    QStackedWidget* pages = nullptr; // loading, error, then the content: trade::Area
    QScrollArea* scroll = nullptr;
    QWidget* content = nullptr;
    PurchaseCartPanel* panel = nullptr;
    PurchaseCatalogue* catalogue = nullptr;
};
PurchaseFrame makePurchaseFrame(QWidget* screen, PurchaseCart& cart, ProviderBase& catalogue,
                                const QList<QWidget*>& rows);

} // namespace tindrel
