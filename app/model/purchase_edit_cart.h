#pragma once

// The cart of a stored purchase reopened for correction, free of widgets: its
// lines loaded from the stored ones once every one of their products is in the
// catalogue (in catalogue order, with their stored quantities and prices), the
// line controls of the purchase cart (a typed quantity is taken only as a
// positive whole number), a discount that stays an amount, and what
// "Paiement" hands to the payment page.

#include "model/purchase_cart.h"

#include <QList>
#include <QString>

namespace tindrel {

class PurchaseEditCart : public PurchaseCart {
public:
    explicit PurchaseEditCart(PurchaseTransactionModel stored);

    const PurchaseTransactionModel& stored() const { return m_stored; }

    // The texts the two discount fields open with: the stored discount, and its
    // share of the stored gross total (total plus discount), 0.0 when that is 0.
    QString openingDiscountAmount() const;
    QString openingDiscountPercent() const;

    // Loads the stored lines when every one of their products is in `catalogue`
    // (by code), in catalogue order; nothing otherwise, and the cart stays empty
    // for the owner to fill anew. Once loaded, never again.
    bool loaded() const { return m_loaded; }
    bool tryLoad(const QList<ProductModel>& catalogue);

    struct EditCheckout {
        CartNotice notice = CartNotice::None;
        PurchaseTransactionModel record; // the corrected purchase
        double paidBefore = 0;           // the stored total less the stored due
    };
    // "Paiement": refused when the cart is empty; else the stored purchase with
    // the cart's lines, total (the lines' sum less the discount) and discount.
    EditCheckout editCheckout() const;

private:
    PurchaseTransactionModel m_stored;
    bool m_loaded = false;
};

} // namespace tindrel
