/*
 * Rebuilds a stored sale as an editable cart and turns the cart back into a sale record. The
 * constructor matches stored lines to the catalogue, prices them and hands them to CartCore
 * through open(). From then on the base class holds the lines, and the overrides here supply new
 * lines, the stock limit and the notice on adding. The units counted in m_held while loading feed
 * that limit, and checkout() joins the cart's lines with the customer details kept in m_stored.
 */
#include "sale_edit_cart.h"

#include "core/util/numbers.h"

namespace tindrel {

namespace {

// Zero is accepted; a negative number or a text that readDecimal cannot read is not.
bool readsAsPrice(const QString& text) {
    const std::optional<double> price = readDecimal(text);
    return price && *price >= 0;
}

} // namespace

// The order of the tests matters: a type containing both the retail and the dealer word is priced
// at retail.
QString reloadPrice(const QString& customerType, const ProductModel& product) {
    if (customerType.contains(kRetailType))
        return product.productSalePrice;
    if (customerType.contains(kDealerType))
        return product.productDealerPrice;
    if (customerType.contains(kWholesaleType))
        return product.productWholeSalePrice;
    if (customerType.contains(kSupplierType))
        return product.productPurchasePrice;
    if (customerType.contains(kGuestType))
        return product.productSalePrice;
    return {};
}

QString editGridPrice(const QString& customerType, const ProductModel& product) {
    if (customerType == kRetailType || customerType == kGuestType)
        return product.productSalePrice;
    // When priceForType has no price, the "0" given here keeps the product out of the grid, while
    // lineFor can still enter it at 0.
    if (customerType == kWholesaleType || customerType == kDealerType)
        return priceForType(customerType, product).value_or(QStringLiteral("0"));
    return reloadPrice(customerType, product);
}

bool shownInEditGrid(const ProductModel& product, const QString& customerType, const QString& category,
                     const QString& search) {
    const QString price = editGridPrice(customerType, product);
    // The first test compares text, so it refuses exactly "0"; the second refuses negative or
    // unreadable prices.
    if (price == QLatin1String("0") || !readsAsPrice(price))
        return false;
    // An empty search matches every code, so the whole priced catalogue shows. The match is
    // case-sensitive.
    if (category == kAllCategories)
        return product.productCode.contains(search);
    return product.productCategory == category;
}

SaleEditCart::SaleEditCart(const SaleTransactionModel& stored, const QList<ProductModel>& catalogue)
    : CartCore(CartRules{.readdStopsAtStock = false, .serials = SerialMerge::Append, .totalToTenth = false})
    , m_stored(stored)
    , m_type(stored.customerType.value_or(QString())) {
    QList<AddToCartModel> lines;
    for (const AddToCartModel& storedLine : stored.productList.value_or(QList<AddToCartModel>())) {
        const QString code = lineCode(storedLine);
        // Summed before the catalogue lookup, so products that are gone count too. Two lines of
        // one code with 2 and 3 units hold 5.
        m_held[code] += storedLine.quantity;
        const ProductModel* product = nullptr;
        for (const ProductModel& p : catalogue) {
            if (p.productCode == code) {
                product = &p;
                break;
            }
        }
        if (!product) {
            // The product went since: the line as it was sold, never dropped
            // (dropping it would put its stock back on "Soumettre").
            AddToCartModel kept = storedLine;
            // The rest of the line stays untouched, but its price must be readable, so a missing,
            // negative or unreadable one becomes "0".
            if (!kept.subTotal || !readsAsPrice(textualForm(*kept.subTotal)))
                kept.subTotal = jsonString(QStringLiteral("0"));
            lines << kept;
            continue;
        }
        AddToCartModel line;
        line.productId = jsonString(product->productCode);
        line.productName = product->productName;
        line.productBrandName = jsonString(product->brandName);
        QString price = reloadPrice(m_type, *product);
        // A price of 0 counts as missing only where pricedAtRetail holds; for other types a
        // readable 0 is kept. With a retail price of "0" today and a line sold at "150", the line
        // reloads at "150".
        if (!readsAsPrice(price) || (pricedAtRetail(m_type, *product) && readDecimalOrZero(price) == 0)) {
            // No price today for this type: the price it was sold at, else the retail one.
            price = storedLine.subTotal ? textualForm(*storedLine.subTotal) : QString();
            if (!readsAsPrice(price))
                price = readsAsPrice(product->productSalePrice) ? product->productSalePrice : QStringLiteral("0");
        }
        line.unitPrice = jsonString(price);
        // The subtotal holds the price of one unit, not price times quantity.
        line.subTotal = jsonString(price);
        line.quantity = storedLine.quantity;
        line.itemCartIndex = -1;
        line.stock = readWholeNumber(product->productStock);
        line.productContext = product->productContext;
        line.productPurchasePrice = jsonString(product->productPurchasePrice);
        line.setSerialNumbers(storedLine.serialNumbers());
        lines << line;
    }
    // The cart must be opened before discount() and vat() are read below. The list is moved away
    // here and must not be used afterwards.
    open(std::move(lines), stored.serviceCharge.value_or(0), stored.discountAmount.value_or(0), stored.vat.value_or(0));
    const double storedTotal = stored.totalAmount.value_or(0);
    // The percentages are taken of the total as stored, not of the reloaded lines, whose prices
    // may have changed since the sale.
    m_openingDiscountPercent = percentOf(discount(), storedTotal);
    m_openingVatPercent = percentOf(vat(), storedTotal);
}

QString SaleEditCart::plainText(double value) {
    return plainDecimalText(value);
}

AddToCartModel SaleEditCart::lineFor(const ProductModel& product, LineOrigin origin) const {
    AddToCartModel line;
    line.productId = jsonString(product.productCode);
    line.productName = product.productName;
    QString price = editGridPrice(m_type, product);
    if (!readsAsPrice(price))
        price = QStringLiteral("0"); // entered at 0: the seller types the price on the line
    if (origin == LineOrigin::Tap)
        line.unitPrice = jsonString(price);
    line.subTotal = jsonString(price);
    line.quantity = 1;
    line.itemCartIndex = -1;
    line.stock = readWholeNumber(product.productStock);
    line.productContext = product.productContext;
    line.productPurchasePrice = jsonString(product.productPurchasePrice);
    line.serialNumber = Json::array();
    return line;
}

CartNotice SaleEditCart::noticeOnAdd(const ProductModel& product) const {
    return addedNotice(m_type, product);
}

QStringList SaleEditCart::lineSerials(const QString& code) const {
    // Every line of the product: a stored sale may hold it on more than one.
    QStringList serials;
    // Serial numbers come in cart order, and one present on two lines is listed twice.
    for (const AddToCartModel& line : lines()) {
        if (lineCode(line) == code)
            serials << line.serialNumbers();
    }
    return serials;
}

// With 4 in stock and 3 held by the stored sale, the limit is 7. A code the sale did not hold adds
// 0, and a line without a stock figure counts as 0 in stock.
qint64 SaleEditCart::unitsAvailable(const AddToCartModel& line) const {
    return line.stock.value_or(0) + m_held.value(lineCode(line), 0);
}

SaleEditCart::Checkout SaleEditCart::checkout() const {
    Checkout out;
    // On a refusal the record stays at its defaults, so a caller has to look at the notice before
    // using it.
    out.notice = checkoutRefusal();
    if (out.notice != CartNotice::None)
        return out;
    SaleTransactionModel& r = out.record;
    r.customerName = m_stored.customerName;
    r.customerPhone = m_stored.customerPhone;
    r.customerType = m_stored.customerType;
    r.invoiceNumber = m_stored.invoiceNumber;
    r.purchaseDate = m_stored.purchaseDate;
    r.dueAmount = m_stored.dueAmount;
    r.amountReceipt = m_stored.amountReceipt;
    putFigures(r);
    // Works on a copy, so trimming serial numbers leaves the open cart as it was if the user
    // returns to it.
    QList<AddToCartModel> kept = lines();
    for (AddToCartModel& line : kept) {
        const QStringList serials = line.serialNumbers();
        // Three serial numbers on a line of 2 units keep the first two. stockCorrections then
        // lists the third as leaving the sale if it was stored and no other line of that code has
        // it. A line at 0 units is not trimmed and keeps its numbers.
        if (line.quantity > 0 && serials.size() > line.quantity)
            line.setSerialNumbers(serials.mid(0, int(line.quantity)));
    }
    r.productList = std::move(kept);
    return out;
}

} // namespace tindrel
