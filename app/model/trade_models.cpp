#include "model/trade_models.h"

#include "model/record_reading.h"

namespace tindrel {

namespace {

// The stored array of line objects of a purchase.
template <typename Line> QList<Line> readLineObjects(QByteArrayView text) {
    const auto value = parseJson(text);
    if (!value || !value->is_array())
        throw RecordReadError("productList");
    QList<Line> lines;
    lines.reserve(qsizetype(value->size()));
    for (const Json& item : *value) {
        if (!item.is_object())
            throw RecordReadError("productList");
        lines.append(Line::fromJson(item));
    }
    return lines;
}

// Keeps the stored lines as text; only their being a list is checked now.
template <typename Line> LazyLines<Line> readLazyLines(const Members& o, typename LazyLines<Line>::Reader reader) {
    const MemberView list = o.member("productList");
    if (!list.present())
        return std::nullopt;
    if (list.kind != MemberView::Kind::Array)
        throw RecordReadError("productList");
    QByteArray text = list.json ? dumpJson(*list.json) : QByteArray(list.text.data(), qsizetype(list.text.size()));
    return LazyLines<Line>::fromText(std::move(text), reader);
}

// Lines that could not be read are written back as they were stored.
template <typename Line> std::optional<Json> unreadableLines(const LazyLines<Line>& lines) {
    if (!lines.unreadable())
        return std::nullopt;
    return parseJson(QByteArrayView(lines.unreadableText()));
}

template <typename Line> Json writeLineObjects(const LazyLines<Line>& lines) {
    if (auto stored = unreadableLines(lines))
        return std::move(*stored);
    if (!lines)
        return nullptr;
    Json array = Json::array();
    for (const Line& line : *lines)
        array.push_back(line.toJson());
    return array;
}

} // namespace

// ---- AddToCartModel

QStringList AddToCartModel::serialNumbers() const {
    QStringList serials;
    if (serialNumber && serialNumber->is_array()) {
        for (const Json& item : *serialNumber)
            serials.append(textualForm(item));
    }
    return serials;
}

void AddToCartModel::setSerialNumbers(const QStringList& serials) {
    serialNumber = write::stringArray(serials);
}

AddToCartModel AddToCartModel::fromMap(const Json& map) {
    const Json& o = fields::object(map);
    AddToCartModel line;
    line.uuid = fields::anyValue(o, "uuid");
    line.productId = fields::anyValue(o, "product_id");
    line.productName = fields::optionalText(o, "product_name");
    line.productBrandName = fields::anyValue(o, "product_brand_name");
    line.unitPrice = fields::anyValue(o, "unit_price");
    line.subTotal = fields::anyValue(o, "sub_total");
    line.uniqueCheck = fields::anyValue(o, "unique_check");
    line.quantity = fields::requiredInteger(o, "quantity");
    line.itemCartIndex = fields::requiredInteger(o, "item_cart_index");
    line.stock = fields::optionalInteger(o, "stock");
    line.productPurchasePrice = fields::anyValue(o, "productPurchasePrice");
    line.productContext = fields::optionalInteger(o, "productContext");
    line.productDetails = fields::anyValue(o, "product_details");
    line.serialNumber = fields::anyValue(o, "serialNumber");
    if (line.serialNumber && !line.serialNumber->is_array())
        throw RecordReadError("serialNumber");
    return line;
}

AddToCartModel AddToCartModel::fromJson(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return fromUtf8(QByteArrayView(utf8));
}

AddToCartModel AddToCartModel::fromUtf8(QByteArrayView text) {
    const auto map = parseJson(text);
    if (!map || !map->is_object())
        throw RecordReadError("productList");
    return fromMap(*map);
}

Json AddToCartModel::toMap() const {
    Json j = Json::object();
    j["uuid"] = write::orNull(uuid);
    j["product_id"] = write::orNull(productId);
    j["product_name"] = write::orNull(productName);
    j["product_brand_name"] = write::orNull(productBrandName);
    j["unit_price"] = write::orNull(unitPrice);
    j["sub_total"] = write::orNull(subTotal);
    j["unique_check"] = write::orNull(uniqueCheck);
    j["quantity"] = std::int64_t(quantity);
    j["item_cart_index"] = std::int64_t(itemCartIndex);
    j["stock"] = write::orNull(stock);
    j["productPurchasePrice"] = write::orNull(productPurchasePrice);
    j["productContext"] = write::orNull(productContext);
    j["product_details"] = write::orNull(productDetails);
    j["serialNumber"] = write::orNull(serialNumber);
    return j;
}

QString AddToCartModel::toJson() const {
    return dumpJsonText(toMap());
}

// ---- SaleTransactionModel

QList<AddToCartModel> AddToCartModel::readList(QByteArrayView arrayText) {
    const auto list = parseJson(arrayText);
    if (!list || !list->is_array())
        throw RecordReadError("productList");
    QList<AddToCartModel> lines;
    lines.reserve(qsizetype(list->size()));
    for (const Json& item : *list) {
        if (!item.is_string())
            throw RecordReadError("productList");
        const std::string& text = item.get_ref<const std::string&>();
        lines.append(AddToCartModel::fromUtf8(QByteArrayView(text.data(), qsizetype(text.size()))));
    }
    return lines;
}

SaleTransactionModel SaleTransactionModel::fromJson(const Json& json) {
    return read(JsonMembers(fields::object(json)));
}

SaleTransactionModel SaleTransactionModel::read(const Members& o) {
    SaleTransactionModel s;
    fields::integerOrAbsent(o, "time");
    s.customerName = fields::textOr(o, "customerName", QString());
    s.customerPhone = fields::textual(o, "customerPhone");
    s.invoiceNumber = fields::textual(o, "invoiceNumber");
    s.customerType = fields::textual(o, "customerType");
    s.purchaseDate = fields::textual(o, "purchaseDate");
    s.paymentType = fields::textual(o, "paymentType");
    s.lossProfit = fields::lenientAmount(o, "lossProfit");
    s.totalAmount = fields::lenientAmount(o, "totalAmount");
    s.discountAmount = fields::lenientAmount(o, "discountAmount");
    s.dueAmount = fields::lenientAmount(o, "dueAmount");
    s.returnAmount = fields::lenientAmount(o, "returnAmount");
    s.amountReceipt = fields::plainAmount(o, "amountReceipt");
    s.serviceCharge = fields::plainAmount(o, "serviceCharge");
    s.vat = fields::plainAmount(o, "vat");
    s.totalQuantity = fields::optionalInteger(o, "totalQuantity");
    s.isPaid = fields::optionalFlag(o, "isPaid");
    s.pending = fields::flagOr(o, "pending", false);
    s.isCanceled = fields::flagOr(o, "canceled", false);
    s.sellerName = fields::optionalText(o, "sellerName");

    s.productList = readLazyLines<AddToCartModel>(o, &AddToCartModel::readList);
    return s;
}

Json SaleTransactionModel::toJson() const {
    Json j = Json::object();
    j["customerName"] = write::orNull(customerName);
    j["customerPhone"] = write::orNull(customerPhone);
    j["customerType"] = write::orNull(customerType);
    j["invoiceNumber"] = write::orNull(invoiceNumber);
    j["purchaseDate"] = write::orNull(purchaseDate);
    j["discountAmount"] = write::orNull(discountAmount);
    j["vat"] = write::orNull(vat);
    j["serviceCharge"] = write::orNull(serviceCharge);
    j["totalAmount"] = write::orNull(totalAmount);
    j["amountReceipt"] = write::orNull(amountReceipt);
    j["dueAmount"] = write::orNull(dueAmount);
    j["returnAmount"] = write::orNull(returnAmount);
    j["lossProfit"] = write::orNull(lossProfit);
    j["totalQuantity"] = write::orNull(totalQuantity);
    j["sellerName"] = write::orNull(sellerName);
    j["isPaid"] = write::orNull(isPaid);
    j["pending"] = write::orNull(pending);
    j["canceled"] = write::orNull(isCanceled);
    j["paymentType"] = write::orNull(paymentType);
    if (auto stored = unreadableLines(productList)) {
        j["productList"] = std::move(*stored);
    } else if (productList) {
        Json lines = Json::array();
        for (const AddToCartModel& line : *productList)
            lines.push_back(toStdString(line.toJson()));
        j["productList"] = std::move(lines);
    } else {
        j["productList"] = nullptr;
    }
    j["time"] = write::timeStamp();
    return j;
}

// ---- PurchaseTransactionModel

PurchaseTransactionModel::PurchaseTransactionModel(
    std::optional<QString> customerName, std::optional<QString> customerPhone, std::optional<QString> customerType,
    std::optional<double> discountAmount, std::optional<QString> invoiceNumber, std::optional<QString> purchaseDate)
    : customerName(std::move(customerName))
    , customerPhone(std::move(customerPhone))
    , customerType(std::move(customerType))
    , invoiceNumber(std::move(invoiceNumber))
    , purchaseDate(std::move(purchaseDate))
    , discountAmount(discountAmount) {}

PurchaseTransactionModel PurchaseTransactionModel::fromJson(const Json& json) {
    return read(JsonMembers(fields::object(json)));
}

PurchaseTransactionModel PurchaseTransactionModel::read(const Members& o) {
    PurchaseTransactionModel p;
    fields::integerOrAbsent(o, "time");
    p.customerName = fields::requiredText(o, "customerName");
    p.customerPhone = fields::textual(o, "customerPhone");
    p.invoiceNumber = fields::textual(o, "invoiceNumber");
    p.customerType = fields::textual(o, "customerType");
    p.purchaseDate = fields::textual(o, "purchaseDate");
    p.paymentType = fields::textual(o, "paymentType");
    p.totalAmount = fields::strictAmount(o, "totalAmount");
    p.discountAmount = fields::strictAmount(o, "discountAmount");
    p.dueAmount = fields::strictAmount(o, "dueAmount");
    p.returnAmount = fields::strictAmount(o, "returnAmount");
    p.amountReceipt = fields::plainAmount(o, "amountReceipt");
    p.sellerName = fields::optionalText(o, "sellerName");
    p.isPaid = fields::optionalFlag(o, "isPaid");
    p.isCanceled = fields::flagOr(o, "canceled", false);
    p.productList = readLazyLines<ProductModel>(o, &readLineObjects<ProductModel>);
    return p;
}

Json PurchaseTransactionModel::toJson() const {
    Json j = Json::object();
    j["customerName"] = write::orNull(customerName);
    j["customerPhone"] = write::orNull(customerPhone);
    j["customerType"] = write::orNull(customerType);
    j["invoiceNumber"] = write::orNull(invoiceNumber);
    j["purchaseDate"] = write::orNull(purchaseDate);
    j["discountAmount"] = write::orNull(discountAmount);
    j["totalAmount"] = write::orNull(totalAmount);
    j["amountReceipt"] = write::orNull(amountReceipt);
    j["dueAmount"] = write::orNull(dueAmount);
    j["returnAmount"] = write::orNull(returnAmount);
    j["sellerName"] = write::orNull(sellerName);
    j["isPaid"] = write::orNull(isPaid);
    j["canceled"] = write::orNull(isCanceled);
    j["paymentType"] = write::orNull(paymentType);
    j["productList"] = writeLineObjects(productList);
    j["time"] = write::timeStamp();
    return j;
}

// ---- PurchaseArticleTransactionModel

PurchaseArticleTransactionModel::PurchaseArticleTransactionModel(
    std::optional<QString> customerName, std::optional<QString> customerPhone, std::optional<QString> customerType,
    std::optional<double> discountAmount, std::optional<QString> invoiceNumber, std::optional<QString> purchaseDate)
    : customerName(std::move(customerName))
    , customerPhone(std::move(customerPhone))
    , customerType(std::move(customerType))
    , invoiceNumber(std::move(invoiceNumber))
    , purchaseDate(std::move(purchaseDate))
    , discountAmount(discountAmount) {}

PurchaseArticleTransactionModel PurchaseArticleTransactionModel::fromJson(const Json& json) {
    return read(JsonMembers(fields::object(json)));
}

PurchaseArticleTransactionModel PurchaseArticleTransactionModel::read(const Members& o) {
    PurchaseArticleTransactionModel p;
    fields::integerOrAbsent(o, "time");
    p.customerName = fields::requiredText(o, "customerName");
    p.customerPhone = fields::textual(o, "customerPhone");
    p.invoiceNumber = fields::textual(o, "invoiceNumber");
    p.customerType = fields::textual(o, "customerType");
    p.purchaseDate = fields::textual(o, "purchaseDate");
    p.paymentType = fields::textual(o, "paymentType");
    p.totalAmount = fields::strictAmount(o, "totalAmount");
    p.discountAmount = fields::strictAmount(o, "discountAmount");
    p.dueAmount = fields::strictAmount(o, "dueAmount");
    p.returnAmount = fields::strictAmount(o, "returnAmount");
    p.amountReceipt = fields::plainAmount(o, "amountReceipt");
    p.sellerName = fields::textual(o, "sellerName");
    p.isPaid = fields::optionalFlag(o, "isPaid");
    p.productList = readLazyLines<ArticleModel>(o, &readLineObjects<ArticleModel>);
    return p;
}

Json PurchaseArticleTransactionModel::toJson() const {
    Json j = Json::object();
    j["customerName"] = write::orNull(customerName);
    j["customerPhone"] = write::orNull(customerPhone);
    j["customerType"] = write::orNull(customerType);
    j["invoiceNumber"] = write::orNull(invoiceNumber);
    j["purchaseDate"] = write::orNull(purchaseDate);
    j["discountAmount"] = write::orNull(discountAmount);
    j["totalAmount"] = write::orNull(totalAmount);
    j["amountReceipt"] = write::orNull(amountReceipt);
    j["dueAmount"] = write::orNull(dueAmount);
    j["returnAmount"] = write::orNull(returnAmount);
    j["sellerName"] = write::orNull(sellerName);
    j["isPaid"] = write::orNull(isPaid);
    j["paymentType"] = write::orNull(paymentType);
    j["productList"] = writeLineObjects(productList);
    j["time"] = write::timeStamp();
    return j;
}

} // namespace tindrel
