#pragma once

#include "model/product_models.h"

#include <QList>
#include <qcoro/qcorotask.h>

namespace tindrel {

// The catalogue's lists: "Products", "Categories", "Brands" and "Units". Every
// method catches its failures and ends with the records read so far.
class ProductRepo {
public:
    // Status 200 only; keys kept.
    QCoro::Task<QList<ProductModel>> getAllProduct() const;
    // Status 200 only; keys kept.
    QCoro::Task<QList<CategoryModel>> getAllCategory() const;
    // Read whatever the status; no keys.
    QCoro::Task<QList<BrandsModel>> getAllBrands() const;
    // Status 200 only; no keys.
    QCoro::Task<QList<UnitModel>> getAllUnits() const;
};

ProductRepo& productRepo();

} // namespace tindrel
