#pragma once

// The stock a corrected purchase moves, worked out from the purchase as stored
// (read fresh before anything is rewritten) and the corrected lines: per
// product, the units bought now less the units stored. Pure, so a press after
// a failure works out the same moves from the same two lists.

#include "model/product_models.h"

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

} // namespace tindrel
