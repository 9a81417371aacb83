#pragma once

// The sale being put together at the point of sale, free of widgets: the
// lines, the customer and the type that prices them, service, discount and
// VAT, the total, and the record handed to the payment page. Nothing here
// writes anywhere; the screen shows the notices these functions answer.

#include "model/party_models.h"
#include "model/product_models.h"
#include "model/trade_models.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace tindrel {

// The walk-in customer's name and phone, and the type it buys at.
inline const QString kWalkInName = QString::fromUtf8("Indéfini");
inline const QString kRetailType = QString::fromUtf8("Détaillant");
inline const QString kWholesaleType = QStringLiteral("Grossiste");
inline const QString kDealerType = QStringLiteral("Marchand");

// Made by the screen, never stored.
CustomerModel walkInCustomer();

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
};
QString cartNoticeText(CartNotice notice);

// A typed discount or VAT: the notice, and the texts the two fields now show
// (none: leave the field as it is).
struct FieldTexts {
    CartNotice notice = CartNotice::None;
    std::optional<QString> amountField;
    std::optional<QString> percentField;
};

// The price text of a product for a customer type; none for a type other
// than the three. A product with no price of its own for a wholesale or
// dealer customer is sold at its retail price, never at 0.
std::optional<QString> priceForType(const QString& type, const ProductModel& product);

// Whether the type's own price is missing (a wholesale or dealer price empty,
// 0 or no number), so the product is priced at its retail price.
bool pricedAtRetail(const QString& type, const ProductModel& product);

// The notice shown when a line enters at its retail price, naming the product.
QString retailPriceNotice(const QString& productName, const QString& type);
// RetailPrice for a product just added at its retail price (one it has), else None.
CartNotice addedNotice(const QString& type, const ProductModel& product);

// Whether the product grid offers the product at that type.
bool offeredAtType(const QString& type, const ProductModel& product);

// Rules the point of sale and the sale edit share.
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

enum class LineOrigin { Tap, Code };
// A new line of quantity 1 from a product at a type.
AddToCartModel cartLineFrom(const ProductModel& product, const QString& type, LineOrigin origin);

class Cart {
public:
    Cart();

    const QList<AddToCartModel>& lines() const { return m_lines; }
    const QString& customerType() const { return m_customerType; }
    const CustomerModel& customer() const { return m_customer; }
    // The value shown in the customer list; none shows its hint.
    const std::optional<QString>& customerPhone() const { return m_customerPhone; }
    const QString& customerDue() const { return m_customerDue; }
    double service() const { return m_service; }
    double discount() const { return m_discount; }
    double vat() const { return m_vat; }
    const std::optional<QString>& proformaKey() const { return m_proformaKey; }

    // Adding.
    CartNotice addByTap(const ProductModel& product);
    // From the serial-number picker: adds the line, or replaces the serial
    // numbers and quantity of the product's line already in the cart.
    CartNotice addWithSerials(const ProductModel& product, const QStringList& serials);
    // Enter in the code field (a scanner types the code then Enter); the
    // screen empties the field afterwards whatever the answer.
    CartNotice addByCode(const QString& code, const QList<ProductModel>& products);

    // Lines.
    CartNotice plus(int index);
    void minus(int index);
    // Typing in the quantity field; OutOfStock tells the screen to empty it.
    CartNotice typeQuantity(int index, const QString& text);
    void enterQuantity(int index, const QString& text);
    void remove(int index);
    CartNotice typePrice(int index, const QString& text);

    // Service, discount and VAT.
    CartNotice typeService(const QString& text);
    FieldTexts typeDiscountAmount(const QString& text);
    FieldTexts typeDiscountPercent(const QString& text);
    FieldTexts typeVatAmount(const QString& text);
    FieldTexts typeVatPercent(const QString& text);

    // Customer.
    void chooseType(const QString& type);
    // `listed`: the parties of the customer list (suppliers left out), in order.
    void chooseCustomer(const QString& phone, const QList<CustomerModel>& listed);

    // A stored proforma opened for editing: its lines, customer and type.
    void loadProforma(QList<AddToCartModel> lines, const QString& name, const QString& phone, const QString& type,
                      const QString& proformaKey);
    void forgetProforma() { m_proformaKey.reset(); }
    // After a save: the lines go, service, discount and VAT stay.
    void clearLines() { m_lines.clear(); }

    // Σ unit price × quantity, in cart order.
    double sum() const;
    // sum + service − discount + VAT in that order, then round1.
    double total() const;

    struct Checkout {
        CartNotice notice = CartNotice::None;
        SaleTransactionModel record;
    };
    // The record "Paiement" and "Proforma" hand on. Refused when the cart is
    // empty, when the discount exceeds the sum or the total is below 0. The
    // invoice number is the profile's counter as shown; the save replaces it
    // with the number it takes, so two tills never share one.
    Checkout checkout(qint64 invoiceCounter, const QString& purchaseDate) const;

private:
    int lineOf(const QString& code) const;
    bool valid(int index) const { return index >= 0 && index < m_lines.size(); }
    // Raises the code's line by one, or refuses at its stock; none when absent.
    std::optional<CartNotice> raiseExisting(const QString& code);

    QList<AddToCartModel> m_lines;
    QString m_customerType;
    CustomerModel m_customer;
    std::optional<QString> m_customerPhone;
    QString m_customerDue = QStringLiteral("0");
    double m_service = 0;
    double m_discount = 0;
    double m_vat = 0;
    std::optional<QString> m_proformaKey;
};

// The payment page's part of the record, set just before the save.
struct PaymentInput {
    QString received;    // the amount-received field
    QString change;      // the change shown
    QString due;         // the due shown
    QString paymentType; // the chosen payment type
    bool onHold = false; // "En attente"
    QString sellerName;  // the sub-user's title, or "Admin"
};

// The received amount against the total (not for the on-hold save).
CartNotice checkReceived(const QString& received, double total);
// Sets paid, due, change, received, payment type, pending, seller, quantity
// and loss/profit on the record.
void applyPayment(SaleTransactionModel& record, const PaymentInput& input);
// The goods' price less their cost less the discount (service and VAT left out).
double lossProfitOf(const SaleTransactionModel& record);

} // namespace tindrel
