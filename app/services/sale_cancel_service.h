#pragma once

// The cancel and the delete of a stored sale, for the shop owner only, free of
// widgets so the confirmation dialogs only show what happened.
//
// Cancel undoes what the save did to the shop's figures: each line's quantity
// goes back to the first product with the line's code (lines sold without
// stock keeping excepted) with the serial numbers sold on the line, the
// sale's due comes off the customer, the money paid for it goes back out of
// the cash balance (a "Vente" journal entry of the reversal), then the sale is
// marked cancelled. Each step is an exactly-once change whose id is made from
// the sale's key and is marked done on the stored sale, so a cancel pressed
// again after a failure resumes where the last one stopped and never restocks
// a line or moves the money twice. A sale already marked cancelled is not
// cancelled again.

#include "services/keyed_saves.h"

#include <QString>
#include <qcoro/qcorotask.h>

namespace tindrel {

struct SaleActionOutcome {
    enum class Status {
        Done,             // cancelled, or deleted
        Failed,           // a write failed or got no answer; nothing is shown as done
        AlreadyCancelled, // the stored sale is cancelled already
        NotFound,         // no sale under that key any more
        NotAllowed,       // only the owner cancels or deletes a sale
        Busy,             // an action on this sale is already running
        UnreadableLines,  // the stored lines do not read: nothing is written
    };
    enum class Action { Cancel, Delete };

    Action action = Action::Cancel;
    Status status = Status::Failed;
    int httpStatus = 0; // the refusal's status, 0 when no answer came
    int restocked = 0;  // lines whose stock was put back by this run

    bool done() const { return status == Status::Done; }
    // The French text the dialog shows.
    QString message() const;
};

class SaleCancelService {
public:
    static SaleCancelService& instance();

    QCoro::Task<SaleActionOutcome> cancelSale(QString saleKey);
    QCoro::Task<SaleActionOutcome> deleteSale(QString saleKey);

private:
    SaleCancelService() = default;
    QCoro::Task<SaleActionOutcome> runCancel(QString saleKey);

    // What the stored sale's marks cannot tell yet.
    struct Progress {
        // The money reversal was handed to the journal but not yet marked done
        // on the sale: a new press must not hand it over again.
        bool reversed = false;
    };
    services::KeyedSaves<Progress> m_saves;
};

QCoro::Task<SaleActionOutcome> cancelSale(QString saleKey);
QCoro::Task<SaleActionOutcome> deleteSale(QString saleKey);

} // namespace tindrel
