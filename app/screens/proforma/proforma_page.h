#pragma once

// The proforma editor: the proforma as it will be printed, the customer's
// name and phone editable, and print, share, save and confirm. Saving stores
// it (a new one takes the next number) and closes with "SAVED"; confirming
// runs the payment page on its sale, dated now, and after "OK" marks the
// proforma confirmed and closes with "OK". Opened by the point of sale through
// sales::openProformaEditor and by the proforma list's preview.

#include "model/proforma_models.h"
#include "model/shop_models.h"
#include "provider/async_value.h"
#include "screens/sale_hooks/sale_hooks.h"

#include <QDate>
#include <QPointer>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace tindrel {

class ProformaPage : public QWidget {
    Q_OBJECT
public:
    // `proforma`: the stored one shown, or none. With none and a `proformaKey`,
    // the page reads the stored proforma itself before showing it.
    ProformaPage(SaleTransactionModel sale, std::optional<ProformaModel> proforma, bool readOnly,
                 sales::ClosedFn onClosed, QString proformaKey = {}, QWidget* parent = nullptr);
    ~ProformaPage() override;

    // The number shown: the stored proforma's, or "PRO-???".
    QString numberText() const;
    QString customerName() const { return m_customerName; }
    QString customerPhone() const { return m_customerPhone; }
    bool readOnly() const { return m_readOnly; }
    const std::optional<ProformaModel>& proforma() const { return m_proforma; }
    bool contentShown() const;
    QString stateText() const; // "Oups, erreur" when the page cannot be shown

    // The texts of the lines table, one list per row (name with its serials, qty, unit, sub-total).
    QList<QStringList> lineTexts() const;
    // The sums box, label and value per line.
    QList<QStringList> sumTexts() const;
    QString typeText() const;
    bool phoneShown() const;
    QList<QPushButton*> actionButtons() const { return m_actions; }

    // "Valider" of the customer dialog: blanks trimmed, an empty name is "Indéfini".
    void applyCustomer(const QString& name, const QString& phone);
    QCoro::Task<> editCustomer();
    QCoro::Task<bool> save();
    QCoro::Task<> confirm();
    QCoro::Task<> print();
    QCoro::Task<> share();
    // The sale handed to the payment page: the editor's customer, dated now.
    SaleTransactionModel saleForPayment() const;

    // Reports `result` to the opener and closes the page.
    void closeWith(const QString& result);

    // Money as the proforma screens write it: "XOF 1 234 567".
    static QString money(double amount);

private:
    void onProfile(const AsyncValue<PersonalInformationModel>& value);
    QCoro::Task<> loadStored(QString key);
    void showState();
    void buildContent();
    void refreshCustomer();
    void setBusy(bool busy);

    SaleTransactionModel m_sale;
    std::optional<ProformaModel> m_proforma;
    QString m_proformaKey;
    bool m_readOnly;
    sales::ClosedFn m_onClosed;
    bool m_reported = false;
    QString m_customerName;
    QString m_customerPhone;
    std::optional<PersonalInformationModel> m_profile;
    bool m_profileFailed = false;
    bool m_storedPending = false;
    bool m_storedFailed = false;
    bool m_running = false;
    // A new proforma's number and key, kept from the first attempt until it is stored.
    std::optional<qint64> m_pendingCounter;
    QString m_pendingKey;

    QStackedWidget* m_stack = nullptr;
    QWidget* m_loader = nullptr;
    QLabel* m_error = nullptr;
    QWidget* m_scroll = nullptr;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_contentLayout = nullptr;
    QLabel* m_number = nullptr;
    QLabel* m_nameLabel = nullptr;
    QLabel* m_phoneLabel = nullptr;
    QLabel* m_typeLabel = nullptr;
    QList<QStringList> m_lineTexts;
    QList<QStringList> m_sumTexts;
    QList<QPushButton*> m_actions;
};

} // namespace tindrel
