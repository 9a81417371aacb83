#pragma once

// Products shaped as the forms write them, for the catalogue benchmark and demo.

#include <QByteArray>

class CloudFixture;

namespace bench {

// The JSON object text {key: product, ...} of products first .. first+count-1.
QByteArray catalogueBatch(int first, int count);
// Writes `count` products into the shop's "Products" node, in batches.
bool seedCatalogue(CloudFixture& cloud, const QString& shopKey, const QString& idToken, int count);

} // namespace bench
