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
#include "screens/purchase/payment_form.h"
#include "screens/purchase/purchase_setup.h"
#include "services/purchase_service.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

class QLineEdit;
class QPushButton;

namespace tindrel {

class PurchasePaymentPage : public PurchasePaymentPageBase {
    Q_OBJECT
public:
    PurchasePaymentPage(PurchaseTransactionModel record, PurchaseSetup setup, QWidget* parent = nullptr);

    // The amount paid.
    QLineEdit* receivedEdit() const { return m_received; }
    // The key the purchase is stored under; kept until a save answers stored.
    QString purchaseKey() const { return m_key; }
    bool saving() const;
    bool stored() const { return m_stored.has_value(); }

    // Names the lines whose buying price did not read and counted 0.
    void showUnreadPrices(const QStringList& names);
    QString warningText() const;

    // "Soumettre"; a press while one runs does nothing.
    QCoro::Task<> submitPurchase();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showChangeAndDue(const QString& received);
    void lockInput(bool locked);
    void cancel();
    void finish(const PurchaseTransactionModel& record);

    PurchaseTransactionModel m_record;
    PurchaseSetup m_setup;
    QString m_key;
    std::optional<PersonalInformationModel> m_profile;
    // The record as stored, once a save answered stored with steps left.
    std::optional<PurchaseTransactionModel> m_stored;
    bool m_ended = false;

    QLineEdit* m_received = nullptr; // the form's amount paid
    QPushButton* m_submit = nullptr; // the form's "Soumettre"
};

} // namespace tindrel
