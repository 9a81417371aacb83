#pragma once

// The purchase screen ("/purchase"): the cards row (date, arrears,
// calculator, dashboard, welcome), the choosers (supplier, invoice number,
// the search field a scanner types into), then the cart panel, the category
// column and the catalogue grid. "Paiement" hands the purchase record to the
// payment page; the screen itself writes nothing. What it buys (products or
// articles) comes from its PurchaseSetup.

#include "model/pos_sale_rules.h"
#include "model/purchase_cart.h"
#include "model/shop_models.h"
#include "provider/async_value.h"
#include "screens/common/catalogue_screen.h"
#include "screens/purchase/purchase_setup.h"

#include <QDate>
#include <QList>
#include <QWidget>
#include <qcoro/qcorotask.h>

class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QListWidget;
class QPushButton;
class QScrollArea;
class QStackedWidget;

namespace tindrel {

class CataloguePanel;
class PurchaseCartPanel;

class Purchase : public CatalogueCartScreen {
    Q_OBJECT
public:
    static constexpr int kMinContentWidth = 1080;

    explicit Purchase(PurchaseSetup setup = PurchaseSetup::products(), QWidget* parent = nullptr);

    PurchaseCart& cart() { return m_cart; }
    const PurchaseCart& cart() const { return m_cart; }
    PurchaseCartPanel* cartPanel() const { return m_panel; }
    QDate dueDate() const { return m_date; }

    // ---- Controls (tests drive the screen through them) ----
    QScrollArea* contentScroll() const { return m_scroll; }
    QWidget* content() const { return m_content; }
    QComboBox* supplierBox() const { return m_supplierBox; }
    QPushButton* addSupplierButton() const { return m_addSupplier; }
    QPushButton* addProductButton() const { return m_addProduct; }
    QPushButton* dashboardCard() const { return m_dashboard; }
    QPushButton* dateCard() const { return m_dateCard; }
    QPushButton* calculatorCard() const { return m_calcCard; }
    QString invoiceText() const;
    QString arrearsText() const;
    QString welcomeText() const;

    // ---- Actions ----
    void tapProduct(int index) override;
    void chooseSupplier(const QString& phone);
    void editLine(int line);
    void goToDashboard();
    void cancel();
    QCoro::Task<> pay();
    void openAddSupplier();
    void openAddProduct() override;
    QCoro::Task<> pickDate();

protected:
    void resizeEvent(QResizeEvent* event) override;
    CartNotice addByCode(const QString& code) override;
    void showNotice(CartNotice notice) override;
    void refreshCart() override;
    void fitHeights() override;

private:
    QWidget* buildCardsRow();
    QWidget* buildChoosersRow();

    void onProfile(const AsyncValue<PersonalInformationModel>& value);
    void onParties(const AsyncValue<QList<CustomerModel>>& value);

    void refreshSupplierBox();

    PurchaseSetup m_setup;
    PurchaseCart m_cart;
    QDate m_date;

    PersonalInformationModel m_profile;
    QList<CustomerModel> m_parties;

    QStackedWidget* m_pageStack = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_content = nullptr;
    QPushButton* m_dateCard = nullptr;
    QLabel* m_arrears = nullptr;
    QPushButton* m_calcCard = nullptr;
    QPushButton* m_dashboard = nullptr;
    QLabel* m_welcome = nullptr;
    QStackedWidget* m_supplierStack = nullptr;
    QComboBox* m_supplierBox = nullptr;
    QPushButton* m_addSupplier = nullptr;
    QLabel* m_invoice = nullptr;
    QPushButton* m_addProduct = nullptr;
    PurchaseCartPanel* m_panel = nullptr;
    bool m_paying = false;
};

} // namespace tindrel
