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
    struct Options {
        // A typed quantity is taken only as a positive whole number without a
        // leading zero (else as on a new purchase: empty or "0" is 1).
        bool quantityAsWritten = true;
        // The stored lines load as soon as the catalogue is read, a line whose
        // item left the catalogue kept (after the others, named by goneLines);
        // else only once every line's item is listed.
        bool keepsGoneLines = false;
    };
    explicit PurchaseEditCart(PurchaseTransactionModel stored)
        : PurchaseEditCart(std::move(stored), Options()) {}
    PurchaseEditCart(PurchaseTransactionModel stored, Options options);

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
    // The names of the loaded lines whose item is no longer in the catalogue.
    const QStringList& goneLines() const { return m_gone; }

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
    Options m_options;
    bool m_loaded = false;
    QStringList m_gone;
};

} // namespace tindrel
