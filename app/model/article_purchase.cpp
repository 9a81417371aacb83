/*
 * Converts between the article and product forms of an item and of a purchase by copying matching
 * fields. Two private templates hold the field lists and serve both directions; the public
 * functions choose the types and convert the lines one by one, in order. The results are separate
 * values, and the sources are not changed.
 */
#include "model/article_purchase.h"

namespace tindrel {

namespace {

// The fields products and articles share.
template <typename To, typename From> To sameFields(const From& from) {
    // The target type is named by the caller and the source type is deduced. A field missing from
    // this list keeps its default in the result without an error, so a field added to both types
    // must be added here too.
    To to;
    to.productName = from.productName;
    to.productCategory = from.productCategory;
    to.size = from.size;
    to.color = from.color;
    to.weight = from.weight;
    to.capacity = from.capacity;
    to.type = from.type;
    to.warranty = from.warranty;
    to.brandName = from.brandName;
    to.productCode = from.productCode;
    to.productStock = from.productStock;
    to.productUnit = from.productUnit;
    to.productSalePrice = from.productSalePrice;
    to.productPurchasePrice = from.productPurchasePrice;
    to.productDiscount = from.productDiscount;
    to.productWholeSalePrice = from.productWholeSalePrice;
    to.productDealerPrice = from.productDealerPrice;
    to.productManufacturer = from.productManufacturer;
    to.productPicture = from.productPicture;
    to.serialNumber = from.serialNumber;
    to.keyId = from.keyId;
    return to;
}

// Copies what the two purchase records share, apart from productList: its element type differs, so
// the callers convert it afterwards.
template <typename To, typename From> To samePurchase(const From& from) {
    To to(from.customerName, from.customerPhone, from.customerType, from.discountAmount, from.invoiceNumber,
          from.purchaseDate);
    to.totalAmount = from.totalAmount;
    to.amountReceipt = from.amountReceipt;
    to.dueAmount = from.dueAmount;
    to.returnAmount = from.returnAmount;
    to.isPaid = from.isPaid;
    to.paymentType = from.paymentType;
    to.sellerName = from.sellerName;
    to.keyId = from.keyId;
    return to;
}

} // namespace

ProductModel productOfArticle(const ArticleModel& article) {
    return sameFields<ProductModel>(article);
}

ArticleModel articleOfProduct(const ProductModel& product) {
    return sameFields<ArticleModel>(product);
}

QList<ProductModel> productsOfArticles(const QList<ArticleModel>& articles) {
    QList<ProductModel> out;
    out.reserve(articles.size());
    for (const ArticleModel& a : articles)
        out << productOfArticle(a);
    return out;
}

PurchaseTransactionModel purchaseOfArticlePurchase(const PurchaseArticleTransactionModel& purchase) {
    PurchaseTransactionModel out = samePurchase<PurchaseTransactionModel>(purchase);
    // The list is assigned only when the source has one, so a purchase without a list stays
    // distinct from one whose list is empty. articlePurchaseOf keeps the same rule.
    if (purchase.productList)
        out.productList = productsOfArticles(*purchase.productList);
    return out;
}

PurchaseArticleTransactionModel articlePurchaseOf(const PurchaseTransactionModel& purchase) {
    PurchaseArticleTransactionModel out = samePurchase<PurchaseArticleTransactionModel>(purchase);
    if (purchase.productList) {
        QList<ArticleModel> lines;
        for (const ProductModel& p : *purchase.productList)
            lines << articleOfProduct(p);
        out.productList = lines;
    }
    return out;
}

} // namespace tindrel
