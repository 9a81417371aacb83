#pragma once

// The sale list's two destructive actions, each behind a red confirmation:
// "Annuler la vente" (the stock and the customer's due put back, the sale
// marked cancelled) and "Supprimer" (the sale removed for good). The list
// reaches them through sales::runSaleCancel and sales::runSaleDelete; this
// file installs them when the library loads.

#include "model/trade_models.h"

#include <QString>
#include <functional>
#include <qcoro/qcorotask.h>

class QWidget;

namespace tindrel::sales {

// The confirmation texts, as the dialogs show them.
QString cancelMessage(const SaleTransactionModel& sale);
QString deleteMessage(const SaleTransactionModel& sale);

// The flows: `onDone(true)` once the action is applied, false when declined,
// refused or failed (its French text already shown).
QCoro::Task<> runCancelFlow(QWidget* context, QString saleKey, SaleTransactionModel sale,
                            std::function<void(bool done)> onDone);
QCoro::Task<> runDeleteFlow(QWidget* context, QString saleKey, SaleTransactionModel sale,
                            std::function<void(bool done)> onDone);

} // namespace tindrel::sales
