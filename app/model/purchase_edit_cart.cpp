/*
 * Reopens a stored purchase as a cart and turns the corrected cart back into a purchase record.
 * Construction opens an empty cart carrying the stored discount; tryLoad then fills it from the
 * stored lines, matched by product code against the catalogue. editCheckout reads the current
 * lines and discount and lays them over a copy of the stored purchase, which itself stays
 * unchanged throughout.
 */
#include "purchase_edit_cart.h"

#include "core/util/numbers.h"
#include "model/purchase_edit.h"

#include <algorithm>

namespace tindrel {

namespace {

// Starts from the rules of a new purchase and changes only what differs for a correction.
CartRules editRules(const PurchaseEditCart::Options& options) {
    CartRules r = PurchaseCart::purchaseRules();
    r.discountRefusal = CartNotice::InvalidDiscountCode;
    r.discountFollowsPercent = false;
    r.quantityAsWritten = options.quantityAsWritten;
    return r;
}

} // namespace

// The base class is built before the members, so its rules come from the parameter and not from
// m_options.
PurchaseEditCart::PurchaseEditCart(PurchaseTransactionModel stored, Options options)
    : PurchaseCart(editRules(options))
    , m_stored(std::move(stored))
    , m_options(options) {
    // Reads m_stored because the parameter has been moved from by now.
    open({}, 0, m_stored.discountAmount.value_or(0), 0);
}

QString PurchaseEditCart::openingDiscountAmount() const {
    return plainDecimalText(m_stored.discountAmount.value_or(0));
}

QString PurchaseEditCart::openingDiscountPercent() const {
    // The discount is a share of what was bought before it, not of what was left to pay.
    const double discount = m_stored.discountAmount.value_or(0);
    // A stored total of 90 with a discount of 10 gives 10 out of 100, not 10 out of 90.
    return percentOf(discount, m_stored.totalAmount.value_or(0) + discount);
}

bool PurchaseEditCart::tryLoad(const QList<ProductModel>& catalogue) {
    if (m_loaded)
        return false;
    const QList<ProductModel> storedLines = m_stored.productList.value_or(QList<ProductModel>());
    QList<ProductModel> ordered;
    for (const ProductModel& product : catalogue) {
        for (const ProductModel& line : storedLines) {
            if (line.productCode == product.productCode)
                ordered << line;
        }
        // Tested after the inner loop, so all stored lines of one product are taken together
        // before the walk can stop.
        if (ordered.size() >= storedLines.size())
            break;
    }
    if (m_options.keepsGoneLines) {
        // Every stored line stays: one whose item is gone is kept as stored,
        // after the others, and its stock is left alone by the save.
        m_gone.clear();
        for (const ProductModel& line : storedLines) {
            const bool listed = std::any_of(catalogue.begin(), catalogue.end(), [&line](const ProductModel& p) {
                return p.productCode == line.productCode;
            });
            if (!listed) {
                ordered << line;
                if (!m_gone.contains(line.productName))
                    m_gone << line.productName;
            }
        }
    } else if (ordered.size() != storedLines.size() || storedLines.isEmpty()) {
        // m_loaded stays false here, so a later call with a fuller catalogue can still succeed.
        return false;
    }
    QList<AddToCartModel> lines;
    for (const ProductModel& stored : ordered) {
        AddToCartModel line = lineFor(stored, LineOrigin::Tap);
        line.quantity = readWholeNumber(stored.productStock);
        line.setSerialNumbers(stored.serialNumber);
        lines << line;
    }
    // Opening replaces the cart's contents, so the discount it holds now is handed back in.
    open(std::move(lines), 0, discount(), 0);
    m_loaded = true;
    return true;
}

PurchaseEditCart::EditCheckout PurchaseEditCart::editCheckout() const {
    EditCheckout out;
    if (lines().isEmpty()) {
        out.notice = CartNotice::EmptyCart;
        return out;
    }
    // Starting from the stored purchase keeps its other fields. The due is still the stored one,
    // and paid and "cash" are only starting values: editedPurchaseRecord overwrites all three.
    PurchaseTransactionModel record = m_stored;
    record.discountAmount = discount();
    record.totalAmount = total();
    record.returnAmount = 0.0;
    record.isPaid = true;
    record.paymentType = QStringLiteral("cash");
    record.productList = boughtLines();
    out.record = std::move(record);
    // Taken from m_stored, since the record already carries the corrected total.
    out.paidBefore = paidBeforeEdit(m_stored);
    return out;
}

} // namespace tindrel
