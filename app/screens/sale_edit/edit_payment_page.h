#pragma once

// The payment page of a pending sale being finished: the new figures, what is
// still owed after what was already paid, and "Soumettre", which hands the
// update to SaleEditService and, once it is all stored, closes this page and
// the edit screen beneath it.

#include "model/trade_models.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

class QLabel;
class QPushButton;

namespace tindrel {

namespace shell {
class ChoiceField;
class TextField;
} // namespace shell

class EditPaymentPage : public QWidget {
    Q_OBJECT
public:
    // `edited`: the edited sale (lines, totals); `stored`: the sale as read at
    // `saleKey`; `editId`: the edit screen's own id, kept across presses.
    EditPaymentPage(QString editId, QString saleKey, SaleTransactionModel edited, SaleTransactionModel stored,
                    QWidget* parent = nullptr);

    shell::TextField* paidField() const { return m_paid; }
    shell::TextField* changeField() const { return m_change; }
    shell::TextField* dueField() const { return m_due; }
    QPushButton* submitButton() const { return m_submit; }
    QPushButton* cancelButton() const { return m_cancel; }
    double dueAmount() const { return m_dueAmount; }

    QCoro::Task<> submit();

private:
    void showFigures(double paid);
    void closePage();

    QString m_editId;
    QString m_saleKey;
    SaleTransactionModel m_edited;
    SaleTransactionModel m_stored;
    QString m_paymentType;
    double m_dueAmount = 0;
    shell::TextField* m_paid = nullptr;
    shell::TextField* m_change = nullptr;
    shell::TextField* m_due = nullptr;
    shell::ChoiceField* m_type = nullptr;
    QPushButton* m_submit = nullptr;
    QPushButton* m_cancel = nullptr;
};

} // namespace tindrel
