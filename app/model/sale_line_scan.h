#pragma once

// The few fields of a sale's lines that figures add up (best sellers, the
// purchase cost of what was sold), read for many sales at once straight from
// the line texts the sales keep unread. Nothing is kept: the sales' lines stay
// unread, so a figure over a big shop neither parses each line into a full
// record nor holds those records afterwards. A sale's lines count exactly as
// when they are read in full: all of them, or none when one cannot be read.

#include "model/trade_models.h"

#include <QList>
#include <QString>
#include <functional>
#include <string_view>
#include <vector>

namespace tindrel {

struct SaleLineFigures {
    QString name;    // product_name; empty when none
    QString product; // product_id in its textual form, or the name when there is no code
    qint64 quantity = 0;
    double subTotal = 0;      // toNum of sub_total
    double unitPrice = 0;     // toNum of unit_price
    double purchasePrice = 0; // toNum of productPurchasePrice
};

// The figures of one line already read.
SaleLineFigures saleLineFigures(const AddToCartModel& line);

// Calls `visit` with the position of each sale of `sales` that `wanted`
// chooses (every sale when it is empty) and has lines that read, in list
// order, with its lines. Sales without lines, or whose lines cannot be read,
// are not visited.
using SaleLinesVisit = std::function<void(qsizetype sale, const QList<SaleLineFigures>& lines)>;
void scanSaleLines(const QList<SaleTransactionModel>& sales, const std::function<bool(qsizetype sale)>& wanted,
                   const SaleLinesVisit& visit);

// The same figures with the name and product in UTF-8, valid during the visit
// only: for a figure over many lines that would rather not make two texts per
// line. Two lines have the same product exactly when their bytes are equal.
struct SaleLineBytes {
    std::string_view name; // empty when none
    std::string_view product;
    qint64 quantity = 0;
    double subTotal = 0;
    double unitPrice = 0;
    double purchasePrice = 0;
};
using SaleLineBytesVisit = std::function<void(qsizetype sale, const std::vector<SaleLineBytes>& lines)>;
void scanSaleLineBytes(const QList<SaleTransactionModel>& sales, const std::function<bool(qsizetype sale)>& wanted,
                       const SaleLineBytesVisit& visit);

} // namespace tindrel
