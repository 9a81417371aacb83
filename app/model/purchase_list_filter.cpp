/*
 * Prepares the purchase list for display, filtering and totals. purchaseListRows makes one light
 * row per purchase with a readable date; the search words, which need the product lines, are added
 * later and only once per row. The scope of period and supplier is tested on the rows alone, and
 * purchaseListFigures sums the rows within it. Rows refer to their purchase by position, so they
 * must be used with the same list, in the same order, as they were built from.
 */
#include "model/purchase_list_filter.h"

#include "core/util/list_filter.h"
#include "core/util/moment_reader.h"
#include "core/util/numbers.h"
#include "core/util/text_fold.h"

#include <algorithm>

namespace tindrel {

namespace {

const QChar kSep(0x1F); // cannot be typed, so a search never spans two fields

// Without a folder the text goes straight to foldForSearch.
QString folded(const QString& text, SearchFolder* folder) {
    return folder ? folder->fold(text) : foldForSearch(text);
}

} // namespace

PurchaseStatus purchaseStatus(const PurchaseTransactionModel& purchase) {
    if (purchase.isCanceled.value_or(false))
        return PurchaseStatus::canceled;
    if (purchase.dueAmount.value_or(0) > 0)
        return PurchaseStatus::due;
    return PurchaseStatus::paid;
}

QString purchaseChipLabel(PurchaseStatus status) {
    switch (status) {
    case PurchaseStatus::all:
        return QStringLiteral("Tous");
    case PurchaseStatus::paid:
        return QString::fromUtf8("Payés");
    case PurchaseStatus::due:
        return QStringLiteral("Dus");
    case PurchaseStatus::canceled:
        break;
    }
    // Placed after the switch so that every path returns a label.
    return QString::fromUtf8("Annulés");
}

QList<PurchaseListRow> purchaseListRows(const QList<PurchaseTransactionModel>& purchases) {
    QList<int> order;
    order.reserve(purchases.size());
    // Indexed by loaded position, like the purchases, so sorting the order below leaves it valid.
    QList<qint64> moments(purchases.size(), 0);
    MomentReader reader;
    for (int i = 0; i < purchases.size(); ++i) {
        const auto& date = purchases.at(i).purchaseDate;
        const auto moment = date ? reader.read(*date) : std::nullopt;
        // Skipping undated purchases here is also what lets the sort dereference purchaseDate
        // without a test.
        if (!moment)
            continue; // never listed nor counted
        moments[i] = *moment;
        order.append(i);
    }
    // Positions are sorted instead of the purchases, which avoids moving whole records. The
    // comparison is on the date text and not on the moment read from it.
    std::stable_sort(order.begin(), order.end(), [&purchases](int a, int b) {
        return *purchases.at(a).purchaseDate > *purchases.at(b).purchaseDate;
    });
    QList<PurchaseListRow> rows;
    rows.reserve(order.size());
    for (int i : std::as_const(order)) {
        const PurchaseTransactionModel& p = purchases.at(i);
        PurchaseListRow r;
        r.purchase = i;
        r.at = moments.at(i);
        r.supplier = p.customerName.value_or(QString()).toLower();
        r.status = purchaseStatus(p);
        r.total = p.totalAmount.value_or(0);
        r.due = p.dueAmount.value_or(0);
        rows.append(std::move(r));
    }
    return rows;
}

// Does nothing on a row already filled, so a purchase changed afterwards needs a fresh row for its
// new words to be found.
void addPurchaseSearchWords(PurchaseListRow& row, const PurchaseTransactionModel& purchase, SearchFolder* folder) {
    if (row.wordsRead)
        return;
    QString words = folded(purchase.customerName.value_or(QString()), folder) + kSep +
                    folded(purchase.invoiceNumber.value_or(QString()), folder) + kSep +
                    folded(purchase.customerPhone.value_or(QString()), folder) + kSep +
                    folded(purchase.sellerName.value_or(QString()), folder) + kSep;
    double units = 0;
    if (const auto* lines = purchase.productList.operator->()) {
        for (const ProductModel& line : *lines) {
            words += folded(line.productName, folder) + kSep;
            // Summed in the same pass as the words, so the figures need not walk these lines
            // again.
            units += boughtQuantity(line);
        }
    }
    row.words = std::move(words);
    row.units = units;
    row.letters = searchLetters(row.words);
    row.wordsRead = true;
}

// The positions in `which` must be distinct: each thread writes its rows without a lock, and a
// repeated position could fall to two threads at once.
void addPurchaseSearchWordsOf(QList<PurchaseListRow>& rows, const QList<int>& which,
                              const QList<PurchaseTransactionModel>& purchases) {
    PurchaseListRow* data = rows.data(); // detached here, before any thread writes
    shareAmongThreads(which.size(), 5000, [data, &which, &purchases](int, qsizetype begin, qsizetype end) {
        SearchFolder folder; // each thread its own
        for (qsizetype i = begin; i < end; ++i) {
            PurchaseListRow& r = data[which.at(i)];
            if (!r.wordsRead)
                addPurchaseSearchWords(r, purchases.at(r.purchase), &folder);
        }
    });
}

// Lower-cases the supplier just as purchaseListRows does for the row, which is why contains can
// compare with plain equality.
PurchaseScope PurchaseScope::of(const QDateTime& start, const QDateTime& end, const std::optional<QString>& supplier) {
    return PurchaseScope{start.toMSecsSinceEpoch(), end.toMSecsSinceEpoch(),
                         supplier ? std::optional<QString>(supplier->toLower()) : std::nullopt};
}

bool PurchaseScope::contains(const PurchaseListRow& row) const {
    if (row.at < start || row.at > end)
        return false;
    return !supplier || row.supplier == *supplier;
}

QList<int> passingPurchaseRows(const QList<PurchaseListRow>& rows, const QList<int>& from,
                               const PurchaseListFilter& filter) {
    return passingRowsOf(rows, from, filter, !filter.query.isEmpty());
}

double boughtQuantity(const ProductModel& line) {
    return toNum(line.productStock);
}

double boughtUnits(const PurchaseTransactionModel& purchase) {
    double units = 0;
    if (const auto* lines = purchase.productList.operator->()) {
        for (const ProductModel& line : *lines)
            units += boughtQuantity(line);
    }
    return units;
}

// With a paid purchase of 100, one of 50 owing 20 and a cancelled one of 30 in scope, the chips
// are 3, 1, 1, 1, and the tiles show 2 purchases, total 150, due 20 and paid 130.
PurchaseListFigures purchaseListFigures(const QList<PurchaseListRow>& rows,
                                        const QList<PurchaseTransactionModel>& purchases, const PurchaseScope& scope) {
    PurchaseListFigures f;
    for (const PurchaseListRow& r : rows) {
        if (!scope.contains(r))
            continue;
        ++f.chips[0];
        // The enum value is the index, so the order of PurchaseStatus and the size of the array
        // must change together. purchaseStatus does not return `all`, so slot 0 is counted only by
        // the line above.
        ++f.chips[size_t(r.status)];
        if (r.status == PurchaseStatus::canceled)
            continue;
        ++f.purchases;
        f.total += r.total;
        f.due += r.due;
        // Both sources add boughtQuantity over the same lines, so the sum does not depend on which
        // rows have their words read.
        f.units += r.wordsRead ? r.units : boughtUnits(purchases.at(r.purchase));
    }
    f.paid = f.total - f.due;
    return f;
}

QStringList supplierNames(const QList<CustomerModel>& suppliers) {
    QStringList names;
    for (const CustomerModel& c : suppliers) {
        // The comparison heeds case, so two spellings of a name that differ in capitals both stay.
        if (!names.contains(c.customerName))
            names << c.customerName;
    }
    // Character order: capitals before small letters, as the codes compare.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return a < b; });
    return names;
}

} // namespace tindrel
