/*
 * Checks the cart core by driving it with small scripts held as text in data tables. One test runs
 * each script against both a fresh Cart and a SaleEditCart reopened from a stored sale, through
 * their shared CartCore interface; the other two use Cart alone. Each script is split on comma and
 * space, and its parts are applied from left to right, so their order matters. The builders in the
 * unnamed namespace supply products, customers and a stored sale whose figures the expected
 * discounts are worked from.
 */
#include "core/util/numbers.h"
#include "model/cart.h"
#include "model/sale_edit_cart.h"

#include <QTest>

using namespace tindrel;

// Lets CartNotice serve as a test table column and be read back by QFETCH. It stands at global
// scope, outside the unnamed namespace, hence the qualified name.
Q_DECLARE_METATYPE(tindrel::CartNotice)

namespace {

// Prices and stock are text, as the model holds them. The stock of 9 stays above the largest
// quantity the scripts ask for, which is 4.
ProductModel product(const QString& code, const QString& price, const QString& wholesale = "800") {
    ProductModel p;
    p.productName = "Produit " + code;
    p.productCode = code;
    p.productStock = "9";
    p.productSalePrice = price;
    p.productWholeSalePrice = wholesale;
    p.productPurchasePrice = "100";
    return p;
}

// Expected discounts are worked from these prices, so changing one means reworking the tables. C
// at 999 gives a sum that does not divide evenly: A and C make 1999, and 12.5 % of that is
// 249.875, expected as 249.9.
const QList<ProductModel> kCatalogue{product("A", "1000"), product("B", "500"), product("C", "999")};

// A pending sale of one unit of A, reopened against the catalogue.
SaleEditCart editOfOneA() {
    // The product id carries the catalogue code A, and the subtotal equals one unit at the
    // catalogue price. The reopened cart thus starts at 1000, like the fresh one.
    AddToCartModel stored;
    stored.productId = jsonString(QStringLiteral("A"));
    stored.quantity = 1;
    stored.subTotal = jsonString(QStringLiteral("1000"));
    SaleTransactionModel sale;
    sale.customerType = QString::fromUtf8("Détaillant");
    sale.totalAmount = 1000;
    sale.productList = QList<AddToCartModel>{stored};
    return SaleEditCart(sale, kCatalogue);
}

// The phone number is the key the scripts use: "customer 70" passes "70" to chooseCustomer.
CustomerModel customer(const QString& phone, const QString& type) {
    CustomerModel c;
    c.customerName = "Client " + phone;
    c.phoneNumber = phone;
    c.type = type;
    c.dueAmount = "0";
    return c;
}

} // namespace

// What the point of sale's cart and the sale edit's cart share through the
// cart core: a discount typed as a percentage follows the sum; and what a
// change of customer type does to the discount at the point of sale.
class TestCartCore : public QObject {
    Q_OBJECT

private slots:
    // One unit of A (1000) in the cart, then the discount typed, then one step.
    void percentDiscountFollowsTheCart_data() {
        // The values streamed into each row must follow this column order, and the names must
        // match those given to QFETCH.
        QTest::addColumn<bool>("edit");
        QTest::addColumn<QString>("typed"); // "10 %" or "70" (an amount)
        QTest::addColumn<QString>("step");
        QTest::addColumn<double>("discount");
        QTest::addColumn<bool>("follows");

        // Both kinds of cart must give the same figures for every script. For example, "10 %" then
        // "add B" makes a sum of 1500 and a discount of 150, while a typed 70 stays 70. A refused
        // 101 % also drops the earlier 10 %, but the non-numeric "abc" leaves it in force.
        for (const bool edit : {false, true}) {
            const char* cart = edit ? "edit" : "sale";
            // Returns a pointer because a QTestData row cannot be copied; the caller dereferences
            // it to stream the values in. The cart kind in the name keeps row names distinct
            // across the two passes.
            const auto row = [&](const char* name) { return &QTest::addRow("%s: %s", cart, name); };
            *row("a line added") << edit << "10 %"
                                 << "add B" << 150.0 << true;
            *row("plus") << edit << "10 %"
                         << "plus" << 200.0 << true;
            *row("minus back") << edit << "10 %"
                               << "plus minus" << 100.0 << true;
            *row("quantity typed") << edit << "10 %"
                                   << "type 3" << 300.0 << true;
            *row("quantity entered") << edit << "10 %"
                                     << "enter 4" << 400.0 << true;
            *row("price typed") << edit << "10 %"
                                << "price 1234" << 123.4 << true;
            *row("line removed") << edit << "10 %"
                                 << "add B, remove A" << 50.0 << true;
            *row("cart emptied") << edit << "10 %"
                                 << "remove A" << 0.0 << true;
            *row("emptied then refilled") << edit << "10 %"
                                          << "remove A, add B" << 50.0 << true;
            *row("to the tenth") << edit << "12.5 %"
                                 << "add C" << 249.9 << true;
            *row("an amount stays") << edit << "70"
                                    << "add B" << 70.0 << false;
            *row("an amount after a percentage") << edit << "10 %, 70"
                                                 << "add B" << 70.0 << false;
            *row("a cleared percentage") << edit << "10 %, %"
                                         << "add B" << 0.0 << false;
            *row("a refused percentage") << edit << "10 %, 101 %"
                                         << "add B" << 0.0 << false;
            *row("an amount that is no number") << edit << "10 %, abc"
                                                << "add B" << 150.0 << true;
        }
    }

    void percentDiscountFollowsTheCart() {
        QFETCH(bool, edit);
        QFETCH(QString, typed);
        QFETCH(QString, step);
        QFETCH(double, discount);
        QFETCH(bool, follows);

        Cart sale;
        sale.addByCode("A", kCatalogue);
        SaleEditCart reopened = editOfOneA();
        // The cast gives both branches a common type, so the reference binds to the chosen cart
        // itself and no copy is sliced off. Both carts outlive the reference.
        CartCore& cart = edit ? static_cast<CartCore&>(reopened) : sale;
        // Confirms the shared starting point before any discount is typed, since the expected
        // figures assume it.
        QCOMPARE(cart.sum(), 1000.0);

        for (const QString& t : typed.split(", ")) {
            // "10 %" is passed on as "10", and a lone "%" as empty text, which clears the
            // percentage.
            if (t.endsWith('%'))
                cart.typeDiscountPercent(t.chopped(1).trimmed());
            else
                cart.typeDiscountAmount(t);
        }
        for (const QString& s : step.split(", ")) {
            // Takes everything after the first space, so "price 1234" gives "1234". The remove
            // step ignores it and drops the first line: in "add B, remove A" that is A, leaving
            // 500 and a discount of 50.
            const QString arg = s.section(' ', 1);
            if (s.startsWith("add"))
                QCOMPARE(cart.addByCode(arg, kCatalogue), CartNotice::None);
            else if (s == "plus minus") {
                // The quantity goes from 1 to 2 and back, so the discount must return to 100
                // rather than stay at 200.
                cart.plus(0);
                cart.minus(0);
            } else if (s == "plus")
                QCOMPARE(cart.plus(0), CartNotice::None);
            else if (s.startsWith("type"))
                QCOMPARE(cart.typeQuantity(0, arg), CartNotice::None);
            else if (s.startsWith("enter"))
                cart.enterQuantity(0, arg);
            else if (s.startsWith("price"))
                QCOMPARE(cart.typePrice(0, arg), CartNotice::None);
            else if (s.startsWith("remove"))
                cart.remove(0);
        }

        // QCOMPARE allows only a tiny relative error between doubles, so an unrounded 249.875
        // would fail against 249.9.
        QCOMPARE(cart.discount(), discount);
        // A value is present as long as a percentage is in force, even when the cart is empty and
        // the discount is 0.
        QCOMPARE(cart.followedDiscountAmount().has_value(), follows);
        if (follows)
            QCOMPARE(*cart.followedDiscountAmount(), plainDecimalText(discount));
        QVERIFY(cart.total() >= 0);
        QCOMPARE(cart.total(), cart.sum() - discount);
    }

    // After a save the point of sale keeps its discount: a percentage then
    // applies to the next sale's lines.
    void percentSurvivesTheSave() {
        Cart cart;
        cart.addByCode("A", kCatalogue);
        cart.typeDiscountPercent("10");
        cart.clearLines();
        // Ten percent of no lines is 0, so this alone cannot show that the percentage was kept;
        // adding B at 500 does, with 50.
        QCOMPARE(cart.discount(), 0.0);
        QCOMPARE(cart.total(), 0.0);
        cart.addByCode("B", kCatalogue);
        QCOMPARE(cart.discount(), 50.0);
        const Cart::Checkout out = cart.checkout(1, "d");
        QCOMPARE(out.notice, CartNotice::None);
        QCOMPARE(out.record.discountAmount.value(), 50.0);
        QCOMPARE(out.record.totalAmount.value(), 450.0);
    }

    // The point of sale with A (1000) in the cart at the retail type, a discount
    // (an amount of 100, 10 %, or none), a service of 50, then a change of type.
    void typeChangeNeverLeavesANegativeTotal_data() {
        QTest::addColumn<QString>("discountTyped");
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("lines");
        QTest::addColumn<double>("discount");
        QTest::addColumn<CartNotice>("notice");
        QTest::addColumn<bool>("fieldsCleared");

        // The combined notice is expected whenever a discount was dropped, even if the lines were
        // already gone. With neither lines nor discount to lose, None is expected.
        const CartNotice both = CartNotice::TypeEmptiedCartAndDiscount;
        const CartNotice cartOnly = CartNotice::TypeEmptiedCart;
        QTest::newRow("type, amount") << "100"
                                      << "type Grossiste" << 0 << 0.0 << both << true;
        QTest::newRow("type, percent") << "10 %"
                                       << "type Grossiste" << 0 << 0.0 << both << true;
        QTest::newRow("type, no discount") << ""
                                           << "type Grossiste" << 0 << 0.0 << cartOnly << false;
        QTest::newRow("type, empty cart") << ""
                                          << "remove, type Grossiste" << 0 << 0.0 << CartNotice::None << false;
        QTest::newRow("type, amount left on an empty cart") << "100"
                                                            << "remove, type Grossiste" << 0 << 0.0 << both << true;
        QTest::newRow("same type chosen again") << "100"
                                                << "type Détaillant" << 0 << 0.0 << both << true;
        QTest::newRow("customer of another type") << "100"
                                                  << "customer 70" << 0 << 0.0 << both << true;
        QTest::newRow("customer of another type, percent") << "10 %"
                                                           << "customer 70" << 0 << 0.0 << both << true;
        QTest::newRow("customer of the same type") << "100"
                                                   << "customer 71" << 1 << 100.0 << CartNotice::None << false;
        QTest::newRow("walk-in: the cart stays") << "100"
                                                 << "customer Indéfini" << 1 << 100.0 << CartNotice::None << false;
    }

    void typeChangeNeverLeavesANegativeTotal() {
        QFETCH(QString, discountTyped);
        QFETCH(QString, change);
        QFETCH(int, lines);
        QFETCH(double, discount);
        QFETCH(CartNotice, notice);
        QFETCH(bool, fieldsCleared);

        // The cart starts at the retail type, so choosing 70 changes the type and choosing 71 does
        // not. "Indéfini" matches neither entry and must leave the cart alone.
        const QList<CustomerModel> listed{customer("70", "Grossiste"), customer("71", QString::fromUtf8("Détaillant"))};
        Cart cart;
        cart.addByCode("A", kCatalogue);
        cart.typeService("50");
        if (discountTyped.endsWith('%'))
            cart.typeDiscountPercent(discountTyped.chopped(1).trimmed());
        else if (!discountTyped.isEmpty())
            cart.typeDiscountAmount(discountTyped);

        // Keeps the result of the last type or customer step; a remove step does not write to it.
        FieldTexts out;
        for (const QString& s : change.split(", ")) {
            const QString arg = s.section(' ', 1);
            if (s == "remove")
                cart.remove(0);
            else if (s.startsWith("type"))
                out = cart.chooseType(arg);
            else
                out = cart.chooseCustomer(arg, listed);
        }

        QCOMPARE(cart.lines().size(), lines);
        QCOMPARE(cart.discount(), discount);
        QCOMPARE(out.notice, notice);
        QVERIFY(!cartNoticeText(out.notice).isEmpty() || notice == CartNotice::None);
        // A present but empty text means the field is to be blanked, while no value means it is
        // left as typed. A failed comparison returns from the test, so the dereferences below are
        // reached only when both values exist.
        QCOMPARE(out.amountField.has_value(), fieldsCleared);
        QCOMPARE(out.percentField.has_value(), fieldsCleared);
        if (fieldsCleared) {
            QCOMPARE(*out.amountField, QString());
            QCOMPARE(*out.percentField, QString());
            QVERIFY(!cart.followedDiscountAmount());
        }
        // Also holds for rows that keep their line. With the lines gone, a kept discount of 100
        // would exceed the service of 50.
        QVERIFY(cart.total() >= 0);
        // Refilled at the new type, the cart carries no discount left over.
        if (fieldsCleared) {
            // A percentage still held would go unseen on an empty cart, where it yields 0; adding
            // a line brings it out.
            cart.addByCode("B", kCatalogue);
            QCOMPARE(cart.discount(), 0.0);
        }
    }
};

// Runs the test slots without creating an application object. The moc include is needed because
// the Q_OBJECT class is defined in this source file rather than in a header.
QTEST_APPLESS_MAIN(TestCartCore)
#include "tst_cart_core.moc"
