#pragma once

// The money movements: sales, product and article purchases, due collections
// and the cash journal.

#include "model/journal_models.h"
#include "model/party_models.h"
#include "model/trade_models.h"

#include <QList>
#include <exception>
#include <qcoro/qcorotask.h>

namespace tindrel {

// One read of the sales: what was read, and the failure that ended it early.
struct SalesRead {
    QList<SaleTransactionModel> sales;
    std::exception_ptr failure; // null when the whole node was read
    bool complete() const { return !failure; }
};

// Node "Sales Transition".
class TransitionRepo {
public:
    // Read whatever the status; keys kept; a failure is logged and ends with
    // the sales read so far.
    QCoro::Task<QList<SaleTransactionModel>> getAllTransition() const;
    // The same read, telling also whether it reached the end of the node.
    QCoro::Task<SalesRead> readAllTransition() const;
    // The `count` sales of the greatest keys (the newest), in one small read:
    // what a list shows first while the whole node is read. Keys kept; a
    // failure is thrown.
    QCoro::Task<QList<SaleTransactionModel>> readNewest(int count) const;
};

// Node "Purchase Transition".
class PurchaseTransitionRepo {
public:
    // Status 200 only; keys kept; a failed request or an unreadable answer is thrown.
    QCoro::Task<QList<PurchaseTransactionModel>> getAllTransition() const;
};

// Node "Purchase Article Transition".
class PurchaseArticleTransitionRepo {
public:
    // Status 200 only; keys kept; a failed request or an unreadable answer is thrown.
    QCoro::Task<QList<PurchaseArticleTransactionModel>> getAllTransition() const;
};

// Node "Due Transaction".
class DueTransitionRepo {
public:
    // Status 200 only; keys kept; a failed request or an unreadable answer is thrown.
    QCoro::Task<QList<DueTransactionModel>> getAllTransition() const;
};

// Node "Daily Transaction", the cash journal.
class DailyTransactionRepo {
public:
    // Read whatever the status; no keys; a failure ends with the entries read so far.
    QCoro::Task<QList<DailyTransactionModel>> getAllDailyTransition() const;
};

TransitionRepo& transitionRepo();
PurchaseTransitionRepo& purchaseTransitionRepo();
PurchaseArticleTransitionRepo& purchaseArticleTransitionRepo();
DueTransitionRepo& dueTransitionRepo();
DailyTransactionRepo& dailyTransactionRepo();

} // namespace tindrel
