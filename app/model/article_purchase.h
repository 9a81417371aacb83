#pragma once

// An article purchase seen as a purchase: the purchase screens, their cart and
// the purchase services work on products and product purchases, and an
// article has the same fields, so an article purchase goes through them as
// one and is turned back into the article record where it is stored or shown
// (its invoice, the cash journal). A purchase line carries no model name:
// the lines of a purchase are made without one.

#include "model/product_models.h"
#include "model/trade_models.h"

#include <QList>

namespace tindrel {

ProductModel productOfArticle(const ArticleModel& article);
ArticleModel articleOfProduct(const ProductModel& product);
QList<ProductModel> productsOfArticles(const QList<ArticleModel>& articles);

PurchaseTransactionModel purchaseOfArticlePurchase(const PurchaseArticleTransactionModel& purchase);
PurchaseArticleTransactionModel articlePurchaseOf(const PurchaseTransactionModel& purchase);

} // namespace tindrel
