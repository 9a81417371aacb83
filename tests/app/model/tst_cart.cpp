/*
 * Pins down the rules of a sale from the first product to the payment. Products enter a cart by
 * tap, by code or with serial numbers, at a price chosen by the customer type; typed service,
 * discount and VAT then act on the sum, and checkout turns the cart into a sale record that
 * applyPayment completes. Refusals come back as a CartNotice and are not thrown, so most tests
 * compare both the notice and the state left behind. The order of calls matters, because a
 * discount is tested against the sum when it is typed and again at checkout.
 */
#include "core/util/numbers.h"
#include "model/cart.h"

#include <QTest>
#include <cmath>
#include <limits>

using namespace tindrel;

namespace {

// Stock and prices are texts, as the product model holds them, so a test can pass an empty,
// negative or unreadable one. The purchase price stays at 1000, which the profit expected in the
// payment test relies on.
ProductModel product(const QString& code, const QString& stock, const QString& sale = "1500",
                     const QString& wholesale = "1200", const QString& dealer = "") {
    ProductModel p;
    p.productName = "Produit " + code;
    p.productCode = code;
    p.productStock = stock;
    p.productSalePrice = sale;
    p.productWholeSalePrice = wholesale;
    p.productDealerPrice = dealer;
    p.productPurchasePrice = "1000";
    return p;
}

// The name is derived from the phone, so two customers made with the same phone also share their
// name and differ only in type or due.
CustomerModel customer(const QString& phone, const QString& type, const QString& due = "0") {
    CustomerModel c;
    c.customerName = "Client " + phone;
    c.phoneNumber = phone;
    c.type = type;
    c.dueAmount = due;
    return c;
}

// A cart whose sum is `sum`: one line at that price.
Cart cartOf(const QString& price) {
    Cart cart;
    // The code finds the product in the list passed with it, and the new line has quantity 1, so
    // the sum equals the price.
    cart.addByCode("p", {product("p", "5", price)});
    return cart;
}

} // namespace

// Lets the notice be a column type for addColumn and QFETCH. It stands outside the unnamed
// namespace, as the macro must be used at global scope.
Q_DECLARE_METATYPE(CartNotice)

class TestCart : public QObject {
    Q_OBJECT

private slots:
    // The chosen customer's arrears read as every list reads them: a stored due that is no number shows 0.
    void customerDueAsTheListsReadIt_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("digits") << "250"
                                << "250";
        QTest::newRow("French groups") << "1 500"
                                       << "1500";
        // A decimal comma is read here and shown as a point, because the due is stored data. A
        // price typed with a comma is refused: see typedPrice.
        QTest::newRow("decimal comma") << "12,5"
                                       << "12.5";
        QTest::newRow("letters") << "abc"
                                 << "0";
        QTest::newRow("empty") << ""
                               << "0";
    }
    void customerDueAsTheListsReadIt() {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        CustomerModel c;
        c.customerName = "Awa";
        c.phoneNumber = "72";
        c.type = QString::fromUtf8("Détaillant");
        c.dueAmount = stored;
        Cart cart;
        // The customer is looked up by phone in the list given with the call, and the due is taken
        // from the entry found.
        cart.chooseCustomer("72", {c});
        QCOMPARE(cart.customerDue(), shown);
    }
    void round1_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("expected");
        QTest::newRow("whole") << 1500.0 << 1500.0;
        QTest::newRow("down") << 1234.54 << 1234.5;
        QTest::newRow("up") << 1234.56 << 1234.6;
        // Ties as written, whatever the binary value is.
        QTest::newRow("tie 0.15") << 0.15 << 0.2;
        QTest::newRow("tie 1.05") << 1.05 << 1.1;
        QTest::newRow("tie 2.675") << 2.675 << 2.7;
        // The double nearest to 1.45 is slightly below it, so rounding its exact binary value
        // would give 1.4. The tie has to be judged on the decimal digits, which gives 1.5.
        QTest::newRow("tie 1.45") << 1.45 << 1.5;
        QTest::newRow("0.1 + 0.2") << (0.1 + 0.2) << 0.3;
        // Ties go away from zero on both sides: 0.05 would go up to 0.1 and -0.05 goes down to
        // -0.1. Rounding half up would give 0 here.
        QTest::newRow("negative tie away from zero") << -0.05 << -0.1;
        QTest::newRow("negative down") << -2.44 << -2.4;
        QTest::newRow("tiny negative is +0") << -0.04 << 0.0;
        QTest::newRow("carry") << 9.96 << 10.0;
        // The carry runs through every digit: 99.95 is a tie, the tenths go from 9 to 10, and the
        // result gains a digit as 100.0.
        QTest::newRow("carry into new digit") << 99.95 << 100.0;
        QTest::newRow("negative carry") << -99.95 << -100.0;
        // At this size a double has no fraction left, so the value must come back unchanged.
        QTest::newRow("huge") << 1e17 << 1e17;
        QTest::newRow("huge with fraction") << 123456789012.35 << 123456789012.4;
    }
    void round1() {
        QFETCH(double, value);
        QFETCH(double, expected);
        // The namespace is needed: inside this method the plain name round1 means the method
        // itself.
        const double r = tindrel::round1(value);
        QCOMPARE(r, expected);
        // Rejects a negative zero, which QCOMPARE cannot tell from 0.0. Without it, -0.04 could
        // round to a zero that carries a minus sign.
        QVERIFY(!std::signbit(r) || r != 0);
        // What is stored and what is shown agree.
        QCOMPARE(readDecimal(oneDecimalText(r)).value(), r);
    }

    void round1KeepsNonFinite() {
        // NaN is not equal to itself, so it needs isnan, while infinity can be compared directly.
        QVERIFY(std::isnan(tindrel::round1(std::numeric_limits<double>::quiet_NaN())));
        QCOMPARE(tindrel::round1(std::numeric_limits<double>::infinity()), std::numeric_limits<double>::infinity());
    }

    void priceByType_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("wholesale");
        QTest::addColumn<QString>("dealer");
        QTest::addColumn<QString>("price");
        QTest::addColumn<bool>("offered");
        QTest::newRow("retail") << "Détaillant"
                                << ""
                                << ""
                                << "1500" << true;
        // An empty wholesale price falls back to the retail 1500. The dealer price is 1500 too, so
        // this row cannot show which field was read; retailFallback uses 900 there to tell them
        // apart.
        QTest::newRow("wholesale empty: the retail price") << "Grossiste"
                                                           << ""
                                                           << "1500"
                                                           << "1500" << true;
        QTest::newRow("dealer at 1500") << "Marchand"
                                        << ""
                                        << "1500"
                                        << "1500" << true;
        QTest::newRow("wholesale set") << "Grossiste"
                                       << "1200.5"
                                       << ""
                                       << "1200.5" << true;
        // A price of 0 counts as not set. The fallback goes straight to the retail 1500 and does
        // not stop at the wholesale 1200.
        QTest::newRow("dealer 0: the retail price") << "Marchand"
                                                    << "1200"
                                                    << "0"
                                                    << "1500" << true;
    }
    void priceByType() {
        QFETCH(QString, type);
        QFETCH(QString, wholesale);
        QFETCH(QString, dealer);
        QFETCH(QString, price);
        QFETCH(bool, offered);
        const ProductModel p = product("A1", "3", "1500", wholesale, dealer);
        QCOMPARE(priceForType(type, p).value(), price);
        QCOMPARE(offeredAtType(type, p), offered);
        // subTotal holds the price of one unit, not price times quantity. The sums in the later
        // tests depend on this: a line at 1500 with quantity 2 adds 3000.
        QCOMPARE(textualForm(*cartLineFrom(p, type, LineOrigin::Tap).subTotal), price);
    }

    // A product with no price of its own for the customer's type enters at its
    // retail price, whichever way it is added, and the screen is told to name it.
    void retailFallback_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("sale");
        QTest::addColumn<QString>("wholesale");
        QTest::addColumn<QString>("dealer");
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("price");
        QTest::addColumn<bool>("noticed");
        // The dealer price of 900 is there to be ignored: a wholesale customer falls back to the
        // retail price, never to the price of another type.
        QTest::newRow("wholesale empty, tap") << "Grossiste"
                                              << "1500"
                                              << ""
                                              << "900"
                                              << "tap"
                                              << "1500" << true;
        QTest::newRow("wholesale 0, code") << "Grossiste"
                                           << "1500"
                                           << "0"
                                           << "900"
                                           << "code"
                                           << "1500" << true;
        // Zero is judged as a number, so 0.0 counts as not set just as 0 does.
        QTest::newRow("wholesale 0.0, serial picker") << "Grossiste"
                                                      << "1500"
                                                      << "0.0"
                                                      << "900"
                                                      << "serial"
                                                      << "1500" << true;
        QTest::newRow("dealer empty, tap") << "Marchand"
                                           << "2500"
                                           << "1200"
                                           << ""
                                           << "tap"
                                           << "2500" << true;
        // Text that is no number counts as not set as well, so the dealer pays the retail 2500 and
        // the line does not enter at 0.
        QTest::newRow("dealer unreadable, code") << "Marchand"
                                                 << "2500"
                                                 << "1200"
                                                 << "n/a"
                                                 << "code"
                                                 << "2500" << true;
        QTest::newRow("dealer set: its own price") << "Marchand"
                                                   << "2500"
                                                   << "1200"
                                                   << "2000"
                                                   << "tap"
                                                   << "2000" << false;
        QTest::newRow("wholesale set: its own price") << "Grossiste"
                                                      << "2500"
                                                      << "1200"
                                                      << ""
                                                      << "code"
                                                      << "1200" << false;
        QTest::newRow("retail customer: no notice") << "Détaillant"
                                                    << "2500"
                                                    << ""
                                                    << ""
                                                    << "tap"
                                                    << "2500" << false;
        // With no retail price to fall back on, the line enters at 0 and nothing is announced,
        // since the notice would claim a retail price that does not exist.
        QTest::newRow("no retail price either: nothing to fall back on") << "Grossiste"
                                                                         << ""
                                                                         << ""
                                                                         << ""
                                                                         << "code"
                                                                         << "0" << false;
    }
    void retailFallback() {
        QFETCH(QString, type);
        QFETCH(QString, sale);
        QFETCH(QString, wholesale);
        QFETCH(QString, dealer);
        QFETCH(QString, way);
        QFETCH(QString, price);
        QFETCH(bool, noticed);
        const ProductModel p = product("A1", "3", sale, wholesale, dealer);
        Cart cart;
        cart.chooseType(type);
        CartNotice notice = CartNotice::None;
        // The three ways in must agree on price and notice. The product has stock 3 and no serial
        // numbers of its own, so a tap adds it at once and opens no picker.
        if (way == "tap")
            notice = cart.addByTap(p);
        else if (way == "code")
            notice = cart.addByCode("A1", {p});
        else
            notice = cart.addWithSerials(p, {"SN1"});
        QCOMPARE(notice, noticed ? CartNotice::RetailPrice : CartNotice::None);
        QCOMPARE(cart.lines().size(), 1);
        QCOMPARE(textualForm(*cart.lines().first().subTotal), price);
        // pricedAtRetail only says that the type has no price of its own. It is therefore also
        // true when the retail price is missing, a case where the cart gives no notice.
        QCOMPARE(pricedAtRetail(type, p), noticed || (sale.isEmpty() && type != "Détaillant"));
        // A second tap raises the line and says nothing more.
        if (way != "serial")
            QCOMPARE(cart.addByCode("A1", {p}), CartNotice::None);
    }
    void retailFallbackNoticeNamesTheProduct() {
        QCOMPARE(retailPriceNotice("Riz 5 kg", "Grossiste"),
                 QString::fromUtf8("Pas de prix Grossiste pour « Riz 5 kg » : ajouté au prix de détail."));
    }

    void otherTypesHaveNoPrice() {
        // These two calls know just the priced types and give no price for another one. The cart
        // treats it differently: a customer of an unknown type is moved to retail, as
        // unknownTypeBuysAtRetail shows.
        QVERIFY(!priceForType("Fournisseur", product("A1", "3")));
        QVERIFY(!offeredAtType("Fournisseur", product("A1", "3")));
    }

    // A price that is no number is not offered and enters at 0 by its code.
    void unreadablePriceEntersAtZero() {
        // The empty text is the retail price here. The product is not offered, yet entering its
        // code still adds a line, so the sum stays at 0.
        const ProductModel p = product("A1", "3", "");
        QVERIFY(!offeredAtType("Détaillant", p));
        Cart cart;
        QCOMPARE(cart.addByCode("A1", {p}), CartNotice::None);
        QCOMPARE(cart.sum(), 0.0);
    }

    void newLine_data() {
        QTest::addColumn<QString>("stockText");
        QTest::addColumn<qint64>("stock");
        QTest::newRow("digits") << "12" << qint64(12);
        QTest::newRow("negative") << "-2" << qint64(0);
        // A decimal stock is not cut down to 2: text that is no whole number counts as 0. The text
        // itself still matters on a first tap, see tapsAgainstStock.
        QTest::newRow("decimal") << "2.5" << qint64(0);
        QTest::newRow("empty") << "" << qint64(0);
        QTest::newRow("null") << "null" << qint64(0);
        // Twenty digits do not fit in a qint64, whose largest value has nineteen, so this is read
        // as 0 and does not wrap around.
        QTest::newRow("too large") << "99999999999999999999" << qint64(0);
    }
    void newLine() {
        QFETCH(QString, stockText);
        QFETCH(qint64, stock);
        ProductModel p = product("A1", stockText);
        p.productContext = 1;
        const AddToCartModel tapped = cartLineFrom(p, "Détaillant", LineOrigin::Tap);
        QCOMPARE(tapped.stock.value(), stock);
        QCOMPARE(tapped.quantity, qint64(1));
        QCOMPARE(tapped.itemCartIndex, qint64(-1));
        QCOMPARE(tapped.productContext.value(), qint64(1));
        QCOMPARE(tapped.productPurchasePrice->get<double>(), 1000.0);
        // The origin decides the serial numbers: a tapped line has an empty array, a line added by
        // code has none at all. Code that reads them must handle both.
        QVERIFY(tapped.serialNumber && tapped.serialNumber->is_array() && tapped.serialNumber->empty());
        QVERIFY(!cartLineFrom(p, "Détaillant", LineOrigin::Code).serialNumber);
    }

    // Taps on one product against its stock text.
    void tapsAgainstStock_data() {
        QTest::addColumn<QString>("stock");
        QTest::addColumn<int>("taps");
        QTest::addColumn<qint64>("quantity"); // 0: no line
        QTest::addColumn<CartNotice>("last");
        QTest::newRow("stock 3, three taps") << "3" << 3 << qint64(3) << CartNotice::None;
        QTest::newRow("stock 3, fourth tap refused") << "3" << 4 << qint64(3) << CartNotice::OutOfStock;
        // The first tap looks at the stock text, and the text 0 is refused with its own notice
        // before a line exists.
        QTest::newRow("stock 0 refused") << "0" << 1 << qint64(0) << CartNotice::ProductOutOfStock;
        // 00 is not the text 0, so the first tap adds a line. The second compares quantity 1 with
        // the stock read as a number, 0, and is refused. Stock 2.5 takes the same path, since it
        // is read as 0.
        QTest::newRow("stock 00 added, second tap refused") << "00" << 2 << qint64(1) << CartNotice::OutOfStock;
        QTest::newRow("stock -2 added") << "-2" << 1 << qint64(1) << CartNotice::None;
        QTest::newRow("stock 2.5 second tap refused") << "2.5" << 2 << qint64(1) << CartNotice::OutOfStock;
    }
    void tapsAgainstStock() {
        QFETCH(QString, stock);
        QFETCH(int, taps);
        QFETCH(qint64, quantity);
        QFETCH(CartNotice, last);
        Cart cart;
        CartNotice notice = CartNotice::None;
        // A new product object is made for each tap, so the line to raise is found by the
        // product's code. The notice kept is that of the last tap.
        for (int i = 0; i < taps; ++i)
            notice = cart.addByTap(product("A1", stock));
        QCOMPARE(notice, last);
        QCOMPARE(cart.lines().size(), quantity ? 1 : 0);
        if (quantity)
            QCOMPARE(cart.lines().first().quantity, quantity);
    }

    void serialProducts() {
        ProductModel p = product("S1", "0");
        p.serialNumber = QStringList{"SN1", "SN2"};
        Cart cart;
        // A product with serial numbers is not added by a tap. The notice asks the screen to open
        // the picker, whose choice comes back through addWithSerials.
        QCOMPARE(cart.addByTap(p), CartNotice::SerialPicker);
        QVERIFY(cart.lines().isEmpty());
        QCOMPARE(cart.addWithSerials(p, {"SN1"}), CartNotice::ProductOutOfStock); // stock "0"
        // By its code: no picker, no stock test, no serial numbers.
        QCOMPARE(cart.addByCode("S1", {p}), CartNotice::None);
        QCOMPARE(cart.lines().size(), 1);
        QVERIFY(!cart.lines().first().serialNumber);
        // The picker replaces the line's serial numbers and quantity.
        QCOMPARE(cart.addWithSerials(p, {"SN1", "SN2"}), CartNotice::None);
        // The line already exists now, so the same stock 0 that refused the picker above no longer
        // does. The quantity follows the number of serials chosen, 2, and is not added to the 1
        // already there.
        QCOMPARE(cart.lines().size(), 1);
        QCOMPARE(cart.lines().first().quantity, qint64(2));
        QCOMPARE(cart.lines().first().serialNumbers(), (QStringList{"SN1", "SN2"}));
    }

    void addByCode_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("emptyList");
        QTest::addColumn<CartNotice>("notice");
        QTest::addColumn<int>("lines");
        // An empty code is no request at all: it gives neither a line nor a notice, unlike an
        // unknown code.
        QTest::newRow("empty code") << "" << false << CartNotice::None << 0;
        // A shop without products has its own notice, so it is not mistaken for a wrong code.
        QTest::newRow("empty product list") << "A1" << true << CartNotice::NoProducts << 0;
        QTest::newRow("unknown") << "ZZ" << false << CartNotice::NotFound << 0;
        QTest::newRow("case counts") << "a1" << false << CartNotice::NotFound << 0;
        QTest::newRow("blanks count") << " A1" << false << CartNotice::NotFound << 0;
        // A code makes no stock test, so stock 0 still gives a line, where a tap would be refused.
        QTest::newRow("stock 0 by code") << "Z0" << false << CartNotice::None << 1;
        QTest::newRow("price 0 by code") << "P0" << false << CartNotice::None << 1;
    }
    void addByCode() {
        QFETCH(QString, code);
        QFETCH(bool, emptyList);
        QFETCH(CartNotice, notice);
        QFETCH(int, lines);
        const QList<ProductModel> products =
            emptyList ? QList<ProductModel>{}
                      : QList<ProductModel>{product("A1", "3"), product("Z0", "0"), product("P0", "4", "0")};
        Cart cart;
        QCOMPARE(cart.addByCode(code, products), notice);
        QCOMPARE(cart.lines().size(), lines);
    }

    void firstProductWithTheCodeIsTaken() {
        Cart cart;
        // The first of two products with one code wins, giving 100 and not 200. For customers with
        // one phone it is the last: see typeAndCustomer.
        QCOMPARE(cart.addByCode("A1", {product("A1", "3", "100"), product("A1", "3", "200")}), CartNotice::None);
        QCOMPARE(cart.sum(), 100.0);
    }

    void quantityControls() {
        ProductModel menu = product("M", "0");
        menu.productContext = 1;
        Cart cart;
        cart.addByCode("A1", {product("A1", "2")});
        cart.addByCode("M", {menu});
        // The minus control stops at 1; taking a line out is left to remove.
        cart.minus(0);
        QCOMPARE(cart.lines()[0].quantity, qint64(1)); // 1 stays 1
        QCOMPARE(cart.plus(0), CartNotice::None);
        // The line stands at 2 with a stock of 2, so the step to 3 is refused and the quantity is
        // kept.
        QCOMPARE(cart.plus(0), CartNotice::OutOfStock);
        QCOMPARE(cart.lines()[0].quantity, qint64(2));
        // Sold without stock keeping: rises past its stock.
        QCOMPARE(cart.plus(1), CartNotice::None);
        QCOMPARE(cart.plus(1), CartNotice::None);
        QCOMPARE(cart.lines()[1].quantity, qint64(3));
        // Out of range indexes are ignored.
        QCOMPARE(cart.plus(7), CartNotice::None);
        cart.remove(-1);
        cart.remove(0);
        QCOMPARE(cart.lines().size(), 1);
    }

    void typedQuantity_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("context");
        QTest::addColumn<CartNotice>("notice");
        QTest::addColumn<qint64>("quantity");
        QTest::newRow("within stock") << "4" << 0 << CartNotice::None << qint64(4);
        QTest::newRow("at stock") << "5" << 0 << CartNotice::None << qint64(5);
        // The line starts at 2, so the result tells the cases apart: 2 means the entry was
        // refused, 1 means it could not be used and fell back.
        QTest::newRow("above stock refused") << "6" << 0 << CartNotice::OutOfStock << qint64(2);
        QTest::newRow("above stock, no stock keeping") << "60" << 1 << CartNotice::None << qint64(60);
        QTest::newRow("zero gives 1") << "0" << 0 << CartNotice::None << qint64(1);
        QTest::newRow("empty gives 1") << "" << 0 << CartNotice::None << qint64(1);
        QTest::newRow("letters give 1") << "abc" << 0 << CartNotice::None << qint64(1);
        QTest::newRow("negative gives 1") << "-3" << 0 << CartNotice::None << qint64(1);
        QTest::newRow("decimal gives 1") << "2.5" << 0 << CartNotice::None << qint64(1);
        // A number too large to read falls back to 1 like letters do. It is not reported as above
        // the stock, since there is no value to compare.
        QTest::newRow("huge gives 1") << "99999999999999999999" << 0 << CartNotice::None << qint64(1);
    }
    void typedQuantity() {
        QFETCH(QString, text);
        QFETCH(int, context);
        QFETCH(CartNotice, notice);
        QFETCH(qint64, quantity);
        ProductModel p = product("A1", "5");
        // Set only when not 0, so the rows with 0 test a product whose context is absent, the
        // usual case for stock keeping.
        if (context)
            p.productContext = context;
        Cart cart;
        cart.addByCode("A1", {p});
        cart.plus(0);
        QCOMPARE(cart.typeQuantity(0, text), notice);
        QCOMPARE(cart.lines()[0].quantity, quantity);
        // Enter makes no stock test.
        cart.enterQuantity(0, "9");
        QCOMPARE(cart.lines()[0].quantity, qint64(9));
    }

    void typedPrice_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<CartNotice>("notice");
        QTest::addColumn<double>("sum");
        // The line has quantity 2, so 250.5 gives 501. A refused price leaves the 1500 in place,
        // and the sum stays at 3000.
        QTest::newRow("decimal") << "250.5" << CartNotice::None << 501.0;
        QTest::newRow("empty is 0") << "" << CartNotice::None << 0.0;
        QTest::newRow("exponent") << "1e3" << CartNotice::None << 2000.0;
        // Typed prices take a point only, and the comma is refused without changing the line.
        QTest::newRow("comma refused") << "12,5" << CartNotice::InvalidPrice << 3000.0;
        QTest::newRow("words refused") << "abc" << CartNotice::InvalidPrice << 3000.0;
        QTest::newRow("negative refused") << "-10" << CartNotice::InvalidPrice << 3000.0;
        // 1e999 is beyond the range of a double, about 1.8e308. It is refused here, so that an
        // infinite price does not reach the sum.
        QTest::newRow("overflow refused") << "1e999" << CartNotice::InvalidPrice << 3000.0;
    }
    void typedPrice() {
        QFETCH(QString, text);
        QFETCH(CartNotice, notice);
        QFETCH(double, sum);
        Cart cart;
        cart.addByCode("A1", {product("A1", "5")});
        cart.plus(0);
        QCOMPARE(cart.typePrice(0, text), notice);
        QCOMPARE(cart.sum(), sum);
    }

    void totalInOrder_data() {
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("discount");
        QTest::addColumn<QString>("vat");
        QTest::addColumn<double>("total");
        QTest::addColumn<QString>("shown");
        // Lines 1500 x 2 and 250.5 x 1: sum 3250.5.
        QTest::newRow("service, discount") << "100"
                                           << "50"
                                           << "" << 3300.5 << "3300.5";
        QTest::newRow("nothing") << ""
                                 << ""
                                 << "" << 3250.5 << "3250.5";
        // The exact sum is 3250.55, and the total comes out at one decimal as 3250.6.
        QTest::newRow("vat decimals") << "0"
                                      << ""
                                      << "0.05" << 3250.6 << "3250.6";
        // A discount equal to the sum is still valid and brings the total to exactly 0.
        QTest::newRow("whole discount") << "0"
                                        << "3250.5"
                                        << "" << 0.0 << "0.0";
        QTest::newRow("service words read as 0") << "abc"
                                                 << ""
                                                 << "" << 3250.5 << "3250.5";
    }
    void totalInOrder() {
        QFETCH(QString, service);
        QFETCH(QString, discount);
        QFETCH(QString, vat);
        QFETCH(double, total);
        QFETCH(QString, shown);
        Cart cart;
        // The lines go in first, because typeDiscountAmount tests the discount against the sum of
        // that moment. In the first row, 3250.5 + 100 - 50 = 3300.5.
        cart.addByCode("A1", {product("A1", "5", "1500")});
        cart.plus(0);
        cart.addByCode("B", {product("B", "5", "250.5")});
        QCOMPARE(cart.sum(), 3250.5);
        cart.typeService(service);
        QCOMPARE(cart.typeDiscountAmount(discount).notice, CartNotice::None);
        QCOMPARE(cart.typeVatAmount(vat).notice, CartNotice::None);
        QCOMPARE(cart.total(), total);
        QCOMPARE(oneDecimalText(cart.total()), shown);
    }

    void discountAmount_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<CartNotice>("notice");
        QTest::addColumn<double>("discount");
        QTest::addColumn<QString>("percentField"); // "-" untouched
        QTest::addColumn<QString>("amountField");  // "-" untouched
        QTest::newRow("equal to sum") << "1000" << CartNotice::None << 1000.0 << "100.0"
                                      << "-";
        // A refused discount is not just ignored: the earlier 7 is reset to 0 and both fields are
        // emptied, so the screen and the cart agree.
        QTest::newRow("above sum") << "1001" << CartNotice::InvalidDiscount << 0.0 << ""
                                   << "";
        // Decimals compared as decimals: 1000.5 is above the sum.
        QTest::newRow("decimal above sum") << "1000.5" << CartNotice::InvalidDiscount << 0.0 << ""
                                           << "";
        // 99.9 of 1000 is 9.99 %, shown at one decimal as 10.0. The discount itself stays at 99.9,
        // so the percentage shown is not what the total is worked out from.
        QTest::newRow("decimal within") << "99.9" << CartNotice::None << 99.9 << "10.0"
                                        << "-";
        QTest::newRow("negative") << "-5" << CartNotice::InvalidDiscount << 0.0 << ""
                                  << "";
        // An emptied field sets the discount to 0 and puts a plain 0 in the other field, where a
        // computed value would read 0.0.
        QTest::newRow("empty") << "" << CartNotice::None << 0.0 << "0"
                               << "-";
        // Text that is no number leaves the discount and both fields as they were. In the
        // percentage field the same text is read as 0.
        QTest::newRow("words change nothing") << "abc" << CartNotice::None << 7.0 << "-"
                                              << "-";
    }
    void discountAmount() {
        QFETCH(QString, text);
        QFETCH(CartNotice, notice);
        QFETCH(double, discount);
        QFETCH(QString, percentField);
        QFETCH(QString, amountField);
        Cart cart = cartOf("1000");
        // A first discount of 7 makes the three outcomes visible: kept at 7, reset to 0, or
        // replaced by the new amount.
        cart.typeDiscountAmount("7");
        const FieldTexts f = cart.typeDiscountAmount(text);
        QCOMPARE(f.notice, notice);
        QCOMPARE(cart.discount(), discount);
        // An absent text means that the screen leaves this field alone, while a present empty text
        // clears it. The dash stands for absent, so the two are not confused.
        QCOMPARE(f.percentField.value_or("-"), percentField);
        QCOMPARE(f.amountField.value_or("-"), amountField);
    }

    void discountPercent_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<CartNotice>("notice");
        QTest::addColumn<double>("discount");
        QTest::addColumn<QString>("amountField");
        QTest::newRow("10 percent") << "10" << CartNotice::None << 100.0 << "100.0";
        QTest::newRow("100 valid") << "100" << CartNotice::None << 1000.0 << "1000.0";
        // The limit is 100 % itself, tested on the decimal value: 100 passes, and 100.5 and 101
        // are refused and reset the discount to 0.
        QTest::newRow("101 refused") << "101" << CartNotice::InvalidDiscount << 0.0 << "";
        QTest::newRow("100.5 refused") << "100.5" << CartNotice::InvalidDiscount << 0.0 << "";
        QTest::newRow("negative refused") << "-1" << CartNotice::InvalidDiscount << 0.0 << "";
        QTest::newRow("empty") << "" << CartNotice::None << 0.0 << "0";
        // 33.33 % of 1000 is 333.3. The amount is what the cart stores, and the field shows that
        // same figure.
        QTest::newRow("rounded to one decimal") << "33.33" << CartNotice::None << 333.3 << "333.3";
        QTest::newRow("words read as 0") << "abc" << CartNotice::None << 0.0 << "0.0";
    }
    void discountPercent() {
        QFETCH(QString, text);
        QFETCH(CartNotice, notice);
        QFETCH(double, discount);
        QFETCH(QString, amountField);
        Cart cart = cartOf("1000");
        const FieldTexts f = cart.typeDiscountPercent(text);
        QCOMPARE(f.notice, notice);
        QCOMPARE(cart.discount(), discount);
        QCOMPARE(f.amountField.value_or("-"), amountField);
    }

    void vat_data() {
        QTest::addColumn<bool>("percent");
        QTest::addColumn<QString>("text");
        QTest::addColumn<CartNotice>("notice");
        QTest::addColumn<double>("vat");
        QTest::addColumn<QString>("otherField");
        QTest::newRow("amount") << false << "180" << CartNotice::None << 180.0 << "18.0";
        // VAT has no upper limit, unlike a discount: 5000 on a sum of 1000 is accepted and shown
        // as 500.0 %. Only a negative one is refused, and it resets the VAT to 0.
        QTest::newRow("amount above sum") << false << "5000" << CartNotice::None << 5000.0 << "500.0";
        QTest::newRow("amount negative") << false << "-1" << CartNotice::InvalidVat << 0.0 << "";
        QTest::newRow("percent") << true << "18" << CartNotice::None << 180.0 << "180.0";
        QTest::newRow("percent no limit") << true << "250" << CartNotice::None << 2500.0 << "2500.0";
        QTest::newRow("percent negative") << true << "-18" << CartNotice::InvalidVat << 0.0 << "";
        QTest::newRow("percent empty") << true << "" << CartNotice::None << 0.0 << "0";
    }
    void vat() {
        QFETCH(bool, percent);
        QFETCH(QString, text);
        QFETCH(CartNotice, notice);
        QFETCH(double, vat);
        QFETCH(QString, otherField);
        Cart cart = cartOf("1000");
        const FieldTexts f = percent ? cart.typeVatPercent(text) : cart.typeVatAmount(text);
        QCOMPARE(f.notice, notice);
        QCOMPARE(cart.vat(), vat);
        // Each way of typing fills in the opposite field, so the one compared depends on which was
        // typed: 18 % gives the amount 180.0, and 180 gives 18.0 %.
        QCOMPARE((percent ? f.amountField : f.percentField).value_or("-"), otherField);
    }

    void percentOfAnEmptyCartIsZero() {
        Cart cart;
        // With no lines the sum is 0, and an amount divided by it would give NaN or infinity. The
        // percentage is given as 0.0 in both cases, even though the VAT of 50 has no sum to relate
        // to.
        QCOMPARE(cart.typeDiscountAmount("0").percentField.value(), QString("0.0"));
        QCOMPARE(cart.typeVatAmount("50").percentField.value(), QString("0.0"));
    }

    void negativeServiceRefused() {
        Cart cart = cartOf("1000");
        // A negative charge would lower the total like a discount that no rule limits. It is
        // refused and the charge is 0 afterwards; 100.5 then gives 1000 + 100.5 = 1100.5.
        QCOMPARE(cart.typeService("-100"), CartNotice::InvalidService);
        QCOMPARE(cart.service(), 0.0);
        QCOMPARE(cart.typeService("100.5"), CartNotice::None);
        QCOMPARE(cart.total(), 1100.5);
    }

    // Entered as an amount, a discount stays that amount; checkout tests it
    // again. (A percentage follows the cart: tst_cart_core.)
    void discountIsFixedAndCheckedAtCheckout() {
        Cart cart = cartOf("1000");
        cart.typeDiscountAmount("100");
        cart.addByCode("B", {product("B", "5", "1000")});
        // The second line doubles the sum to 2000 and the discount stays at 100, so the total is
        // 1900. It does not grow to 200 with the cart.
        QCOMPARE(cart.discount(), 100.0);
        QCOMPARE(cart.total(), 1900.0);
        // 1500 is valid against the sum of 2000 at this moment. Removing a line brings the sum
        // down to 1000 without any notice, so only checkout can catch that the discount is now too
        // large.
        cart.typeDiscountAmount("1500");
        cart.remove(1);
        QCOMPARE(cart.checkout(1, "d").notice, CartNotice::InvalidDiscount);
        cart.typeDiscountAmount("1000");
        QCOMPARE(cart.checkout(1, "d").notice, CartNotice::None);
        // Emptied then refilled: the discount survives, and the cart may now be worth less.
        cart.clearLines();
        // The empty cart is reported first, although the discount of 1000 kept from before would
        // also be too large for a sum of 0.
        QCOMPARE(cart.checkout(1, "d").notice, CartNotice::EmptyCart);
        cart.addByCode("C", {product("C", "5", "10")});
        // The kept 1000 now meets a sum of 10. Without the test at checkout, the total would be
        // -990.
        QCOMPARE(cart.checkout(1, "d").notice, CartNotice::InvalidDiscount);
    }

    void hugeAmountsStayFinite() {
        Cart cart;
        cart.addByCode("H", {product("H", "9", "1e300")});
        cart.enterQuantity(0, "999999999");
        // 1e300 is a valid price, but times 999 999 999 it is about 1e309, beyond the largest
        // double, so the sum is infinite.
        QVERIFY(std::isinf(cart.sum()));
        // Checkout refuses the infinite sum, so it does not reach a sale record. The line survives
        // the refusal, and with quantity 1 the same cart passes.
        QCOMPARE(cart.checkout(1, "d").notice, CartNotice::InvalidPrice);
        cart.enterQuantity(0, "1");
        QCOMPARE(cart.checkout(1, "d").notice, CartNotice::None);
    }

    void typeAndCustomer() {
        // Two entries share the phone 70 and differ in their due, 1500 and 250, so the due shows
        // which one was chosen.
        const QList<CustomerModel> listed{customer("70", "Grossiste", "1500"), customer("71", "Détaillant"),
                                          customer("70", "Grossiste", "250")};
        Cart cart;
        cart.addByCode("A1", {product("A1", "5")});
        // A retail customer keeps the retail cart.
        cart.chooseCustomer("71", listed);
        QCOMPARE(cart.lines().size(), 1);
        QCOMPARE(cart.customer().customerName, QString("Client 71"));
        // A wholesale customer empties it; the last of two with the phone is chosen.
        cart.chooseCustomer("70", listed);
        // Emptied because the type went from retail to wholesale: the line held a retail price,
        // and lines are not priced again for the new type.
        QVERIFY(cart.lines().isEmpty());
        QCOMPARE(cart.customerType(), QString("Grossiste"));
        QCOMPARE(cart.customerDue(), QString("250"));
        // Back to the walk-in customer: the cart stays, the type is retail again.
        cart.addByCode("A1", {product("A1", "5")});
        cart.chooseCustomer("Indéfini", listed);
        // Returning to the walk-in customer is the exception: the type changes back to retail, yet
        // the line added at the wholesale type is kept.
        QCOMPARE(cart.lines().size(), 1);
        QCOMPARE(cart.customer().customerName, QString("Indéfini"));
        QCOMPARE(cart.customerType(), QString("Détaillant"));
        QCOMPARE(cart.customerDue(), QString("0"));
        // A type change empties the cart and the list shows its hint; the customer stays.
        cart.chooseCustomer("71", listed);
        cart.chooseType("Grossiste");
        QVERIFY(cart.lines().isEmpty());
        // The chosen phone is dropped so the list shows its hint, while the customer's record
        // stays and is still used at checkout.
        QVERIFY(!cart.customerPhone());
        QCOMPARE(cart.customer().customerName, QString("Client 71"));
        cart.addByCode("A1", {product("A1", "5")});
        const Cart::Checkout out = cart.checkout(7, "2026-01-02 10:00:00.000");
        // Two types are in play. The record carries the customer's own, retail, while the line was
        // priced with the type chosen in the cart, wholesale, hence 1200.
        QCOMPARE(out.record.customerType.value(), QString("Détaillant")); // the customer's own type
        QCOMPARE(textualForm(*out.record.productList->first().subTotal), QString("1200"));
    }

    void unknownTypeBuysAtRetail() {
        const QList<CustomerModel> listed{customer("72", ""), customer("73", "Grossiste")};
        Cart cart;
        // A wholesale customer comes first so that the next choice really changes the type. From
        // the initial retail type, a blank type would not empty the cart.
        cart.chooseCustomer("73", listed);
        cart.addByCode("A1", {product("A1", "5")});
        // A blank type prices at retail: the cart is emptied once, then sells.
        cart.chooseCustomer("72", listed);
        QCOMPARE(cart.customerType(), QString("Détaillant"));
        QVERIFY(cart.lines().isEmpty());
        QCOMPARE(cart.addByCode("A1", {product("A1", "5")}), CartNotice::None);
        const Cart::Checkout out = cart.checkout(7, "2026-01-02 10:00:00.000");
        // The fallback text tells an absent type from an empty one: the record must hold the empty
        // type as stored, although the cart sells at retail.
        QCOMPARE(out.record.customerType.value_or("?"), QString("")); // the party's own type
        QCOMPARE(textualForm(*out.record.productList->first().subTotal), QString("1500"));
    }

    void proformaLoads() {
        Cart cart;
        cart.typeService("100");
        AddToCartModel line = cartLineFrom(product("A1", "5", "1500", "1200", "900"), "Marchand", LineOrigin::Tap);
        // The lines are taken as they are: three with the same product stay three and are not
        // merged, and their dealer price is kept. The sum is 3 x 900 = 2700.
        cart.loadProforma({line, line, line}, "Awa", "77", "Marchand", "-Prof1");
        QCOMPARE(cart.lines().size(), 3);
        QCOMPARE(cart.customerType(), QString("Marchand"));
        QCOMPARE(cart.customer().phoneNumber, QString("77"));
        QCOMPARE(cart.customerPhone().value(), QString("77"));
        // The key is kept with the cart, so the sale still knows which proforma it came from.
        QCOMPARE(cart.proformaKey().value(), QString("-Prof1"));
        QCOMPARE(cart.sum(), 2700.0);
    }

    void checkoutRecord() {
        Cart cart;
        cart.addByCode("A1", {product("A1", "5", "1500")});
        cart.plus(0);
        cart.addByCode("B", {product("B", "5", "250.5")});
        cart.typeService("100");
        cart.typeDiscountAmount("50");
        const Cart::Checkout out = cart.checkout(42, "2026-03-04 05:06:07.089");
        QCOMPARE(out.notice, CartNotice::None);
        const SaleTransactionModel& r = out.record;
        QCOMPARE(r.customerName.value(), QString("Indéfini"));
        QCOMPARE(r.customerPhone.value(), QString("Indéfini"));
        QCOMPARE(r.customerType.value(), QString("Détaillant"));
        QCOMPARE(r.invoiceNumber.value(), QString("42"));
        QCOMPARE(r.purchaseDate.value(), QString("2026-03-04 05:06:07.089"));
        // 1500 x 2 + 250.5 = 3250.5, then + 100 of service and - 50 of discount gives 3300.5. The
        // VAT was not typed and is stored as 0.0, not left absent.
        QCOMPARE(r.totalAmount.value(), 3300.5);
        QCOMPARE(r.serviceCharge.value(), 100.0);
        QCOMPARE(r.discountAmount.value(), 50.0);
        QCOMPARE(r.vat.value(), 0.0);
        QCOMPARE(r.productList->size(), 2);
        // What depends on the payment is absent at this stage. A reader can tell a record that is
        // not settled from one settled with nothing due, where dueAmount is 0.
        QVERIFY(!r.isPaid && !r.dueAmount && !r.sellerName && !r.paymentType);
    }

    void received_data() {
        QTest::addColumn<QString>("received");
        QTest::addColumn<CartNotice>("notice");
        QTest::newRow("empty") << "" << CartNotice::ReceivedMissing;
        // The amounts are compared as decimals: 1499.9 is a tenth short and refused, while exactly
        // 1500 is enough. An empty field has its own notice and is not read as 0.
        QTest::newRow("below") << "1499.9" << CartNotice::ReceivedTooLow;
        QTest::newRow("equal") << "1500" << CartNotice::None;
        QTest::newRow("above") << "2000" << CartNotice::None;
    }
    void received() {
        QFETCH(QString, received);
        QFETCH(CartNotice, notice);
        QCOMPARE(checkReceived(received, 1500), notice);
    }

    void payment_data() {
        QTest::addColumn<QString>("received");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("due");
        QTest::addColumn<bool>("onHold");
        QTest::addColumn<double>("amountReceipt");
        QTest::addColumn<double>("returnAmount");
        QTest::addColumn<double>("dueAmount");
        QTest::addColumn<bool>("paid");
        // Change and due are stored as handed over, not worked out again. The cart below totals
        // 1400 after its discount, yet the 500 of change is kept as given.
        QTest::newRow("change given") << "2000"
                                      << "500"
                                      << "0" << false << 2000.0 << 500.0 << 0.0 << true;
        QTest::newRow("exact") << "1500"
                               << "0"
                               << "0" << false << 1500.0 << 0.0 << 0.0 << true;
        // On hold, an empty amount received is accepted and stored as 0. The sale is not paid and
        // the full due of 1500 is recorded.
        QTest::newRow("on hold, nothing received") << ""
                                                   << "0"
                                                   << "1500" << true << 0.0 << 0.0 << 1500.0 << false;
        QTest::newRow("on hold, part received") << "1000"
                                                << "0"
                                                << "500" << true << 1000.0 << 0.0 << 500.0 << false;
    }
    void payment() {
        QFETCH(QString, received);
        QFETCH(QString, change);
        QFETCH(QString, due);
        QFETCH(bool, onHold);
        QFETCH(double, amountReceipt);
        QFETCH(double, returnAmount);
        QFETCH(double, dueAmount);
        QFETCH(bool, paid);
        Cart cart;
        cart.addByCode("A1", {product("A1", "5", "1500")}); // cost 1000
        cart.typeDiscountAmount("100");
        SaleTransactionModel r = cart.checkout(1, "d").record;
        applyPayment(r, {received, change, due, "Espèces", onHold, "Admin"});
        QCOMPARE(r.amountReceipt.value(), amountReceipt);
        QCOMPARE(r.returnAmount.value(), returnAmount);
        QCOMPARE(r.dueAmount.value(), dueAmount);
        QCOMPARE(r.isPaid.value(), paid);
        // pending is present only for a sale on hold; otherwise it is absent, not false, so it is
        // its presence that is tested.
        QCOMPARE(r.pending.has_value(), onHold);
        QCOMPARE(r.totalQuantity.value(), qint64(1));
        // The profit takes off the discount as well as the cost: 1500 - 1000 - 100 = 400. It is
        // the same in all rows, so what was received or is still due does not change it.
        QCOMPARE(r.lossProfit.value(), 400.0);
        QCOMPARE(r.sellerName.value(), QString("Admin"));
    }
};

QTEST_APPLESS_MAIN(TestCart)
#include "tst_cart.moc"
