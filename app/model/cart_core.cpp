/*
 * Keeps the lines, discount, VAT, service charge and party of a cart, and works out its sum and
 * total. Taps, codes and picked serial numbers either raise a line already there or append one
 * built by the subclass through lineFor(). A change to the lines ends in linesChanged(), which
 * brings a discount typed as a percentage up to date. Typed texts are checked before they are
 * stored, and the answer carries a notice and the texts for the fields. checkoutRefusal() is the
 * last check before putFigures() copies the amounts out.
 */
#include "cart_core.h"

#include "core/util/numbers.h"

#include <QRegularExpression>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace tindrel {

// Rounds to one decimal on the written digits, halves away from zero, so the binary error of a
// double does not tip the result: 0.25 gives 0.3 and -0.25 gives -0.3. NaN and infinity come back
// unchanged.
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
        // The digit after the first decimal decides. With one decimal only, as in 2.5, there is
        // none, and the text stays as it is.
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
            // The carry ran past the first digit: 9.96 is cut to 9.9, becomes 0.0 with a carry
            // left over, and the inserted 1 makes it 10.0. A minus sign stays in front.
            if (carry)
                text.insert(text[0] == '-' ? 1 : 0, 1, '1');
        }
    }
    double out = 0;
    std::from_chars(text.data(), text.data() + text.size(), out);
    // Turns a negative zero into a plain one: -0.04 is cut to -0.0, which could otherwise be shown
    // with its sign.
    return out == 0 ? 0.0 : out;
}

QString cartNoticeText(CartNotice notice) {
    switch (notice) {
    case CartNotice::None:
    // Not a message but a request to the screen to let the seller pick serial numbers, so it has
    // no text.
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
    case CartNotice::TypeEmptiedCart:
        return QString::fromUtf8("Type de client changé : le panier a été vidé.");
    case CartNotice::TypeEmptiedCartAndDiscount:
        return QString::fromUtf8("Type de client changé : le panier a été vidé et la remise effacée.");
    case CartNotice::InvalidPurchaseDiscount:
        return QStringLiteral("Entrez une remise valide");
    case CartNotice::SupplierMissing:
        return QString::fromUtf8("Sélectionner ou ajouter le Fournisseur");
    case CartNotice::SerialAlreadyAdded:
        return QString::fromUtf8("Déjà ajouté");
    case CartNotice::InvalidDiscountCode:
        return QString::fromUtf8("Entrez un code de réduction valide");
    }
    return {};
}

QString lineCode(const AddToCartModel& line) {
    return line.productId ? textualForm(*line.productId) : QString();
}

// Despite its name, subTotal is the price of one unit. A missing or unreadable price counts as 0.
double lineUnitPrice(const AddToCartModel& line) {
    return line.subTotal ? readDecimalOrZero(textualForm(*line.subTotal)) : 0.0;
}

QString percentOf(double amount, double sum) {
    // An empty cart has a sum of 0, and the test avoids dividing by it. 25 on a sum of 200 gives
    // 12.5.
    return oneDecimalText(sum == 0 ? 0.0 : amount * 100 / sum);
}

// Reads a typed amount into target and answers the matching percentage. In the result, an unset
// text leaves its field alone while an empty one blanks it. With base and most at 200, "50" stores
// 50 and shows 25 percent; "250" stores 0, blanks both fields and returns the refusal.
FieldTexts typeAmountInto(const QString& text, double& target, double base, double most, CartNotice refusal) {
    FieldTexts out;
    if (text.isEmpty()) {
        target = 0;
        out.percentField = QStringLiteral("0");
        return out;
    }
    const std::optional<double> amount = readDecimal(text);
    // A text that is no number changes neither the target nor the fields, so an amount half typed
    // does not wipe the former one.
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

// The counterpart for a typed percentage; target still receives an amount. Unlike above, a text
// that is no number counts as 0. On a base of 199, "12.5" gives 24.875, stored as 24.9.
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
// Used as the upper bound for VAT: no finite number is above infinity, so only negative values are
// refused.
constexpr double kNoLimit = std::numeric_limits<double>::infinity();
} // namespace

CartCore::CartCore(CartRules rules)
    : m_rules(rules) {}

int CartCore::lineOf(const QString& code) const {
    for (int i = 0; i < m_lines.size(); ++i) {
        if (lineCode(m_lines[i]) == code)
            return i;
    }
    return -1;
}

// No value means the product is not in the cart and the caller goes on to add it; any value is the
// final answer. With a stock of 3, a line of 2 goes to 3, and the next call returns OutOfStock
// where the rules stop there.
std::optional<CartNotice> CartCore::raiseExisting(const QString& code) {
    const int i = lineOf(code);
    if (i < 0)
        return std::nullopt;
    AddToCartModel& line = m_lines[i];
    // Asked again for a product, a sale stops at its stock whatever the
    // product's stock keeping.
    if (checksStock() && m_rules.readdStopsAtStock && line.quantity >= unitsAvailable(line))
        return CartNotice::OutOfStock;
    ++line.quantity;
    linesChanged();
    return CartNotice::None;
}

CartNotice CartCore::append(AddToCartModel line, const ProductModel& product) {
    m_lines.append(std::move(line));
    linesChanged();
    return noticeOnAdd(product);
}

CartNotice CartCore::addByTap(const ProductModel& product) {
    // Comes before the search for an existing line, so a product with serial numbers opens the
    // picker on each tap. The choice then arrives through addWithSerials().
    if (checksStock() && !product.serialNumber.isEmpty())
        return CartNotice::SerialPicker;
    if (const std::optional<CartNotice> raised = raiseExisting(product.productCode))
        return *raised;
    if (checksStock() && product.productStock == QLatin1String("0"))
        return CartNotice::ProductOutOfStock;
    return append(lineFor(product, LineOrigin::Tap), product);
}

// Takes the numbers chosen in the picker. For a line of 2 units and 3 picked numbers, Replace
// gives a quantity of 3 and the other rule gives 5.
CartNotice CartCore::addWithSerials(const ProductModel& product, const QStringList& picked) {
    if (const int i = lineOf(product.productCode); i >= 0) {
        AddToCartModel& line = m_lines[i];
        if (m_rules.serials == SerialMerge::Replace) {
            line.setSerialNumbers(picked);
            // An empty choice still leaves one unit, since a line's quantity does not go below 1.
            line.quantity = picked.isEmpty() ? 1 : picked.size();
        } else {
            line.setSerialNumbers(line.serialNumbers() + picked);
            line.quantity += picked.size();
        }
        linesChanged();
        return CartNotice::None;
    }
    if (checksStock() && product.productStock == QLatin1String("0"))
        return CartNotice::ProductOutOfStock;
    AddToCartModel line = lineFor(product, LineOrigin::Tap);
    line.setSerialNumbers(picked);
    line.quantity = picked.isEmpty() ? 1 : picked.size();
    return append(std::move(line), product);
}

// The first product with the code decides. An empty list is told apart from an unknown code, as
// the two have different messages.
CartNotice CartCore::addByCode(const QString& code, const QList<ProductModel>& products) {
    if (code.isEmpty())
        return CartNotice::None;
    if (products.isEmpty())
        return CartNotice::NoProducts;
    for (const ProductModel& product : products) {
        if (product.productCode != code)
            continue;
        if (const std::optional<CartNotice> raised = raiseExisting(code))
            return *raised;
        return append(lineFor(product, LineOrigin::Code), product);
    }
    return CartNotice::NotFound;
}

CartNotice CartCore::plus(int index) {
    if (!valid(index))
        return CartNotice::None;
    AddToCartModel& line = m_lines[index];
    if (stockBounds(line) && line.quantity >= unitsAvailable(line))
        return CartNotice::OutOfStock;
    ++line.quantity;
    linesChanged();
    return CartNotice::None;
}

void CartCore::minus(int index) {
    // Stops at 1; a line leaves the cart through remove(), not by counting down.
    if (valid(index) && m_lines[index].quantity >= 2) {
        --m_lines[index].quantity;
        linesChanged();
    }
}

CartNotice CartCore::typeQuantity(int index, const QString& text) {
    if (!valid(index))
        return CartNotice::None;
    if (!takesQuantity(text))
        return CartNotice::None;
    AddToCartModel& line = m_lines[index];
    const qint64 typed = readWholeNumber(text);
    // A quantity above the stock is refused as a whole: the line keeps its former quantity instead
    // of being cut to what is available.
    if (stockBounds(line) && typed > unitsAvailable(line))
        return CartNotice::OutOfStock;
    line.quantity = typed > 0 ? typed : 1;
    linesChanged();
    return CartNotice::None;
}

bool CartCore::takesQuantity(const QString& text) const {
    if (!m_rules.quantityAsWritten)
        return true;
    // Accepts "12" but not "0", "012", "+3", "1.5" or an empty text. A text refused here leaves
    // the line as it was, without a notice.
    static const QRegularExpression written(QStringLiteral("^[1-9][0-9]*$"));
    return written.match(text).hasMatch();
}

// Sets the quantity like typeQuantity() but without the stock limit, and so without an answer.
void CartCore::enterQuantity(int index, const QString& text) {
    if (!valid(index) || !takesQuantity(text))
        return;
    const qint64 typed = readWholeNumber(text);
    m_lines[index].quantity = typed > 0 ? typed : 1;
    linesChanged();
}

void CartCore::remove(int index) {
    if (!valid(index))
        return;
    m_lines.removeAt(index);
    linesChanged();
}

CartNotice CartCore::typePrice(int index, const QString& text) {
    if (!valid(index))
        return CartNotice::None;
    // A cleared field means a price of 0, while a negative or unreadable one is refused and the
    // line keeps its price.
    if (text.trimmed().isEmpty()) {
        m_lines[index].subTotal = jsonString(QStringLiteral("0"));
        linesChanged();
        return CartNotice::None;
    }
    const std::optional<double> price = readDecimal(text);
    if (!price || *price < 0)
        return CartNotice::InvalidPrice;
    // The text is stored as typed, apart from outer spaces, and read as a number again whenever
    // the sum is taken.
    m_lines[index].subTotal = jsonString(text.trimmed());
    linesChanged();
    return CartNotice::None;
}

// A text that is no number counts as 0; a negative one also sets 0 but returns the notice. The
// discount is taken on the goods alone, so it needs no update here.
CartNotice CartCore::typeService(const QString& text) {
    const double value = readDecimalOrZero(text);
    if (value < 0) {
        m_service = 0;
        return CartNotice::InvalidService;
    }
    m_service = value;
    return CartNotice::None;
}

FieldTexts CartCore::typeDiscountAmount(const QString& text) {
    const double goods = sum();
    // The sum is both the base of the percentage and the upper limit, so a discount cannot exceed
    // the goods at the time it is typed.
    const FieldTexts out = typeAmountInto(text, m_discount, goods, goods, m_rules.discountRefusal);
    // An amount stays as typed; a text that is no number changes nothing.
    if (text.isEmpty() || readDecimal(text))
        m_discountPercent.reset();
    return out;
}

FieldTexts CartCore::typeDiscountPercent(const QString& text) {
    const FieldTexts out = typePercentInto(text, m_discount, sum(), 100, m_rules.discountRefusal);
    // The percentage is remembered only when it was accepted and the rules let the discount follow
    // it. Otherwise just the amount computed now remains, and later line changes leave it alone.
    if (text.isEmpty() || out.notice != CartNotice::None || !m_rules.discountFollowsPercent)
        m_discountPercent.reset();
    else
        m_discountPercent = readDecimalOrZero(text);
    return out;
}

// The text for the amount field after the lines have changed; none when no percentage is followed,
// as the amount is then the one already shown.
std::optional<QString> CartCore::followedDiscountAmount() const {
    if (!m_discountPercent)
        return std::nullopt;
    return plainDecimalText(m_discount);
}

FieldTexts CartCore::clearDiscount() {
    m_discount = 0;
    m_discountPercent.reset();
    FieldTexts out;
    out.amountField = QString();
    out.percentField = QString();
    return out;
}

// Must run after each change to m_lines. With 10 percent typed on a sum of 200 the discount is 20;
// once the sum reaches 250 it becomes 25.
void CartCore::linesChanged() {
    // The same figure as the percentage typed on the sum of that moment.
    if (m_discountPercent)
        m_discount = round1(*m_discountPercent / 100 * sum());
}

FieldTexts CartCore::typeVatAmount(const QString& text) {
    return typeAmountInto(text, m_vat, sum(), kNoLimit, CartNotice::InvalidVat);
}

// Only the amount is kept: 20 percent typed on a sum of 150 stores 30, and it stays 30 when the
// lines change.
FieldTexts CartCore::typeVatPercent(const QString& text) {
    return typePercentInto(text, m_vat, sum(), kNoLimit, CartNotice::InvalidVat);
}

double CartCore::sum() const {
    double total = 0;
    for (const AddToCartModel& line : m_lines)
        total += lineUnitPrice(line) * double(line.quantity);
    return total;
}

// Goods of 200 with a service charge of 10, a discount of 20 and a VAT of 5 give 195. Only one of
// the two rules rounds to a tenth. The additions also run in a different order there, which can
// change the last bits of a double, so do not merge the two.
double CartCore::total() const {
    if (!m_rules.totalToTenth)
        return sum() + m_vat + m_service - m_discount;
    double total = sum();
    total += m_service;
    total -= m_discount;
    total += m_vat;
    return round1(total);
}

CartNotice CartCore::checkoutRefusal() const {
    if (m_lines.isEmpty())
        return CartNotice::EmptyCart;
    const double goods = sum();
    const double amount = total();
    // Tested before the comparisons below, because a comparison with NaN is false and would let
    // such a cart through.
    if (!std::isfinite(goods) || !std::isfinite(amount))
        return CartNotice::InvalidPrice;
    // A discount that was fine when typed can become too large: 50 typed on goods of 200 no longer
    // fits once lines are removed and 30 remains.
    if (m_discount > goods || amount < 0)
        return m_rules.discountRefusal;
    return CartNotice::None;
}

// Writes only the amounts and the lines; the party, number and date are left to the caller. The
// record gets its own copy of the lines.
void CartCore::putFigures(SaleTransactionModel& record) const {
    record.totalAmount = total();
    record.discountAmount = m_discount;
    record.vat = m_vat;
    record.serviceCharge = m_service;
    record.productList = m_lines;
}

// Takes the figures as given, without the range checks of the typing methods; a discount too large
// for the lines is caught by checkoutRefusal().
void CartCore::open(QList<AddToCartModel> lines, double service, double discount, double vat) {
    m_service = service;
    m_discount = discount;
    m_vat = vat;
    replaceLines(std::move(lines));
}

void CartCore::replaceLines(QList<AddToCartModel> lines) {
    m_lines = std::move(lines);
    linesChanged();
}

// The parameters are taken by value, so a caller may pass back one of the cart's own fields, as
// Cart::loadProforma() does with the due amount.
void CartCore::setParty(std::optional<QString> phone, CustomerModel party, QString due) {
    m_partyPhone = std::move(phone);
    m_party = std::move(party);
    m_partyDue = std::move(due);
}

void CartCore::chooseParty(const QString& phone, const QList<CustomerModel>& listed) {
    // Set even when no listed party matches; the party and its due amount then stay as they were.
    m_partyPhone = phone;
    const bool suppliers = m_rules.party == PartyKind::Supplier;
    for (const CustomerModel& c : listed) {
        // The same phone may belong to a customer and a supplier, so the kind has to match too.
        // The loop runs to the end: among several matches the last one stays, and partyChosen() is
        // called for each, after the party and due amount are set.
        if (c.phoneNumber != phone || c.isSupplier() != suppliers)
            continue;
        m_party = c;
        m_partyDue = plainNumberText(toNum(c.dueAmount)); // as every list reads it: no number shows 0
        partyChosen(c);
    }
}

} // namespace tindrel
