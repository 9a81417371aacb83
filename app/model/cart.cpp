/*
 * Prices products by customer type, holds a sale's cart on top of the cart core, and fills in the
 * payment figures. Free functions turn a product and a type into a price, a line or a notice; Cart
 * supplies these to the core through its overrides and empties itself when the type changes.
 * checkout() then gives a record with customer and amounts, and applyPayment() completes it from
 * the texts of the payment page.
 */
#include "cart.h"

#include "core/util/numbers.h"

#include <cmath>

namespace tindrel {

CustomerModel walkInCustomer() {
    CustomerModel c;
    c.customerName = kWalkInName;
    c.phoneNumber = kWalkInName;
    c.type = kRetailType;
    c.emailAddress = kWalkInName;
    c.customerAddress = kWalkInName;
    return c;
}

// A retail or unknown type has no price of its own to miss and gives false. For a wholesale
// customer, a price of "0" gives true and "12.5" gives false.
bool pricedAtRetail(const QString& type, const ProductModel& product) {
    const QString* own = nullptr;
    if (type == kWholesaleType)
        own = &product.productWholeSalePrice;
    else if (type == kDealerType)
        own = &product.productDealerPrice;
    if (!own)
        return false;
    const std::optional<double> price = readDecimal(*own);
    return !price || !(*price > 0);
}

std::optional<QString> priceForType(const QString& type, const ProductModel& product) {
    // The retail fallback must come before the tests below, which would return the type's own
    // empty or zero text.
    if (type == kRetailType || pricedAtRetail(type, product))
        return product.productSalePrice;
    if (type == kWholesaleType)
        return product.productWholeSalePrice;
    if (type == kDealerType)
        return product.productDealerPrice;
    return std::nullopt;
}

QString retailPriceNotice(const QString& productName, const QString& type) {
    return QString::fromUtf8("Pas de prix %1 pour « %2 » : ajouté au prix de détail.").arg(type, productName);
}

bool offeredAtType(const QString& type, const ProductModel& product) {
    // The price is looked up with the fallback applied, so a wholesale price of "0" does not hide
    // a product that has a retail price.
    const std::optional<QString> price = priceForType(type, product);
    // A price of "0" is not offered; neither is one that is no number (it
    // could never enter the sum).
    return price && *price != QLatin1String("0") && readDecimal(*price).has_value();
}

AddToCartModel cartLineFrom(const ProductModel& product, const QString& type, LineOrigin origin) {
    AddToCartModel line;
    line.productId = jsonString(product.productCode);
    line.productName = product.productName;
    const std::optional<QString> price = priceForType(type, product);
    // A price that is no number enters at 0: the seller types the price on the line.
    const bool readable = price && readDecimal(*price) && readDecimal(*price).value() >= 0;
    // subTotal holds the price of one unit, not of the whole line; sum() multiplies it by the
    // quantity. A negative price also enters as "0".
    line.subTotal = jsonString(readable ? *price : QStringLiteral("0"));
    line.quantity = 1;
    line.itemCartIndex = -1;
    line.stock = readWholeNumber(product.productStock);
    line.productContext = product.productContext;
    line.productPurchasePrice = Json(readDecimalOrZero(product.productPurchasePrice));
    if (origin == LineOrigin::Tap)
        line.serialNumber = Json::array();
    return line;
}

CartNotice addedNotice(const QString& type, const ProductModel& product) {
    if (!pricedAtRetail(type, product))
        return CartNotice::None;
    // The notice is given only when there is a retail price above 0 to speak of; a line that
    // entered at 0 gets none.
    const std::optional<double> retail = readDecimal(product.productSalePrice);
    return retail && *retail > 0 ? CartNotice::RetailPrice : CartNotice::None;
}

Cart::Cart()
    : CartCore(CartRules{})
    , m_customerType(kRetailType) {
    setParty(kWalkInName, walkInCustomer(), QStringLiteral("0"));
}

AddToCartModel Cart::lineFor(const ProductModel& product, LineOrigin origin) const {
    return cartLineFrom(product, m_customerType, origin);
}

CartNotice Cart::noticeOnAdd(const ProductModel& product) const {
    return addedNotice(m_customerType, product);
}

Cart::Held Cart::held() const {
    // A percentage counts even while the amount is 0: 10 % typed on an empty cart gives 0, yet the
    // field holds a text that has to be cleared.
    return {!lines().isEmpty(), discount() != 0 || discountPercent().has_value()};
}

// The caller takes `before` ahead of the change, because the lines and the discount are gone by
// the time the notice is chosen. Without a discount the two texts are left unset, so the fields
// stay as they are.
FieldTexts Cart::emptyForType(Held before) {
    // The lines were priced at the other type; a discount left on an empty
    // cart would take the total below 0.
    replaceLines({});
    FieldTexts out = clearDiscount();
    if (before.discount) {
        out.notice = CartNotice::TypeEmptiedCartAndDiscount;
        return out;
    }
    return {before.lines ? CartNotice::TypeEmptiedCart : CartNotice::None, std::nullopt, std::nullopt};
}

FieldTexts Cart::chooseType(const QString& type) {
    const Held before = held();
    m_customerType = type;
    setPartyPhone(std::nullopt);
    setPartyDue(QStringLiteral("0"));
    return emptyForType(before);
}

FieldTexts Cart::chooseCustomer(const QString& phone, const QList<CustomerModel>& listed) {
    if (phone == kWalkInName) {
        setParty(phone, walkInCustomer(), QStringLiteral("0"));
        m_customerType = kRetailType;
        return {};
    }
    // chooseParty() calls back into partyChosen(), which raises m_typeChanged when the pricing
    // type moves. The flag is therefore lowered first and read after.
    const Held before = held();
    m_typeChanged = false;
    chooseParty(phone, listed);
    return m_typeChanged ? emptyForType(before) : FieldTexts{};
}

void Cart::partyChosen(const CustomerModel& chosen) {
    // A party stored with a blank or unknown type buys at the retail price
    // (its record keeps its own type); none would price nothing.
    const QString pricedAt = priceForType(chosen.type, ProductModel{}) ? chosen.type : kRetailType;
    if (pricedAt != m_customerType) {
        m_customerType = pricedAt;
        m_typeChanged = true;
    }
}

// Replaces the lines and takes the type as given, without the emptying and the notice of a type
// change, since the lines come with that type. The due amount shown so far is kept.
void Cart::loadProforma(QList<AddToCartModel> lines, const QString& name, const QString& phone, const QString& type,
                        const QString& proformaKey) {
    replaceLines(std::move(lines));
    m_customerType = type;
    CustomerModel c;
    c.customerName = name;
    c.phoneNumber = phone;
    c.type = type;
    setParty(phone, c, partyDue());
    m_proformaKey = proformaKey;
}

// The record is filled only when notice is None, so test the notice before using it. The cart
// itself is not changed.
Cart::Checkout Cart::checkout(qint64 invoiceCounter, const QString& purchaseDate) const {
    Checkout out;
    out.notice = checkoutRefusal();
    if (out.notice != CartNotice::None)
        return out;
    SaleTransactionModel& r = out.record;
    r.customerName = customer().customerName;
    r.customerPhone = customer().phoneNumber;
    r.customerType = customer().type;
    r.invoiceNumber = QString::number(invoiceCounter);
    r.purchaseDate = purchaseDate;
    putFigures(r);
    return out;
}

CartNotice checkReceived(const QString& received, double total) {
    if (received.trimmed().isEmpty())
        return CartNotice::ReceivedMissing;
    const std::optional<double> amount = readDecimal(received);
    if (!amount)
        return CartNotice::ReceivedMissing;
    // An exact payment passes: for a total of 100, "100" is accepted and "99.5" is too low.
    if (*amount < total)
        return CartNotice::ReceivedTooLow;
    return CartNotice::None;
}

double lossProfitOf(const SaleTransactionModel& record) {
    double price = 0;
    double cost = 0;
    if (record.productList) {
        for (const AddToCartModel& line : *record.productList) {
            price += lineUnitPrice(line) * double(line.quantity);
            cost += toNum(line.productPurchasePrice) * double(line.quantity);
        }
    }
    // Two units sold at 50 and bought at 30 with a discount of 10 give 100 - 60 - 10 = 30. Without
    // a list the result is just the discount, negated.
    return price - cost - record.discountAmount.value_or(0);
}

// Due and change are taken from the texts as shown, not worked out again from the total, so the
// caller must pass texts that agree with each other. Negative values are stored as 0.
void applyPayment(SaleTransactionModel& record, const PaymentInput& input) {
    const double due = readDecimalOrZero(input.due);
    const double change = readDecimalOrZero(input.change);
    record.isPaid = !(due > 0);
    record.dueAmount = due > 0 ? due : 0.0;
    record.returnAmount = change > 0 ? change : 0.0;
    record.amountReceipt = input.received.trimmed().isEmpty() ? 0.0 : readDecimalOrZero(input.received);
    record.paymentType = input.paymentType;
    // Only ever raised here; a save that is not on hold leaves pending as the record had it.
    if (input.onHold)
        record.pending = true;
    record.sellerName = input.sellerName;
    qint64 quantity = 0;
    if (record.productList) {
        for (const AddToCartModel& line : *record.productList)
            quantity += line.quantity;
    }
    record.totalQuantity = quantity;
    // Reads the record's lines and discount, so both must be in place before this function is
    // called, as checkout() leaves them.
    record.lossProfit = lossProfitOf(record);
}

} // namespace tindrel
