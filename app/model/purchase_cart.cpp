/*
 * Runs a supplier purchase from cart lines to a paid record. Lines live in the cart core, while
 * m_products keeps a catalogue copy per product code holding the sale, dealer and wholesale prices
 * the line has no place for; lineProduct joins the two again. checkout builds the record from
 * those joined products, and applyPurchasePayment then completes it, which needs the total
 * checkout has set. Prices are kept as text and read through purchasePrice, so an unreadable one
 * can be shown and counted as 0.
 */
#include "purchase_cart.h"

#include "core/util/numbers.h"

#include <cmath>

namespace tindrel {

namespace {} // namespace

// Static because the constructor passes its result to the base class, before this object's own
// members exist.
CartRules PurchaseCart::purchaseRules() {
    CartRules r;
    r.stock = StockRule::Raised;
    r.readdStopsAtStock = false;
    r.serials = SerialMerge::Append;
    r.totalToTenth = false;
    r.party = PartyKind::Supplier;
    r.discountRefusal = CartNotice::InvalidPurchaseDiscount;
    return r;
}

namespace {

// Blank text is tested first so that it gets the caller's "missing" message and not the one about
// numbers. An empty result means the price passed.
QString requiredPriceError(const QString& text, const char* missing) {
    if (text.trimmed().isEmpty() || text == QLatin1String("null"))
        return QString::fromUtf8(missing);
    if (!purchasePrice(text))
        return QStringLiteral("Entrez le prix en nombre.");
    return {};
}

// Amounts of a payment never need more than six decimals: binary sums of
// decimal amounts drift (4000.7 - 3950.5 gives 50.19999999999982).
double tidy(double amount) {
    // Below 1e9 the scaled value stays under 1e15, where a double still holds whole numbers
    // exactly. Larger amounts are left unrounded.
    if (std::fabs(amount) < 1e9)
        amount = std::round(amount * 1e6) / 1e6;
    // Negative zero compares equal to 0, so this also replaces it with plain zero and keeps a
    // minus sign out of the shown amount.
    return amount == 0 ? 0.0 : amount;
}

} // namespace

LinePriceErrors checkLinePrices(const LinePrices& prices) {
    LinePriceErrors out;
    out.purchase = requiredPriceError(prices.purchase, "Veuillez saisir le prix d'achat");
    out.sale = requiredPriceError(prices.sale, "Veuillez saisir le prix de vente");
    return out;
}

std::optional<double> purchasePrice(const QString& text) {
    const std::optional<double> price = readDecimal(text);
    if (!price || !std::isfinite(*price))
        return std::nullopt;
    return price;
}

PurchaseCart::PurchaseCart()
    : CartCore(purchaseRules()) {}

PurchaseCart::PurchaseCart(CartRules rules)
    : CartCore(rules) {}

AddToCartModel PurchaseCart::lineFor(const ProductModel& product, LineOrigin) const {
    ProductModel kept = product;
    kept.serialNumber.clear(); // the line's serial numbers are those bought with it
    // Replaces an earlier entry with the same code, so making a line anew also resets the sale,
    // dealer and wholesale prices typed for it.
    m_products.insert(product.productCode, kept);
    AddToCartModel line;
    line.productId = jsonString(product.productCode);
    line.productName = product.productName;
    line.productBrandName = jsonString(product.brandName);
    line.subTotal = jsonString(product.productPurchasePrice); // the unit price is the buying price
    line.productPurchasePrice = jsonString(product.productPurchasePrice);
    line.quantity = 1;
    line.productContext = product.productContext;
    line.setSerialNumbers({});
    return line;
}

void PurchaseCart::openPurchase(const PurchaseTransactionModel& purchase) {
    // Must come before the loop, because lineFor fills this table again for each line.
    m_products.clear();
    QList<AddToCartModel> lines;
    if (purchase.productList) {
        for (const ProductModel& bought : *purchase.productList) {
            AddToCartModel line = lineFor(bought, LineOrigin::Tap);
            // lineFor starts a line at quantity 1 without serial numbers. In a stored purchase the
            // product's stock is the quantity bought, so both are set from the record afterwards.
            line.quantity = readWholeNumber(bought.productStock);
            line.setSerialNumbers(bought.serialNumber);
            lines << line;
        }
    }
    open(std::move(lines), 0, purchase.discountAmount.value_or(0), 0);
    CustomerModel supplier;
    supplier.customerName = purchase.customerName.value_or(QString());
    supplier.phoneNumber = purchase.customerPhone.value_or(QString());
    supplier.type = purchase.customerType.value_or(QString());
    setParty(purchase.customerPhone, std::move(supplier), QStringLiteral("0"));
}

// Starts from the catalogue copy and lays over it what the line itself holds: name, purchase price
// and serial numbers. A code without a copy starts from an empty product, and so does the result
// for an index out of range.
ProductModel PurchaseCart::lineProduct(int index) const {
    if (index < 0 || index >= lines().size())
        return {};
    const AddToCartModel& line = lines()[index];
    ProductModel p = m_products.value(lineCode(line));
    p.productCode = lineCode(line);
    p.productName = line.productName.value_or(p.productName);
    p.productPurchasePrice = line.subTotal ? textualForm(*line.subTotal) : QString();
    p.serialNumber = line.serialNumbers();
    return p;
}

// Changes nothing unless both required prices pass. An index out of range also changes nothing,
// yet returns the result of the checks, so ok() alone does not prove that a line was updated.
LinePriceErrors PurchaseCart::setLinePrices(int index, const LinePrices& prices) {
    LinePriceErrors errors = checkLinePrices(prices);
    if (!errors.ok() || index < 0 || index >= lines().size())
        return errors;
    const QString code = lineCode(lines()[index]);
    // Three prices go into the catalogue copy, while the purchase price goes to the line through
    // typePrice, since the line's price is what lineProduct reads back.
    ProductModel& p = m_products[code];
    p.productSalePrice = prices.sale;
    p.productDealerPrice = prices.dealer;
    p.productWholeSalePrice = prices.wholesale;
    typePrice(index, prices.purchase);
    return errors;
}

QStringList PurchaseCart::lineSerials(int index) const {
    if (index < 0 || index >= lines().size())
        return {};
    return lines()[index].serialNumbers();
}

CartNotice PurchaseCart::addSerial(int index, const QString& serial) {
    if (index < 0 || index >= lines().size() || serial.trimmed().isEmpty())
        return CartNotice::None;
    QStringList serials = lineSerials(index);
    // Compares the exact text within this line only. Trimming serves just the blank test, so "A1"
    // and " A1" count as two serial numbers.
    if (serials.contains(serial))
        return CartNotice::SerialAlreadyAdded;
    serials << serial;
    // The edit is made on a copy of the lines, which is then handed to the core as a whole.
    QList<AddToCartModel> all = lines();
    all[index].setSerialNumbers(serials);
    replaceLines(std::move(all));
    return CartNotice::None;
}

void PurchaseCart::removeSerial(int index, int serialIndex) {
    QStringList serials = lineSerials(index);
    // lineSerials gives an empty list for a bad line index, so this one test covers both indexes
    // before the line is touched below.
    if (serialIndex < 0 || serialIndex >= serials.size())
        return;
    serials.removeAt(serialIndex);
    QList<AddToCartModel> all = lines();
    all[index].setSerialNumbers(serials);
    replaceLines(std::move(all));
}

bool PurchaseCart::priceUnread(int index) const {
    if (index < 0 || index >= lines().size())
        return false;
    const AddToCartModel& line = lines()[index];
    return !line.subTotal || !purchasePrice(textualForm(*line.subTotal));
}

// The first refusal found is returned with a default record, so callers must look at the notice
// before using it. Unreadable prices do not refuse the checkout; their product names are only
// reported beside the record.
PurchaseCart::Checkout PurchaseCart::checkout(qint64 invoiceCounter, const QString& purchaseDate) const {
    Checkout out;
    if (lines().isEmpty()) {
        out.notice = CartNotice::EmptyCart;
        return out;
    }
    if (!hasSupplier()) {
        out.notice = CartNotice::SupplierMissing;
        return out;
    }
    out.notice = checkoutRefusal();
    if (out.notice != CartNotice::None)
        return out;
    const CustomerModel& supplier = party();
    PurchaseTransactionModel record(supplier.customerName, supplier.phoneNumber, supplier.type, discount(),
                                    QString::number(invoiceCounter), purchaseDate);
    record.totalAmount = total();
    record.productList = boughtLines(&out.unreadPrices);
    out.record = std::move(record);
    return out;
}

QList<ProductModel> PurchaseCart::boughtLines(QStringList* unreadPrices) const {
    QList<ProductModel> bought;
    for (int i = 0; i < lines().size(); ++i) {
        ProductModel p = lineProduct(i);
        // Replaces the catalogue's stock with the quantity bought, which is the form openPurchase
        // reads back.
        p.productStock = QString::number(lines()[i].quantity);
        if (priceUnread(i)) {
            if (unreadPrices)
                *unreadPrices << p.productName;
            p.productPurchasePrice = QStringLiteral("0"); // as the total counted it
        }
        p.keyId.reset();
        p.itemCode.reset();
        p.createAt.reset();
        bought << p;
    }
    return bought;
}

// At most one of the two figures is above 0: 5000 received against 7500 leaves 2500 due and no
// change, and an exact payment leaves both at 0. Negative amounts are refused like unreadable
// ones.
std::optional<ChangeAndDue> purchaseChangeAndDue(const QString& received, double total) {
    double paid = 0;
    if (!received.trimmed().isEmpty()) {
        const std::optional<double> read = readDecimal(received);
        if (!read || !std::isfinite(*read) || *read < 0)
            return std::nullopt;
        paid = *read;
    }
    ChangeAndDue out;
    if (paid > total)
        out.change = tidy(paid - total);
    else
        out.due = tidy(total - paid);
    return out;
}

bool applyPurchasePayment(PurchaseTransactionModel& record, const PurchasePayment& payment) {
    const double total = record.totalAmount.value_or(0);
    const std::optional<ChangeAndDue> figures = purchaseChangeAndDue(payment.received, total);
    if (!figures)
        return false;
    // The dereference relies on purchaseChangeAndDue having already refused text that does not
    // read. Blank text passes that check without being read, so it is tested again here. All
    // writes come after the refusal, which keeps a refused record unchanged.
    record.amountReceipt = payment.received.trimmed().isEmpty() ? 0.0 : *readDecimal(payment.received);
    record.returnAmount = figures->change;
    record.dueAmount = figures->due;
    // Relies on the rounding done in tidy: for amounts under 1e9, a remainder below half a
    // millionth has become 0 and counts as paid.
    record.isPaid = !(figures->due > 0);
    record.paymentType = payment.paymentType;
    record.sellerName = payment.sellerName;
    return true;
}

// Prices "100" and "abc" with quantities 3 and 2 give 300, since the unreadable price counts as 0,
// the same rule boughtLines applies. A record without a product list gives 0.
double purchaseLinesTotal(const PurchaseTransactionModel& record) {
    double sum = 0;
    for (const ProductModel& line : record.productList.value_or(QList<ProductModel>()))
        sum += purchasePrice(line.productPurchasePrice).value_or(0) * double(readWholeNumber(line.productStock));
    return sum;
}

QStringList purchasePaymentTypes() {
    return {QString::fromUtf8("Espèce (Cash)"), QStringLiteral("Virement bancaire"),
            QString::fromUtf8("Carte de crédit ou de débit"), QStringLiteral("Paiment Mobile"),
            QString::fromUtf8("Chèque")};
}

} // namespace tindrel
