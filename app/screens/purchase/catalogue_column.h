#pragma once

// The category column and the catalogue grid shared by the purchase screens
// (a new purchase, the correction of a stored one): the styled category list,
// and the grid of product cards priced at their buying price with its empty
// state (the picture and "Ajouter le produit").

class QListView;
class QListWidget;
class QObject;
class QPushButton;
class QStackedWidget;

namespace tindrel {

namespace shell {
class ShownRowsProxy;
}
class PosProductModel;

QListWidget* purchaseCategoryList();

struct PurchaseGrid {
    QListView* view = nullptr;
    PosProductModel* model = nullptr;
    shell::ShownRowsProxy* proxy = nullptr;
    QPushButton* emptyAdd = nullptr;
    QStackedWidget* pages = nullptr; // the grid, then the empty state
};
// The models are owned by `owner`.
PurchaseGrid makePurchaseGrid(QObject* owner);
// Shows the grid, or the empty state when no product passes.
void showGridOrEmpty(const PurchaseGrid& grid, bool empty);

} // namespace tindrel
