#pragma once

// The page on which a new sale is paid: the amount received, the change and
// what stays due, the payment type, and four ways to store the sale
// ("Soumettre", Enter (main or keypad), Space, "En attente"). The writes are the sale
// service's; the page checks the amount, keeps the sale's key until the sale
// is stored, shows the outcome and ends as the way asks: the invoice over the
// page, the ticket then close with "OK", or the sale list.
//
//   sales::openSalePayment(this, record, proformaKey, [](const QString& result) { ... });

#include "model/shop_models.h"
#include "model/trade_models.h"
#include "screens/sale_hooks/sale_hooks.h"
#include "services/sale_service.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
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
class LabelledField;
} // namespace shell

// The payment types offered, the first being the default.
const QStringList& salePaymentTypes();

class ShowPaymentPopUp : public QWidget {
    Q_OBJECT
public:
    ShowPaymentPopUp(SaleTransactionModel record, QString proformaKey = {}, sales::ClosedFn onClosed = {},
                     QWidget* parent = nullptr);

    QLineEdit* receivedEdit() const;
    QLineEdit* changeEdit() const;
    QLineEdit* dueEdit() const;
    shell::ChoiceField* paymentTypeField() const { return m_paymentType; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* onHoldButton() const { return m_onHold; }
    QPushButton* submitButton() const { return m_submit; }
    QToolButton* closeButton() const { return m_close; }

    // The summary panel: (label, value) from top to bottom.
    QList<QPair<QString, QString>> summaryRows() const;
    QString paymentType() const { return m_paymentTypeChosen; }
    // The key the sale is stored under; kept until a save answers stored.
    QString saleKey() const { return m_key; }
    // From a press until its sequence ends.
    bool saving() const { return m_running; }
    // The sale is stored (some later steps may still be due).
    bool stored() const { return m_stored.has_value(); }

    // Σ unit price × quantity of the lines, in plain decimal form.
    QString getTotalAmount() const;

    // The save of one way; a press while one runs does nothing.
    QCoro::Task<> submitSale(SaleWay way);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildContent();
    void onReceivedEdited(const QString& text);
    void showChangeAndDue(double received);
    void setActionsEnabled(bool enabled);
    void lockInput();
    void cancel();
    // The ending of `way` for the stored record.
    void finish(SaleWay way, const SaleTransactionModel& record);
    QCoro::Task<> printTicketAndClose(SaleTransactionModel record);
    void reportClosed(const QString& result);

    SaleTransactionModel m_record;
    QString m_proformaKey;
    sales::ClosedFn m_onClosed;
    QString m_key;
    QString m_paymentTypeChosen;
    std::optional<PersonalInformationModel> m_profile;
    // The record as stored, once a save answered stored with steps left.
    std::optional<SaleTransactionModel> m_stored;
    std::optional<SaleWay> m_storedWay;
    bool m_running = false;
    bool m_ended = false;    // the page has ended its sale or closed
    bool m_reported = false; // onClosed called

    QStackedLayout* m_stack = nullptr;
    QWidget* m_loading = nullptr;
    QLabel* m_error = nullptr;
    QWidget* m_content = nullptr;
    shell::LabelledField* m_received = nullptr;
    shell::LabelledField* m_change = nullptr;
    shell::LabelledField* m_due = nullptr;
    shell::ChoiceField* m_paymentType = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_onHold = nullptr;
    QPushButton* m_submit = nullptr;
    QToolButton* m_close = nullptr;
    PaymentSummary* m_summary = nullptr;
};

} // namespace tindrel
