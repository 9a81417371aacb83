#pragma once

// The due-collection page: one payment from a customer, or one payment to a
// supplier, against one of its open invoices or against its due as a whole
// ("Solde dû", the first choice, collected when no invoice is chosen: the
// total is then the party's due). The party's name and due head the page from
// the start. A full page pushed over the due list; its submit books the
// payment through DueCollection and opens the receipt over it. Amounts are
// read as typed in French ("5 000", "1 500,5").

#include "model/party_models.h"
#include "model/shop_models.h"
#include "model/trade_models.h"
#include "provider/async_value.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class QLabel;
class QPushButton;
class QStackedLayout;

namespace tindrel {

class DueCollection;

namespace shell {
class ChoiceField;
class TextField;
} // namespace shell

class ShowDuePaymentPopUp2 : public QWidget {
    Q_OBJECT
public:
    explicit ShowDuePaymentPopUp2(CustomerModel party, QWidget* parent = nullptr);

    static inline const QString kWholeDueChoice = QString::fromUtf8("Solde dû");

    // One choice of the invoice box: the party's whole due (no key) or one open invoice.
    struct InvoiceChoice {
        QString label;
        QString key; // the sale's or purchase's database key; empty for the whole due
        double due = 0;
        QString number; // its invoice number
    };

    shell::ChoiceField* invoiceField() const { return m_invoice; }
    shell::TextField* receivedField() const { return m_received; }
    shell::TextField* changeField() const { return m_change; }
    shell::TextField* remainingField() const { return m_remaining; }
    shell::ChoiceField* paymentTypeField() const { return m_paymentType; }
    QLabel* totalLabel() const { return m_total; }
    // The party's name and its due, shown over the form from the start.
    QLabel* partyLine() const { return m_partyLine; }
    QPushButton* submitButton() const { return m_submit; }
    QPushButton* cancelButton() const { return m_cancel; }

    QList<InvoiceChoice> invoiceChoices() const { return m_choices; }
    QString chosenInvoice() const { return m_chosen; }
    double dueAmount() const { return m_dueAmount; }
    QString paymentType() const { return m_chosenPaymentType; }
    // The collection of the last submit (kept for a retry), none before.
    std::shared_ptr<DueCollection> collection() const { return m_collection; }

    void chooseInvoice(const QString& label);
    // "Soumettre".
    QCoro::Task<> submit();

private:
    void onInvoices(const QList<InvoiceChoice>& open, bool loading, bool failed);
    void onReceivedEdited(const QString& text);
    void showTotal();
    void lockInput();
    double partyDue() const;

    CustomerModel m_party;
    bool m_supplier = false;
    QList<InvoiceChoice> m_choices;
    QString m_chosen = kWholeDueChoice;
    double m_dueAmount = 0;
    QString m_chosenPaymentType;
    std::optional<PersonalInformationModel> m_profile;
    std::shared_ptr<DueCollection> m_collection;

    QStackedLayout* m_stack = nullptr;
    QWidget* m_loading = nullptr;
    QLabel* m_error = nullptr;
    QWidget* m_content = nullptr;
    shell::ChoiceField* m_invoice = nullptr;
    QLabel* m_total = nullptr;
    QLabel* m_partyLine = nullptr;
    shell::TextField* m_received = nullptr;
    shell::TextField* m_change = nullptr;
    shell::TextField* m_remaining = nullptr;
    shell::ChoiceField* m_paymentType = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_submit = nullptr;
};

// The payment types, the first being the default.
const QStringList& paymentTypes();

} // namespace tindrel
