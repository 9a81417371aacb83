#pragma once

// The catalogue half of a cart screen: the category column and the grid of
// item tiles, each showing its list's loading animation or "Oups, erreur" in
// its own place, the grid giving way to the empty-screen picture and an add
// button when nothing passes. The screen hands it the lists as they load and
// the search text as it is typed; the panel keeps the chosen category and
// tells which tile was tapped. The point of sale filters by its customer
// type, a purchase by nothing but the search and the category.

#include "core/util/list_filter.h"
#include "model/pos_sale_rules.h"
#include "model/product_models.h"
#include "provider/async_value.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>

class QListView;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QWidget;

namespace tindrel {

class ProviderBase;
class PosProductModel;
namespace shell {
class ShownRowsProxy;
}

class CataloguePanel : public QObject {
    Q_OBJECT
public:
    // The grid's filter for the search text and the chosen category.
    using FilterOf = std::function<PosGridFilter(const QString& search, const QString& category)>;

    // `catalogue` is read again by the grid's "Réessayer"; `addText` labels the
    // button of the empty grid.
    CataloguePanel(ProviderBase& catalogue, ProviderBase& categories, const QString& addText, FilterOf filterOf,
                   QObject* parent);

    QWidget* categoryArea() const;
    QWidget* gridArea() const;
    QListWidget* categoryList() const { return m_categoryList; }
    QListView* grid() const { return m_grid; }
    QPushButton* emptyAddButton() const { return m_emptyAdd; }
    PosProductModel* model() const { return m_model; }

    void showCatalogue(const AsyncValue<QList<ProductModel>>& value);
    void showCategories(const AsyncValue<QList<CategoryModel>>& value);
    bool catalogueLoaded() const { return m_productsLoaded; }
    bool categoriesLoaded() const { return m_categoriesLoaded; }
    const QList<ProductModel>& products() const { return m_products; }
    // Positions in products() of the tiles shown, in order.
    const QList<int>& shownProducts() const { return m_filter.passing(); }
    const QString& searchText() const { return m_searchText; }
    const QString& category() const { return m_category; }

    // Typing in the search field: the category goes back to every category.
    void setSearch(const QString& text);
    void chooseCategory(const QString& category);
    // Filters again (the filter's own inputs changed).
    void refilter();
    // The heights the areas take in a window `windowHeight` high.
    void fitHeights(int windowHeight);

signals:
    void tileTapped(int index);
    void categoryClicked();
    void addRequested();

private:
    void refreshCategoryHighlight();

    FilterOf m_filterOf;
    QString m_searchText;
    QString m_category = kAllCategories;
    bool m_productsLoaded = false;
    bool m_categoriesLoaded = false;
    QList<ProductModel> m_products;
    ListFilter<PosGridRow, PosGridFilter> m_filter;

    QStackedWidget* m_categoryStack = nullptr;
    QListWidget* m_categoryList = nullptr;
    QStackedWidget* m_gridStack = nullptr;
    QStackedWidget* m_gridInner = nullptr;
    QListView* m_grid = nullptr;
    PosProductModel* m_model = nullptr;
    shell::ShownRowsProxy* m_proxy = nullptr;
    QPushButton* m_emptyAdd = nullptr;
};

} // namespace tindrel
