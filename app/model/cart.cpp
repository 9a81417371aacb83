#include "cart.h"

#include "core/util/numbers.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace tindrel {

QString lineCode(const AddToCartModel& line) {
    return line.productId ? textualForm(*line.productId) : QString();
}

double lineUnitPrice(const AddToCartModel& line) {
    return line.subTotal ? readDecimalOrZero(textualForm(*line.subTotal)) : 0.0;
}

namespace {

// A typed amount: none when it does not read as a finite decimal.
std::optional<double> typedAmount(const QString& text) {
    return readDecimal(text);
}

} // namespace

QString percentOf(double amount, double sum) {
    return oneDecimalText(sum == 0 ? 0.0 : amount * 100 / sum);
}

CustomerModel walkInCustomer() {
    CustomerModel c;
    c.customerName = kWalkInName;
    c.phoneNumber = kWalkInName;
    c.type = kRetailType;
    c.emailAddress = kWalkInName;
    c.customerAddress = kWalkInName;
    return c;
}

double round1(double value) {
    if (!std::isfinite(value))
        return value;
    // Shortest fixed-notation text that reads back as the value: the digits
    // the seller would write down.
    std::array<char, 400> buf{};
    const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed);
    if (res.ec != std::errc())
        return value;
    std::string text(buf.data(), res.ptr);
    const size_t point = text.find('.');
    if (point != std::string::npos) {
        const bool up = point + 2 < text.size() && text[point + 2] >= '5';
        text.resize(point + 2);
        if (up) {
            // Add one unit of the last digit, carrying to the left.
            size_t i = text.size();
            bool carry = true;
            while (carry && i > 0) {
                --i;
                if (text[i] == '.' || text[i] == '-')
                    continue;
                if (text[i] == '9') {
                    text[i] = '0';
                } else {
                    ++text[i];
                    carry = false;
                }
            }
            if (carry)
                text.insert(text[0] == '-' ? 1 : 0, 1, '1');
        }
    }
    double out = 0;
    std::from_chars(text.data(), text.data() + text.size(), out);
    return out == 0 ? 0.0 : out;
}

QString cartNoticeText(CartNotice notice) {
    switch (notice) {
    case CartNotice::None:
    case CartNotice::SerialPicker:
        return {};
    case CartNotice::ProductOutOfStock:
        return QStringLiteral("Produit en rupture de stock");
    case CartNotice::OutOfStock:
        return QStringLiteral("Rupture de stock");
    case CartNotice::NoProducts:
        return QString::fromUtf8("Aucun produit trouvé");
    case CartNotice::NotFound:
        return QString::fromUtf8("Pas trouvé");
    case CartNotice::InvalidPrice:
        return QStringLiteral("Entrez un prix valide");
    case CartNotice::InvalidDiscount:
        return QStringLiteral("Saisissez une remise valide");
    case CartNotice::InvalidVat:
        return QStringLiteral("Saisissez une TVA valide");
    case CartNotice::InvalidService:
        return QStringLiteral("Saisissez des frais de service valides");
    case CartNotice::EmptyCart:
        return QStringLiteral("Veuillez d'abord ajouter un produit");
    case CartNotice::ReceivedMissing:
        return QString::fromUtf8("Entrez le montant réçu.");
    case CartNotice::ReceivedTooLow:
        return QString::fromUtf8("Montant réçu inférieur au montant total.");
    case CartNotice::RetailPrice:
        return QString::fromUtf8("Produit ajouté au prix de détail.");
    }
    return {};
}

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
    const std::optional<double> retail = readDecimal(product.productSalePrice);
    return retail && *retail > 0 ? CartNotice::RetailPrice : CartNotice::None;
}

Cart::Cart()
    : m_customerType(kRetailType)
    , m_customer(walkInCustomer())
    , m_customerPhone(kWalkInName) {}

int Cart::lineOf(const QString& code) const {
    for (int i = 0; i < m_lines.size(); ++i) {
        if (lineCode(m_lines[i]) == code)
            return i;
    }
    return -1;
}

std::optional<CartNotice> Cart::raiseExisting(const QString& code) {
    const int i = lineOf(code);
    if (i < 0)
        return std::nullopt;
    AddToCartModel& line = m_lines[i];
    if (line.quantity < line.stock.value_or(0)) {
        ++line.quantity;
        return CartNotice::None;
    }
    return CartNotice::OutOfStock;
}

CartNotice Cart::addByTap(const ProductModel& product) {
    if (!product.serialNumber.isEmpty())
        return CartNotice::SerialPicker;
    if (const std::optional<CartNotice> raised = raiseExisting(product.productCode))
        return *raised;
    if (product.productStock == QLatin1String("0"))
        return CartNotice::ProductOutOfStock;
    m_lines.append(cartLineFrom(product, m_customerType, LineOrigin::Tap));
    return addedNotice(m_customerType, product);
}

CartNotice Cart::addWithSerials(const ProductModel& product, const QStringList& serials) {
    const qint64 quantity = serials.isEmpty() ? 1 : serials.size();
    const int i = lineOf(product.productCode);
    if (i >= 0) {
        m_lines[i].setSerialNumbers(serials);
        m_lines[i].quantity = quantity;
        return CartNotice::None;
    }
    if (product.productStock == QLatin1String("0"))
        return CartNotice::ProductOutOfStock;
    AddToCartModel line = cartLineFrom(product, m_customerType, LineOrigin::Tap);
    line.setSerialNumbers(serials);
    line.quantity = quantity;
    m_lines.append(std::move(line));
    return addedNotice(m_customerType, product);
}

CartNotice Cart::addByCode(const QString& code, const QList<ProductModel>& products) {
    if (code.isEmpty())
        return CartNotice::None;
    if (products.isEmpty())
        return CartNotice::NoProducts;
    for (const ProductModel& product : products) {
        if (product.productCode != code)
            continue;
        if (const std::optional<CartNotice> raised = raiseExisting(code))
            return *raised;
        m_lines.append(cartLineFrom(product, m_customerType, LineOrigin::Code));
        return addedNotice(m_customerType, product);
    }
    return CartNotice::NotFound;
}

CartNotice Cart::plus(int index) {
    if (!valid(index))
        return CartNotice::None;
    AddToCartModel& line = m_lines[index];
    if (line.productContext == 1 || line.quantity < line.stock.value_or(0)) {
        ++line.quantity;
        return CartNotice::None;
    }
    return CartNotice::OutOfStock;
}

void Cart::minus(int index) {
    if (valid(index) && m_lines[index].quantity >= 2)
        --m_lines[index].quantity;
}

CartNotice Cart::typeQuantity(int index, const QString& text) {
    if (!valid(index))
        return CartNotice::None;
    AddToCartModel& line = m_lines[index];
    const qint64 typed = readWholeNumber(text);
    if (line.productContext != 1 && typed > line.stock.value_or(0))
        return CartNotice::OutOfStock;
    line.quantity = typed > 0 ? typed : 1;
    return CartNotice::None;
}

void Cart::enterQuantity(int index, const QString& text) {
    if (!valid(index))
        return;
    const qint64 typed = readWholeNumber(text);
    m_lines[index].quantity = typed > 0 ? typed : 1;
}

void Cart::remove(int index) {
    if (valid(index))
        m_lines.removeAt(index);
}

CartNotice Cart::typePrice(int index, const QString& text) {
    if (!valid(index))
        return CartNotice::None;
    if (text.trimmed().isEmpty()) {
        m_lines[index].subTotal = jsonString(QStringLiteral("0"));
        return CartNotice::None;
    }
    const std::optional<double> price = typedAmount(text);
    if (!price || *price < 0)
        return CartNotice::InvalidPrice;
    m_lines[index].subTotal = jsonString(text.trimmed());
    return CartNotice::None;
}

CartNotice Cart::typeService(const QString& text) {
    const double value = readDecimalOrZero(text);
    if (value < 0) {
        m_service = 0;
        return CartNotice::InvalidService;
    }
    m_service = value;
    return CartNotice::None;
}

// An amount typed into the discount or VAT field: kept when in [0, most], the
// percent field following; refused, both fields cleared, otherwise. A text that
// is no number changes nothing.
FieldTexts typeAmountInto(const QString& text, double& target, double base, double most, CartNotice refusal) {
    FieldTexts out;
    if (text.isEmpty()) {
        target = 0;
        out.percentField = QStringLiteral("0");
        return out;
    }
    const std::optional<double> amount = typedAmount(text);
    if (!amount)
        return out;
    if (*amount < 0 || *amount > most) {
        target = 0;
        out.notice = refusal;
        out.amountField = QString();
        out.percentField = QString();
        return out;
    }
    target = *amount;
    out.percentField = percentOf(target, base);
    return out;
}

// A percent of `base` typed into the discount or VAT field, in [0, most].
FieldTexts typePercentInto(const QString& text, double& target, double base, double most, CartNotice refusal) {
    FieldTexts out;
    if (text.isEmpty()) {
        target = 0;
        out.amountField = QStringLiteral("0");
        return out;
    }
    const double percent = readDecimalOrZero(text);
    if (percent < 0 || percent > most) {
        target = 0;
        out.notice = refusal;
        out.amountField = QString();
        out.percentField = QString();
        return out;
    }
    target = round1(percent / 100 * base);
    out.amountField = plainDecimalText(target);
    return out;
}

namespace {
constexpr double kNoLimit = std::numeric_limits<double>::infinity();
} // namespace

FieldTexts Cart::typeDiscountAmount(const QString& text) {
    const double total = sum();
    return typeAmountInto(text, m_discount, total, total, CartNotice::InvalidDiscount);
}

FieldTexts Cart::typeDiscountPercent(const QString& text) {
    return typePercentInto(text, m_discount, sum(), 100, CartNotice::InvalidDiscount);
}

FieldTexts Cart::typeVatAmount(const QString& text) {
    return typeAmountInto(text, m_vat, sum(), kNoLimit, CartNotice::InvalidVat);
}

FieldTexts Cart::typeVatPercent(const QString& text) {
    return typePercentInto(text, m_vat, sum(), kNoLimit, CartNotice::InvalidVat);
}

void Cart::chooseType(const QString& type) {
    m_lines.clear();
    m_customerType = type;
    m_customerPhone.reset();
    m_customerDue = QStringLiteral("0");
}

void Cart::chooseCustomer(const QString& phone, const QList<CustomerModel>& listed) {
    m_customerPhone = phone;
    if (phone == kWalkInName) {
        m_customer = walkInCustomer();
        m_customerDue = QStringLiteral("0");
        m_customerType = kRetailType;
        return;
    }
    for (const CustomerModel& c : listed) {
        if (c.phoneNumber != phone)
            continue;
        m_customer = c;
        m_customerDue = plainNumberText(toNum(c.dueAmount)); // as every list reads it: no number shows 0
        // A party stored with a blank or unknown type buys at the retail
        // price (its record keeps its own type); none would price nothing.
        const QString pricedAt = priceForType(c.type, ProductModel{}) ? c.type : kRetailType;
        if (pricedAt != m_customerType) {
            // The lines were priced at the other type.
            m_customerType = pricedAt;
            m_lines.clear();
        }
    }
}

void Cart::loadProforma(QList<AddToCartModel> lines, const QString& name, const QString& phone, const QString& type,
                        const QString& proformaKey) {
    m_lines = std::move(lines);
    m_customerType = type;
    CustomerModel c;
    c.customerName = name;
    c.phoneNumber = phone;
    c.type = type;
    m_customer = c;
    m_customerPhone = phone;
    m_proformaKey = proformaKey;
}

double Cart::sum() const {
    double total = 0;
    for (const AddToCartModel& line : m_lines)
        total += lineUnitPrice(line) * double(line.quantity);
    return total;
}

double Cart::total() const {
    double total = sum();
    total += m_service;
    total -= m_discount;
    total += m_vat;
    return round1(total);
}

Cart::Checkout Cart::checkout(qint64 invoiceCounter, const QString& purchaseDate) const {
    Checkout out;
    if (m_lines.isEmpty()) {
        out.notice = CartNotice::EmptyCart;
        return out;
    }
    const double goods = sum();
    const double amount = total();
    if (!std::isfinite(goods) || !std::isfinite(amount)) {
        out.notice = CartNotice::InvalidPrice;
        return out;
    }
    // The discount is tested when typed, but the cart may have shrunk since.
    if (m_discount > goods || amount < 0) {
        out.notice = CartNotice::InvalidDiscount;
        return out;
    }
    SaleTransactionModel& r = out.record;
    r.customerName = m_customer.customerName;
    r.customerPhone = m_customer.phoneNumber;
    r.customerType = m_customer.type;
    r.invoiceNumber = QString::number(invoiceCounter);
    r.purchaseDate = purchaseDate;
    r.totalAmount = amount;
    r.discountAmount = m_discount;
    r.vat = m_vat;
    r.serviceCharge = m_service;
    r.productList = m_lines;
    return out;
}

CartNotice checkReceived(const QString& received, double total) {
    if (received.trimmed().isEmpty())
        return CartNotice::ReceivedMissing;
    const std::optional<double> amount = readDecimal(received);
    if (!amount)
        return CartNotice::ReceivedMissing;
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
    return price - cost - record.discountAmount.value_or(0);
}

void applyPayment(SaleTransactionModel& record, const PaymentInput& input) {
    const double due = readDecimalOrZero(input.due);
    const double change = readDecimalOrZero(input.change);
    record.isPaid = !(due > 0);
    record.dueAmount = due > 0 ? due : 0.0;
    record.returnAmount = change > 0 ? change : 0.0;
    record.amountReceipt = input.received.trimmed().isEmpty() ? 0.0 : readDecimalOrZero(input.received);
    record.paymentType = input.paymentType;
    if (input.onHold)
        record.pending = true;
    record.sellerName = input.sellerName;
    qint64 quantity = 0;
    if (record.productList) {
        for (const AddToCartModel& line : *record.productList)
            quantity += line.quantity;
    }
    record.totalQuantity = quantity;
    record.lossProfit = lossProfitOf(record);
}

} // namespace tindrel
