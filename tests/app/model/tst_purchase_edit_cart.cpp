/*
 * Checks how a stored purchase is reopened, corrected and saved again, without a database or a
 * window. A PurchaseEditCart is built from the stored record and stays empty until tryLoad has
 * matched its lines against the catalogue, so nearly every editing test loads first. Quantities,
 * added products and discounts then change the cart, and editCheckout hands back a record carrying
 * the new figures. The free functions tested last work after that point: they turn the amount
 * already paid and the new total into change or due, build the record to save, and list the serial
 * numbers that were added.
 */
#include "core/util/numbers.h"
#include "model/purchase_edit.h"
#include "model/purchase_edit_cart.h"
#include "model/sale_edit.h"

#include <QTest>

using namespace tindrel;

// Lets CartNotice travel through QVariant, which addColumn and QFETCH need for the notice columns
// below. The macro has to stand at global scope, outside any namespace.
Q_DECLARE_METATYPE(tindrel::CartNotice)

namespace {

// In a catalogue entry productStock is the stock on hand, while in a purchase's productList it is
// the quantity bought; both are text. The sale price of 5000 is far from the purchase prices used
// here, so a sum taken from it would miss the expected figures.
ProductModel product(const QString& code, const QString& price, const QString& stock = "40") {
    ProductModel p;
    p.productName = "Produit " + code;
    p.productCode = code;
    p.productStock = stock;
    p.productPurchasePrice = price;
    p.productSalePrice = "5000";
    p.productUnit = "pc";
    return p;
}

// Stored: B x2 at 300, A x3 at 100; total 900 after a discount of 100.
PurchaseTransactionModel stored(double total = 900, double discount = 100) {
    // The two lines add up to 2 x 300 + 3 x 100 = 900, the same number as the default total. The
    // discount is 100 on top of that, so a loaded cart totals 800, while the opening percentage is
    // taken from 900 + 100.
    PurchaseTransactionModel r(QString("Sow"), QString("70"), QString("Fournisseur"), discount, QString("17"),
                               QString("2026-03-05 14:07:09"));
    r.totalAmount = total;
    r.dueAmount = 400;
    r.amountReceipt = 500;
    r.paymentType = QString::fromUtf8("Chèque");
    // B comes before A here and after it in kCatalogue, which makes the order of the loaded lines
    // tell which list was followed.
    r.productList = QList<ProductModel>{product("B", "300", "2"), product("A", "100", "3")};
    return r;
}

// A and B cost more here than in the stored purchase (150 against 100, 320 against 300), so a
// line's price shows where it came from. C is in no stored line and serves as the newly added
// product.
const QList<ProductModel> kCatalogue{product("A", "150"), product("C", "50"), product("B", "320")};

// Writes each line as code, quantity and price, for instance "A x3 @100". The quantity is read
// from the line itself and the price from lineProduct, so one comparison covers order, quantity
// and price.
QStringList linesOf(const PurchaseEditCart& cart) {
    QStringList out;
    for (int i = 0; i < cart.lines().size(); ++i) {
        const ProductModel p = cart.lineProduct(i);
        out << p.productCode + " x" + QString::number(cart.lines()[i].quantity) + " @" + p.productPurchasePrice;
    }
    return out;
}

} // namespace

// The cart of a stored purchase reopened for correction.
class TestPurchaseEditCart : public QObject {
    Q_OBJECT
private slots:
    // Loading walks in catalogue order but keeps the stored quantity and price: A stays at 100
    // although the catalogue now asks 150. A second tryLoad returns false and leaves the two lines
    // as they are, so quantities are not doubled.
    void opensInCatalogueOrderWithStoredFigures() {
        PurchaseEditCart cart(stored());
        QVERIFY(cart.lines().isEmpty());
        QVERIFY(cart.tryLoad(kCatalogue));
        QCOMPARE(linesOf(cart), (QStringList{"A x3 @100", "B x2 @300"}));
        QCOMPARE(cart.sum(), 900.0);
        QCOMPARE(cart.total(), 800.0);
        // Never loaded twice.
        QVERIFY(!cart.tryLoad(kCatalogue));
        QCOMPARE(cart.lines().size(), 2);
    }

    // Loading is all or nothing. B is missing from this catalogue, so not even A gets a line, and
    // loaded() stays false. The stored discount still counts, which gives a total of 0 - 100 =
    // -100, and checkout answers EmptyCart.
    void productDeletedSince() {
        PurchaseEditCart cart(stored());
        QVERIFY(!cart.tryLoad({product("A", "150")}));
        QVERIFY(!cart.loaded());
        QCOMPARE(cart.lines().size(), 0);
        QCOMPARE(cart.total(), -100.0);
        QCOMPARE(cart.editCheckout().notice, CartNotice::EmptyCart);
        QCOMPARE(cartNoticeText(CartNotice::EmptyCart), QString("Veuillez d'abord ajouter un produit"));
    }

    // The opening percentage is the discount's share of the gross total.
    void openingDiscount_data() {
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("discount");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("percent");
        QTest::newRow("900 after 100") << 900.0 << 100.0 << "100.0"
                                       << "10.0";
        // The share is taken from the total before discount: 100 / (200 + 100) = 33.3 %. Dividing
        // by the net 200 would give 50.0.
        QTest::newRow("a third") << 200.0 << 100.0 << "100.0"
                                 << "33.3";
        // With total and discount both 0 there is nothing to divide by, and the text must still be
        // "0.0".
        QTest::newRow("nothing bought") << 0.0 << 0.0 << "0.0"
                                        << "0.0";
    }
    void openingDiscount() {
        QFETCH(double, total);
        QFETCH(double, discount);
        QFETCH(QString, amount);
        QFETCH(QString, percent);
        // The cart is deliberately not loaded: the opening texts and the discount come from the
        // stored record alone.
        const PurchaseEditCart cart(stored(total, discount));
        QCOMPARE(cart.openingDiscountAmount(), amount);
        QCOMPARE(cart.openingDiscountPercent(), percent);
        QCOMPARE(cart.discount(), discount);
    }

    void typedQuantity_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("quantity");
        QTest::newRow("10") << "10" << qint64(10);
        QTest::newRow("0") << "0" << qint64(3);
        QTest::newRow("empty") << "" << qint64(3);
        QTest::newRow("05") << "05" << qint64(3);
        QTest::newRow("decimal") << "2.5" << qint64(3);
    }
    void typedQuantity() {
        QFETCH(QString, text);
        QFETCH(qint64, quantity);
        PurchaseEditCart cart(stored());
        QVERIFY(cart.tryLoad(kCatalogue));
        cart.typeQuantity(0, text);
        QCOMPARE(cart.lines()[0].quantity, quantity);
        // Enter takes the same texts only.
        cart.enterQuantity(1, text);
        QCOMPARE(cart.lines()[1].quantity, quantity == 3 ? qint64(2) : quantity);
    }

    // Tapping a card and entering a code feed the same line: three taps and three codes give C x6.
    // C has no stored line, so it is appended at the end with the catalogue price of 50.
    void addingProducts() {
        PurchaseEditCart cart(stored());
        QVERIFY(cart.tryLoad(kCatalogue));
        for (int i = 0; i < 3; ++i)
            cart.addByTap(kCatalogue[1]);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(cart.addByCode("C", kCatalogue), CartNotice::None);
        // A stored product's card raises its line.
        cart.addByTap(kCatalogue[2]);
        // B went from 2 to 3 but keeps its stored price of 300, not the catalogue's 320. One line
        // has one price, so the added piece is bought at the old one.
        QCOMPARE(linesOf(cart), (QStringList{"A x3 @100", "B x3 @300", "C x6 @50"}));
        QCOMPARE(kCatalogue[1].productStock, QString("40"));
        QCOMPARE(cart.addByCode("Z", kCatalogue), CartNotice::NotFound);
        // An empty catalogue is reported before any lookup result, even though C already has a
        // line in the cart.
        QCOMPARE(cart.addByCode("C", {}), CartNotice::NoProducts);
    }

    // The limit and the percentage are based on the sum of the lines, 900: 90 gives 10.0 % and 900
    // is the highest amount accepted. A refused amount does not bring back the stored 100; it sets
    // the discount to 0 and blanks the other field, whereas emptied text puts "0" there without a
    // notice.
    void discountAmount_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("discount");
        QTest::addColumn<QString>("percentField");
        QTest::addColumn<CartNotice>("notice");
        QTest::newRow("equal to the total") << "900" << 900.0 << "100.0" << CartNotice::None;
        QTest::newRow("one above") << "901" << 0.0 << "" << CartNotice::InvalidDiscountCode;
        QTest::newRow("emptied") << "" << 0.0 << "0" << CartNotice::None;
        QTest::newRow("90") << "90" << 90.0 << "10.0" << CartNotice::None;
    }
    void discountAmount() {
        QFETCH(QString, text);
        QFETCH(double, discount);
        QFETCH(QString, percentField);
        QFETCH(CartNotice, notice);
        PurchaseEditCart cart(stored());
        QVERIFY(cart.tryLoad(kCatalogue));
        const FieldTexts f = cart.typeDiscountAmount(text);
        QCOMPARE(f.notice, notice);
        // percentField is optional, and "-" stands for no value, so a field left untouched cannot
        // pass for one that was cleared to "".
        QCOMPARE(f.percentField.value_or("-"), percentField);
        QCOMPARE(cart.discount(), discount);
        QCOMPARE(cart.total(), 900 - discount);
        if (notice != CartNotice::None)
            QCOMPARE(cartNoticeText(notice), QString("Entrez un code de réduction valide"));
    }

    // The mirror of the amount field: 12.5 % of 900 is 112.5. 100 is still accepted and 101 drops
    // the discount to 0.
    void discountPercent_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("discount");
        QTest::addColumn<QString>("amountField");
        QTest::addColumn<CartNotice>("notice");
        QTest::newRow("100") << "100" << 900.0 << "900.0" << CartNotice::None;
        QTest::newRow("101") << "101" << 0.0 << "" << CartNotice::InvalidDiscountCode;
        QTest::newRow("12.5") << "12.5" << 112.5 << "112.5" << CartNotice::None;
        QTest::newRow("emptied") << "" << 0.0 << "0" << CartNotice::None;
    }
    void discountPercent() {
        QFETCH(QString, text);
        QFETCH(double, discount);
        QFETCH(QString, amountField);
        QFETCH(CartNotice, notice);
        PurchaseEditCart cart(stored());
        QVERIFY(cart.tryLoad(kCatalogue));
        const FieldTexts f = cart.typeDiscountPercent(text);
        QCOMPARE(f.notice, notice);
        QCOMPARE(f.amountField.value_or("-"), amountField);
        QCOMPARE(cart.discount(), discount);
    }

    // The discount stays an amount when the lines change afterwards.
    void discountDoesNotFollowTheLines() {
        PurchaseEditCart cart(stored());
        QVERIFY(cart.tryLoad(kCatalogue));
        cart.typeDiscountPercent("10");
        cart.typeQuantity(0, "13"); // A x13: sum 1900
        QCOMPARE(cart.discount(), 90.0);
        QCOMPARE(cart.total(), 1810.0);
    }

    // "Paiement" hands on the stored purchase with the cart's figures, and
    // what was paid before, whatever changed here.
    void checkout() {
        PurchaseEditCart cart(stored());
        QVERIFY(cart.tryLoad(kCatalogue));
        cart.addByTap(kCatalogue[1]);
        cart.typeQuantity(2, "4");
        cart.typeDiscountAmount("50");
        const PurchaseEditCart::EditCheckout out = cart.editCheckout();
        QCOMPARE(out.notice, CartNotice::None);
        QCOMPARE(out.paidBefore, 500.0);
        // 3 x 100 + 2 x 300 + 4 x 50 = 1100, less the discount of 50.
        QCOMPARE(out.record.totalAmount.value(), 1050.0);
        QCOMPARE(out.record.discountAmount.value(), 50.0);
        // Due and receipt are still the stored ones and do not fit the new total yet; the due is
        // replaced later by editedPurchaseRecord.
        QCOMPARE(out.record.dueAmount.value(), 400.0);
        QCOMPARE(out.record.amountReceipt.value(), 500.0);
        QCOMPARE(out.record.invoiceNumber.value(), QString("17"));
        QCOMPARE(out.record.purchaseDate.value(), QString("2026-03-05 14:07:09"));
        const QList<ProductModel> lines = out.record.productList.value();
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[2].productCode, QString("C"));
        // The quantity of the line goes out in productStock, replacing the 40 in stock that the
        // catalogue entry carried.
        QCOMPARE(lines[2].productStock, QString("4"));
        QCOMPARE(lines[2].productPurchasePrice, QString("50"));
        QCOMPARE(lines[0].productStock, QString("3"));
        QCOMPARE(lines[0].productPurchasePrice, QString("100"));
    }

    // The payment page's figures and the record it stores.
    void payment_data() {
        QTest::addColumn<double>("paidBefore");
        QTest::addColumn<double>("payable");
        QTest::addColumn<double>("change");
        QTest::addColumn<double>("due");
        QTest::newRow("still owing") << 10000.0 << 12000.0 << 0.0 << 2000.0;
        QTest::newRow("paid over") << 10000.0 << 8000.0 << 2000.0 << 0.0;
        QTest::newRow("equal") << 10000.0 << 10000.0 << 0.0 << 0.0;
    }
    // At most one of change and due is above 0: 10000 paid against 12000 leaves 2000 due, against
    // 8000 it gives 2000 change. The due then goes through text, as the record builder takes it in
    // that form.
    void payment() {
        QFETCH(double, paidBefore);
        QFETCH(double, payable);
        QFETCH(double, change);
        QFETCH(double, due);
        const EditPaymentFigures f = editPaymentFigures(paidBefore, payable);
        QCOMPARE(f.change, change);
        QCOMPARE(f.due, due);
        PurchaseTransactionModel r = stored();
        r.totalAmount = payable;
        const PurchaseTransactionModel saved =
            editedPurchaseRecord(r, plainDecimalText(f.due), QString::fromUtf8("Espèce (Cash)"), "Admin");
        QCOMPARE(saved.dueAmount.value(), due);
        // The paid flag follows from the due alone. Return amount stays 0 even in the row with
        // 2000 change, and the receipt keeps the stored 500.
        QCOMPARE(saved.isPaid.value(), !(due > 0));
        QCOMPARE(saved.returnAmount.value(), 0.0);
        QCOMPARE(saved.amountReceipt.value(), 500.0);
        QCOMPARE(saved.paymentType.value(), QString::fromUtf8("Espèce (Cash)"));
        QCOMPARE(saved.sellerName.value(), QString("Admin"));
    }

    // The due is free text: decimals are kept, a negative amount becomes 0, and text that is no
    // number counts as paid.
    void typedDue() {
        QCOMPARE(editedPurchaseRecord(stored(), "2500.75", "x", "Admin").dueAmount.value(), 2500.75);
        QCOMPARE(editedPurchaseRecord(stored(), "-3", "x", "Admin").dueAmount.value(), 0.0);
        QCOMPARE(editedPurchaseRecord(stored(), "abc", "x", "Admin").isPaid.value(), true);
    }

    // Compares the lines before and after the edit and returns only serials that are new for their
    // product. S1 was there already, the blank is skipped and the repeated S2 is listed once. B
    // has no earlier line, so its T1 is new; identical lists give nothing.
    void serialAdds() {
        ProductModel a = product("A", "1");
        a.serialNumber = {"S1"};
        ProductModel a2 = a;
        a2.serialNumber = {"S1", "S2", " ", "S2"};
        ProductModel b = product("B", "1");
        b.serialNumber = {"T1"};
        const QList<SerialAdd> adds = purchaseSerialAdds({a}, {a2, b});
        QCOMPARE(adds.size(), 2);
        QCOMPARE(adds[0].code, QString("A"));
        QCOMPARE(adds[0].serials, QStringList{"S2"});
        QCOMPARE(adds[1].serials, QStringList{"T1"});
        QVERIFY(purchaseSerialAdds({a}, {a}).isEmpty());
    }
};

// Runs the tests without creating an application object, so nothing tested here may depend on one.
// The include after it is needed because a Q_OBJECT class is defined in a .cpp.
QTEST_APPLESS_MAIN(TestPurchaseEditCart)
#include "tst_purchase_edit_cart.moc"
