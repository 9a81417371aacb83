/*
 * Converts products, articles, categories, brands and units between stored JSON records and their
 * structs. Products and articles go from fromJson through a Members view to read, and share one
 * template for their common fields; the three smaller models read the JSON object directly. A
 * malformed serial number list, or a product time text that does not parse, throws
 * RecordReadError, which nothing here catches, so the caller gets no half-read record. Each toJson
 * takes "time" from write::timeStamp(), not from what was read.
 */
#include "model/product_models.h"

#include "core/util/numbers.h"
#include "model/record_reading.h"

namespace tindrel {

namespace {

QStringList readSerialNumbers(const Members& object) {
    QStringList serials;
    const MemberView member = object.member("serialNumber");
    // A record without the field is accepted and simply has no serial numbers; the refusals below
    // concern a field that is there with the wrong shape.
    if (!member.present())
        return serials;
    if (member.kind != MemberView::Kind::Array)
        throw RecordReadError("serialNumber");
    const Json list = member.toJson();
    for (const Json& item : list) {
        // One item that is not text refuses the whole list, and with it the record. Skipping it
        // would silently lose a serial number at the next save.
        if (!item.is_string())
            throw RecordReadError("serialNumber");
        serials.append(stringValue(item));
    }
    return serials;
}

// Products written by older screens may carry "time" as text.
qint64 readProductTime(const Members& object) {
    const MemberView value = object.member("time");
    if (!value.present())
        return 0;
    // An integer can arrive as a signed or an unsigned kind, each held in its own member, so the
    // kind decides which one is read.
    if (value.isInteger())
        return value.kind == MemberView::Kind::Integer ? qint64(value.integer) : qint64(value.unsignedInteger);
    if (value.kind == MemberView::Kind::String) {
        // Text that parses as an integer, such as "1500", is taken as that number; other text
        // throws.
        if (const auto parsed = parseIntegerText(value.string()))
            return *parsed;
        throw RecordReadError("time");
    }
    // A value that is neither integer nor text, a list for instance, counts as 0 and does not
    // refuse the record.
    return 0;
}

// The fields products and articles share, from the category to the serial numbers.
template <typename Item> void readStockItemFields(const Members& o, Item& p) {
    // This compiles for both models because they give these members the same names. A field added
    // here must exist in both structs and be written by both toJson functions. productName is left
    // to the callers, which read it with requiredText.
    p.productCategory = fields::textual(o, "productCategory");
    p.size = fields::textual(o, "size");
    p.color = fields::textual(o, "color");
    p.weight = fields::textual(o, "weight");
    p.capacity = fields::textual(o, "capacity");
    p.type = fields::textual(o, "type");
    p.warranty = fields::textual(o, "warranty");
    p.brandName = fields::textual(o, "brandName");
    p.productCode = fields::textual(o, "productCode");
    p.productStock = fields::textual(o, "productStock");
    p.productUnit = fields::textual(o, "productUnit");
    p.productSalePrice = fields::textual(o, "productSalePrice");
    p.productPurchasePrice = fields::textual(o, "productPurchasePrice");
    p.productDiscount = fields::textual(o, "productDiscount");
    p.productWholeSalePrice = fields::textual(o, "productWholeSalePrice");
    p.productDealerPrice = fields::textual(o, "productDealerPrice");
    p.productManufacturer = fields::textual(o, "productManufacturer");
    p.productPicture = fields::textual(o, "productPicture");
    // This can throw after the other fields are filled; the item is a local of the calling read,
    // so it is discarded with them.
    p.serialNumber = readSerialNumbers(o);
}

} // namespace

// Nineteen QString parameters come in a row, so the compiler cannot notice two swapped arguments,
// such as size and color. Inside the parentheses of the initialisers a name means the parameter,
// which is moved from and should not be used afterwards. createAt comes before itemCode among the
// parameters, though the initialisers list them the other way round. time is not a parameter and
// has to be set separately.
ProductModel::ProductModel(QString productName, QString productCategory, QString size, QString color, QString weight,
                           QString capacity, QString type, QString warranty, QString brandName, QString productCode,
                           QString productStock, QString productUnit, QString productSalePrice,
                           QString productPurchasePrice, QString productDiscount, QString productWholeSalePrice,
                           QString productDealerPrice, QString productManufacturer, QString productPicture,
                           QStringList serialNumber, std::optional<qint64> productContext,
                           std::optional<QString> createAt, std::optional<QString> itemCode)
    : productName(std::move(productName))
    , productCategory(std::move(productCategory))
    , size(std::move(size))
    , color(std::move(color))
    , weight(std::move(weight))
    , capacity(std::move(capacity))
    , type(std::move(type))
    , warranty(std::move(warranty))
    , brandName(std::move(brandName))
    , productCode(std::move(productCode))
    , productStock(std::move(productStock))
    , productUnit(std::move(productUnit))
    , productSalePrice(std::move(productSalePrice))
    , productPurchasePrice(std::move(productPurchasePrice))
    , productDiscount(std::move(productDiscount))
    , productWholeSalePrice(std::move(productWholeSalePrice))
    , productDealerPrice(std::move(productDealerPrice))
    , productManufacturer(std::move(productManufacturer))
    , productPicture(std::move(productPicture))
    , serialNumber(std::move(serialNumber))
    , productContext(productContext)
    , itemCode(std::move(itemCode))
    , createAt(std::move(createAt)) {}

// The field rules live in read, so a record that reaches it through another kind of Members view
// is treated the same way.
ProductModel ProductModel::fromJson(const Json& json) {
    return read(JsonMembers(fields::object(json)));
}

ProductModel ProductModel::read(const Members& o) {
    ProductModel p;
    // Read first, so an unreadable time text refuses the record before any other field is looked
    // at.
    p.time = readProductTime(o);
    // These three stay optional in the struct, so a missing value remains distinct from an empty
    // text or a zero.
    p.itemCode = fields::optionalText(o, "itemCode");
    p.createAt = fields::optionalText(o, "createAt");
    p.productContext = fields::optionalInteger(o, "productContext");
    p.productName = fields::requiredText(o, "productName");
    readStockItemFields(o, p);
    return p;
}

Json ProductModel::toJson() const {
    Json j = Json::object();
    j["productName"] = jsonString(productName);
    // productContext, createAt and itemCode keep their keys even without a value, because orNull
    // stands in for it.
    j["productContext"] = write::orNull(productContext);
    j["productCategory"] = jsonString(productCategory);
    j["createAt"] = write::orNull(createAt);
    j["size"] = jsonString(size);
    j["color"] = jsonString(color);
    j["weight"] = jsonString(weight);
    j["capacity"] = jsonString(capacity);
    j["type"] = jsonString(type);
    j["warranty"] = jsonString(warranty);
    j["brandName"] = jsonString(brandName);
    j["productCode"] = jsonString(productCode);
    j["productStock"] = jsonString(productStock);
    j["productUnit"] = jsonString(productUnit);
    j["productSalePrice"] = jsonString(productSalePrice);
    j["productPurchasePrice"] = jsonString(productPurchasePrice);
    j["productDiscount"] = jsonString(productDiscount);
    j["productWholeSalePrice"] = jsonString(productWholeSalePrice);
    j["productDealerPrice"] = jsonString(productDealerPrice);
    j["productManufacturer"] = jsonString(productManufacturer);
    j["productPicture"] = jsonString(productPicture);
    // This has to stay a list of texts: readSerialNumbers refuses any other shape, and the product
    // could then not be loaded again.
    j["serialNumber"] = write::stringArray(serialNumber);
    // The product's own time member is not used here, so reading a product and writing it back
    // does not carry the old time over.
    j["time"] = write::timeStamp();
    j["itemCode"] = write::orNull(itemCode);
    return j;
}

// Takes the same first twenty arguments in the same order as ProductModel, with the same risk of
// swapped texts. productModel is not among them and must be assigned after construction.
ArticleModel::ArticleModel(QString productName, QString productCategory, QString size, QString color, QString weight,
                           QString capacity, QString type, QString warranty, QString brandName, QString productCode,
                           QString productStock, QString productUnit, QString productSalePrice,
                           QString productPurchasePrice, QString productDiscount, QString productWholeSalePrice,
                           QString productDealerPrice, QString productManufacturer, QString productPicture,
                           QStringList serialNumber)
    : productName(std::move(productName))
    , productCategory(std::move(productCategory))
    , size(std::move(size))
    , color(std::move(color))
    , weight(std::move(weight))
    , capacity(std::move(capacity))
    , type(std::move(type))
    , warranty(std::move(warranty))
    , brandName(std::move(brandName))
    , productCode(std::move(productCode))
    , productStock(std::move(productStock))
    , productUnit(std::move(productUnit))
    , productSalePrice(std::move(productSalePrice))
    , productPurchasePrice(std::move(productPurchasePrice))
    , productDiscount(std::move(productDiscount))
    , productWholeSalePrice(std::move(productWholeSalePrice))
    , productDealerPrice(std::move(productDealerPrice))
    , productManufacturer(std::move(productManufacturer))
    , productPicture(std::move(productPicture))
    , serialNumber(std::move(serialNumber)) {}

ArticleModel ArticleModel::fromJson(const Json& json) {
    return read(JsonMembers(fields::object(json)));
}

ArticleModel ArticleModel::read(const Members& o) {
    ArticleModel a;
    // Unlike a product, an article keeps no time: the result is dropped, and the field goes
    // through the shared integer reader instead of readProductTime, so the two models need not
    // accept the same values.
    fields::integerOrAbsent(o, "time");
    a.productName = fields::requiredText(o, "productName");
    // The one field an article has beyond those it shares with products.
    a.productModel = fields::optionalText(o, "productModel");
    readStockItemFields(o, a);
    return a;
}

// Has no productContext, createAt or itemCode key, and adds productModel, which goes through
// orNull when there is none.
Json ArticleModel::toJson() const {
    Json j = Json::object();
    j["productName"] = jsonString(productName);
    j["productCategory"] = jsonString(productCategory);
    j["size"] = jsonString(size);
    j["color"] = jsonString(color);
    j["weight"] = jsonString(weight);
    j["capacity"] = jsonString(capacity);
    j["type"] = jsonString(type);
    j["warranty"] = jsonString(warranty);
    j["brandName"] = jsonString(brandName);
    j["productCode"] = jsonString(productCode);
    j["productStock"] = jsonString(productStock);
    j["productUnit"] = jsonString(productUnit);
    j["productModel"] = write::orNull(productModel);
    j["productSalePrice"] = jsonString(productSalePrice);
    j["productPurchasePrice"] = jsonString(productPurchasePrice);
    j["productDiscount"] = jsonString(productDiscount);
    j["productWholeSalePrice"] = jsonString(productWholeSalePrice);
    j["productDealerPrice"] = jsonString(productDealerPrice);
    j["productManufacturer"] = jsonString(productManufacturer);
    j["productPicture"] = jsonString(productPicture);
    // Same shape as for products, since both are read back by readSerialNumbers.
    j["serialNumber"] = write::stringArray(serialNumber);
    j["time"] = write::timeStamp();
    return j;
}

// The members have short names but the keys carry a "variation" prefix, so size is stored under
// "variationSize". The same mapping is spelled out again in toJson, and the two must change
// together.
CategoryModel CategoryModel::fromJson(const Json& json) {
    const Json& o = fields::object(json);
    CategoryModel c;
    // The name falls back to an empty text and the flags to false, so a record with just a name
    // reads as a category without variations.
    c.categoryName = fields::textOr(o, "categoryName", QString());
    c.size = fields::flagOr(o, "variationSize", false);
    c.color = fields::flagOr(o, "variationColor", false);
    c.capacity = fields::flagOr(o, "variationCapacity", false);
    c.type = fields::flagOr(o, "variationType", false);
    c.weight = fields::flagOr(o, "variationWeight", false);
    c.warranty = fields::flagOr(o, "variationWarranty", false);
    fields::integerOrAbsent(o, "time");
    return c;
}

Json CategoryModel::toJson() const {
    Json j = Json::object();
    j["categoryName"] = jsonString(categoryName);
    // All six flags are written, false ones included, so a saved category does not lean on the
    // fallbacks of fromJson.
    j["variationSize"] = size;
    j["variationColor"] = color;
    j["variationCapacity"] = capacity;
    j["variationType"] = type;
    j["variationWeight"] = weight;
    j["variationWarranty"] = warranty;
    j["time"] = write::timeStamp();
    return j;
}

BrandsModel BrandsModel::fromJson(const Json& json) {
    const Json& o = fields::object(json);
    BrandsModel b;
    // A brand's name is read as required, where a category's falls back to an empty text.
    b.brandName = fields::requiredText(o, "brandName");
    // The value is not kept, as in the category and unit readers; toJson supplies a new one.
    fields::integerOrAbsent(o, "time");
    return b;
}

Json BrandsModel::toJson() const {
    Json j = Json::object();
    j["brandName"] = jsonString(brandName);
    j["time"] = write::timeStamp();
    return j;
}

UnitModel UnitModel::fromJson(const Json& json) {
    const Json& o = fields::object(json);
    UnitModel u;
    // Read with textual and not requiredText, so the rule for a unit's name is not the one for a
    // brand's.
    u.unitName = fields::textual(o, "unitName");
    fields::integerOrAbsent(o, "time");
    return u;
}

Json UnitModel::toJson() const {
    Json j = Json::object();
    // Must stay the key that fromJson reads, as it is the only content of a unit besides the time.
    j["unitName"] = jsonString(unitName);
    j["time"] = write::timeStamp();
    return j;
}

} // namespace tindrel
