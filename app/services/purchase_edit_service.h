#pragma once

// The correction of a stored purchase, run by a service that outlives the
// payment page: it rewrites the purchase found by its database key, moves each
// bought item's stock by the difference between the lines it held just before
// (read fresh, not as the edit screen opened them) and the corrected lines,
// adds the serial numbers new to it, and moves the supplier's due by the
// change of the purchase's due. No cash-journal entry, no invoice number.
//
// The edit screen chooses an edit id when it opens (ExactWrites::newKey()) and
// keeps it until an update answers stored. The service remembers, per edit id,
// which steps are done and what the purchase was rewritten from: a press after
// a failure finishes that update, and every step carries an id made from the
// edit id, so nothing counts twice even when its answer was lost. An item
// deleted from the catalogue meanwhile is never recreated.
//
// Products and articles share it: the request names its book.

#include "model/purchase_edit.h"
#include "model/trade_models.h"
#include "repository/purchase_writes.h"
#include "services/keyed_saves.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <qcoro/qcorotask.h>

namespace tindrel {

enum class PurchaseEditStep {
    Purchase,  // the purchase itself
    Catalogue, // the catalogue the stock is found in
    Stock,     // an item's stock
    Serials,   // an item's serial numbers
    Suppliers, // the party list the supplier is found in
    Due,       // the supplier's due
};

struct PurchaseEditRequest {
    QString editId; // kept by the edit screen until stored
    PurchaseBook book = PurchaseBook::products();
    QString purchaseKey;             // the key the purchase was listed with
    PurchaseTransactionModel record; // the corrected purchase with its payment (editedPurchaseRecord)
};

struct PurchaseEditOutcome {
    enum class Status {
        Saved,             // every step done
        NotSaved,          // nothing written; it may be pressed again
        Gone,              // the purchase no longer exists: nothing written
        Canceled,          // cancelled meanwhile: nothing written
        NotAllowed,        // the signed-in sub-user's role may not edit purchases: nothing written
        SavedWithFailures, // the purchase is rewritten, some corrections are not done; a new press finishes them
        Busy,              // an update of this edit is already running
    };
    Status status = Status::NotSaved;
    QList<PurchaseEditStep> failed;
    QStringList unsettledStock; // names of the items whose stock is not corrected yet
    QStringList goneItems;      // names of the items deleted from the catalogue: not moved, not recreated
    bool denied = false;        // a write was refused by the database's rules

    bool stored() const { return status == Status::Saved || status == Status::SavedWithFailures; }
    // The French text the page shows; empty when saved (the pages just close).
    QString message() const;
};

class PurchaseEditService {
public:
    static PurchaseEditService& instance();

    QCoro::Task<PurchaseEditOutcome> submit(PurchaseEditRequest request);

    bool hasProgress(const QString& editId) const { return m_saves.hasProgress(editId); }

private:
    struct Progress {
        bool purchaseSent = false; // a rewrite was sent: the record is fixed from then on
        bool purchaseDone = false;
        PurchaseBook book;
        QString purchaseKey;
        PurchaseTransactionModel record;
        QList<StockMove> moves;
        QList<bool> moveDone;
        QList<SerialAdd> serials;
        QList<bool> serialsDone;
        QStringList gone;
        double dueDelta = 0;
        bool dueDone = false;
    };

    PurchaseEditService() = default;
    QCoro::Task<PurchaseEditOutcome> run(PurchaseEditRequest request);

    services::KeyedSaves<Progress> m_saves;
};

QCoro::Task<PurchaseEditOutcome> submitPurchaseEdit(PurchaseEditRequest request);

// Whether the signed-in user may edit the book's purchases: the owner always,
// a sub-user when its role holds the book's purchase list.
bool mayEditPurchases(const PurchaseBook& book);

} // namespace tindrel
