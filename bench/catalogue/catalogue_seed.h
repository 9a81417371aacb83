#pragma once

// The big shop's products (bench/big_shop), for the catalogue benchmark and demo.

#include <QString>

class CloudFixture;

namespace bench {

// Writes `count` products into the shop's "Products" node, in batches.
bool seedCatalogue(CloudFixture& cloud, const QString& shopKey, const QString& idToken, int count);

} // namespace bench
