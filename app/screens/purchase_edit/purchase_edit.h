#pragma once

// The edit screen of a stored purchase ("Modifier" in the purchase list): the
// purchase's date, previous due, supplier, number and supplier type, then the
// cart of its lines (loaded once every line's product is in the catalogue),
// the category column and the catalogue grid. "Paiement" opens the edit
// payment page with the corrected purchase; the screen itself writes nothing.
//
//   openPurchaseEditScreen(listPage, PurchaseSetup::products(), key, purchase);

#include "core/util/list_filter.h"
#include "model/pos_sale_rules.h"
#include "model/purchase_edit_cart.h"
#include "model/shop_models.h"
#include "provider/async_value.h"
#include "screens/purchase/purchase_setup.h"

#include <QList>
#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QListView;
class QListWidget;
class QPushButton;
class QScrollArea;
class QStackedWidget;

namespace tindrel {

namespace shell {
class ShownRowsProxy;
}
class PosProductModel;
class PurchaseCartPanel;

class PurchaseEdit : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinContentWidth = 1080;

    PurchaseEdit(PurchaseSetup setup, QString purchaseKey, PurchaseTransactionModel stored, QWidget* parent = nullptr);

    PurchaseEditCart& cart() { return m_cart; }
    PurchaseCartPanel* cartPanel() const { return m_panel; }
    const QString& editId() const { return m_editId; }
    const QList<ProductModel>& products() const { return m_products; }
    const QList<int>& shownProducts() const { return m_filter.passing(); }
    QString selectedCategory() const { return m_category; }

    // ---- Controls (tests drive the screen through them) ----
    QScrollArea* contentScroll() const { return m_scroll; }
    QLineEdit* searchField() const { return m_search; }
    QListWidget* categoryList() const { return m_categoryList; }
    QListView* productGrid() const { return m_grid; }
    QPushButton* dateCard() const { return m_dateCard; }
    QPushButton* dashboardCard() const { return m_dashboard; }
    QString previousDueText() const;
    QString welcomeText() const;

    // ---- Actions ----
    void tapProduct(int index);
    void chooseCategory(const QString& category);
    void submitSearch();
    void pay();
    void cancel();
    void goToDashboard();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildCardsRow();
    QWidget* buildSecondRow();
    QWidget* buildCategoryPanel();
    QWidget* buildGrid();

    void onProfile(const AsyncValue<PersonalInformationModel>& value);
    void onProducts(const AsyncValue<QList<ProductModel>>& value);
    void onCategories(const AsyncValue<QList<CategoryModel>>& value);
    void searchChanged(const QString& text);
    void applyFilter();
    void refreshCategoryHighlight();
    void refreshCart();
    void showNotice(CartNotice notice);
    void editLine(int line);
    void fitHeights();

    PurchaseSetup m_setup;
    QString m_purchaseKey;
    // Chosen when the screen opens and kept until an update answers stored:
    // a press after a failure finishes that update.
    QString m_editId;
    PurchaseEditCart m_cart;
    QString m_searchText;
    QString m_category = kAllCategories;
    QList<ProductModel> m_products;
    ListFilter<PosGridRow, PosGridFilter> m_filter;

    QStackedWidget* m_pageStack = nullptr;
    QScrollArea* m_scroll = nullptr;
    QPushButton* m_dateCard = nullptr;
    QLabel* m_previousDue = nullptr;
    QPushButton* m_dashboard = nullptr;
    QLabel* m_welcome = nullptr;
    QLineEdit* m_search = nullptr;
    PurchaseCartPanel* m_panel = nullptr;
    QStackedWidget* m_categoryStack = nullptr;
    QListWidget* m_categoryList = nullptr;
    QStackedWidget* m_gridStack = nullptr;
    QListView* m_grid = nullptr;
    PosProductModel* m_gridModel = nullptr;
    shell::ShownRowsProxy* m_gridProxy = nullptr;
};

// Pushes the edit screen of the purchase stored at `purchaseKey` over
// `context` (the purchase list's page).
void openPurchaseEditScreen(QWidget* context, PurchaseSetup setup, QString purchaseKey,
                            PurchaseTransactionModel purchase);

} // namespace tindrel
