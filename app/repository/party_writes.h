#pragma once

// Every write of the party forms and the party list: a new party, an edit with
// its carry-over into the party's sales or purchases, a delete. Each answers a
// WriteResult (or a result holding them) and shows nothing; the screens turn a
// failure into a French text.

#include "core/util/json.h"
#include "core/write_result.h"
#include "model/party_models.h"

#include <QString>
#include <qcoro/qcorotask.h>

namespace tindrel::PartyWrites {

// Whether the signed-in user may change parties and collect dues (always the
// owner; a sub-user only with the parties permission).
bool mayManageParties();

// The stored entry of a party, found by its phone number as the whole system
// finds parties: the last entry of "Customers" whose "phoneNumber", as text,
// equals `phone`.
struct PartyLookup {
    enum class Outcome { Found, Missing, Failed } outcome = Outcome::Failed;
    QString key;
    Json entry;     // the stored entry when found
    int status = 0; // of the read when it failed with an answer
    bool found() const { return outcome == Outcome::Found; }
};
QCoro::Task<PartyLookup> findParty(QString phone);

// Stores a new party under `key` (ExactWrites::newKey() when empty), exactly
// once: a form keeps its key until the save succeeds, so a press after an
// unclear outcome finds the first attempt. The record is written with its
// opening balance as given (see normaliseOpeningBalance) in "due",
// "openingBalance" and "remainedBalance".
QCoro::Task<WriteResult> createParty(CustomerModel party, QString key = {});

// The edit of one stored party: its fields (never its due nor balances), then,
// when the name or the phone changed, the same change in every sale (customer)
// or purchase (supplier) that carries the former phone. Safe to run again after
// a failure: the entries already carried over no longer carry the former phone.
// An entry no longer stored is not written (party refused with 404).
struct PartyEditResult {
    WriteResult party;     // the PATCH of the party
    WriteResult carryOver; // the read of the node and the PATCH of each entry (written when nothing to do)
    int carried = 0;       // entries changed by this run
    bool ok() const { return party.ok() && carryOver.ok(); }
};
QCoro::Task<PartyEditResult> editParty(QString key, CustomerModel former, CustomerModel edited);

// The delete of the party whose phone is `phone`.
struct PartyDeleteResult {
    enum class Outcome {
        Deleted,    // a 2xx DELETE of the entry found
        NotFound,   // no entry has this phone (or the read failed: see write)
        HasBalance, // its stored due reads as a number other than 0 (as the list reads it): it is kept
        NotAllowed, // the signed-in user may not change parties
        Failed,     // the read or the DELETE failed: see write
    } outcome = Outcome::Failed;
    WriteResult write;
    double balance = 0; // the stored due when HasBalance
    bool ok() const { return outcome == Outcome::Deleted; }
};
QCoro::Task<PartyDeleteResult> deleteParty(QString phone);

// The success text of a delete: "Client supprimé" or "Fournisseur supprimé".
QString deletedText(bool supplier);

} // namespace tindrel::PartyWrites
