/*
 * Tests of the purchase cart and of what follows it up to a paid or corrected purchase. Taps,
 * scans and typed values change the cart's lines; chooseSupplier and the discount fields add the
 * rest; checkout then either refuses with a notice or gives a PurchaseTransactionModel whose
 * payment fields are still empty. applyPurchasePayment fills those from the text received,
 * openPurchase turns a stored record back into a cart, and purchaseStockMoves compares the lines
 * of two versions of a purchase. The order of calls counts, because a discount is checked when
 * typed and again at checkout.
 */
#include "core/util/numbers.h"
#include "model/purchase_cart.h"
#include "model/purchase_edit.h"

#include <QTest>
#include <cmath>

using namespace tindrel;

// Makes the notice type known to Qt's meta-type system, so that it can be a test data column and
// be read back by QFETCH. The macro has to stand outside any namespace, hence the full name.
Q_DECLARE_METATYPE(tindrel::CartNotice)

namespace {

// The stock of 4 and the serial number "S-OLD" belong to the catalogue. Neither may turn up in a
// purchase, and the later tests look for both: a bought line has its own quantity and starts
// without serial numbers.
ProductModel product(const QString& code, const QString& purchase, const QString& stock = "4") {
    ProductModel p;
    p.productName = "Produit " + code;
    p.productCode = code;
    p.productStock = stock;
    p.productSalePrice = "5000";
    p.productPurchasePrice = purchase;
    p.productDealerPrice = "4500";
    p.productWholeSalePrice = "4000";
    p.serialNumber = {"S-OLD"};
    return p;
}

CustomerModel party(const QString& phone, const QString& type, const QString& name = "Fournisseur X") {
    CustomerModel c;
    c.customerName = name;
    c.phoneNumber = phone;
    c.type = type;
    c.dueAmount = "700";
    return c;
}

// Two suppliers share phone 70, so the tests can tell which one a lookup by phone picks, and 71
// belongs to a customer who must not pass for a supplier.
const QList<CustomerModel> kParties{party("70", "Fournisseur", "Sow"), party("71", QString::fromUtf8("Détaillant")),
                                    party("70", "Fournisseur", "Sow et fils")};

// Lines of quantities 2 and 3 at purchase prices 1000 and 250.5: 2751.5.
PurchaseCart twoLines() {
    // The second tap on A raises its line to 2 instead of adding another one. Lines are addressed
    // by position, so A is 0 and B is 1 in the tests that start from this cart.
    PurchaseCart cart;
    cart.addByTap(product("A", "1000"));
    cart.addByTap(product("A", "1000"));
    cart.addByTap(product("B", "250.5"));
    cart.typeQuantity(1, "3");
    return cart;
}

} // namespace

// The purchase cart: the cart core with the stock raised, the supplier, the
// buying price, the exact total and the purchase screen's discount refusal;
// the line's prices and serial numbers; the figures of the payment page.
class TestPurchaseCart : public QObject {
    Q_OBJECT

private slots:
    // A step is a word and its arguments with single blanks between them, played in order on the
    // two-line cart. The sums are worked from the prices 1000 and 250.5.
    void linesAndTotal_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QList<qint64>>("quantities");
        QTest::addColumn<double>("sum");
        QTest::newRow("two lines") << QStringList{} << QList<qint64>{2, 3} << 2751.5;
        // Nothing bounds a purchase: the catalogue's stock is not asked.
        QTest::newRow("tap again after typing 5") << QStringList{"type 0 5", "tap A"} << QList<qint64>{6, 3} << 6751.5;
        // Three scans take B from 3 to 6 on the same line: 2 × 1000 + 6 × 250.5 = 3503.
        QTest::newRow("scan three times") << QStringList{"scan B", "scan B", "scan B"} << QList<qint64>{2, 6} << 3503.0;
        // A typed quantity that is not a whole number of at least 1 becomes 1, and no notice is
        // given. So 0, an empty field and 2.5 all lead to 1000 + 751.5 = 1751.5, and 2.5 is not
        // cut down to 2.
        QTest::newRow("zero typed is one") << QStringList{"type 0 0"} << QList<qint64>{1, 3} << 1751.5;
        // The trailing blank matters: splitting on it leaves an empty third word, which stands for
        // the cleared field.
        QTest::newRow("cleared is one") << QStringList{"type 0 "} << QList<qint64>{1, 3} << 1751.5;
        QTest::newRow("007 is 7") << QStringList{"type 0 007"} << QList<qint64>{7, 3} << 7751.5;
        QTest::newRow("2.5 is one") << QStringList{"type 0 2.5"} << QList<qint64>{1, 3} << 1751.5;
        QTest::newRow("removed") << QStringList{"remove 0"} << QList<qint64>{3} << 751.5;
        // The line's own price replaces the catalogue's in the sum: 2 × 1200 + 751.5 = 3151.5.
        QTest::newRow("price 1200 on the first") << QStringList{"price 0 1200"} << QList<qint64>{2, 3} << 3151.5;
        // A product out of stock is bought all the same.
        QTest::newRow("stock 0 product") << QStringList{"tap Z"} << QList<qint64>{2, 3, 1} << 2761.5;
    }
    void linesAndTotal() {
        QFETCH(QStringList, steps);
        QFETCH(QList<qint64>, quantities);
        QFETCH(double, sum);
        PurchaseCart cart = twoLines();
        const QList<ProductModel> catalogue{product("A", "1000"), product("B", "250.5"), product("Z", "10", "0")};
        for (const QString& step : steps) {
            const QStringList w = step.split(' ');
            // A tap takes A when asked for it and Z for any other word, so a new tap case for
            // another product needs a change here. A scan looks its code up in the catalogue
            // instead.
            if (w[0] == "tap")
                QCOMPARE(cart.addByTap(w[1] == "A" ? catalogue[0] : catalogue[2]), CartNotice::None);
            else if (w[0] == "scan")
                QCOMPARE(cart.addByCode(w[1], catalogue), CartNotice::None);
            else if (w[0] == "type")
                QCOMPARE(cart.typeQuantity(w[1].toInt(), w.value(2)), CartNotice::None);
            else if (w[0] == "remove")
                cart.remove(w[1].toInt());
            else if (w[0] == "price")
                QVERIFY(cart.setLinePrices(w[1].toInt(), {w[2], "5000", "", ""}).ok());
        }
        QList<qint64> got;
        for (const AddToCartModel& line : cart.lines())
            got << line.quantity;
        QCOMPARE(got, quantities);
        QCOMPARE(cart.sum(), sum);
        QCOMPARE(cart.total(), sum); // exact: no rounding to the tenth
    }

    // The discount fields against the sum 2000 (two units at 1000).
    void discount_data() {
        // Typing in one discount field returns what to show in both. A field without a value is
        // left as the user typed it, marked "-" in these rows, while an empty text means that the
        // field is cleared.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<CartNotice>("notice");
        QTest::addColumn<double>("discount");
        QTest::addColumn<QString>("amountField"); // "-" when left as it is
        QTest::addColumn<QString>("percentField");
        const CartNotice refused = CartNotice::InvalidPurchaseDiscount;
        // The percentage follows from the amount: 300 of 2000 is 15.0. The amount field itself is
        // not rewritten, so the user's typing is not disturbed.
        QTest::newRow("amount 300") << "amount"
                                    << "300" << CartNotice::None << 300.0 << "-"
                                    << "15.0";
        // The sum itself is still a valid discount and brings the total to 0; one unit more, in
        // the next case, is refused.
        QTest::newRow("amount equal to the sum") << "amount"
                                                 << "2000" << CartNotice::None << 2000.0 << "-"
                                                 << "100.0";
        // A refusal does more than warn: the discount goes back to 0 and both fields are emptied,
        // so the screen and the cart still agree.
        QTest::newRow("amount above the sum") << "amount"
                                              << "2001" << refused << 0.0 << ""
                                              << "";
        QTest::newRow("negative amount") << "amount"
                                         << "-5" << refused << 0.0 << ""
                                         << "";
        // Emptying a field takes the discount away without a notice and sets the other field to
        // "0".
        QTest::newRow("amount emptied") << "amount"
                                        << "" << CartNotice::None << 0.0 << "-"
                                        << "0";
        // Text that is no number also gives a discount of 0 without a notice, but here the other
        // field is left alone.
        QTest::newRow("amount no number") << "amount"
                                          << "12a" << CartNotice::None << 0.0 << "-"
                                          << "-";
        QTest::newRow("percent 100") << "percent"
                                     << "100" << CartNotice::None << 2000.0 << "2000.0"
                                     << "-";
        QTest::newRow("percent 101") << "percent"
                                     << "101" << refused << 0.0 << ""
                                     << "";
        QTest::newRow("negative percent") << "percent"
                                          << "-1" << refused << 0.0 << ""
                                          << "";
        // The same rule from the other side: 12.5 percent of 2000 fills the amount field with
        // 250.0.
        QTest::newRow("percent 12.5") << "percent"
                                      << "12.5" << CartNotice::None << 250.0 << "250.0"
                                      << "-";
        QTest::newRow("percent emptied") << "percent"
                                         << "" << CartNotice::None << 0.0 << "0"
                                         << "-";
    }
    void discount() {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(CartNotice, notice);
        QFETCH(double, discount);
        QFETCH(QString, amountField);
        QFETCH(QString, percentField);
        PurchaseCart cart;
        cart.addByTap(product("A", "1000"));
        cart.addByTap(product("A", "1000"));
        const FieldTexts out = field == "amount" ? cart.typeDiscountAmount(text) : cart.typeDiscountPercent(text);
        QCOMPARE(out.notice, notice);
        if (notice != CartNotice::None)
            QCOMPARE(cartNoticeText(notice), QString("Entrez une remise valide"));
        QCOMPARE(cart.discount(), discount);
        // Whether a field is to be changed is checked before its text, because an absent value and
        // an empty text mean different things.
        QCOMPARE(out.amountField.has_value(), amountField != "-");
        if (out.amountField)
            QCOMPARE(*out.amountField, amountField);
        QCOMPARE(out.percentField.has_value(), percentField != "-");
        if (out.percentField)
            QCOMPARE(*out.percentField, percentField);
        // After a refusal this expects the full 2000 again, since the discount is back to 0.
        QCOMPARE(cart.total(), 2000 - discount);
    }

    // A percentage of the cart 2751.5 to the nearest tenth.
    void percentToTheTenth() {
        PurchaseCart cart = twoLines();
        const FieldTexts out = cart.typeDiscountPercent("10");
        // 10 percent of 2751.5 is 275.15, which becomes 275.2. The cart keeps the rounded figure
        // and not just the field, so the total matches the discount on screen.
        QCOMPARE(cart.discount(), 275.2);
        QCOMPARE(out.amountField.value(), QString("275.2"));
    }

    // "Paiement": the refusals in order, and the record.
    void checkoutRefusals_data() {
        QTest::addColumn<bool>("lines");
        QTest::addColumn<QString>("supplier");
        QTest::addColumn<QString>("discount");
        QTest::addColumn<bool>("shrink"); // a line removed after the discount was typed
        QTest::addColumn<CartNotice>("notice");
        QTest::newRow("empty cart") << false << "70"
                                    << "" << false << CartNotice::EmptyCart;
        QTest::newRow("no supplier") << true << ""
                                     << "" << false << CartNotice::SupplierMissing;
        // Phone 71 is in the list, but its type is not that of a supplier. Choosing it must leave
        // the cart without one.
        QTest::newRow("a customer is no supplier") << true << "71"
                                                   << "" << false << CartNotice::SupplierMissing;
        // 2000 is valid when typed against 2751.5. Removing the first line then leaves 751.5, so
        // checkout has to compare the discount with the sum again.
        QTest::newRow("discount above what is left") << true << "70"
                                                     << "2000" << true << CartNotice::InvalidPurchaseDiscount;
        // The discount of 751.5 brings 2751.5 down to 2000, which is the total amount expected in
        // the record.
        QTest::newRow("handed on") << true << "70"
                                   << "751.5" << false << CartNotice::None;
    }
    void checkoutRefusals() {
        QFETCH(bool, lines);
        QFETCH(QString, supplier);
        QFETCH(QString, discount);
        QFETCH(bool, shrink);
        QFETCH(CartNotice, notice);
        PurchaseCart cart = lines ? twoLines() : PurchaseCart();
        if (!supplier.isEmpty())
            cart.chooseSupplier(supplier, kParties);
        // The discount is typed before the line is removed. The other way round it would be
        // refused on typing and would not reach checkout.
        cart.typeDiscountAmount(discount);
        if (shrink)
            cart.remove(0);
        const PurchaseCart::Checkout out = cart.checkout(17, "2026-03-05 14:07:09.123456");
        QCOMPARE(out.notice, notice);
        if (notice == CartNotice::SupplierMissing)
            QCOMPARE(cartNoticeText(notice), QString::fromUtf8("Sélectionner ou ajouter le Fournisseur"));
        if (notice != CartNotice::None)
            return;
        const PurchaseTransactionModel& r = out.record;
        // The first supplier with this phone is "Sow", so the name shows that the later entry
        // wins.
        QCOMPARE(r.customerName.value(), QString("Sow et fils")); // the last supplier with the phone
        QCOMPARE(r.customerPhone.value(), QString("70"));
        QCOMPARE(r.customerType.value(), QString("Fournisseur"));
        QCOMPARE(r.invoiceNumber.value(), QString("17"));
        QCOMPARE(r.purchaseDate.value(), QString("2026-03-05 14:07:09.123456"));
        QCOMPARE(r.totalAmount.value(), 2000.0);
        QCOMPARE(r.discountAmount.value(), 751.5);
        // The payment fields stay without a value, which is different from 0 or false: nothing has
        // been paid or decided yet. applyPurchasePayment sets them later.
        QVERIFY(!r.amountReceipt && !r.dueAmount && !r.isPaid && !r.paymentType && !r.sellerName);
        const QList<ProductModel> bought = r.productList.value();
        QCOMPARE(bought.size(), 2);
        QCOMPARE(bought[0].productCode, QString("A"));
        // In a purchase record productStock carries the quantity bought and not the stock on hand:
        // 2 and 3 here, while the catalogue says 4.
        QCOMPARE(bought[0].productStock, QString("2"));
        QCOMPARE(bought[1].productStock, QString("3"));
        QCOMPARE(bought[1].productPurchasePrice, QString("250.5"));
        QCOMPARE(bought[1].productSalePrice, QString("5000"));
        QVERIFY(bought[0].serialNumber.isEmpty()); // the catalogue's numbers are not bought again
        // What was already owed to the supplier comes from the party chosen, not from this
        // purchase.
        QCOMPARE(cart.partyDue(), QString("700"));
    }

    // A purchase price that is no number counts as 0, and the line is named.
    void priceReading_data() {
        QTest::addColumn<QString>("price");
        QTest::addColumn<double>("sum");
        QTest::addColumn<bool>("unread");
        QTest::addColumn<QString>("stored");
        QTest::newRow("whole") << "1000" << 2000.0 << false << "1000";
        QTest::newRow("decimals") << "250.5" << 501.0 << false << "250.5";
        // The blanks are ignored for the sum, 2 × 12 = 24, but the stored text keeps them. A price
        // is replaced in the record only when it cannot be read.
        QTest::newRow("blanks around") << " 12 " << 24.0 << false << " 12 ";
        QTest::newRow("empty") << "" << 0.0 << true << "0";
        QTest::newRow("null") << "null" << 0.0 << true << "0";
        QTest::newRow("words") << "mille" << 0.0 << true << "0";
        // A comma is not taken as a decimal mark, so "12,5" counts as 0 and is reported instead of
        // being read as 12.5 or 125.
        QTest::newRow("comma") << "12,5" << 0.0 << true << "0";
    }
    void priceReading() {
        QFETCH(QString, price);
        QFETCH(double, sum);
        QFETCH(bool, unread);
        QFETCH(QString, stored);
        PurchaseCart cart;
        cart.addByTap(product("P", price));
        cart.plus(0);
        cart.chooseSupplier("70", kParties);
        QCOMPARE(cart.sum(), sum);
        QCOMPARE(cart.priceUnread(0), unread);
        const PurchaseCart::Checkout out = cart.checkout(1, "d");
        // An unreadable price does not stop the purchase. Checkout gives no notice and lists the
        // product's name in unreadPrices, so the caller can tell the user.
        QCOMPARE(out.notice, CartNotice::None);
        QCOMPARE(out.unreadPrices, unread ? QStringList{"Produit P"} : QStringList{});
        QCOMPARE(out.record.productList.value()[0].productPurchasePrice, stored);
    }

    void linePrices_data() {
        QTest::addColumn<QString>("purchase");
        QTest::addColumn<QString>("sale");
        QTest::addColumn<QString>("dealer");
        QTest::addColumn<QString>("purchaseError");
        QTest::addColumn<QString>("saleError");
        // The purchase and sale prices are required and the dealer price may be empty. The word
        // "null" is treated as an empty field, and text such as "12x" gets a message of its own.
        QTest::newRow("all set") << "1200"
                                 << "1500"
                                 << "1400"
                                 << ""
                                 << "";
        QTest::newRow("dealer emptied") << "1200"
                                        << "1500"
                                        << ""
                                        << ""
                                        << "";
        QTest::newRow("purchase emptied") << ""
                                          << "1500"
                                          << "1400"
                                          << "Veuillez saisir le prix d'achat"
                                          << "";
        QTest::newRow("sale null") << "1200"
                                   << "null"
                                   << ""
                                   << ""
                                   << "Veuillez saisir le prix de vente";
        QTest::newRow("purchase no number") << "12x"
                                            << "1500"
                                            << ""
                                            << "Entrez le prix en nombre."
                                            << "";
    }
    void linePrices() {
        QFETCH(QString, purchase);
        QFETCH(QString, sale);
        QFETCH(QString, dealer);
        QFETCH(QString, purchaseError);
        QFETCH(QString, saleError);
        PurchaseCart cart = twoLines();
        const LinePriceErrors errors = cart.setLinePrices(0, {purchase, sale, dealer, "900"});
        QCOMPARE(errors.purchase, purchaseError);
        QCOMPARE(errors.sale, saleError);
        const ProductModel p = cart.lineProduct(0);
        // The new prices are taken together or not at all. One error must leave the purchase
        // price, the dealer price and the sum as they were, even where the other fields were
        // valid.
        if (!errors.ok()) {
            // Nothing of the line changes.
            QCOMPARE(p.productPurchasePrice, QString("1000"));
            QCOMPARE(p.productDealerPrice, QString("4500"));
            QCOMPARE(cart.sum(), 2751.5);
            return;
        }
        QCOMPARE(p.productPurchasePrice, purchase);
        QCOMPARE(p.productSalePrice, sale);
        QCOMPARE(p.productDealerPrice, dealer);
        QCOMPARE(p.productWholeSalePrice, QString("900"));
        // The first line has quantity 2, so 1200 gives 2400 + 751.5 = 3151.5.
        QCOMPARE(cart.sum(), 2 * purchase.toDouble() + 751.5);
    }

    void serials() {
        PurchaseCart cart = twoLines();
        // The catalogue's "S-OLD" must not show up here: a new line starts with no serial numbers.
        QVERIFY(cart.lineSerials(0).isEmpty());
        QCOMPARE(cart.addSerial(0, "S1"), CartNotice::None);
        QCOMPARE(cart.addSerial(0, "S1"), CartNotice::SerialAlreadyAdded);
        QCOMPARE(cartNoticeText(CartNotice::SerialAlreadyAdded), QString::fromUtf8("Déjà ajouté"));
        QCOMPARE(cart.addSerial(0, "  "), CartNotice::None); // a blank is not added
        QCOMPARE(cart.addSerial(0, "S2"), CartNotice::None);
        QCOMPARE(cart.addSerial(0, "S3"), CartNotice::None);
        // The second argument is the position within the line's numbers, so 1 takes out S2 and
        // keeps the order of the rest.
        cart.removeSerial(0, 1);
        QCOMPARE(cart.lineSerials(0), (QStringList{"S1", "S3"}));
        // The numbers are not tied to the quantity, and a tap again keeps them.
        cart.addByTap(product("A", "1000"));
        // Three units with two serial numbers is accepted, and the extra tap must not reset the
        // list.
        QCOMPARE(cart.lines()[0].quantity, 3);
        cart.chooseSupplier("70", kParties);
        const PurchaseCart::Checkout out = cart.checkout(1, "d");
        QCOMPARE(out.record.productList.value()[0].serialNumber, (QStringList{"S1", "S3"}));
        QVERIFY(out.record.productList.value()[1].serialNumber.isEmpty());
    }

    // A stored purchase opened again: the same lines, prices, serial numbers,
    // discount and supplier, so a second checkout gives the same record.
    void openStoredPurchase() {
        // The first line gets a changed price, an empty dealer price and a serial number, so a
        // cart rebuilt from catalogue values would be noticed.
        PurchaseCart cart = twoLines();
        QCOMPARE(cart.setLinePrices(0, {"1200", "1600", "", "1300"}).ok(), true);
        cart.addSerial(0, "S1");
        cart.chooseSupplier("70", kParties);
        cart.typeDiscountAmount("100");
        const PurchaseTransactionModel stored = cart.checkout(17, "d").record;

        PurchaseCart opened;
        // Neither a catalogue nor a party list is passed, so everything checked below has to come
        // from the record itself, the supplier included.
        opened.openPurchase(stored);
        QCOMPARE(opened.lines().size(), 2);
        QCOMPARE(opened.lines()[0].quantity, 2);
        QCOMPARE(opened.lines()[1].quantity, 3);
        QCOMPARE(opened.lineSerials(0), QStringList{"S1"});
        QCOMPARE(opened.lineProduct(0).productPurchasePrice, QString("1200"));
        QCOMPARE(opened.lineProduct(0).productDealerPrice, QString());
        QCOMPARE(opened.discount(), 100.0);
        // The discount must be taken off once. The stored total is already net, so opening the
        // purchase has to work the sum out again from the lines: 2400 + 751.5 − 100 = 3051.5.
        QCOMPARE(opened.total(), 2400 + 751.5 - 100);
        QVERIFY(opened.hasSupplier());
        QCOMPARE(opened.party().customerName, QString("Sow et fils"));
        // With the same invoice number and date, the second checkout must give the same lines,
        // total and supplier phone, so opening and saving unchanged does not alter a purchase.
        const PurchaseTransactionModel again = opened.checkout(17, "d").record;
        for (int i = 0; i < 2; ++i) {
            const ProductModel& x = again.productList.value()[i];
            const ProductModel& y = stored.productList.value()[i];
            QCOMPARE(x.productCode, y.productCode);
            QCOMPARE(x.productStock, y.productStock);
            QCOMPARE(x.productPurchasePrice, y.productPurchasePrice);
            QCOMPARE(x.productSalePrice, y.productSalePrice);
            QCOMPARE(x.productWholeSalePrice, y.productWholeSalePrice);
        }
        QCOMPARE(again.productList.value()[0].serialNumber, QStringList{"S1"});
        QCOMPARE(again.totalAmount, stored.totalAmount);
        QCOMPARE(again.customerPhone, stored.customerPhone);
    }

    // The payment page's change and due, and the record completed from the
    // same text: received − change + due = total.
    void changeAndDue_data() {
        QTest::addColumn<double>("total");
        QTest::addColumn<QString>("received");
        QTest::addColumn<bool>("reads");
        QTest::addColumn<double>("change");
        QTest::addColumn<double>("due");
        QTest::addColumn<double>("stored");
        QTest::newRow("change") << 15000.0 << "20000" << true << 5000.0 << 0.0 << 20000.0;
        QTest::newRow("due") << 15000.0 << "10000" << true << 0.0 << 5000.0 << 10000.0;
        QTest::newRow("exact") << 15000.0 << "15000" << true << 0.0 << 0.0 << 15000.0;
        // An empty field means that nothing was received: the whole total is due, and the text
        // still counts as readable.
        QTest::newRow("nothing typed") << 15000.0 << "" << true << 0.0 << 15000.0 << 0.0;
        QTest::newRow("decimals") << 15000.0 << "1500.5" << true << 0.0 << 13499.5 << 1500.5;
        // 4000.7 has no exact binary form, so a plain subtraction comes out only close to 50.2.
        // This row keeps such a remainder from showing up as a different amount due.
        QTest::newRow("decimal drift") << 4000.7 << "3950.5" << true << 0.0 << 50.2 << 3950.5;
        // With nothing to pay and nothing typed the due is 0, so the purchase counts as paid.
        QTest::newRow("payable 0") << 0.0 << "" << true << 0.0 << 0.0 << 0.0;
        QTest::newRow("no number") << 15000.0 << "12a" << false << 0.0 << 0.0 << 0.0;
        QTest::newRow("negative") << 15000.0 << "-5" << false << 0.0 << 0.0 << 0.0;
    }
    void changeAndDue() {
        QFETCH(double, total);
        QFETCH(QString, received);
        QFETCH(bool, reads);
        QFETCH(double, change);
        QFETCH(double, due);
        QFETCH(double, stored);
        const std::optional<ChangeAndDue> shown = purchaseChangeAndDue(received, total);
        QCOMPARE(shown.has_value(), reads);
        PurchaseTransactionModel r;
        r.totalAmount = total;
        // The page's figures and the record come from the same text, so both must accept or refuse
        // it together and agree on change and due.
        const bool applied = applyPurchasePayment(r, {received, "Espèce (Cash)", "Admin"});
        QCOMPARE(applied, reads);
        if (!reads) {
            // Refused text must leave the record without payment fields, so it cannot be mistaken
            // for a paid or a due purchase.
            QVERIFY(!r.amountReceipt && !r.dueAmount && !r.isPaid);
            return;
        }
        QCOMPARE(shown->change, change);
        QCOMPARE(shown->due, due);
        QCOMPARE(r.amountReceipt.value(), stored);
        QCOMPARE(r.returnAmount.value(), change);
        QCOMPARE(r.dueAmount.value(), due);
        QCOMPARE(r.isPaid.value(), !(due > 0));
        QCOMPARE(r.paymentType.value(), QString("Espèce (Cash)"));
        QCOMPARE(r.sellerName.value(), QString("Admin"));
        // For example 20000 − 5000 + 0 = 15000. The small tolerance is there because sums of
        // doubles need not be exact.
        QVERIFY(std::fabs(*r.amountReceipt - *r.returnAmount + *r.dueAmount - total) < 1e-6);
    }

    // The stock a corrected purchase moves: "code:qty" lines, stored then corrected.
    void stockMoves_data() {
        // A move is the corrected quantity less the stored one for a product code: 5 to 7 gives 2
        // and 5 to 3 gives −2. A product missing on one side counts as 0 there, and a difference
        // of 0 gives no move.
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QStringList>("corrected");
        QTest::addColumn<QStringList>("moves"); // "code:delta" in order
        QTest::newRow("5 to 7") << QStringList{"A:5"} << QStringList{"A:7"} << QStringList{"A:2"};
        QTest::newRow("5 to 3") << QStringList{"A:5"} << QStringList{"A:3"} << QStringList{"A:-2"};
        QTest::newRow("removed") << QStringList{"A:5", "B:1"} << QStringList{"B:1"} << QStringList{"A:-5"};
        QTest::newRow("left at 5") << QStringList{"A:5"} << QStringList{"A:5"} << QStringList{};
        QTest::newRow("added with 4") << QStringList{"A:5"} << QStringList{"A:5", "N:4"} << QStringList{"N:4"};
        // The corrected lines come as C, N, B, so the expected order is not simply theirs. Stock
        // taken back comes first, with the removed A and the reduced B, then the new N, then the
        // raised C.
        QTest::newRow("order: decreases, new, increases")
            << QStringList{"A:5", "B:2", "C:1"} << QStringList{"C:3", "N:1", "B:1"}
            << QStringList{"A:-5", "B:-1", "N:1", "C:2"};
        // Two lines of one product count once each, never the first line twice.
        QTest::newRow("two lines of one product")
            << QStringList{"A:2", "A:3"} << QStringList{"A:4"} << QStringList{"A:-1"};
        // The stored "2.5" counts as 0, so the full corrected quantity of 2 is moved.
        QTest::newRow("quantity that is no number") << QStringList{"A:2.5"} << QStringList{"A:2"} << QStringList{"A:2"};
        QTest::newRow("new line at 0") << QStringList{} << QStringList{"N:0"} << QStringList{};
    }
    void stockMoves() {
        QFETCH(QStringList, stored);
        QFETCH(QStringList, corrected);
        QFETCH(QStringList, moves);
        // Turns "A:5" into a product whose code is the part before the colon and whose
        // productStock is the text after it, the same field that holds the bought quantity in a
        // purchase record.
        const auto lines = [](const QStringList& specs) {
            QList<ProductModel> out;
            for (const QString& s : specs) {
                ProductModel p;
                p.productCode = s.section(':', 0, 0);
                p.productName = "Produit " + p.productCode;
                p.productStock = s.section(':', 1);
                out << p;
            }
            return out;
        };
        QStringList got;
        for (const StockMove& m : purchaseStockMoves(lines(stored), lines(corrected))) {
            QCOMPARE(m.name, "Produit " + m.code);
            got << m.code + ":" + QString::number(m.delta);
        }
        QCOMPARE(got, moves);
    }

    void paymentTypes() {
        // Both the order and the exact spelling are checked, so a renamed or moved payment type
        // fails here.
        QCOMPARE(purchasePaymentTypes().size(), 5);
        QCOMPARE(purchasePaymentTypes().first(), QString::fromUtf8("Espèce (Cash)"));
        QCOMPARE(purchasePaymentTypes()[3], QString("Paiment Mobile"));
    }
};

QTEST_APPLESS_MAIN(TestPurchaseCart)
#include "tst_purchase_cart.moc"
