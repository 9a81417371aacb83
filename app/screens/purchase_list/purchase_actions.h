#pragma once

// The purchase list's two destructive actions, each behind a red
// confirmation: "Annuler l'achat" (the bought quantities taken back out of
// stock, the supplier's due lowered, the purchase marked cancelled) and
// "Supprimer" (the record removed for good), run by PurchaseCancelService.

#include "model/trade_models.h"
#include "repository/purchase_writes.h"
#include "services/purchase_cancel_service.h"

#include <QString>
#include <functional>
#include <qcoro/qcorotask.h>

class QWidget;

namespace tindrel::purchases {

// The confirmation texts, as the dialogs show them.
QString cancelMessage(const PurchaseTransactionModel& purchase);
QString deleteMessage(const PurchaseTransactionModel& purchase);

// `onDone(true)` once the action is applied (the lists reload), false when
// declined, refused or failed (its French text already shown).
QCoro::Task<> runCancelFlow(QWidget* context, PurchaseBook book, QString purchaseKey, PurchaseTransactionModel purchase,
                            std::function<void(bool done)> onDone);
// The connection is checked before the confirmation opens.
QCoro::Task<> runDeleteFlow(QWidget* context, PurchaseBook book, QString purchaseKey, PurchaseTransactionModel purchase,
                            std::function<void(bool done)> onDone);

// The delete of the article purchase list: the connection is checked first,
// then the owner, then the plain confirmation ("Confirmation", "Vous confirmez
// la suppression ?"). "Confirmer" deletes under "Suppression..." (one press,
// one request) and says "OK!" only once the database took it; a refused or
// unanswered request keeps the record, reloads nothing and says why.
QCoro::Task<> runPlainDeleteFlow(QWidget* context, PurchaseBook book, QString purchaseKey,
                                 std::function<void(bool done)> onDone);

// The French text of a delete that did not go through.
QString deleteFailureText(const PurchaseActionOutcome& outcome);

} // namespace tindrel::purchases
