#pragma once

// One due collection from a customer, or one due payment to a supplier, booked
// everywhere it belongs, in this order: the receipt number, the record in "Due
// Transaction", the cash-journal movement, the chosen invoice's due (an invoice
// settled is marked paid, and a sale on hold no longer waits), then the party's
// due (and, without an invoice, its remaining opening balance).
//
// Each step is exactly-once under ids derived from the collection's own key,
// chosen before the first attempt: after a failure or a lost answer, running
// the same collection again finds what was already stored and does only the
// rest, so a retry never stores a second record, a second journal entry or a
// second due change. The object is the collection's request and its progress:
// its key is chosen when the page makes it, before the first press, and it
// outlives the page that started it (run() holds it), so a page closed mid-way
// cuts nothing short; a second run while one goes is answered busy.

#include "core/write_result.h"
#include "model/party_models.h"

#include <QString>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace tindrel {

struct DueCollectionInput {
    CustomerModel party;
    // The database key of the chosen sale (customer) or purchase (supplier);
    // empty when the payment settles the party's remaining opening balance.
    QString invoiceKey;
    QString invoiceNumber; // that sale's or purchase's number, printed on the receipt
    double totalDue = 0;   // the total shown: the chosen invoice's due, or the remaining balance
    double received = 0;
    QString paymentType;
};

class DueCollection {
public:
    enum class Step {
        Permission,
        Input,
        Number,
        Record,
        InvoiceDue,
        FindParty,
        PartyDue,
        RemainedBalance,
        Journal,
        Done
    };

    struct Outcome {
        bool ok = false;
        bool busy = false; // a run of this collection was already going: nothing was done
        Step failedAt = Step::Done;
        WriteResult write;
        bool partyFound = false; // false: no entry has the party's phone, its due was left alone
        DueTransactionModel record;

        // The French text the page shows; empty when stored.
        QString message() const;
    };

    // The input is kept as given at the first run: a retry books the same payment.
    explicit DueCollection(DueCollectionInput input);

    // Runs (or resumes) the collection; never throws.
    static QCoro::Task<Outcome> run(std::shared_ptr<DueCollection> collection);

    const QString& key() const { return m_key; }
    const DueCollectionInput& input() const { return m_input; }
    // True once a request was sent: from then on the input cannot change.
    bool started() const { return m_started; }
    bool running() const { return m_running; }
    bool done() const { return m_done; }
    const DueTransactionModel& record() const { return m_record; }

private:
    QCoro::Task<Outcome> resume();
    Outcome failure(Step step, WriteResult write) const;

    DueCollectionInput m_input;
    QString m_key;
    bool m_started = false;
    bool m_running = false;
    bool m_done = false;
    std::optional<qint64> m_number;
    DueTransactionModel m_record;
    Json m_recordJson;
    bool m_recordStored = false;
    bool m_invoiceMoved = false;
    bool m_invoiceSettled = false; // the invoice's due reached 0
    bool m_settledMarked = false;
    std::optional<QString> m_partyKey; // set once looked up ("" when no entry matched)
    bool m_dueMoved = false;
    bool m_balanceMoved = false;
    bool m_journalQueued = false;
};

// The French text of a failed collection.
QString dueCollectionFailureText(const DueCollection::Outcome& outcome);

} // namespace tindrel
