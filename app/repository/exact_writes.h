#pragma once

// Writes that take effect exactly once, however the network behaves: money,
// stock, dues, invoice counters and new records. The request helper may
// re-send a write whose answer was lost, and a lost answer may hide a write
// that was applied; each function here finds out whether its own change is
// already stored before it tries again, so a retry never counts a movement
// twice and never stores a record twice.
//
// Read-modify-writes: each record keeps, per till, the last change that till
// applied to it, and a count of the changes applied to it:
//   "appliedChanges": {"seq": 17, "<till id>": {"id": change id, "v": note, "t": ms}}
// ("t" is the database's time of the change, set by the database itself).
// A change reads the record, computes the new value, and writes the field,
// the count plus one and its till's marker in one multi-location PATCH. The
// database's rules accept the count only as the value read plus one, so a
// write based on a stale read is refused as a whole: after a refusal the
// record is read again, and a count that moved means another writer got in
// first (the change is computed again on the new state), a count that did
// not move means the write is refused for what it is. After an unclear
// attempt (no answer, dropped connection, time-out) the record is read again
// and the change counts as done when its id is the till's marker. Comparing
// values would not do: two tills may make the same sale.
//
// A till makes one change at a time per record (changes of one record queue
// up in this process), so no other change of its own can replace the marker
// of a change whose outcome is not known yet: every later read of that record
// looks for it, and a change found there is remembered as applied (as is
// every change this process applied: its latest ones per record), so a retry
// with the same id answers at once. Other tills' markers never push ours out, however
// many changes they make. The record's own readers ignore the member.
//
// Creates: the key is chosen here before the first attempt (the database's own
// 20-character, time-ordered form) and the record is written with a PUT on
// that key, conditional on nothing being there ("null_etag"). A retry that
// finds the record there has found its own earlier attempt.
//
// None of them shows anything or throws: the answer is a WriteResult, and an
// outcome other than Written tells the caller the change may be retried with
// the same id or key (NoAnswer: it may have been applied, and the retry will
// find out).

#include "core/util/json.h"
#include "core/write_result.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace tindrel::ExactWrites {

inline constexpr const char* kMarkersKey = "appliedChanges";

// This process's till: a key made once, the first time it is asked for.
QString tillId();
// Makes this process act as another till from now on (tests run several tills
// in one process); an empty id goes back to the process's own.
void setTillIdForTests(QString id);

// A new key, 20 characters, time-ordered as the database makes them: 8 of
// time (ms since the epoch) then 12 random, in the database's 64-letter
// alphabet. Keys made in one millisecond still increase.
QString newKey();

// How many exactly-once changes a record read whole has had (0 before the first):
// a write that replaces the record's own fields names this plus one, as a change does.
qint64 sequenceOf(const Json& record);

// What one change stores: the new value of its field, and what the change
// produced for its caller (kept in the till's marker, so an unclear attempt gets it back).
struct Step {
    Json value;
    Json note;
    // Other fields of the record written with it, in the same conditional
    // write (an object of field to value; none when empty): a purchase line
    // raises the stock and sets its prices as one change.
    Json also = Json::object();
};
// Given the field's current value (null when absent), the step; none when
// the change cannot be made on that value (the field is not a number...).
using Compute = std::function<std::optional<Step>(const Json& current)>;

struct ChangeResult {
    WriteResult result;
    Json note; // the step's note when written
    bool ok() const { return result.ok(); }
};

// The exactly-once read-modify-write of `field` in the shop's `location`
// (segments below the shop node), under the change id `changeId`.
// `recordMustExist`: refused (BadInput) when nothing is stored at `location`,
// so a record deleted meanwhile is never brought back by the change.
// Refused: a 401 or 403 while nobody else changed the record (the rules do
// not let this user make it), or another answer outside 2xx.
QCoro::Task<ChangeResult> change(QStringList location, QString field, QString changeId, Compute compute,
                                 bool recordMustExist = false);

// As change, for a change that depends on more of the record than its field:
// `compute` is given the whole record (null when absent). A rewrite of a
// purchase works out what it replaces from the record it was based on, and the
// step's note keeps that, so a retry after a lost answer gets the same basis back.
using RecordCompute = std::function<std::optional<Step>(const Json& record)>;
QCoro::Task<ChangeResult> changeRecord(QStringList location, QString field, QString changeId, RecordCompute compute,
                                       bool recordMustExist = false);

// The shop's cash balance ("remainingShopBalance" of "Personal Information",
// a number) moved by `delta`, decimals kept (whole when whole); the note is the
// balance after the movement. BadInput when the profile has no balance.
QCoro::Task<ChangeResult> moveBalance(double delta, QString changeId);

// Takes the next number of a profile counter ("invoiceCounter",
// "purchaseInvoiceCounter", "purchaseArticleInvoiceCounter",
// "dueInvoiceCounter"): the note is the number taken, the stored counter moves
// one past it. Two tills never take the same number; an unclear attempt never
// takes two.
QCoro::Task<ChangeResult> takeNumber(QString counterKey, QString changeId);

// Moves a profile counter to at least value + 1 (the number after the one a
// record was just stored with); never moves it back.
QCoro::Task<ChangeResult> advanceCounter(QString counterKey, qint64 value, QString changeId);

// Moves the shop's proforma counter (the bare integer "proformaInvoiceCounter")
// to at least `number`. Other readers need it to stay a bare integer, so it
// cannot carry change ids: the write is made safe to repeat instead ("at
// least", conditional on the value read), which is all a lost answer needs.
QCoro::Task<ChangeResult> advanceProformaCounter(qint64 number);

// How a stored stock or due text is read. Strict: one that is not a number
// refuses the change (BadInput). Lenient: such a text ("", "null", "1 500",
// "12,5") is read as the screens read it, 0 when it holds no number. Either
// way an absent value refuses, so a record deleted meanwhile is not recreated.
enum class Reading { Strict, Lenient };

// A product's stock ("productStock", text) moved by `delta`; the note is the
// new stock as a number. BadInput when the product is absent or its stock is
// not a number.
QCoro::Task<ChangeResult> moveProductStock(QString productKey, double delta, QString changeId,
                                           Reading reading = Reading::Strict);

// The stock ("productStock", text) of the stock item at `location` (a product
// or an article) moved by `delta`, and the fields of `also` written in the same
// change (a purchase's prices). BadInput when the item is absent: it is never
// recreated.
QCoro::Task<ChangeResult> moveStockWith(QStringList location, double delta, Json also, QString changeId,
                                        Reading reading = Reading::Lenient);

// The stock ("productStock", text, read leniently) of the stock item at
// `location` lowered by `quantity`, only when it holds at least that much: a
// purchase cancelled takes back out what it brought in, never below what is
// there. BadInput when the item is absent or holds less.
QCoro::Task<ChangeResult> takeStockIfHeld(QStringList location, double quantity, QString changeId);

// A product's stock ("productStock", text) set to a count the user took (the
// stock adjustment): counted as a change of the product, so a sale's stock
// change made meanwhile is computed again on the new count instead of
// overwriting it. BadInput when the product is absent.
QCoro::Task<ChangeResult> setProductStock(QString productKey, QString stock, QString changeId);

// A party's due ("due" of "Customers/<key>", text) moved by `delta`.
QCoro::Task<ChangeResult> moveCustomerDue(QString customerKey, double delta, QString changeId,
                                          Reading reading = Reading::Strict);

// Stores `record` under `node`/`key` unless a record is already there; a
// record found there (an earlier attempt of this create that got no answer)
// is replaced by `record` when it differs; one this user may not read counts
// as stored (the key is never used for anything else). The result's key is `key`.
QCoro::Task<WriteResult> create(QStringList node, QString key, Json record);

// Text of a stock or due amount: whole numbers without a point.
QString amountText(double amount);

} // namespace tindrel::ExactWrites
