#pragma once

// The save of a new sale, run by a service that outlives the payment page: it
// takes the invoice number, stores the sale, lowers the stock, hands the cash
// movement to the journal, raises the customer's due and confirms the
// proforma, then answers what happened, so the page only shows it.
//
// A sale made out to a party checks that the party is still stored before it
// takes its number: a customer deleted meanwhile would get a due nobody sees.
//
// The page chooses the sale's key when it opens (ExactWrites::newKey()) and
// keeps it until a save answers stored. The service remembers, per key, which
// steps are done: a press after a failure or a lost answer resumes where the
// last one stopped, and each step carries an id made from the key, so no step
// counts twice even when its answer was lost.

#include "model/trade_models.h"
#include "services/keyed_saves.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <qcoro/qcorotask.h>

namespace tindrel {

enum class SaleWay { Button, Enter, Space, OnHold };

enum class SaleStep {
    Number,   // the invoice number
    Record,   // the sale itself
    Products, // the product list the stock is found in
    Stock,    // a line's stock
    Serials,  // a line's serial numbers, taken off its product
    Customer, // the customer list the due is found in
    Due,      // the customer's due
    Proforma, // the proforma's status
};

struct SaleRequest {
    QString key;                   // the sale's key, kept by the page until stored
    SaleTransactionModel record;   // payment fields set (applyPayment)
    SaleWay way = SaleWay::Button; // how the page ends; the writes are the same for every way
    QString proformaKey;           // the proforma this sale confirms, if any
};

struct SaleOutcome {
    enum class Status {
        Saved,             // every step done
        NotSaved,          // nothing of the sale is stored; it may be saved again
        SavedWithFailures, // stored, some later steps not done; a new press finishes them
        Busy,              // a save of this sale is already running
        CustomerGone,      // the customer was deleted meanwhile: nothing is stored
    };
    Status status = Status::NotSaved;
    SaleTransactionModel record; // as stored, with its invoice number
    QList<SaleStep> failed;
    QStringList unsoldStock; // names of the lines whose stock is not lowered yet
    bool denied = false;     // a step was refused by the database's rules

    bool stored() const { return status == Status::Saved || status == Status::SavedWithFailures; }
    // The French text the page shows.
    QString message() const;
};

class SaleService {
public:
    static SaleService& instance();

    QCoro::Task<SaleOutcome> submitSale(SaleRequest request);

    // Whether a save of the key stopped part way (tests, and the page's wording).
    bool hasProgress(const QString& key) const { return m_saves.hasProgress(key); }

private:
    struct Progress {
        std::optional<qint64> number;
        std::optional<SaleTransactionModel> stored; // the record as stored
        QList<bool> stockDone;                      // by line of the stored record
        QList<bool> serialsDone;                    // by line of the stored record
        std::optional<QString> customerKey;         // the party found before the sale was stored
        bool journalPosted = false;
        bool dueDone = false;
        bool proformaDone = false;
    };

    SaleService() = default;
    QCoro::Task<SaleOutcome> run(SaleRequest request);

    services::KeyedSaves<Progress> m_saves;
};

QCoro::Task<SaleOutcome> submitSale(SaleRequest request);

} // namespace tindrel
