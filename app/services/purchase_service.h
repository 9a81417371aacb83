#pragma once

// The save of a new purchase from a supplier, run by a service that outlives
// the payment page: it takes the invoice number, stores the purchase, raises
// each bought item's stock with this purchase's prices and adds its serial
// numbers, hands the cash movement to the journal and raises the supplier's
// due by what is left to pay, then answers what happened, so the page only
// shows it.
//
// A purchase that is not stored writes nothing else. Once it is stored, a step
// that fails does not stop the others, and the next press of the same key
// finishes what is left: the service remembers, per key, which steps are done,
// and each step carries an id made from the key, so no step counts twice even
// when its answer was lost. An item deleted from the catalogue meanwhile is
// never recreated: its line is named in the outcome.
//
// Products and articles share it: the request names its book (the node, the
// catalogue, the journal type and the counter).

#include "model/journal_models.h"
#include "model/trade_models.h"
#include "repository/purchase_writes.h"
#include "services/keyed_saves.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <qcoro/qcorotask.h>

namespace tindrel {

enum class PurchaseStep {
    Number,    // the invoice number
    Supplier,  // the supplier list the due is found in
    Record,    // the purchase itself
    Catalogue, // the catalogue the bought items are found in
    Stock,     // a line's stock and prices
    Serials,   // a line's serial numbers
    Due,       // the supplier's due
};

struct PurchaseRequest {
    QString key; // the purchase's key, kept by the page until stored
    PurchaseBook book = PurchaseBook::products();
    PurchaseTransactionModel record; // payment fields set (applyPurchasePayment)
};

struct PurchaseOutcome {
    enum class Status {
        Saved,             // every step done
        NotSaved,          // nothing of the purchase is stored; it may be saved again
        SavedWithFailures, // stored, some later steps not done; a new press finishes them
        Busy,              // a save of this purchase is already running
        SupplierGone,      // the supplier owed a due was deleted meanwhile: nothing is stored
        LinesRefused,      // a line's item is gone or its stock unreadable (books that check first): nothing stored
    };
    Status status = Status::NotSaved;
    PurchaseTransactionModel record; // as stored, with its invoice number
    QList<PurchaseStep> failed;
    QStringList unraisedStock;   // names of the lines whose stock is not raised yet
    QStringList goneItems;       // names of the lines whose item left the catalogue: not raised, not recreated
    QStringList unreadableStock; // names of the lines whose item's stock is no number (LinesRefused)
    bool denied = false;         // a step was refused by the database's rules

    bool stored() const { return status == Status::Saved || status == Status::SavedWithFailures; }
    // The French text the page shows.
    QString message() const;
    // What the page adds when a bought item left the catalogue (empty when none did).
    QString goneText() const;
};

class PurchaseService {
public:
    static PurchaseService& instance();

    QCoro::Task<PurchaseOutcome> submitPurchase(PurchaseRequest request);

    // Whether a save of the key stopped part way (tests, and the page's wording).
    bool hasProgress(const QString& key) const { return m_saves.hasProgress(key); }

private:
    struct Progress {
        std::optional<qint64> number;
        std::optional<QString> supplierKey;             // found before the purchase was stored
        std::optional<PurchaseTransactionModel> stored; // the record as stored
        // The record as last sent while its answer is unknown: sent again as is
        // (its time stamp kept) when nothing else changed, so the retry finds it
        // stored rather than replacing it, which a seller's role may not do.
        std::optional<Json> sent;
        QList<bool> stockDone;   // by line of the stored record
        QList<bool> serialsDone; // by line of the stored record
        QStringList gone;        // lines whose item left the catalogue
        bool journalPosted = false;
        bool dueDone = false;
    };

    PurchaseService() = default;
    QCoro::Task<PurchaseOutcome> run(PurchaseRequest request);

    services::KeyedSaves<Progress> m_saves;
};

QCoro::Task<PurchaseOutcome> submitPurchase(PurchaseRequest request);

// The cash-journal entry of a stored purchase: money out, what was paid
// (total less due), under the book's type.
DailyTransactionModel purchaseJournalEntry(const PurchaseBook& book, const PurchaseTransactionModel& record);

// Whether a stored stock reads as a number: none, a number, a blank or "null"
// text (0, as every list reads them), or a text that reads as one. "NaN",
// "Infinity" and words do not.
bool stockReadable(const Json* stock);

// Makes every list a purchase of the book changes reload.
void refreshPurchaseLists(const PurchaseBook& book);

// What a page adds when bought items left the catalogue (empty when none did).
QString goneItemsText(const QStringList& names);

} // namespace tindrel
