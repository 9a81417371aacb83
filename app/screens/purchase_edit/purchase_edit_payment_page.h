#pragma once

// The payment page of a stored purchase being corrected: what was paid
// before, the change or what stays due against the corrected payable, the
// payment type and a summary of the corrected lines. "Soumettre" hands the
// update to PurchaseEditService under the edit screen's id and, once it is
// all stored, closes this page and the edit screen beneath it.

#include "model/trade_models.h"
#include "repository/purchase_writes.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>
#include <functional>
#include <qcoro/qcorotask.h>

class QLineEdit;
class QPushButton;
class QToolButton;

namespace tindrel {

class PaymentSummary;

namespace shell {
class ChoiceField;
}

class PurchaseEditPaymentPage : public QWidget {
    Q_OBJECT
public:
    // `corrected`: the stored purchase with the edit screen's lines, total and
    // discount; `paidBefore`: the stored total less the stored due. `onStored`
    // runs once the whole update is stored (the edit screen drops its id).
    PurchaseEditPaymentPage(QString editId, PurchaseBook book, QString purchaseKey, PurchaseTransactionModel corrected,
                            double paidBefore, std::function<void()> onStored = {}, QWidget* parent = nullptr);

    QLineEdit* paidEdit() const { return m_paid; }
    QLineEdit* changeEdit() const { return m_change; }
    QLineEdit* dueEdit() const { return m_due; }
    shell::ChoiceField* paymentTypeField() const { return m_type; }
    QPushButton* submitButton() const { return m_submit; }
    QPushButton* cancelButton() const { return m_cancel; }
    QToolButton* closeButton() const { return m_close; }
    QString paymentType() const { return m_paymentType; }
    QList<QPair<QString, QString>> summaryRows() const;

    QCoro::Task<> submit();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildContent();
    void paidTyped(const QString& text);
    void showFigures(double paid);
    void fitFields();
    void closePage();

    QString m_editId;
    PurchaseBook m_book;
    QString m_purchaseKey;
    PurchaseTransactionModel m_corrected;
    double m_paidBefore = 0;
    std::function<void()> m_onStored;
    QString m_paymentType;
    QList<QWidget*> m_fields;
    QLineEdit* m_paid = nullptr;
    QLineEdit* m_change = nullptr;
    QLineEdit* m_due = nullptr;
    shell::ChoiceField* m_type = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_submit = nullptr;
    QToolButton* m_close = nullptr;
    PaymentSummary* m_summary = nullptr;
};

} // namespace tindrel
