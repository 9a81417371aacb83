#pragma once

// The page on which a new purchase is paid: the amount paid, the change or
// what stays due, the payment type, and a summary of what is bought. Its
// "Soumettre" runs the purchase service under a key chosen when the page
// opens and kept until the purchase is stored, so a second press after a
// failure finishes the same purchase instead of storing another. The page
// checks nothing the service decides; it shows the outcome and, once the
// purchase is stored, opens its invoice.
//
//   pushPage(screen, new PurchasePaymentPage(record, PurchaseSetup::products()));

#include "model/shop_models.h"
#include "model/trade_models.h"
#include "screens/purchase/purchase_setup.h"
#include "services/purchase_service.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedLayout;
class QToolButton;

namespace tindrel {

class PaymentSummary;

namespace shell {
class ChoiceField;
}

class PurchasePaymentPage : public QWidget {
    Q_OBJECT
public:
    PurchasePaymentPage(PurchaseTransactionModel record, PurchaseSetup setup, QWidget* parent = nullptr);

    QLineEdit* receivedEdit() const { return m_received; }
    QLineEdit* changeEdit() const { return m_change; }
    QLineEdit* dueEdit() const { return m_due; }
    shell::ChoiceField* paymentTypeField() const { return m_paymentType; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* submitButton() const { return m_submit; }
    QToolButton* closeButton() const { return m_close; }
    // The summary panel: (label, value) from top to bottom.
    QList<QPair<QString, QString>> summaryRows() const;
    QString paymentType() const { return m_paymentTypeChosen; }
    // The key the purchase is stored under; kept until a save answers stored.
    QString purchaseKey() const { return m_key; }
    bool saving() const;
    bool stored() const { return m_stored.has_value(); }

    // "Soumettre"; a press while one runs does nothing.
    QCoro::Task<> submitPurchase();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildContent();
    void showChangeAndDue(const QString& received);
    void lockInput(bool locked);
    void fitFields();
    void cancel();
    void finish(const PurchaseTransactionModel& record);

    PurchaseTransactionModel m_record;
    PurchaseSetup m_setup;
    QString m_key;
    QString m_paymentTypeChosen;
    std::optional<PersonalInformationModel> m_profile;
    // The record as stored, once a save answered stored with steps left.
    std::optional<PurchaseTransactionModel> m_stored;
    bool m_ended = false;

    QStackedLayout* m_stack = nullptr;
    QWidget* m_loading = nullptr;
    QLabel* m_error = nullptr;
    QWidget* m_content = nullptr;
    QLineEdit* m_received = nullptr;
    QLineEdit* m_change = nullptr;
    QLineEdit* m_due = nullptr;
    QList<QWidget*> m_fields;
    shell::ChoiceField* m_paymentType = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_submit = nullptr;
    QToolButton* m_close = nullptr;
    PaymentSummary* m_summary = nullptr;
};

} // namespace tindrel
