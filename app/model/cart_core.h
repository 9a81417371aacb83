#pragma once

// The cart every trade screen is built on, free of widgets: the line rules
// (adding by a tap, a code or the serial-number picker; quantities and the
// stock that bounds them; a typed quantity or price; removal), the party the
// cart is made out to, the service, discount and VAT fields and the total.
// A layer says what differs through CartRules and a few hooks: which line a
// product makes (its price source), how many units a line may reach, and the
// notice an added product earns. The sale cart (model/cart.h) prices at its
// customer type, the sale-edit cart (model/sale_edit_cart.h) counts the units
// its sale already holds; a purchase cart prices at the buying price, raises
// the stock instead of checking it and is made out to a supplier.

#include "model/party_models.h"
#include "model/product_models.h"
#include "model/trade_models.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace tindrel {

// One decimal, halves away from zero. The half is judged on the shortest
// decimal text of the value, i.e. on what the seller sees: 0.15, 1.05 and
// 2.675 (none exact in binary) give 0.2, 1.1 and 2.7, as written on paper.
// -0.05 gives -0.1; a result of zero is +0; not finite stays as it is.
double round1(double value);

enum class CartNotice {
    None,
    SerialPicker,      // the tap opens the serial-number picker instead
    ProductOutOfStock, // "Produit en rupture de stock"
    OutOfStock,        // "Rupture de stock"
    NoProducts,        // "Aucun produit trouvé"
    NotFound,          // "Pas trouvé"
    InvalidPrice,      // "Entrez un prix valide"
    InvalidDiscount,   // "Saisissez une remise valide"
    InvalidVat,        // "Saisissez une TVA valide"
    InvalidService,    // "Saisissez des frais de service valides"
    EmptyCart,         // "Veuillez d'abord ajouter un produit"
    ReceivedMissing,   // "Entrez le montant réçu."
    ReceivedTooLow,    // "Montant réçu inférieur au montant total."
    RetailPrice,       // added at its retail price: the screen names it (retailPriceNotice)
    // A change of customer type emptied the cart (and cleared its discount): the seller is told.
    TypeEmptiedCart,
    TypeEmptiedCartAndDiscount,
    // The purchase screen's own texts.
    InvalidPurchaseDiscount, // "Entrez une remise valide"
    SupplierMissing,         // "Sélectionner ou ajouter le Fournisseur"
    SerialAlreadyAdded,      // "Déjà ajouté"
    // The purchase edit screen's discount refusal.
    InvalidDiscountCode, // "Entrez un code de réduction valide"
};
QString cartNoticeText(CartNotice notice);

// A typed discount or VAT: the notice, and the texts the two fields now show
// (none: leave the field as it is).
struct FieldTexts {
    CartNotice notice = CartNotice::None;
    std::optional<QString> amountField;
    std::optional<QString> percentField;
};

// A line's product code, and its unit price (0 when it does not read).
QString lineCode(const AddToCartModel& line);
double lineUnitPrice(const AddToCartModel& line);
// The percent field's text for an amount of `sum`: one decimal; 0.0 for a sum of 0.
QString percentOf(double amount, double sum);
// An amount typed into the discount or VAT field: kept in `target` when in
// [0, most], the percent field following; refused (`refusal`, both fields
// cleared) otherwise. A text that is no number changes nothing.
FieldTexts typeAmountInto(const QString& text, double& target, double base, double most, CartNotice refusal);
// A percent of `base` typed into the discount or VAT field, in [0, most].
FieldTexts typePercentInto(const QString& text, double& target, double base, double most, CartNotice refusal);

// How a product reached the cart: a tap on its card (or the serial-number
// picker) or its code typed or scanned.
enum class LineOrigin { Tap, Code };

enum class StockRule {
    // A sale: the units leave the stock, so a line stops at what is there and
    // a product whose stock is "0" is refused; a product with serial numbers
    // opens the picker, since the numbers that leave are chosen among its own.
    Checked,
    // A purchase: the units come in, so nothing bounds a line; serial numbers
    // are typed on the line.
    Raised,
};

// Serial numbers picked for a product already in the cart.
enum class SerialMerge {
    Replace, // they become the line's (the picker opened with the line's own)
    Append,  // they join the line's (the picker opened empty)
};

// Whom the cart is made out to: a customer (any party but a supplier) or a supplier.
enum class PartyKind { Customer, Supplier };

struct CartRules {
    StockRule stock = StockRule::Checked;
    // Whether a tap or a scan of a product already in the cart stops at its
    // stock too (the plus control and a typed quantity always do when checked).
    bool readdStopsAtStock = true;
    SerialMerge serials = SerialMerge::Replace;
    // A new sale stores its total rounded to the tenth; an edited sale hands
    // on the exact figure its payment page settles against what was paid.
    bool totalToTenth = true;
    PartyKind party = PartyKind::Customer;
    CartNotice discountRefusal = CartNotice::InvalidDiscount;
    // Whether a discount typed as a percentage stays that share of the sum as
    // the lines change (else it is an amount from the moment it is typed).
    bool discountFollowsPercent = true;
    // Whether a typed quantity is taken only as a positive whole number
    // without a leading zero, any other text leaving the line as it was
    // (else it is read as a whole number, 1 when it reads none).
    bool quantityAsWritten = false;
};

class CartCore {
public:
    const QList<AddToCartModel>& lines() const { return m_lines; }
    double service() const { return m_service; }
    double discount() const { return m_discount; }
    double vat() const { return m_vat; }
    // A discount typed as a percentage stays that share of the sum whatever
    // the lines become, until an amount is typed or the field is cleared.
    const std::optional<double>& discountPercent() const { return m_discountPercent; }
    // While the discount follows its percentage: the amount field's text.
    std::optional<QString> followedDiscountAmount() const;

    // The party: the value its list shows (none shows the hint), the party
    // itself and its due as the lists read it (a stored due that is no number: 0).
    const std::optional<QString>& partyPhone() const { return m_partyPhone; }
    const CustomerModel& party() const { return m_party; }
    const QString& partyDue() const { return m_partyDue; }

    // Adding.
    CartNotice addByTap(const ProductModel& product);
    // From the serial-number picker: a new line of the picked numbers (one unit
    // when none), or the numbers merged into the product's line by the rules.
    CartNotice addWithSerials(const ProductModel& product, const QStringList& picked);
    // Enter in the code field (a scanner types the code then Enter): the first
    // product with that code; no serial-number picker, no stock "0" test.
    CartNotice addByCode(const QString& code, const QList<ProductModel>& products);

    // Lines.
    CartNotice plus(int index);
    void minus(int index);
    // Typing in the quantity field; OutOfStock tells the screen to empty it.
    CartNotice typeQuantity(int index, const QString& text);
    // Enter in the quantity field: no stock test.
    void enterQuantity(int index, const QString& text);
    void remove(int index);
    CartNotice typePrice(int index, const QString& text);

    // Service, discount and VAT.
    CartNotice typeService(const QString& text);
    FieldTexts typeDiscountAmount(const QString& text);
    FieldTexts typeDiscountPercent(const QString& text);
    FieldTexts typeVatAmount(const QString& text);
    FieldTexts typeVatPercent(const QString& text);

    // Σ unit price × quantity, in cart order.
    double sum() const;
    // To the tenth: sum + service − discount + VAT in that order, then round1;
    // exact: sum + VAT + service − discount.
    double total() const;

    struct Checkout {
        CartNotice notice = CartNotice::None;
        SaleTransactionModel record;
    };

protected:
    explicit CartCore(CartRules rules);
    CartCore(const CartCore&) = default;
    CartCore(CartCore&&) = default;
    CartCore& operator=(const CartCore&) = default;
    CartCore& operator=(CartCore&&) = default;
    ~CartCore() = default;

    // The line a product makes at its origin: its price source and the fields
    // the layer's record keeps.
    virtual AddToCartModel lineFor(const ProductModel& product, LineOrigin origin) const = 0;
    // The units a line may reach when the stock is checked.
    virtual qint64 unitsAvailable(const AddToCartModel& line) const { return line.stock.value_or(0); }
    // The notice a product earns when its new line enters the cart.
    virtual CartNotice noticeOnAdd(const ProductModel&) const { return CartNotice::None; }
    // Runs for each listed party chosen by chooseParty, in list order.
    virtual void partyChosen(const CustomerModel&) {}

    // Why the cart cannot be handed on (None when it can): empty, a sum that is
    // no number, or a discount above the sum or a total below 0 (tested when
    // typed, but the cart may have shrunk since).
    CartNotice checkoutRefusal() const;
    // The record's total, service, discount, VAT and lines.
    void putFigures(SaleTransactionModel& record) const;

    // The lines, service, discount and VAT a layer opens with.
    void open(QList<AddToCartModel> lines, double service, double discount, double vat);
    void replaceLines(QList<AddToCartModel> lines);
    // Drops the discount, amount and percentage: the texts both fields now show.
    FieldTexts clearDiscount();

    // The party, set by the layer.
    void setParty(std::optional<QString> phone, CustomerModel party, QString due);
    void setPartyPhone(std::optional<QString> phone) { m_partyPhone = std::move(phone); }
    void setPartyDue(QString due) { m_partyDue = std::move(due); }
    // The value `phone` chosen in the party list: each listed party of the
    // cart's kind with that phone becomes the party, with its due (the last of
    // several is the one chosen).
    void chooseParty(const QString& phone, const QList<CustomerModel>& listed);

private:
    int lineOf(const QString& code) const;
    bool valid(int index) const { return index >= 0 && index < m_lines.size(); }
    bool checksStock() const { return m_rules.stock == StockRule::Checked; }
    // Whether a typed quantity text is taken at all (CartRules::quantityAsWritten).
    bool takesQuantity(const QString& text) const;
    // Whether the line's stock is checked at all: an item sold without stock
    // keeping (productContext 1) has none to stop at.
    bool stockBounds(const AddToCartModel& line) const { return checksStock() && line.productContext != 1; }
    // Raises the code's line by one, or refuses at its stock; none when absent.
    std::optional<CartNotice> raiseExisting(const QString& code);
    // A new line entering the cart, and the notice it earns.
    CartNotice append(AddToCartModel line, const ProductModel& product);
    // After any change of the lines: a discount typed as a percentage follows the sum.
    void linesChanged();

    CartRules m_rules;
    QList<AddToCartModel> m_lines;
    double m_service = 0;
    double m_discount = 0;
    std::optional<double> m_discountPercent;
    double m_vat = 0;
    std::optional<QString> m_partyPhone;
    CustomerModel m_party;
    QString m_partyDue = QStringLiteral("0");
};

} // namespace tindrel
