#pragma once

// Every read and write of the shop's proformas ("Proforma") and of their
// counter ("proformaInvoiceCounter", a bare integer other readers rely on).
//
// A new proforma takes its number before it is stored: the counter is moved
// from the value read to the next one by a PUT conditional on the ETag read,
// so two tills saving at once never get the same number (the loser reads
// again and takes the next). An attempt whose answer was lost may have moved
// the counter; the next round reads again and takes the following number, so
// a lost answer may skip a number but never repeats one. The record is then
// stored under a key chosen before the first attempt (ExactWrites::create);
// the editor keeps the key and the number until the record is stored, so a
// second press after a failure stores that same proforma under that number.
//
// Nothing here shows anything or throws: a non-2xx answer is Refused.

#include "core/write_result.h"
#include "model/proforma_models.h"

#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

namespace tindrel::ProformaWrites {

struct ReadAll {
    WriteResult result; // Written when the node was read and is an object of records (or absent)
    ProformaList list;
};
QCoro::Task<ReadAll> readAll();

// The counter value of a save: `stored` says whether the proforma is already
// stored (its counter is then the current value, not advanced, and nothing is
// written). For a new proforma the number is taken as told above. BadInput
// when the counter node holds anything but an integer (nothing is written).
struct Counter {
    WriteResult result;
    qint64 value = 0;
};
QCoro::Task<Counter> readCounter();
QCoro::Task<Counter> takeNumber();

// Stores a new proforma under `key` (ExactWrites::newKey(), kept by the caller
// until this answers Written).
QCoro::Task<WriteResult> create(QString key, ProformaModel record);
// Writes the whole record over the stored one.
QCoro::Task<WriteResult> update(QString key, ProformaModel record);
QCoro::Task<WriteResult> remove(QString key);
// {"status": "confirmed"} to the entry.
QCoro::Task<WriteResult> confirm(QString key);
// The stored record under `key`: none in `record` when it is absent or does not read.
struct ReadOne {
    WriteResult result;
    std::optional<ProformaModel> record;
};
QCoro::Task<ReadOne> read(QString key);

} // namespace tindrel::ProformaWrites
