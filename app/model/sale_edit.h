#pragma once

// What finishing a pending sale changes, free of widgets and network: the
// stock corrections between the lines as stored and as edited, and the
// payment figures of the edited sale.

#include "model/trade_models.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace tindrel {

// One product's correction. Quantities are netted per product code, so a code
// held on two lines moves once by the sum.
struct StockCorrection {
    QString code;
    QString name;
    qint64 back = 0;     // units to put back (> 0) or take out (< 0)
    QStringList serials; // serial numbers that leave the sale, back to the product
    QStringList taken;   // serial numbers new to the sale, taken off the product
    bool operator==(const StockCorrection&) const = default;
};

// The corrections from `stored` to `edited`, stored codes first in stored
// order, then codes new to the sale in edited order. Lines sold without stock
// keeping (productContext 1) move no stock, but their serial numbers still
// move. A code with nothing to move is left out.
QList<StockCorrection> stockCorrections(const QList<AddToCartModel>& stored, const QList<AddToCartModel>& edited);

// The payment page of an edited sale: what it shows for an amount paid.
struct EditPaymentFigures {
    double change = 0;
    double due = 0;
};
EditPaymentFigures editPaymentFigures(double paid, double total);

// The paid field typed: a text of digits only (or empty) is read; any other
// text leaves the figures as they were (none).
std::optional<double> typedPaid(const QString& text);

// The record an edited sale is stored as: the edited lines and totals with
// the payment of the page. The amount received stays the stored sale's; no
// change is stored; the sale is no longer pending; whoever edits is the seller.
SaleTransactionModel editedSaleRecord(SaleTransactionModel edited, double due, const QString& paymentType,
                                      const QString& sellerName);

} // namespace tindrel
