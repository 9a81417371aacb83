#pragma once

#include "model/product_models.h"

#include <QList>
#include <exception>
#include <memory>
#include <qcoro/qcorotask.h>

namespace tindrel {

// The catalogue's lists: "Products", "Categories", "Brands" and "Units". Every
// method catches its failures and ends with the records read so far; where
// `failure` is given, a caught failure is also left there.
class ProductRepo {
public:
    // Status 200 only; keys kept.
    QCoro::Task<QList<ProductModel>> getAllProduct(std::shared_ptr<std::exception_ptr> failure = {}) const;
    // Status 200 only; keys kept.
    QCoro::Task<QList<CategoryModel>> getAllCategory(std::shared_ptr<std::exception_ptr> failure = {}) const;
    // Read whatever the status; no keys.
    QCoro::Task<QList<BrandsModel>> getAllBrands() const;
    // Status 200 only; no keys.
    QCoro::Task<QList<UnitModel>> getAllUnits() const;
};

ProductRepo& productRepo();

} // namespace tindrel
