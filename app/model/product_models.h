#pragma once

// Stock items and the lists that classify them: nodes "Products", "Articles",
// "Categories", "Brands" and "Units". Stock and prices are stored as text.

#include "core/util/json.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace tindrel {

class Members;

struct ProductModel {
    QString productName;
    QString productCategory; // "null" when the product has none
    QString size;
    QString color;
    QString weight;
    QString capacity;
    QString type;
    QString warranty;
    QString brandName;
    QString productCode; // carried by cart lines as their product id
    QString productStock;
    QString productUnit;
    QString productSalePrice;
    QString productPurchasePrice;
    QString productDiscount;
    QString productWholeSalePrice;
    QString productDealerPrice;
    QString productManufacturer;
    QString productPicture;
    QStringList serialNumber;
    std::optional<qint64> productContext; // 1: sold without stock keeping
    std::optional<qint64> time;           // as read; toJson stamps the current time instead
    std::optional<QString> keyId;         // database key, never written
    std::optional<QString> itemCode;
    std::optional<QString> createAt;

    ProductModel() = default;
    ProductModel(QString productName, QString productCategory, QString size, QString color, QString weight,
                 QString capacity, QString type, QString warranty, QString brandName, QString productCode,
                 QString productStock, QString productUnit, QString productSalePrice, QString productPurchasePrice,
                 QString productDiscount, QString productWholeSalePrice, QString productDealerPrice,
                 QString productManufacturer, QString productPicture, QStringList serialNumber,
                 std::optional<qint64> productContext, std::optional<QString> createAt = std::nullopt,
                 std::optional<QString> itemCode = std::nullopt);

    static ProductModel fromJson(const Json& json);
    static ProductModel read(const Members& members);
    Json toJson() const;
};

struct ArticleModel {
    QString productName;
    QString productCategory;
    QString size;
    QString color;
    QString weight;
    QString capacity;
    QString type;
    QString warranty;
    QString brandName;
    QString productCode;
    QString productStock;
    QString productUnit;
    QString productSalePrice;
    QString productPurchasePrice;
    QString productDiscount;
    QString productWholeSalePrice;
    QString productDealerPrice;
    QString productManufacturer;
    QString productPicture;
    QStringList serialNumber;
    std::optional<QString> keyId;
    std::optional<QString> productModel; // read and written back as stored

    ArticleModel() = default;
    ArticleModel(QString productName, QString productCategory, QString size, QString color, QString weight,
                 QString capacity, QString type, QString warranty, QString brandName, QString productCode,
                 QString productStock, QString productUnit, QString productSalePrice, QString productPurchasePrice,
                 QString productDiscount, QString productWholeSalePrice, QString productDealerPrice,
                 QString productManufacturer, QString productPicture, QStringList serialNumber);

    static ArticleModel fromJson(const Json& json);
    // From the fields as the fast reader hands them: the article list is read in pages.
    static ArticleModel read(const Members& members);
    Json toJson() const;
};

struct CategoryModel {
    QString categoryName;
    bool size = false;
    bool color = false;
    bool weight = false;
    bool capacity = false;
    bool type = false;
    bool warranty = false;
    std::optional<QString> keyId;

    static CategoryModel fromJson(const Json& json);
    Json toJson() const;
};

struct BrandsModel {
    QString brandName;

    static BrandsModel fromJson(const Json& json);
    Json toJson() const;
};

struct UnitModel {
    QString unitName;

    static UnitModel fromJson(const Json& json);
    Json toJson() const;
};

} // namespace tindrel

// Big lists of these grow by moving their bytes, not by copying each record.
Q_DECLARE_TYPEINFO(tindrel::ProductModel, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(tindrel::ArticleModel, Q_RELOCATABLE_TYPE);
