/*
 * Turns an edited pending sale into what has to be stored: the stock movements per product code,
 * the change or due for an amount paid, and the final record. The functions share no state and
 * work on their arguments alone. stockCorrections compares both line lists; editedSaleRecord takes
 * the due as given and recounts the units itself.
 */
#include "sale_edit.h"

#include "core/util/numbers.h"
#include "model/cart.h"

#include <QHash>
#include <QRegularExpression>

namespace tindrel {

namespace {

// A line without a product id gets the empty code. Such lines are tallied together, then skipped
// when the corrections are built.
QString codeOf(const AddToCartModel& line) {
    return line.productId ? textualForm(*line.productId) : QString();
}

struct Tally {
    QString name;
    qint64 stored = 0;
    qint64 edited = 0;
    QStringList storedSerials;
    QStringList editedSerials;
    bool noStock = false;
};

} // namespace

QList<StockCorrection> stockCorrections(const QList<AddToCartModel>& stored, const QList<AddToCartModel>& edited) {
    QStringList order;
    QHash<QString, Tally> tally;
    // The name comes from the first line met with the code. The returned reference may dangle once
    // another code is inserted, so each loop fetches it anew per line.
    auto entry = [&](const AddToCartModel& line) -> Tally& {
        const QString code = codeOf(line);
        if (!tally.contains(code)) {
            order << code;
            tally[code].name = line.productName.value_or(QString());
        }
        Tally& t = tally[code];
        // One such line on either side marks the whole code.
        if (line.productContext == 1)
            t.noStock = true;
        return t;
    };
    for (const AddToCartModel& line : stored) {
        Tally& t = entry(line);
        t.stored += line.quantity;
        t.storedSerials << line.serialNumbers();
    }
    for (const AddToCartModel& line : edited) {
        Tally& t = entry(line);
        t.edited += line.quantity;
        t.editedSerials << line.serialNumbers();
    }
    QList<StockCorrection> out;
    for (const QString& code : order) {
        const Tally& t = tally[code];
        if (code.isEmpty())
            continue;
        StockCorrection c;
        c.code = code;
        c.name = t.name;
        // Stored 5 and edited 3 gives 2 to put back; stored 2 and edited 6 gives -4.
        c.back = t.noStock ? 0 : t.stored - t.edited;
        for (const QString& serial : t.storedSerials) {
            if (!t.editedSerials.contains(serial) && !c.serials.contains(serial))
                c.serials << serial;
        }
        for (const QString& serial : t.editedSerials) {
            if (!t.storedSerials.contains(serial) && !c.taken.contains(serial))
                c.taken << serial;
        }
        if (c.back != 0 || !c.serials.isEmpty() || !c.taken.isEmpty())
            out << c;
    }
    return out;
}

EditPaymentFigures editPaymentFigures(double paid, double total) {
    EditPaymentFigures f;
    if (paid > total)
        f.change = paid - total;
    else
        f.due = total - paid;
    return f;
}

std::optional<double> typedPaid(const QString& text) {
    static const QRegularExpression digits(QStringLiteral("^[0-9]*$"));
    // Empty text gives none here, although the pattern alone would match it.
    if (text.isEmpty() || !digits.match(text).hasMatch())
        return std::nullopt;
    return readDecimalOrZero(text);
}

SaleTransactionModel editedSaleRecord(SaleTransactionModel edited, double due, const QString& paymentType,
                                      const QString& sellerName) {
    // A due of 0 or less counts as paid and is stored as 0.
    edited.isPaid = !(due > 0);
    edited.dueAmount = due > 0 ? due : 0.0;
    edited.returnAmount = 0.0;
    edited.paymentType = paymentType;
    edited.pending = false;
    edited.isCanceled.reset();
    edited.sellerName = sellerName;
    qint64 quantity = 0;
    if (edited.productList) {
        for (const AddToCartModel& line : *edited.productList)
            quantity += line.quantity;
    }
    edited.totalQuantity = quantity;
    // Computed from the record itself, so it stays after the assignments above.
    edited.lossProfit = lossProfitOf(edited);
    return edited;
}

} // namespace tindrel
