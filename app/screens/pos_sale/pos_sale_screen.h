#pragma once

// The point of sale ("/posSale"): the cards row (date, due, calculator,
// dashboard, proformas, welcome), the choosers (customer, invoice number, the
// search field that a barcode scanner types into, customer type), then the
// cart, the category panel and the product grid. Every control runs one
// action of the Cart and shows its notice; the payment page, the proforma
// editor and list and the serial-number picker open through sale_hooks.

#include "core/util/list_filter.h"
#include "model/cart.h"
#include "model/pos_sale_rules.h"
#include "model/shop_models.h"
#include "provider/async_value.h"
#include "screens/common/catalogue_screen.h"
#include "screens/sale_hooks/sale_hooks.h"

#include <QDate>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QListWidget;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QGridLayout;
class QToolButton;

namespace tindrel {

class CataloguePanel;

class PosSale : public CatalogueCartScreen {
    Q_OBJECT
public:
    static constexpr int kMinContentWidth = 1080;

    explicit PosSale(std::optional<sales::PosProforma> proforma = std::nullopt, QWidget* parent = nullptr);
    ~PosSale() override;

    const Cart& cart() const { return m_cart; }
    QDate selectedDate() const { return m_date; }

    // ---- Controls (tests drive the screen through them) ----
    QScrollArea* contentScroll() const { return m_scroll; }
    QWidget* content() const { return m_content; }
    QComboBox* customerBox() const { return m_customerBox; }
    QComboBox* typeBox() const { return m_typeBox; }
    QPushButton* addPartyButton() const { return m_addParty; }
    QPushButton* addProductButton() const { return m_addProduct; }
    QPushButton* dashboardCard() const { return m_dashboard; }
    QPushButton* proformasCard() const { return m_proformas; }
    QPushButton* dateCard() const { return m_dateCard; }
    QPushButton* calculatorCard() const { return m_calcCard; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* proformaButton() const { return m_proformaButton; }
    QPushButton* payButton() const { return m_pay; }
    QPushButton* headerBackButton() const { return m_headerBack; }
    QLineEdit* serviceField() const { return m_service; }
    QLineEdit* discountAmountField() const { return m_discountAmount; }
    QLineEdit* discountPercentField() const { return m_discountPercent; }
    QLineEdit* vatAmountField() const { return m_vatAmount; }
    QLineEdit* vatPercentField() const { return m_vatPercent; }
    QString articleTotalText() const;
    QString totalText() const;
    QString invoiceText() const;
    QString dueText() const;
    QString welcomeText() const;
    // The cart table's row `line`.
    QLineEdit* quantityField(int line) const;
    QLineEdit* priceField(int line) const;
    QToolButton* plusButton(int line) const;
    QToolButton* minusButton(int line) const;
    QToolButton* removeButton(int line) const;
    QString lineTotalText(int line) const;
    int shownLineCount() const;

    // ---- Actions ----
    // A tap on the card of products()[index].
    void tapProduct(int index) override;
    void chooseCustomerType(const QString& type);
    void chooseCustomer(const QString& value);
    void goToDashboard();
    void cancel();
    void pay();
    void makeProforma();
    void openAddParty();
    void openAddProduct() override;
    QCoro::Task<> pickDate();

    // The phones handed to the party form (suppliers included), compare form.
    QStringList knownPhones() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    CartNotice addByCode(const QString& code) override;
    void showNotice(CartNotice notice) override;
    // Shows the cart as it stands: rows, totals, type and customer choosers.
    void refreshCart() override;
    void fitHeights() override;

private:
    struct LineRow;

    void buildContent();
    QWidget* buildCardsRow();
    QWidget* buildChoosersRow();
    QWidget* buildCartPanel();
    void buildCatalogue();

    void onProfile(const AsyncValue<PersonalInformationModel>& value);
    void onParties(const AsyncValue<QList<CustomerModel>>& value);

    // The discount fields a change of customer type cleared, and its notice.
    void showTypeChange(const FieldTexts& texts);
    void refreshCustomerBox();
    void elideNames();
    void afterPageClosed(const QString& result, bool proforma);
    // "Annuler" with lines in the cart: asks, then leaves.
    static QCoro::Task<> confirmCancel(QPointer<PosSale> screen);
    // Back to the page beneath, or the dashboard when there is none.
    void leave();

    Cart m_cart;
    QDate m_date;

    PersonalInformationModel m_profile;
    QList<CustomerModel> m_parties;
    QList<CustomerModel> m_listed;

    QStackedWidget* m_pageStack = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_content = nullptr;
    QPushButton* m_headerBack = nullptr;
    QPushButton* m_dateCard = nullptr;
    QLabel* m_due = nullptr;
    QPushButton* m_calcCard = nullptr;
    QPushButton* m_dashboard = nullptr;
    QPushButton* m_proformas = nullptr;
    QLabel* m_welcome = nullptr;
    QStackedWidget* m_customerStack = nullptr;
    QComboBox* m_customerBox = nullptr;
    QPushButton* m_addParty = nullptr;
    QLabel* m_invoice = nullptr;
    QPushButton* m_addProduct = nullptr;
    QComboBox* m_typeBox = nullptr;

    QScrollArea* m_linesScroll = nullptr;
    QGridLayout* m_linesGrid = nullptr;
    std::vector<LineRow*> m_rows;
    QLabel* m_articleTotal = nullptr;
    QLabel* m_total = nullptr;
    QLineEdit* m_service = nullptr;
    QLineEdit* m_discountAmount = nullptr;
    QLineEdit* m_discountPercent = nullptr;
    QLineEdit* m_vatAmount = nullptr;
    QLineEdit* m_vatPercent = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_proformaButton = nullptr;
    QPushButton* m_pay = nullptr;
};

} // namespace tindrel
