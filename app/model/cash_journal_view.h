#pragma once

// The cash journal as the journal screen shows it, pure: one row per entry
// prepared once per load (newest date text first, the date read, the amounts
// read finite), the types met, the current balance; then for a period and a
// type the figures, the chip counts, the rows listed and the export's lines.

#include "model/journal_models.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

namespace tindrel {

struct JournalRow {
    int entry = -1; // position in the loaded list
    std::optional<qint64> at;
    double total = 0;
    double in = 0;
    double out = 0;
    double balance = 0;
};

struct PreparedJournal {
    QList<JournalRow> rows; // every entry, newest date text first
    QStringList types;      // the distinct types, in text order
    QList<int> typeOfRow;   // per row, its type's position in `types`
    double balance = 0;     // currentJournalBalance of the entries
};

// The balance after the movement written last: the entry with the largest
// "time" (the latest in the node's order among equal stamps); entries without
// a stamp are skipped. 0 when no entry has one.
double currentJournalBalance(const QList<DailyTransactionModel>& entries);

PreparedJournal prepareJournal(const QList<DailyTransactionModel>& entries);

struct JournalFigures {
    double in = 0; // over the period, whatever the type
    double out = 0;
    double net = 0; // in - out
    double balance = 0;
    qint64 all = 0;           // entries in the period
    QList<qint64> typeCounts; // per type of PreparedJournal::types, in the period
    QList<int> shown;         // rows in the period and of the type, in order
};

// `start`/`end` both included, in ms since the epoch; no type: every type.
JournalFigures journalFigures(const PreparedJournal& journal, qint64 start, qint64 end,
                              const std::optional<QString>& type);

// The chips' texts: "Tout (n)", then "<type> (n)" per type.
QStringList journalChipTexts(const PreparedJournal& journal, const JournalFigures& figures);

// Whether a type is money coming in ("Vente", "Encaissement", "Revenu").
bool journalTypeIsIn(const QString& type);

// One amount of the "Entrée" or "Sortie" column. A correction moves money the
// other way (a cancelled sale's money given back is a negative "Entrée"): it
// is shown with its own sign, so each column adds up to its tile.
struct JournalAmountCell {
    enum class Tone { none, in, out };
    QString text; // "+ 3 000 XOF", "- 2 000 XOF", or "—" when nothing moved
    Tone tone = Tone::none;
};
JournalAmountCell journalAmountCell(double amount, bool inColumn);

QStringList journalExportHeaders();
QList<QVariantList> journalExportLines(const QList<DailyTransactionModel>& entries, const PreparedJournal& journal,
                                       const QList<int>& shown);

inline const QString kJournalExportFile = QStringLiteral("journal_caisse");

} // namespace tindrel
