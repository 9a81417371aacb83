#include "sale_edit_cart.h"

#include "core/util/numbers.h"

#include <cmath>
#include <limits>

namespace tindrel {

namespace {

bool readsAsPrice(const QString& text) {
    const std::optional<double> price = readDecimal(text);
    return price && *price >= 0;
}

constexpr double kNoLimit = std::numeric_limits<double>::infinity();

} // namespace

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
    if (customerType == kWholesaleType || customerType == kDealerType)
        return priceForType(customerType, product).value_or(QStringLiteral("0"));
    return reloadPrice(customerType, product);
}

bool shownInEditGrid(const ProductModel& product, const QString& customerType, const QString& category,
                     const QString& search) {
    const QString price = editGridPrice(customerType, product);
    if (price == QLatin1String("0") || !readsAsPrice(price))
        return false;
    if (category == kAllCategories)
        return product.productCode.contains(search);
    return product.productCategory == category;
}

SaleEditCart::SaleEditCart(const SaleTransactionModel& stored, const QList<ProductModel>& catalogue)
    : m_stored(stored)
    , m_type(stored.customerType.value_or(QString()))
    , m_service(stored.serviceCharge.value_or(0))
    , m_discount(stored.discountAmount.value_or(0))
    , m_vat(stored.vat.value_or(0)) {
    for (const AddToCartModel& storedLine : stored.productList.value_or(QList<AddToCartModel>())) {
        const QString code = lineCode(storedLine);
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
            if (!kept.subTotal || !readsAsPrice(textualForm(*kept.subTotal)))
                kept.subTotal = jsonString(QStringLiteral("0"));
            m_lines << kept;
            continue;
        }
        AddToCartModel line;
        line.productId = jsonString(product->productCode);
        line.productName = product->productName;
        line.productBrandName = jsonString(product->brandName);
        QString price = reloadPrice(m_type, *product);
        if (!readsAsPrice(price) || (pricedAtRetail(m_type, *product) && readDecimalOrZero(price) == 0)) {
            // No price today for this type: the price it was sold at, else the retail one.
            price = storedLine.subTotal ? textualForm(*storedLine.subTotal) : QString();
            if (!readsAsPrice(price))
                price = readsAsPrice(product->productSalePrice) ? product->productSalePrice : QStringLiteral("0");
        }
        line.unitPrice = jsonString(price);
        line.subTotal = jsonString(price);
        line.quantity = storedLine.quantity;
        line.itemCartIndex = -1;
        line.stock = readWholeNumber(product->productStock);
        line.productContext = product->productContext;
        line.productPurchasePrice = jsonString(product->productPurchasePrice);
        line.setSerialNumbers(storedLine.serialNumbers());
        m_lines << line;
    }
    const double storedTotal = stored.totalAmount.value_or(0);
    m_openingDiscountPercent = percentOf(m_discount, storedTotal);
    m_openingVatPercent = percentOf(m_vat, storedTotal);
}

QString SaleEditCart::plainText(double value) {
    return plainDecimalText(value);
}

int SaleEditCart::lineOf(const QString& code) const {
    for (int i = 0; i < m_lines.size(); ++i) {
        if (lineCode(m_lines[i]) == code)
            return i;
    }
    return -1;
}

AddToCartModel SaleEditCart::newLine(const ProductModel& product, bool withPrices) const {
    AddToCartModel line;
    line.productId = jsonString(product.productCode);
    line.productName = product.productName;
    QString price = editGridPrice(m_type, product);
    if (!readsAsPrice(price))
        price = QStringLiteral("0"); // entered at 0: the seller types the price on the line
    if (withPrices)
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

CartNotice SaleEditCart::addByTap(const ProductModel& product) {
    if (!product.serialNumber.isEmpty())
        return CartNotice::SerialPicker;
    if (const int i = lineOf(product.productCode); i >= 0) {
        ++m_lines[i].quantity;
        return CartNotice::None;
    }
    if (product.productStock == QLatin1String("0"))
        return CartNotice::ProductOutOfStock;
    m_lines << newLine(product, true);
    return addedNotice(m_type, product);
}

CartNotice SaleEditCart::addWithSerials(const ProductModel& product, const QStringList& picked) {
    if (const int i = lineOf(product.productCode); i >= 0) {
        AddToCartModel& line = m_lines[i];
        line.setSerialNumbers(line.serialNumbers() + picked);
        line.quantity += picked.size();
        return CartNotice::None;
    }
    if (product.productStock == QLatin1String("0"))
        return CartNotice::ProductOutOfStock;
    AddToCartModel line = newLine(product, true);
    line.setSerialNumbers(picked);
    line.quantity = picked.isEmpty() ? 1 : picked.size();
    m_lines << line;
    return addedNotice(m_type, product);
}

CartNotice SaleEditCart::addByCode(const QString& code, const QList<ProductModel>& products) {
    if (code.isEmpty())
        return CartNotice::None;
    if (products.isEmpty())
        return CartNotice::NoProducts;
    for (const ProductModel& product : products) {
        if (product.productCode != code)
            continue;
        if (const int i = lineOf(code); i >= 0) {
            ++m_lines[i].quantity;
            return CartNotice::None;
        }
        m_lines << newLine(product, false);
        return addedNotice(m_type, product);
    }
    return CartNotice::NotFound;
}

QStringList SaleEditCart::lineSerials(const QString& code) const {
    // Every line of the product: a stored sale may hold it on more than one.
    QStringList serials;
    for (const AddToCartModel& line : m_lines) {
        if (lineCode(line) == code)
            serials << line.serialNumbers();
    }
    return serials;
}

qint64 SaleEditCart::limitOf(const AddToCartModel& line) const {
    return line.stock.value_or(0) + m_held.value(lineCode(line), 0);
}

CartNotice SaleEditCart::plus(int index) {
    if (!valid(index))
        return CartNotice::None;
    AddToCartModel& line = m_lines[index];
    // An item sold without stock keeping has no stock to stop at.
    if (line.productContext == 1 || line.quantity < limitOf(line)) {
        ++line.quantity;
        return CartNotice::None;
    }
    return CartNotice::OutOfStock;
}

void SaleEditCart::minus(int index) {
    if (valid(index) && m_lines[index].quantity >= 2)
        --m_lines[index].quantity;
}

CartNotice SaleEditCart::typeQuantity(int index, const QString& text) {
    if (!valid(index))
        return CartNotice::None;
    AddToCartModel& line = m_lines[index];
    const qint64 typed = readWholeNumber(text);
    if (line.productContext != 1 && typed > limitOf(line))
        return CartNotice::OutOfStock;
    line.quantity = typed > 0 ? typed : 1;
    return CartNotice::None;
}

void SaleEditCart::enterQuantity(int index, const QString& text) {
    if (!valid(index))
        return;
    const qint64 typed = readWholeNumber(text);
    m_lines[index].quantity = typed > 0 ? typed : 1;
}

void SaleEditCart::remove(int index) {
    if (valid(index))
        m_lines.removeAt(index);
}

CartNotice SaleEditCart::typePrice(int index, const QString& text) {
    if (!valid(index))
        return CartNotice::None;
    if (text.trimmed().isEmpty()) {
        m_lines[index].subTotal = jsonString(QStringLiteral("0"));
        return CartNotice::None;
    }
    if (!readsAsPrice(text))
        return CartNotice::InvalidPrice;
    m_lines[index].subTotal = jsonString(text.trimmed());
    return CartNotice::None;
}

void SaleEditCart::typeService(const QString& text) {
    const double value = readDecimalOrZero(text);
    m_service = value > 0 ? value : 0;
}

FieldTexts SaleEditCart::typeDiscountAmount(const QString& text) {
    const double goods = sum();
    return typeAmountInto(text, m_discount, goods, goods, CartNotice::InvalidDiscount);
}

FieldTexts SaleEditCart::typeDiscountPercent(const QString& text) {
    return typePercentInto(text, m_discount, sum(), 100, CartNotice::InvalidDiscount);
}

FieldTexts SaleEditCart::typeVatAmount(const QString& text) {
    return typeAmountInto(text, m_vat, sum(), kNoLimit, CartNotice::InvalidVat);
}

FieldTexts SaleEditCart::typeVatPercent(const QString& text) {
    return typePercentInto(text, m_vat, sum(), kNoLimit, CartNotice::InvalidVat);
}

double SaleEditCart::sum() const {
    double total = 0;
    for (const AddToCartModel& line : m_lines)
        total += lineUnitPrice(line) * double(line.quantity);
    return total;
}

double SaleEditCart::total() const {
    return sum() + m_vat + m_service - m_discount;
}

SaleEditCart::Checkout SaleEditCart::checkout() const {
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
    r.customerName = m_stored.customerName;
    r.customerPhone = m_stored.customerPhone;
    r.customerType = m_stored.customerType;
    r.invoiceNumber = m_stored.invoiceNumber;
    r.purchaseDate = m_stored.purchaseDate;
    r.dueAmount = m_stored.dueAmount;
    r.amountReceipt = m_stored.amountReceipt;
    r.totalAmount = amount;
    r.vat = m_vat;
    r.serviceCharge = m_service;
    r.discountAmount = m_discount;
    QList<AddToCartModel> lines = m_lines;
    for (AddToCartModel& line : lines) {
        const QStringList serials = line.serialNumbers();
        if (line.quantity > 0 && serials.size() > line.quantity)
            line.setSerialNumbers(serials.mid(0, int(line.quantity)));
    }
    r.productList = std::move(lines);
    return out;
}

} // namespace tindrel
