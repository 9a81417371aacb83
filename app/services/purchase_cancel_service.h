#pragma once

// The cancel and the delete of a stored purchase, for the shop owner only,
// free of widgets so the confirmation dialogs only show what happened. Both
// take the purchase's book, so the purchases of articles use them as well.
//
// Cancel takes the bought quantities back out of stock: for each line, every
// item of the book's catalogue with the line's code that holds at least the
// quantity is lowered by it (an item holding less is left as it is). The
// purchase's due comes off the supplier, whose due the purchase raised, then
// the purchase is marked cancelled. The money paid stays in the cash journal:
// a cancelled purchase writes no journal entry. Each step is an exactly-once
// change whose id is made from the purchase's key and is marked done on the
// stored purchase, so a cancel pressed again after a failure or a lost answer
// resumes where the last one stopped and never lowers a stock or a due twice.
// A purchase already marked cancelled is not cancelled again.
//
// Delete removes the record only: stock, dues and the journal stay as they are.

#include "repository/purchase_writes.h"
#include "services/keyed_saves.h"

#include <QString>
#include <qcoro/qcorotask.h>

namespace tindrel {

struct PurchaseActionOutcome {
    enum class Status {
        Done,             // cancelled, or deleted
        Failed,           // a request failed or got no answer; nothing is shown as done
        AlreadyCancelled, // the stored purchase is cancelled already
        NotFound,         // no purchase under that key any more
        NotAllowed,       // only the owner cancels or deletes a purchase
        Busy,             // an action on this purchase is already running
        UnreadableLines,  // the stored lines do not read: nothing is written
    };
    enum class Action { Cancel, Delete };

    Action action = Action::Cancel;
    Status status = Status::Failed;
    int httpStatus = 0; // the refusal's status, 0 when no answer came
    int lowered = 0;    // items whose stock this run took back

    bool done() const { return status == Status::Done; }
    // The French text the dialog shows.
    QString message() const;
};

class PurchaseCancelService {
public:
    static PurchaseCancelService& instance();

    QCoro::Task<PurchaseActionOutcome> cancelPurchase(PurchaseBook book, QString purchaseKey);
    QCoro::Task<PurchaseActionOutcome> deletePurchase(PurchaseBook book, QString purchaseKey);

private:
    struct Progress {};

    PurchaseCancelService() = default;
    QCoro::Task<PurchaseActionOutcome> runCancel(PurchaseBook book, QString purchaseKey);

    services::KeyedSaves<Progress> m_runs; // one action per purchase at a time
};

QCoro::Task<PurchaseActionOutcome> cancelPurchase(PurchaseBook book, QString purchaseKey);
QCoro::Task<PurchaseActionOutcome> deletePurchase(PurchaseBook book, QString purchaseKey);

} // namespace tindrel
