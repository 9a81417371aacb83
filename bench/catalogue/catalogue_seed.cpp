/*
 * Seeds product entries 0 to count-1 by handing their batch function to the shared seeder.
 */
#include "catalogue_seed.h"

#include "big_shop.h"

namespace bench {

bool seedCatalogue(CloudFixture& cloud, const QString& shopKey, const QString& idToken, int count) {
    return big_shop::seed(cloud, shopKey, idToken, big_shop::products, 0, count);
}

} // namespace bench
