#pragma once

// The purchase list's rules, pure: a purchase's status, one row per purchase
// prepared once per load (newest first, the numbers read), the scope of the
// period and the supplier, the status chip and the search, the figure tiles
// and the chip counts, the supplier filter's entries and the details of one
// purchase. The screen keeps the results of a growing search as the sale list
// does (core/util/list_filter.h).

#include "model/party_models.h"
#include "model/sale_list_filter.h"
#include "model/trade_models.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace tindrel {

// `all` only serves as the filter that lets every status through.
enum class PurchaseStatus { all, paid, due, canceled };

// Cancelled first, then due when something is owed, else paid; the stored
// isPaid flag is not consulted.
PurchaseStatus purchaseStatus(const PurchaseTransactionModel& purchase);
// The chip of a status: "Tous", "Payés", "Dus", "Annulés".
QString purchaseChipLabel(PurchaseStatus status);

// What the list looks at in one purchase.
struct PurchaseListRow {
    int purchase = -1; // position in the loaded list
    qint64 at = 0;     // the purchase's moment, ms since the epoch
    QString supplier;  // customerName lower-cased, for the supplier filter
    PurchaseStatus status = PurchaseStatus::paid;
    double total = 0;
    double due = 0;
    // Folded supplier name, invoice number, phone, seller and product names;
    // filled by addPurchaseSearchWords, so a load reads no line it does not show.
    QString words;
    quint64 letters = 0; // searchLetters(words)
    double units = 0;    // the bought quantities, read with the words (the same lines)
    bool wordsRead = false;
};

// One row per purchase whose date reads, ordered by the stored date text,
// greatest first (equal texts keep their loaded order). A purchase whose date
// does not read is shown nowhere. The search words are left out.
QList<PurchaseListRow> purchaseListRows(const QList<PurchaseTransactionModel>& purchases);
void addPurchaseSearchWords(PurchaseListRow& row, const PurchaseTransactionModel& purchase,
                            SearchFolder* folder = nullptr);
// addPurchaseSearchWords for the rows at `which` still without words, a long
// list shared among a few threads.
void addPurchaseSearchWordsOf(QList<PurchaseListRow>& rows, const QList<int>& which,
                              const QList<PurchaseTransactionModel>& purchases);

// The period (both bounds included) and the supplier, compared ignoring case.
struct PurchaseScope {
    qint64 start = 0;
    qint64 end = 0;
    std::optional<QString> supplier; // lower-cased

    static PurchaseScope of(const QDateTime& start, const QDateTime& end, const std::optional<QString>& supplier);
    bool contains(const PurchaseListRow& row) const;
    bool operator==(const PurchaseScope& other) const = default;
};

using PurchaseListFilter = ScopedSearchFilter<PurchaseScope, PurchaseStatus, PurchaseListRow>;

// The positions among `from` of the rows passing `filter`, in order.
QList<int> passingPurchaseRows(const QList<PurchaseListRow>& rows, const QList<int>& from,
                               const PurchaseListFilter& filter);

// Tiles over the scoped purchases that are not cancelled; chip counts over
// every scoped purchase, in the order all, paid, due, canceled.
struct PurchaseListFigures {
    int purchases = 0;
    double total = 0;
    double due = 0;
    double paid = 0;  // total less due
    double units = 0; // the lines' quantities
    std::array<int, 4> chips{};
};
PurchaseListFigures purchaseListFigures(const QList<PurchaseListRow>& rows,
                                        const QList<PurchaseTransactionModel>& purchases, const PurchaseScope& scope);

// The bought quantity of a line (its productStock read as a number).
double boughtQuantity(const ProductModel& line);
// The sum of the lines' quantities.
double boughtUnits(const PurchaseTransactionModel& purchase);

// The supplier filter's names: each distinct customerName of the suppliers
// once, in ascending character order (capitals before small letters).
QStringList supplierNames(const QList<CustomerModel>& suppliers);

} // namespace tindrel
