#pragma once

// The cart of a purchase from a supplier, free of widgets: the cart core with
// the stock raised (nothing bounds a line, serial numbers are typed on the
// line), a supplier as its party, the exact total (the sum less the discount)
// and the purchase screen's own discount refusal. Each line keeps the
// catalogue product it was made from, with the four prices of this purchase
// and the serial numbers bought with it; "Paiement" turns the lines back into
// products whose stock is the quantity bought.
//
// The same cart serves the purchase of articles: the record it hands on names
// no node, journal type or counter (see services/purchase_service.h).

#include "model/cart_core.h"
#include "model/party_models.h"
#include "model/product_models.h"
#include "model/trade_models.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace tindrel {

// The four prices typed in a line's pop-up, and what each check says (empty
// when the field passes).
struct LinePrices {
    QString purchase;
    QString sale;
    QString dealer;
    QString wholesale;
};
struct LinePriceErrors {
    QString purchase;
    QString sale;
    bool ok() const { return purchase.isEmpty() && sale.isEmpty(); }
};
// The pop-up's checks: the purchase and sale prices are required and must be
// numbers; the dealer and wholesale prices may stay empty.
LinePriceErrors checkLinePrices(const LinePrices& prices);

// A price text as the purchase reads it: its number, none when it is no number.
std::optional<double> purchasePrice(const QString& text);

class PurchaseCart : public CartCore {
public:
    PurchaseCart();

    // Opens with a stored purchase: its lines (quantity bought, this purchase's
    // prices and serial numbers), its discount and its supplier as recorded
    // (the arrears are not recorded with it: "0" until a supplier is chosen).
    void openPurchase(const PurchaseTransactionModel& purchase);

    // The rules of a purchase's cart.
    static CartRules purchaseRules();

    // The supplier chosen in the list by its phone (the last of several with that phone).
    void chooseSupplier(const QString& phone, const QList<CustomerModel>& parties) { chooseParty(phone, parties); }
    bool hasSupplier() const { return partyPhone().has_value() && !party().phoneNumber.isEmpty(); }

    // The catalogue product of line `index` with this purchase's prices and
    // serial numbers (its stock is the catalogue's, not the quantity).
    ProductModel lineProduct(int index) const;

    // "Soumettre" of a line's pop-up: the four prices when they pass the checks.
    LinePriceErrors setLinePrices(int index, const LinePrices& prices);

    // The serial numbers typed on a line. A blank one is not added; one the
    // line holds already is refused ("Déjà ajouté").
    QStringList lineSerials(int index) const;
    CartNotice addSerial(int index, const QString& serial);
    void removeSerial(int index, int serialIndex);

    // Whether a line's purchase price is no number: it counts as 0, and the
    // screen marks the line.
    bool priceUnread(int index) const;

    struct Checkout {
        CartNotice notice = CartNotice::None;
        PurchaseTransactionModel record;
        QStringList unreadPrices; // names of the lines whose purchase price counted as 0
    };
    // "Paiement": refused when the cart is empty, no supplier is chosen, or the
    // discount is above the sum (a total below 0); else the record: supplier,
    // number, date, total, discount, and one product per line whose stock is
    // the quantity bought and whose prices and serial numbers are this purchase's.
    Checkout checkout(qint64 invoiceCounter, const QString& purchaseDate) const;

protected:
    // A purchase cart under other rules (the correction of a stored purchase).
    explicit PurchaseCart(CartRules rules);

    AddToCartModel lineFor(const ProductModel& product, LineOrigin origin) const override;
    // One product per line whose stock is the quantity bought, with this
    // purchase's prices and serial numbers; a price that is no number counts
    // as 0 and its line's name goes to `unreadPrices`.
    QList<ProductModel> boughtLines(QStringList* unreadPrices = nullptr) const;

private:
    // The catalogue product of each line, by code (a cart holds one line per code).
    // Filled as lines are made, so lineFor (const in the core) may record them.
    mutable QHash<QString, ProductModel> m_products;
};

// The change and due fields of the payment page for the amount paid `received`
// against the payable `total`: none when the text is no amount (the fields stay
// as they are). An empty text counts as 0.
struct ChangeAndDue {
    double change = 0;
    double due = 0;
};
std::optional<ChangeAndDue> purchaseChangeAndDue(const QString& received, double total);

struct PurchasePayment {
    QString received; // the amount paid as typed
    QString paymentType;
    QString sellerName;
};
// Completes the record at "Soumettre" from the amount paid as typed (the same
// text the record stores): paid, change, due, whether paid, the payment type
// and the seller. False, and the record unchanged, when the text is no amount.
// received − change + due = total in every record it completes.
bool applyPurchasePayment(PurchaseTransactionModel& record, const PurchasePayment& payment);

// What the lines of a purchase record cost before its discount: the buying
// price (0 when it is no number) times the whole-number quantity, summed.
double purchaseLinesTotal(const PurchaseTransactionModel& record);

// The payment types, in the order the drop-down lists them; the first is the default.
QStringList purchasePaymentTypes();

} // namespace tindrel
