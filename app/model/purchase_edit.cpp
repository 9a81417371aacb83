#include "purchase_edit.h"

#include "core/util/numbers.h"

#include <QHash>
#include <QStringList>

namespace tindrel {

namespace {

struct Units {
    QStringList order; // codes in order of first appearance
    QHash<QString, qint64> count;
    QHash<QString, QString> name;
};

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
        const qint64 delta = after.count.value(code, 0) - before.count.value(code);
        if (delta < 0)
            decreases << StockMove{code, before.name.value(code), delta};
        else if (delta > 0)
            increases << StockMove{code, before.name.value(code), delta};
    }
    for (const QString& code : after.order) {
        if (!before.count.contains(code) && after.count.value(code) > 0)
            added << StockMove{code, after.name.value(code), after.count.value(code)};
    }
    return decreases + added + increases;
}

} // namespace tindrel
