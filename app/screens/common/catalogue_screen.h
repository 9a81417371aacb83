#pragma once

// What the screens that fill a cart from the catalogue (the point of sale, a
// purchase) do alike: the catalogue panel (category column and grid) and its
// lists, the search field a code scanner types into, which keeps the focus,
// the code entered there with Enter, and the profile and parties they wait
// for. A screen says how a product joins its cart and what its notices are.

#include "model/cart_core.h"
#include "model/product_models.h"
#include "model/shop_models.h"
#include "provider/async_value.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

class QLineEdit;
class QListView;
class QListWidget;
class QPushButton;

namespace tindrel {

class CataloguePanel;

class CatalogueCartScreen : public QWidget {
    Q_OBJECT
public:
    // Every list and the profile loaded.
    bool isLoaded() const;
    const QList<ProductModel>& products() const;
    // Positions in products() of the tiles shown, in order.
    const QList<int>& shownProducts() const;
    QString selectedCategory() const;
    QString searchText() const;

    // ---- Controls (tests drive the screen through them) ----
    QLineEdit* searchField() const { return m_search; }
    QListWidget* categoryList() const;
    QListView* productGrid() const;
    QPushButton* emptyGridAddButton() const;

    // ---- Actions ----
    // A tap on the tile of products()[index].
    virtual void tapProduct(int index) = 0;
    void chooseCategory(const QString& category);
    virtual void openAddProduct() = 0;

protected:
    explicit CatalogueCartScreen(QWidget* parent = nullptr);

    // The panel the screen made: a category tap gives the focus back to the
    // search field, a tile adds its product, the empty grid's button opens
    // the form that adds one.
    void setCatalogue(CataloguePanel* catalogue);
    // The search field the screen made: its text filters the grid; Enter adds
    // the product of that code.
    void setSearchField(QLineEdit* search);
    void onProducts(const AsyncValue<QList<ProductModel>>& value);
    void onCategories(const AsyncValue<QList<CategoryModel>>& value);
    void backToSearch();
    // The search field (`hint`, named `name`) with the button at its end that
    // adds an item (`addColor`), in one box; the field becomes the screen's.
    QWidget* makeSearchArea(const QString& hint, const QString& name, QRgb addColor, QPushButton*& addButton);

    // The product of `code` into the cart, and the notice it earns.
    virtual CartNotice addByCode(const QString& code) = 0;
    virtual void showNotice(CartNotice notice) = 0;
    virtual void refreshCart() = 0;
    // The cart's lines and the catalogue take the height the window leaves.
    virtual void fitHeights() = 0;

    void showEvent(QShowEvent* event) override;

    CataloguePanel* m_catalogue = nullptr;
    QLineEdit* m_search = nullptr;
    bool m_profileLoaded = false;
    bool m_partiesLoaded = false;

private:
    void submitSearch();
};

} // namespace tindrel
