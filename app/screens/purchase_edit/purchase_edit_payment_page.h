#pragma once

// The payment page of a stored purchase being corrected: what was paid
// before, the change or what stays due against the corrected payable, the
// payment type and a summary of the corrected lines. "Soumettre" hands the
// update to PurchaseEditService under the edit screen's id and, once it is
// all stored, closes this page and the edit screen beneath it.

#include "model/trade_models.h"
#include "repository/purchase_writes.h"
#include "screens/purchase/payment_form.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>
#include <functional>
#include <qcoro/qcorotask.h>

namespace tindrel {

class PurchaseEditPaymentPage : public PurchasePaymentPageBase {
    Q_OBJECT
public:
    // `corrected`: the stored purchase with the edit screen's lines, total and
    // discount; `paidBefore`: the stored total less the stored due. `onStored`
    // runs once the whole update is stored (the edit screen drops its id).
    PurchaseEditPaymentPage(QString editId, PurchaseBook book, QString purchaseKey, PurchaseTransactionModel corrected,
                            double paidBefore, std::function<void()> onStored = {}, QWidget* parent = nullptr);

    QCoro::Task<> submit();

private:
    void paidTyped(const QString& text);
    void showFigures(double paid);
    void closePage();

    QString m_editId;
    PurchaseBook m_book;
    QString m_purchaseKey;
    PurchaseTransactionModel m_corrected;
    double m_paidBefore = 0;
    std::function<void()> m_onStored;
};

} // namespace tindrel
