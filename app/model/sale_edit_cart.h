#pragma once

// The cart of a pending sale reopened for editing, free of widgets: its lines
// rebuilt from the stored ones and today's catalogue, priced at the sale's own
// customer type (which cannot change here), the line controls, service,
// discount and VAT, and the edited record handed to the payment page.

#include "model/cart.h"
#include "model/pos_sale_rules.h" // kAllCategories
#include "model/product_models.h"
#include "model/trade_models.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace tindrel {

inline const QString kGuestType = QStringLiteral("Guest");
inline const QString kSupplierType = QStringLiteral("Fournisseur");

// The price a stored line is reloaded at: by the first of the words
// "Détaillant", "Marchand", "Grossiste", "Fournisseur", "Guest" that the type
// contains; empty when it holds none of them.
QString reloadPrice(const QString& customerType, const ProductModel& product);

// The price the product grid shows and adds at: by equality with the type;
// an empty wholesale or dealer price is "0". A type outside the four falls
// back to the reload rule, so a supplier's sale still prices its products.
QString editGridPrice(const QString& customerType, const ProductModel& product);

// Whether the grid shows the product: the category "Catégories" (all) matches
// its code containing `search` as typed; another category its own category
// exactly, the search not applied. A price of "0" or one that is no number is
// never offered.
bool shownInEditGrid(const ProductModel& product, const QString& customerType, const QString& category,
                     const QString& search);

// The cart of a pending sale reopened for editing. A tap or a scan of a
// product already in the cart adds a unit without a stock test; the picker's
// numbers join the line's; a line may reach its stock plus the units the sale
// already holds; the total is not rounded.
class SaleEditCart : public CartCore {
public:
    // The stored sale's lines, each rebuilt from the first catalogue product
    // with its code (today's price for the sale's type, today's stock, the
    // stored quantity and serial numbers); a line whose product is no longer in
    // the catalogue stays as stored. In stored order.
    SaleEditCart(const SaleTransactionModel& stored, const QList<ProductModel>& catalogue);

    const QString& customerType() const { return m_type; }

    // The texts the four fields open with.
    QString openingService() const { return plainText(service()); }
    QString openingDiscountAmount() const { return plainText(discount()); }
    QString openingVatAmount() const { return plainText(vat()); }
    QString openingDiscountPercent() const { return m_openingDiscountPercent; }
    QString openingVatPercent() const { return m_openingVatPercent; }

    // The serial numbers of the product's lines (the picker leaves them out).
    QStringList lineSerials(const QString& code) const;

    // "Payment": the edited sale, customer, number, date, due and amount
    // received copied from the stored one. A line holding more serial numbers
    // than units keeps its first ones: the others went back.
    Checkout checkout() const;

protected:
    // A new line at the grid price; one added by its code has no unit price.
    AddToCartModel lineFor(const ProductModel& product, LineOrigin origin) const override;
    // The stock left plus what the sale already holds of the product.
    qint64 unitsAvailable(const AddToCartModel& line) const override;
    CartNotice noticeOnAdd(const ProductModel& product) const override;

private:
    static QString plainText(double value);

    SaleTransactionModel m_stored;
    QString m_type;
    QString m_openingDiscountPercent;
    QString m_openingVatPercent;
    QHash<QString, qint64> m_held; // stored units by product code, taken from the stock when it was put on hold
};

} // namespace tindrel
