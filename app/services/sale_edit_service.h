#pragma once

// Finishing a pending sale, run by a service that outlives the payment page:
// it rewrites the sale at the key it was read with, corrects the stock by the
// difference between the stored and the edited lines (returned serial numbers
// back to their product, new ones taken off it), hands the money taken (or
// given back) since the stored sale to the cash journal as a "Vente" movement
// of the difference, and moves the customer's due by the difference of the
// dues. No invoice number.
//
// The edit screen chooses an edit id when it opens (ExactWrites::newKey()) and
// keeps it until an update answers stored. The service remembers, per edit id,
// which steps are done and what the sale was rewritten with: a press after a
// failure finishes that update, and every stock or due step carries an id made
// from the edit id, so nothing counts twice even when its answer was lost.

#include "model/sale_edit.h"
#include "model/trade_models.h"
#include "services/keyed_saves.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <qcoro/qcorotask.h>

namespace tindrel {

enum class SaleEditStep {
    Sale,      // the sale itself
    Products,  // the product list the stock is found in
    Stock,     // a product's stock
    Serials,   // serial numbers returned or taken
    Customers, // the customer list the due is found in
    Due,       // the customer's due
};

struct SaleEditRequest {
    QString editId;              // kept by the edit screen until stored
    QString saleKey;             // the key the sale was read with
    SaleTransactionModel stored; // the sale as read, with its stored lines
    SaleTransactionModel record; // the edited sale with its payment (editedSaleRecord)
};

struct SaleEditOutcome {
    enum class Status {
        Saved,             // every step done
        NotSaved,          // nothing written; it may be pressed again
        Gone,              // the sale no longer exists: nothing written
        NotPending,        // finished or cancelled meanwhile: nothing written
        NotOwn,            // a sub-user's edit of another seller's sale: nothing written
        SavedWithFailures, // the sale is rewritten, some corrections are not done; a new press finishes them
        Busy,              // an update of this edit is already running
    };
    Status status = Status::NotSaved;
    QList<SaleEditStep> failed;
    QStringList unsettledStock; // names of the products whose stock is not corrected yet
    bool denied = false;        // the sale's write was refused by the database's rules

    bool stored() const { return status == Status::Saved || status == Status::SavedWithFailures; }
    // The French text the page shows; empty when saved (the pages just close).
    QString message() const;
};

class SaleEditService {
public:
    static SaleEditService& instance();

    QCoro::Task<SaleEditOutcome> submit(SaleEditRequest request);

    bool hasProgress(const QString& editId) const { return m_saves.hasProgress(editId); }
    // The record an update of `editId` already sent: the next press finishes
    // that one, whatever the edit screen holds now.
    std::optional<SaleTransactionModel> sentRecord(const QString& editId) const;

private:
    struct Progress {
        bool saleSent = false; // a rewrite was sent: the record and corrections are fixed from then on
        bool saleDone = false;
        QString saleKey;
        SaleTransactionModel record;
        double dueDelta = 0;
        double moneyIn = 0; // paid now less paid before: the journal's movement
        bool journalPosted = false;
        QList<StockCorrection> corrections;
        QList<bool> stockDone;
        QList<bool> serialsDone;
        bool dueDone = false;
    };

    SaleEditService() = default;
    QCoro::Task<SaleEditOutcome> run(SaleEditRequest request);

    services::KeyedSaves<Progress> m_saves;
};

QCoro::Task<SaleEditOutcome> submitSaleEdit(SaleEditRequest request);

} // namespace tindrel
