#pragma once

// The sale being put together at the point of sale, free of widgets: the cart
// core (model/cart_core.h) priced at the type of the chosen customer, the
// walk-in customer, a stored proforma opened for editing, and the record
// handed to the payment page. Nothing here writes anywhere; the screen shows
// the notices these functions answer.

#include "model/cart_core.h"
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

// A new line of quantity 1 from a product at a type.
AddToCartModel cartLineFrom(const ProductModel& product, const QString& type, LineOrigin origin);

// The point of sale's cart. A tap or a scan of a product already in the cart
// stops at its stock; the serial-number picker replaces a line's numbers.
class Cart : public CartCore {
public:
    Cart();

    const QString& customerType() const { return m_customerType; }
    const CustomerModel& customer() const { return party(); }
    // The value shown in the customer list; none shows its hint.
    const std::optional<QString>& customerPhone() const { return partyPhone(); }
    const QString& customerDue() const { return partyDue(); }
    const std::optional<QString>& proformaKey() const { return m_proformaKey; }

    // Customer. A change of type empties the cart, since its lines were priced
    // at the other type, and clears the discount with it, so the total never
    // goes below 0: the answer tells the seller (TypeEmptiedCart...) and gives
    // the texts the discount fields now show.
    FieldTexts chooseType(const QString& type);
    // `listed`: the parties of the customer list (suppliers left out), in order.
    // A customer of another type changes the type; the walk-in customer keeps the cart.
    FieldTexts chooseCustomer(const QString& phone, const QList<CustomerModel>& listed);

    // A stored proforma opened for editing: its lines, customer and type.
    void loadProforma(QList<AddToCartModel> lines, const QString& name, const QString& phone, const QString& type,
                      const QString& proformaKey);
    void forgetProforma() { m_proformaKey.reset(); }
    // After a save: the lines go, service, discount and VAT stay.
    void clearLines() { replaceLines({}); }

    // The record "Paiement" and "Proforma" hand on. Refused when the cart is
    // empty, when the discount exceeds the sum or the total is below 0. The
    // invoice number is the profile's counter as shown; the save replaces it
    // with the number it takes, so two tills never share one.
    Checkout checkout(qint64 invoiceCounter, const QString& purchaseDate) const;

protected:
    AddToCartModel lineFor(const ProductModel& product, LineOrigin origin) const override;
    CartNotice noticeOnAdd(const ProductModel& product) const override;
    void partyChosen(const CustomerModel& chosen) override;

private:
    // What emptying the cart would drop, noted before a change of type.
    struct Held {
        bool lines = false;
        bool discount = false;
    };
    Held held() const;
    // Empties the cart and clears the discount after a change of type.
    FieldTexts emptyForType(Held before);

    QString m_customerType;
    std::optional<QString> m_proformaKey;
    bool m_typeChanged = false; // by the customer being chosen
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
