#pragma once

// The big shop every big-shop benchmark loads: products, sales whose cart
// lines are stored as the point of sale writes them (each line its own JSON
// text inside the sale), purchases, article purchases, parties and the cash
// journal. Entries go under push-like keys that sort in creation order; the
// same index always gives the same entry, so a node can be seeded in batches
// or grown later.

#include <QByteArray>
#include <QString>

class CloudFixture;

namespace bench::big_shop {

// The shop of the figures: 20 000 products, 200 000 sales of three lines.
struct Size {
    int products = 20000;
    int sales = 200000;
    int linesPerSale = 3;
    int purchases = 20000;
    int parties = 2000;
    int journal = 200000;
};

// The JSON object text {key: entry, ...} of entries first .. first+count-1.
using Batch = QByteArray (*)(int first, int count);
QByteArray products(int first, int count);
QByteArray sales(int first, int count); // three lines each, products of a 20 000-product catalogue
QByteArray purchases(int first, int count);
QByteArray articlePurchases(int first, int count); // two article lines each, one in five partly owed
QByteArray parties(int first, int count);          // customers, one supplier in ten
QByteArray journal(int first, int count);          // one entry per sale, the sale inside as the journal keeps it

// The node each batch fills.
QString nodeOf(Batch batch);

// Writes entries from .. to-1 of a node into the shop, in batches. False on
// the first write the database refuses.
bool seed(CloudFixture& cloud, const QString& shopKey, const QString& idToken, Batch batch, int from, int to);
// The whole shop of `size`.
bool seedShop(CloudFixture& cloud, const QString& shopKey, const QString& idToken, const Size& size = Size());

} // namespace bench::big_shop
