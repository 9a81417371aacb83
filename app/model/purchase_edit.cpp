/*
 * Compares a purchase as stored with its corrected lines and derives what the correction changes.
 * Lines are first summed per product code; the two sums give the stock moves, while serial numbers
 * are compared line by line. The due typed on the payment page is checked by one function and
 * written into the final record by another, which does not repeat the check. The functions share
 * no state and change none of their inputs.
 */
#include "purchase_edit.h"

#include "core/util/numbers.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace tindrel {

namespace {

struct Units {
    QStringList order; // codes in order of first appearance
    QHash<QString, qint64> count;
    QHash<QString, QString> name;
};

// Quantities of one code add up, while the name kept is that of its first line.
Units unitsOf(const QList<ProductModel>& lines) {
    Units u;
    for (const ProductModel& line : lines) {
        if (!u.count.contains(line.productCode)) {
            u.order << line.productCode;
            u.name.insert(line.productCode, line.productName);
        }
        u.count[line.productCode] += readWholeNumber(line.productStock);
    }
    return u;
}

} // namespace

QList<StockMove> purchaseStockMoves(const QList<ProductModel>& stored, const QList<ProductModel>& corrected) {
    const Units before = unitsOf(stored);
    const Units after = unitsOf(corrected);
    QList<StockMove> decreases;
    QList<StockMove> added;
    QList<StockMove> increases;
    for (const QString& code : before.order) {
        // A code absent from the corrected lines counts 0, so removing a product takes all its
        // units off: stored 5 and corrected 3 gives -2, stored 5 and no line gives -5.
        const qint64 delta = after.count.value(code, 0) - before.count.value(code);
        if (delta < 0)
            decreases << StockMove{code, before.name.value(code), delta};
        else if (delta > 0)
            increases << StockMove{code, before.name.value(code), delta};
    }
    for (const QString& code : after.order) {
        // A new product with no units yields no move.
        if (!before.count.contains(code) && after.count.value(code) > 0)
            added << StockMove{code, after.name.value(code), after.count.value(code)};
    }
    return decreases + added + increases;
}

QList<SerialAdd> purchaseSerialAdds(const QList<ProductModel>& stored, const QList<ProductModel>& corrected) {
    QHash<QString, QSet<QString>> held;
    for (const ProductModel& line : stored) {
        for (const QString& s : line.serialNumber)
            held[line.productCode].insert(s);
    }
    QList<SerialAdd> out;
    QHash<QString, qsizetype> at;
    for (const ProductModel& line : corrected) {
        for (const QString& s : line.serialNumber) {
            // Only the blank test trims; the comparison uses the text as written, so a serial with
            // an added space counts as new.
            if (s.trimmed().isEmpty() || held.value(line.productCode).contains(s))
                continue;
            qsizetype i = at.value(line.productCode, -1);
            if (i < 0) {
                // The position in the result is remembered per code, so several corrected lines of
                // one product fill a single entry.
                i = out.size();
                at.insert(line.productCode, i);
                out << SerialAdd{line.productCode, line.productName, {}};
            }
            if (!out[i].serials.contains(s))
                out[i].serials << s;
        }
    }
    return out;
}

double paidBeforeEdit(const PurchaseTransactionModel& stored) {
    return stored.totalAmount.value_or(0) - stored.dueAmount.value_or(0);
}

bool editDueAccepted(const QString& dueText, double total) {
    if (dueText.trimmed().isEmpty())
        return true;
    const std::optional<double> due = readDecimal(dueText);
    // The isfinite test shuts out NaN and infinities. The 1e-9 lets a due equal to the total pass
    // despite rounding, and a negative total is taken as 0.
    return due && std::isfinite(*due) && *due >= 0 && *due <= std::max(total, 0.0) + 1e-9;
}

PurchaseTransactionModel editedPurchaseRecord(PurchaseTransactionModel corrected, const QString& dueText,
                                              const QString& paymentType, const QString& sellerName) {
    const double due = readDecimalOrZero(dueText);
    // Written as a negation so that a due that compares with nothing also counts as paid, in step
    // with the 0 stored below.
    corrected.isPaid = !(due > 0);
    corrected.dueAmount = due > 0 ? due : 0.0;
    corrected.returnAmount = 0.0;
    corrected.paymentType = paymentType;
    corrected.sellerName = sellerName;
    return corrected;
}

} // namespace tindrel
