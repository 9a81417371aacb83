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

class SaleEditCart {
public:
    // The stored sale's lines, each rebuilt from the first catalogue product
    // with its code (today's price for the sale's type, today's stock, the
    // stored quantity and serial numbers); a line whose product is no longer in
    // the catalogue stays as stored. In stored order.
    SaleEditCart(const SaleTransactionModel& stored, const QList<ProductModel>& catalogue);

    const QList<AddToCartModel>& lines() const { return m_lines; }
    const QString& customerType() const { return m_type; }
    double service() const { return m_service; }
    double discount() const { return m_discount; }
    double vat() const { return m_vat; }

    // The texts the four fields open with.
    QString openingService() const { return plainText(m_service); }
    QString openingDiscountAmount() const { return plainText(m_discount); }
    QString openingVatAmount() const { return plainText(m_vat); }
    QString openingDiscountPercent() const { return m_openingDiscountPercent; }
    QString openingVatPercent() const { return m_openingVatPercent; }

    // Adding. A tap on a product with serial numbers answers SerialPicker.
    CartNotice addByTap(const ProductModel& product);
    // "Soumettre" of the serial-number picker: the picked numbers are appended
    // to the product's line, whose quantity grows by their count; a product not
    // in the cart gets a new line (quantity: the count, 1 when none).
    CartNotice addWithSerials(const ProductModel& product, const QStringList& picked);
    CartNotice addByCode(const QString& code, const QList<ProductModel>& products);
    // The serial numbers of the product's lines (the picker leaves them out).
    QStringList lineSerials(const QString& code) const;

    // Lines.
    CartNotice plus(int index);
    void minus(int index);
    CartNotice typeQuantity(int index, const QString& text);
    void enterQuantity(int index, const QString& text);
    void remove(int index);
    CartNotice typePrice(int index, const QString& text);

    // Service, discount and VAT.
    void typeService(const QString& text);
    FieldTexts typeDiscountAmount(const QString& text);
    FieldTexts typeDiscountPercent(const QString& text);
    FieldTexts typeVatAmount(const QString& text);
    FieldTexts typeVatPercent(const QString& text);

    // Σ unit price × quantity, in cart order.
    double sum() const;
    // sum + VAT + service − discount, not rounded (shown with one decimal).
    double total() const;

    struct Checkout {
        CartNotice notice = CartNotice::None;
        SaleTransactionModel record;
    };
    // "Payment": the edited sale, customer, number, date, due and amount
    // received copied from the stored one. A line holding more serial numbers
    // than units keeps its first ones: the others went back.
    Checkout checkout() const;

private:
    static QString plainText(double value);
    int lineOf(const QString& code) const;
    bool valid(int index) const { return index >= 0 && index < m_lines.size(); }
    AddToCartModel newLine(const ProductModel& product, bool withPrices) const;
    // The units a line may reach: the stock left plus what the sale already holds of it.
    qint64 limitOf(const AddToCartModel& line) const;

    SaleTransactionModel m_stored;
    QString m_type;
    QList<AddToCartModel> m_lines;
    double m_service = 0;
    double m_discount = 0;
    double m_vat = 0;
    QString m_openingDiscountPercent;
    QString m_openingVatPercent;
    QHash<QString, qint64> m_held; // stored units by product code, taken from the stock when it was put on hold
};

} // namespace tindrel
