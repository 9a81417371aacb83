#include "article_forms.h"

#include "shell/frame/nav_table.h"
#include "shell/frame/navigator.h"

namespace tindrel {

using product::ItemKind;

AddArticle::AddArticle(QStringList takenNames, QStringList takenCodes, int sidebarPosition, QWidget* parent)
    : AddProduct(ItemKind::Article, std::move(takenNames), std::move(takenCodes), sidebarPosition, parent) {}

AddArticle* openAddArticle(QWidget* context, QStringList takenNames, QStringList takenCodes, int sidebarPosition) {
    auto* page = new AddArticle(std::move(takenNames), std::move(takenCodes), sidebarPosition);
    shell::pushPage(context, page);
    return page;
}

EditArticle::EditArticle(const ArticleModel& article, QStringList takenNames, QWidget* parent)
    : EditProduct(ItemKind::Article, productShapeOf(article), std::move(takenNames), {}, shell::NavIndex::kProducts,
                  parent) {}

ProductModel productShapeOf(const ArticleModel& a) {
    ProductModel p(a.productName, a.productCategory, a.size, a.color, a.weight, a.capacity, a.type, a.warranty,
                   a.brandName, a.productCode, a.productStock, a.productUnit, a.productSalePrice,
                   a.productPurchasePrice, a.productDiscount, a.productWholeSalePrice, a.productDealerPrice,
                   a.productManufacturer, a.productPicture, a.serialNumber, std::nullopt);
    p.keyId = a.keyId;
    return p;
}

} // namespace tindrel
