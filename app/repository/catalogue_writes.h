#pragma once

// Every write of the catalogue screens, forms and pop-ups: one product, one
// category, brand or unit, on the signed-in shop's node. Each answers a
// WriteResult and throws nothing; the creates are exactly-once
// (ExactWrites::create).

#include "core/http/cloud_request.h"
#include "core/util/json.h"
#include "core/write_result.h"
#include "model/product_models.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <qcoro/qcorotask.h>

namespace tindrel::CatalogueWrites {

// Stores a new product under `key`, a new key when empty; the result's key is
// the product's. A caller that may press again after an unclear outcome keeps
// the key and passes it again: the product is then stored once.
QCoro::Task<WriteResult> postProduct(ProductModel product, QString key = {});
// PATCH the given keys of one product.
QCoro::Task<WriteResult> patchProduct(QString key, Json fields);
QCoro::Task<WriteResult> deleteProduct(QString key);
// PATCHes "productCategory" of each product in turn and stops at the first
// failure, which it gives; written when every product was.
QCoro::Task<WriteResult> patchProductsCategory(QStringList keys, QString category);

// The article catalogue ("Articles"): a new article is stored in the product
// record's shape, under `key` as postProduct does.
QCoro::Task<WriteResult> postArticle(ProductModel article, QString key = {});
// PATCH the given keys of one article.
QCoro::Task<WriteResult> patchArticle(QString key, Json fields);
QCoro::Task<WriteResult> deleteArticle(QString key);
// An edit of an article that also changed its serial numbers: the numbers
// `added` and `removed` by the edit are applied to the list stored now (one a
// purchase may have grown meanwhile), with `fields` in the same conditional
// write, exactly once under `changeId`. BadInput when the article is gone.
QCoro::Task<WriteResult> patchArticleWithSerials(QString key, Json fields, QStringList added, QStringList removed,
                                                 QString changeId);

QCoro::Task<WriteResult> postCategory(CategoryModel category, QString key = {});
QCoro::Task<WriteResult> patchCategory(QString key, Json fields);
QCoro::Task<WriteResult> deleteCategory(QString key);
QCoro::Task<WriteResult> postBrand(BrandsModel brand, QString key = {});
QCoro::Task<WriteResult> postUnit(UnitModel unit, QString key = {});

// Posts the category "General" (no variations) when the shop's "Categories"
// node reads as empty; a failed read, a failed post or a shop that already has
// categories posts nothing. At most one post per shop and run, even when the
// empty list is seen again while the first post is on its way. True when it posted.
QCoro::Task<bool> postGeneralCategoryIfNone();
// Forgets which shops got their default category (tests, sign-out).
void resetGeneralCategoryGuard();

} // namespace tindrel::CatalogueWrites
