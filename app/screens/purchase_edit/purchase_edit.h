#pragma once

// The edit screen of a stored purchase ("Modifier" in the purchase list): the
// purchase's date, previous due, supplier, number and supplier type, then the
// cart of its lines (loaded once every line's product is in the catalogue),
// the category column and the catalogue grid. "Paiement" opens the edit
// payment page with the corrected purchase; the screen itself writes nothing.
//
//   openPurchaseEditScreen(listPage, PurchaseSetup::products(), key, purchase);

#include "model/purchase_edit_cart.h"
#include "model/shop_models.h"
#include "provider/async_value.h"
#include "screens/common/catalogue_panel.h"
#include "screens/purchase/catalogue_column.h"
#include "screens/purchase/purchase_setup.h"

#include <QList>
#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;

namespace tindrel {

class PurchaseCartPanel;

class PurchaseEdit : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinContentWidth = 1080;

    PurchaseEdit(PurchaseSetup setup, QString purchaseKey, PurchaseTransactionModel stored, QWidget* parent = nullptr);

    PurchaseEditCart& cart() { return m_cart; }
    PurchaseCartPanel* cartPanel() const { return m_panel; }
    const QString& editId() const { return m_editId; }
    CataloguePanel* catalogue() const { return m_catalogue; }
    const QList<ProductModel>& products() const { return m_catalogue->products(); }

    // ---- Controls (tests drive the screen through them) ----
    QScrollArea* contentScroll() const { return m_scroll; }
    QLineEdit* searchField() const { return m_search; }
    QPushButton* dashboardCard() const { return m_dashboard; }
    // The purchase's date as the card shows it ("05/03/2026").
    QString dateText() const;
    QString previousDueText() const;
    QString welcomeText() const;

    // ---- Actions ----
    void tapProduct(int index);
    void submitSearch();
    void pay();
    void cancel();
    void goToDashboard();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildCardsRow();
    QWidget* buildSecondRow();

    void onProfile(const AsyncValue<PersonalInformationModel>& value);
    void onProducts(const AsyncValue<QList<ProductModel>>& value);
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

    QStackedWidget* m_pageStack = nullptr;
    QScrollArea* m_scroll = nullptr;
    QLabel* m_dateCard = nullptr;
    QLabel* m_previousDue = nullptr;
    QPushButton* m_dashboard = nullptr;
    QLabel* m_welcome = nullptr;
    QLineEdit* m_search = nullptr;
    PurchaseCartPanel* m_panel = nullptr;
    CataloguePanel* m_catalogue = nullptr;
};

// Pushes the edit screen of the purchase stored at `purchaseKey` over
// `context` (the purchase list's page).
void openPurchaseEditScreen(QWidget* context, PurchaseSetup setup, QString purchaseKey,
                            PurchaseTransactionModel purchase);

} // namespace tindrel
