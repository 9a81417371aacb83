#pragma once

// The edit screen of a sale put on hold: its lines reopened in a cart like the
// point of sale's, priced at the sale's customer type; the customer, number
// and date stay those of the sale. It writes nothing: "Paiement" opens the
// payment page, which stores the update.

#include "model/product_models.h"
#include "model/sale_edit_cart.h"
#include "model/trade_models.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>

class QLabel;
class QLineEdit;
class QListView;
class QListWidget;
class QStackedWidget;
class QPushButton;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace tindrel {

class PosProductModel;
namespace shell {
class ShownRowsProxy;
}

class SaleEdit : public QWidget {
    Q_OBJECT
public:
    // `products`: the catalogue held when the edit was chosen (the cart is
    // rebuilt from it; the grid follows the catalogue as it reloads).
    SaleEdit(QString saleKey, SaleTransactionModel sale, QList<ProductModel> products, QWidget* parent = nullptr);

    const SaleEditCart& cart() const { return *m_cart; }
    QString editId() const { return m_editId; }
    QLineEdit* searchField() const { return m_search; }
    QPushButton* paymentButton() const { return m_payment; }
    QLabel* totalLabel() const { return m_total; }
    QLabel* countLabel() const { return m_count; }
    // The product codes the grid shows, in order.
    QStringList shownCodes() const { return m_shownCodes; }
    QListView* productGrid() const { return m_grid; }
    // The whole screen: 0 loading, 1 "Oups, erreur", 2 shown (it waits for the shop profile).
    int pageState() const;

    // What a tap on a grid card, or Enter in the search field, does.
    void tapProduct(const ProductModel& product);
    void enterCode(const QString& code);
    void selectCategory(const QString& category);
    void openPayment();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildTopRows();
    QWidget* buildCartPanel();
    void notice(CartNotice n);
    void rebuildRows();
    void refreshTotals();
    void rebuildGrid();
    void rebuildCategories();
    void sizePanels();

    QString m_saleKey;
    SaleTransactionModel m_sale;
    QString m_editId;
    std::optional<SaleEditCart> m_cart;
    QList<ProductModel> m_products;
    QStringList m_categories;
    QString m_category = kAllCategories;
    QString m_searchText;
    QStringList m_shownCodes;
    QString m_companyName;
    bool m_focused = false;

    QScrollArea* m_scroll = nullptr;
    QWidget* m_cartPanel = nullptr;
    QWidget* m_rowsHolder = nullptr;
    QVBoxLayout* m_rows = nullptr;
    QScrollArea* m_rowsScroll = nullptr;
    QList<QLabel*> m_rowTotals;
    QLabel* m_count = nullptr;
    QLabel* m_total = nullptr;
    QLabel* m_welcome = nullptr;
    QLineEdit* m_search = nullptr;
    QLineEdit* m_service = nullptr;
    QLineEdit* m_vatPercent = nullptr;
    QLineEdit* m_vatAmount = nullptr;
    QLineEdit* m_discountPercent = nullptr;
    QLineEdit* m_discountAmount = nullptr;
    QPushButton* m_payment = nullptr;
    QListWidget* m_categoryList = nullptr;
    QStackedWidget* m_pageStack = nullptr;
    QStackedWidget* m_gridStack = nullptr;
    QStackedWidget* m_gridShown = nullptr;
    QListView* m_grid = nullptr;
    PosProductModel* m_gridModel = nullptr;
    shell::ShownRowsProxy* m_gridProxy = nullptr;
    QLabel* m_gridNote = nullptr;
    QWidget* m_work = nullptr;
};

} // namespace tindrel
