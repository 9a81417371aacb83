#pragma once

// The stock a corrected purchase moves, worked out from the purchase as stored
// (read fresh before anything is rewritten) and the corrected lines: per
// product, the units bought now less the units stored. Pure, so a press after
// a failure works out the same moves from the same two lists.

#include "model/product_models.h"
#include "model/trade_models.h"

#include <QList>
#include <QString>

namespace tindrel {

struct StockMove {
    QString code; // the product's code
    QString name;
    qint64 delta = 0; // units to add to the stock (below 0: to take off)
};

// One move per product whose bought units changed, quantities read as whole
// numbers (any other text counts 0) and summed per code, so two lines of one
// product count once each: first the decreases in stored order, then the
// products new to the purchase in corrected order, then the other increases in
// stored order.
QList<StockMove> purchaseStockMoves(const QList<ProductModel>& stored, const QList<ProductModel>& corrected);

// Serial numbers a corrected product brings that its stored lines did not
// hold, by product code in corrected order; blank ones and codes with none
// are left out. Numbers of the stored lines are never added again: they may
// have been sold since.
struct SerialAdd {
    QString code;
    QString name;
    QStringList serials;
};
QList<SerialAdd> purchaseSerialAdds(const QList<ProductModel>& stored, const QList<ProductModel>& corrected);

// What the supplier had been paid before the edit: the stored total less the stored due.
double paidBeforeEdit(const PurchaseTransactionModel& stored);

// The record an edited purchase is stored as: the corrected lines, total and
// discount with the payment page's due (the decimal reading of its text; 0
// and paid when not above 0), its payment type and whoever edits as seller.
// The change is not kept; the amount paid, the supplier, number and date stay
// the stored ones.
// Whether the due typed on the edit payment page may be stored: empty (0), or
// a number from 0 to the corrected total ("NaN" and "Infinity" are none).
bool editDueAccepted(const QString& dueText, double total);

PurchaseTransactionModel editedPurchaseRecord(PurchaseTransactionModel corrected, const QString& dueText,
                                              const QString& paymentType, const QString& sellerName);

} // namespace tindrel
