/*
 * Turns loaded cash movements into the rows, figures and export lines of a journal. prepareJournal
 * does the costly reading once: order, dates, amounts, types. journalFigures then only filters
 * those prepared rows by period and type. Figures point to rows by position and rows point to
 * entries by position, so later calls must receive the same lists the earlier ones were built
 * from.
 */
#include "model/cash_journal_view.h"

#include "core/util/dates.h"
#include "core/util/format.h"
#include "core/util/numbers.h"

#include <algorithm>
#include <cmath>

namespace tindrel {

namespace {

double finite(double value) {
    return std::isfinite(value) ? value : 0.0;
}

// A value that would push the sum past the finite range is left out, so the total stays usable and
// later rows still count.
void addTo(double& sum, double value) {
    const double next = sum + value;
    sum = std::isfinite(next) ? next : sum;
}

} // namespace

double currentJournalBalance(const QList<DailyTransactionModel>& entries) {
    const DailyTransactionModel* last = nullptr;
    for (const DailyTransactionModel& e : entries) {
        if (!e.time)
            continue;
        if (!last || *e.time >= *last->time)
            last = &e;
    }
    return last ? finite(last->remainingBalance) : 0.0;
}

PreparedJournal prepareJournal(const QList<DailyTransactionModel>& entries) {
    PreparedJournal j;
    QList<int> order(entries.size());
    for (int i = 0; i < entries.size(); ++i)
        order[i] = i;
    // Positions are sorted instead of entries, so a row can name its entry. The sort is stable:
    // entries with equal date texts keep their loaded order.
    std::stable_sort(order.begin(), order.end(),
                     [&entries](int a, int b) { return entries.at(a).date > entries.at(b).date; });
    for (const DailyTransactionModel& e : entries) {
        if (!j.types.contains(e.type))
            j.types.append(e.type);
    }
    // The binary search that fills typeOfRow below needs this order.
    std::sort(j.types.begin(), j.types.end());
    j.rows.reserve(order.size());
    j.typeOfRow.reserve(order.size());
    for (int i : std::as_const(order)) {
        const DailyTransactionModel& e = entries.at(i);
        JournalRow r;
        r.entry = i;
        // An unreadable date leaves `at` empty: the row stays in the prepared list but
        // journalFigures passes over it for every period.
        if (const auto moment = parseDateTime(e.date); moment && moment->isValid())
            r.at = moment->toMSecsSinceEpoch();
        r.total = finite(e.total);
        r.in = finite(e.paymentIn);
        r.out = finite(e.paymentOut);
        r.balance = finite(e.remainingBalance);
        j.rows.append(r);
        j.typeOfRow.append(int(std::lower_bound(j.types.begin(), j.types.end(), e.type) - j.types.begin()));
    }
    j.balance = currentJournalBalance(entries);
    return j;
}

JournalFigures journalFigures(const PreparedJournal& journal, qint64 start, qint64 end,
                              const std::optional<QString>& type) {
    JournalFigures f;
    f.balance = journal.balance;
    f.typeCounts = QList<qint64>(journal.types.size(), 0);
    // A type the journal lacks also gives -1. No row carries -1, so nothing is shown, while an
    // absent type is let through by its own test below.
    const int wanted = type ? int(journal.types.indexOf(*type)) : -1;
    for (int i = 0; i < journal.rows.size(); ++i) {
        const JournalRow& r = journal.rows.at(i);
        if (!r.at || *r.at < start || *r.at > end)
            continue;
        // Counts and sums are taken before the type test, so choosing a type changes only the rows
        // shown.
        ++f.all;
        const int t = journal.typeOfRow.at(i);
        ++f.typeCounts[t];
        addTo(f.in, r.in);
        addTo(f.out, r.out);
        if (!type || t == wanted)
            f.shown.append(i);
    }
    f.in = moneyAmount(f.in);
    f.out = moneyAmount(f.out);
    f.net = moneyAmount(f.in - f.out);
    return f;
}

QStringList journalChipTexts(const PreparedJournal& journal, const JournalFigures& figures) {
    QStringList out{QStringLiteral("Tout (%1)").arg(figures.all)};
    for (int i = 0; i < journal.types.size(); ++i)
        out << QStringLiteral("%1 (%2)").arg(journal.types.at(i)).arg(figures.typeCounts.value(i));
    return out;
}

bool journalTypeIsIn(const QString& type) {
    return type == QLatin1String("Vente") || type == QLatin1String("Encaissement") || type == QLatin1String("Revenu");
}

JournalAmountCell journalAmountCell(double amount, bool inColumn) {
    // The zero test comes after moneyAmount, so an amount it brings to 0 gets the dash and no
    // sign.
    amount = moneyAmount(finite(amount));
    if (amount == 0)
        return {QString::fromUtf8("—"), JournalAmountCell::Tone::none};
    // Money in raises the balance, whichever column carries it.
    const bool raises = inColumn ? amount > 0 : amount < 0;
    // The sign is written here, hence the absolute value: -2000 gives "- " in the in column and "+
    // " in the out column.
    return {(raises ? QStringLiteral("+ ") : QStringLiteral("- ")) + formatMoney(std::fabs(amount)),
            raises ? JournalAmountCell::Tone::in : JournalAmountCell::Tone::out};
}

QStringList journalExportHeaders() {
    return {QStringLiteral("Date"),  QStringLiteral("Type"),      QString::fromUtf8("Libellé"),
            QStringLiteral("Total"), QString::fromUtf8("Entrée"), QStringLiteral("Sortie"),
            QStringLiteral("Solde")};
}

// `shown` holds row positions, as in JournalFigures::shown. The seven values follow the order of
// journalExportHeaders, so change both together.
QList<QVariantList> journalExportLines(const QList<DailyTransactionModel>& entries, const PreparedJournal& journal,
                                       const QList<int>& shown) {
    QList<QVariantList> out;
    out.reserve(shown.size());
    for (int i : shown) {
        const JournalRow& r = journal.rows.at(i);
        const DailyTransactionModel& e = entries.at(r.entry);
        out.append({formatTxDate(e.date), e.type, e.name, r.total, r.in, r.out, r.balance});
    }
    return out;
}

} // namespace tindrel
