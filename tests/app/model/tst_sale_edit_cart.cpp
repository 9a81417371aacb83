/*
 * Follows a stored sale through its editing: reopened as a cart against the current catalogue,
 * changed line by line, checked out, then turned into stock corrections and a new payment record.
 * Carts are written as short texts, which line() parses and codes() prints, so a table row can
 * show a whole cart before and after an action. Cart methods report problems through a CartNotice,
 * and the tests compare that notice together with the state of the lines. The catalogue is shared
 * and constant; each test run builds its own cart from it.
 */
#include "core/util/numbers.h"
#include "model/sale_edit.h"
#include "model/sale_edit_cart.h"

#include <QTest>

using namespace tindrel;

// CartNotice is a column type in the tables below, and QTest carries such values through the
// meta-type system. The macro belongs in the global namespace, hence the qualified name.
Q_DECLARE_METATYPE(tindrel::CartNotice)

namespace {

// The defaults give a product with a retail and a wholesale price but no dealer price. Prices and
// stock are texts, and an empty text stands for no price.
ProductModel product(const QString& code, const QString& stock, const QString& sale = "1500",
                     const QString& wholesale = "1200", const QString& dealer = "", const QStringList& serials = {}) {
    ProductModel p;
    // Each name shares this word and no code contains it, so the grid test can tell a search by
    // name from one by code.
    p.productName = "Produit " + code;
    p.productCode = code;
    p.productCategory = "Boissons";
    p.productStock = stock;
    p.productSalePrice = sale;
    p.productWholeSalePrice = wholesale;
    p.productDealerPrice = dealer;
    // Differs from the other prices in the shared catalogue, so a reload at purchase price can be
    // recognised.
    p.productPurchasePrice = "1000";
    p.serialNumber = serials;
    return p;
}

// "A:2" or "R:2:R2|R3" at the stored price `price`.
AddToCartModel line(const QString& text, const QString& price = "900") {
    // A missing part is read as an empty text through value(), so "A:2" simply has no serial
    // numbers. The code itself is taken with [0] and must be there.
    const QStringList parts = text.split(':');
    AddToCartModel l;
    l.productId = jsonString(parts[0]);
    l.productName = "Vendu " + parts[0];
    l.quantity = parts.value(1).toLongLong();
    // Despite its name this field holds the price of one unit; the line amount is this times the
    // quantity. The default 900 matches no price in kCatalogue, so a 900 in a result there was
    // kept from the sale.
    l.subTotal = jsonString(price);
    l.stock = 4;
    l.productPurchasePrice = Json(700.0);
    // Skipping empty parts matters: splitting an empty text would otherwise give one empty serial
    // number instead of none.
    l.setSerialNumbers(parts.value(2).split('|', Qt::SkipEmptyParts));
    return l;
}

// The total is set apart from the lines and need not match them, which openingFields uses to tell
// stored amounts from recomputed ones.
SaleTransactionModel stored(const QString& type, const QList<AddToCartModel>& lines, double total = 1000,
                            double discount = 0, double vat = 0) {
    SaleTransactionModel s;
    s.customerName = "Awa";
    s.customerPhone = "77";
    s.customerType = type;
    s.invoiceNumber = "12";
    s.purchaseDate = "2026-12-01T10:00:00.000";
    s.totalAmount = total;
    // These 400 and the 600 received are the values checkout must hand back untouched.
    s.dueAmount = 400;
    s.amountReceipt = 600;
    s.discountAmount = discount;
    s.vat = vat;
    s.serviceCharge = 0;
    // Starts as true so that payment can see it turn false in the edited record.
    s.pending = true;
    s.productList = lines;
    return s;
}

// The order B, A, R is the one the grid must keep. B has no wholesale price, A and R have no
// dealer price, and only R carries serial numbers.
const QList<ProductModel> kCatalogue{product("B", "7", "2000", "", "1800"), product("A", "3", "1500", "1200", ""),
                                     product("R", "5", "50000", "45000", "", {"R1", "R2", "R3", "R4"})};

// Prints each line as code:quantity:price, with the serial numbers as a fourth part only when
// there are some. The product id and the price are dereferenced unchecked, so both must be set.
QString codes(const QList<AddToCartModel>& lines) {
    QStringList out;
    for (const AddToCartModel& l : lines) {
        out << textualForm(*l.productId) + ":" + QString::number(l.quantity) + ":" + textualForm(*l.subTotal);
        if (!l.serialNumbers().isEmpty())
            out.last() += ":" + l.serialNumbers().join('|');
    }
    return out.join(',');
}

} // namespace

// QTest creates one object for all slots, but nothing is kept in it; a cart lives only as long as
// the slot call that made it.
class TestSaleEditCart : public QObject {
    Q_OBJECT
private slots:
    // Reopening: today's price for the sale's type, stored quantities and
    // serial numbers; a line whose product went stays as sold.
    void reload_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("storedLines");
        QTest::addColumn<QString>("cart");
        // The retail price replaces the sold 900, while the quantity and the two serial numbers
        // stay as stored.
        QTest::newRow("retail") << "Détaillant" << QStringList{"A:2", "R:2:R2|R3"} << "A:2:1500,R:2:50000:R2|R3";
        // A takes its wholesale price of 1200. B has none, so it keeps the 900 it was sold at and
        // does not move to its retail price.
        QTest::newRow("wholesale") << "Grossiste" << QStringList{"A:1", "B:2"} << "A:1:1200,B:2:900";
        QTest::newRow("dealer") << "Marchand" << QStringList{"B:1"} << "B:1:1800";
        QTest::newRow("supplier at purchase price") << "Fournisseur" << QStringList{"A:1"} << "A:1:1000";
        QTest::newRow("guest") << "Guest" << QStringList{"B:1"} << "B:1:2000";
        // With a type that selects no price, the line keeps what it was sold for even though A is
        // in the catalogue.
        QTest::newRow("unknown type keeps the sold price") << "Autre" << QStringList{"A:3"} << "A:3:900";
        // X is not in the catalogue: it keeps its price and its place ahead of A, which is priced
        // anew.
        QTest::newRow("deleted product kept as sold")
            << "Détaillant" << QStringList{"X:2", "A:1"} << "X:2:900,A:1:1500";
        QTest::newRow("only deleted products") << "Détaillant" << QStringList{"X:1", "Y:4"} << "X:1:900,Y:4:900";
    }
    // A stored line reloaded for a type the product has no price for, and
    // sold at no readable price either: its retail price, never 0.
    void reloadWithoutAnyPriceTakesTheRetailOne() {
        // Three steps are tried in turn: B has no wholesale price, the stored price is empty, so
        // the retail 2000 is taken.
        const SaleEditCart edit(stored("Grossiste", {line("B:2", "")}), kCatalogue);
        QCOMPARE(codes(edit.lines()), QString("B:2:2000"));
    }

    void reload() {
        QFETCH(QString, type);
        QFETCH(QStringList, storedLines);
        QFETCH(QString, cart);
        QList<AddToCartModel> lines;
        for (const QString& l : storedLines)
            lines << line(l);
        // Products are matched to the stored lines by code.
        const SaleEditCart edit(stored(type, lines), kCatalogue);
        QCOMPARE(codes(edit.lines()), cart);
        // Never an empty cart for a sale that had lines.
        QCOMPARE(edit.lines().size(), storedLines.size());
        // A cart that has just been reopened can be checked out at once, without an edit in
        // between.
        const SaleEditCart::Checkout out = edit.checkout();
        QCOMPARE(out.notice, CartNotice::None);
        QCOMPARE(out.record.invoiceNumber.value(), QString("12"));
    }

    void openingFields() {
        const SaleEditCart edit(stored("Détaillant", {line("A:1")}, 1000, 100, 180), kCatalogue);
        // The percentages refer to the stored total of 1000: 100 is 10 % and 180 is 18 %. The
        // cart's total below adds the stored amounts to today's 1500 and does not apply the
        // percentages again, since 18 % of 1500 would be 270.
        QCOMPARE(edit.openingDiscountAmount(), QString("100.0"));
        QCOMPARE(edit.openingDiscountPercent(), QString("10.0"));
        QCOMPARE(edit.openingVatPercent(), QString("18.0"));
        // 1500 + 180 - 100.
        QCOMPARE(edit.total(), 1580.0);
        // With a stored total of 0 there is nothing to divide by, and the percentage must read 0.0
        // and not NaN.
        const SaleEditCart empty(stored("Détaillant", {line("A:1")}, 0, 0, 0), kCatalogue);
        QCOMPARE(empty.openingDiscountPercent(), QString("0.0"));
    }

    void grid_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("shown");
        QTest::newRow("retail, all") << "Détaillant" << kAllCategories << ""
                                     << "B,A,R";
        // B has no wholesale price and is still shown; lacking a price for the type does not hide
        // a product.
        QTest::newRow("wholesale: an empty price is the retail one") << "Grossiste" << kAllCategories << ""
                                                                     << "B,A,R";
        QTest::newRow("dealer: no price is the retail one") << "Marchand" << kAllCategories << ""
                                                            << "B,A,R";
        QTest::newRow("code searched, as typed") << "Détaillant" << kAllCategories << "R"
                                                 << "R";
        // All three names contain this word, yet nothing is shown, because only the code is
        // compared.
        QTest::newRow("name not searched") << "Détaillant" << kAllCategories << "Produit"
                                           << "";
        // Once a category is chosen the search text is ignored: "zzz" matches no code, but the
        // whole category is listed.
        QTest::newRow("category exact") << "Détaillant"
                                        << "Boissons"
                                        << "zzz"
                                        << "B,A,R";
        // Categories are compared with their case, so this one matches no product.
        QTest::newRow("category other case") << "Détaillant"
                                             << "boissons"
                                             << ""
                                             << "";
    }
    void grid() {
        QFETCH(QString, type);
        QFETCH(QString, category);
        QFETCH(QString, search);
        QFETCH(QString, shown);
        QStringList out;
        // The filter looks at one product at a time, so the result keeps the order of the
        // catalogue.
        for (const ProductModel& p : kCatalogue) {
            if (shownInEditGrid(p, type, category, search))
                out << p.productCode;
        }
        QCOMPARE(out.join(','), shown);
    }

    void adding_data() {
        QTest::addColumn<QString>("action"); // tap:CODE, code:CODE, serials:CODE:N1|N2
        QTest::addColumn<CartNotice>("notice");
        QTest::addColumn<QString>("cart");
        // The stored sale: A x3 (at its stock) and R x1 (R2).
        QTest::newRow("tap raises past stock") << "tap:A" << CartNotice::None << "A:4:1500,R:1:50000:R2";
        // The new line goes to the end at the retail price, as the sale is of type Détaillant.
        QTest::newRow("tap adds new at grid price") << "tap:B" << CartNotice::None << "A:3:1500,R:1:50000:R2,B:1:2000";
        // Nothing is added yet. The notice asks for serial numbers to be picked, and
        // addWithSerials then makes the change.
        QTest::newRow("tap on serial product opens the picker")
            << "tap:R" << CartNotice::SerialPicker << "A:3:1500,R:1:50000:R2";
        // Stock stops a tap only when it would start a new line: A above goes from 3 to 4 with 3
        // in stock, while Z with 0 is refused.
        QTest::newRow("tap refuses out of stock")
            << "tap:Z" << CartNotice::ProductOutOfStock << "A:3:1500,R:1:50000:R2";
        // Adding by code does not look at the stock, unlike a tap on the same product.
        QTest::newRow("code adds even out of stock")
            << "code:Z" << CartNotice::None << "A:3:1500,R:1:50000:R2,Z:1:1500";
        QTest::newRow("code not found") << "code:Q" << CartNotice::NotFound << "A:3:1500,R:1:50000:R2";
        // Two picked numbers raise the quantity from 1 to 3 and follow the one already held.
        QTest::newRow("serials appended, quantity grows")
            << "serials:R:R1|R4" << CartNotice::None << "A:3:1500,R:3:50000:R2|R1|R4";
        QTest::newRow("no serial picked leaves the line")
            << "serials:R:" << CartNotice::None << "A:3:1500,R:1:50000:R2";
        QTest::newRow("serials on a new line")
            << "serials:S:S1|S2" << CartNotice::None << "A:3:1500,R:1:50000:R2,S:2:900:S1|S2";
        // For a product not yet in the cart an empty choice still adds one unit without serial
        // numbers, whereas an existing line stays as it is.
        QTest::newRow("new line, none picked") << "serials:S:" << CartNotice::None << "A:3:1500,R:1:50000:R2,S:1:900";
    }
    void adding() {
        QFETCH(QString, action);
        QFETCH(CartNotice, notice);
        QFETCH(QString, cart);
        // A copy, so that Z (no stock) and S (with serial numbers) exist in this test only.
        QList<ProductModel> catalogue = kCatalogue;
        catalogue << product("Z", "0") << product("S", "2", "900", "", "", {"S1", "S2", "S3"});
        SaleEditCart edit(stored("Détaillant", {line("A:3"), line("R:1:R2")}), catalogue);
        // Empty parts are kept here, so "serials:R:" still has a third part to read.
        const QStringList parts = action.split(':');
        // Points into catalogue, which must not change while it is in use. It stays null for code
        // Q, whose row goes through addByCode and never reads it.
        const ProductModel* p = nullptr;
        for (const ProductModel& c : catalogue) {
            if (c.productCode == parts[1])
                p = &c;
        }
        CartNotice got = CartNotice::None;
        if (parts[0] == "tap")
            got = edit.addByTap(*p);
        else if (parts[0] == "code")
            got = edit.addByCode(parts[1], catalogue);
        else
            got = edit.addWithSerials(*p, parts[2].split('|', Qt::SkipEmptyParts));
        QCOMPARE(got, notice);
        QCOMPARE(codes(edit.lines()), cart);
    }

    void lineControls_data() {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("text");
        QTest::addColumn<CartNotice>("notice");
        QTest::addColumn<qint64>("quantity");
        QTest::addColumn<QString>("price");
        // A x2 held by the sale, 3 more in stock: up to 5.
        QTest::newRow("plus") << "plus"
                              << "" << CartNotice::None << qint64(3) << "1500";
        // The limit counts the units this sale already holds: 2 + 3 in stock = 5.
        QTest::newRow("type up to stock and held") << "type"
                                                   << "5" << CartNotice::None << qint64(5) << "1500";
        // A refused quantity leaves the line at the 2 it had.
        QTest::newRow("type above stock and held") << "type"
                                                   << "6" << CartNotice::OutOfStock << qint64(2) << "1500";
        // Clearing the field gives 1, not 0, so the line stays in the cart.
        QTest::newRow("type empty") << "type"
                                    << "" << CartNotice::None << qint64(1) << "1500";
        // enterQuantity returns no notice and does not apply the stock limit that typeQuantity
        // does.
        QTest::newRow("enter above stock") << "enter"
                                           << "9" << CartNotice::None << qint64(9) << "1500";
        QTest::newRow("minus") << "minus"
                               << "" << CartNotice::None << qint64(1) << "1500";
        QTest::newRow("price") << "price"
                               << "1250.5" << CartNotice::None << qint64(2) << "1250.5";
        // An empty price is accepted as 0; only text that is not a number is refused, and then the
        // old price stays.
        QTest::newRow("price empty") << "price"
                                     << "" << CartNotice::None << qint64(2) << "0";
        QTest::newRow("price letters") << "price"
                                       << "abc" << CartNotice::InvalidPrice << qint64(2) << "1500";
    }
    void lineControls() {
        QFETCH(QString, op);
        QFETCH(QString, text);
        QFETCH(CartNotice, notice);
        QFETCH(qint64, quantity);
        QFETCH(QString, price);
        SaleEditCart edit(stored("Détaillant", {line("A:2")}), kCatalogue);
        CartNotice got = CartNotice::None;
        if (op == "plus")
            got = edit.plus(0);
        else if (op == "minus")
            edit.minus(0);
        else if (op == "type")
            got = edit.typeQuantity(0, text);
        else if (op == "enter")
            edit.enterQuantity(0, text);
        else
            got = edit.typePrice(0, text);
        QCOMPARE(got, notice);
        QCOMPARE(edit.lines()[0].quantity, quantity);
        // At the limit of 5 a further plus is refused. The sum below is then checked against 5
        // units, so it also shows that the refused call changed nothing.
        if (op == "type" && text == "5")
            QCOMPARE(edit.plus(0), CartNotice::OutOfStock);
        QCOMPARE(textualForm(*edit.lines()[0].subTotal), price);
        // Shows that subTotal is a unit price: the sum multiplies it by the quantity.
        QCOMPARE(edit.sum(), readDecimalOrZero(price) * double(quantity));
    }

    // Checkout: the total not rounded, stored payment kept, extra serials go.
    void checkout() {
        SaleEditCart edit(stored("Détaillant", {line("R:2:R2|R3")}), kCatalogue);
        // Leaves one unit on a line that was stored with two serial numbers.
        edit.minus(0);
        edit.typePrice(0, "1000.26");
        const SaleEditCart::Checkout out = edit.checkout();
        QCOMPARE(out.notice, CartNotice::None);
        // The record keeps both decimals; rounding to 1000.3 happens only in the text made for
        // display.
        QCOMPARE(out.record.totalAmount.value(), 1000.26);
        QCOMPARE(oneDecimalText(edit.total()), QString("1000.3"));
        // The payment is not worked out anew from the changed total; that is left to
        // editPaymentFigures and editedSaleRecord.
        QCOMPARE(out.record.amountReceipt.value(), 600.0);
        QCOMPARE(out.record.dueAmount.value(), 400.0);
        QCOMPARE(out.record.customerPhone.value(), QString("77"));
        // One unit keeps one serial number, the first in the list, so R3 is dropped.
        QCOMPARE(out.record.productList->at(0).serialNumbers(), QStringList{"R2"});
        edit.remove(0);
        // With the last line removed, checkout answers with a notice.
        QCOMPARE(edit.checkout().notice, CartNotice::EmptyCart);
    }

    void corrections_data() {
        QTest::addColumn<QStringList>("storedLines");
        QTest::addColumn<QStringList>("editedLines");
        QTest::addColumn<QString>("moves"); // code:back:serials
        QTest::newRow("same") << QStringList{"A:2"} << QStringList{"A:2"} << "";
        // The middle figure is stored minus edited quantity, 5 - 3 = 2 going back. The next row
        // gives 3 - 5 = -2, which is taken out of stock.
        QTest::newRow("lowered") << QStringList{"A:5"} << QStringList{"A:3"} << "A:2:";
        QTest::newRow("raised") << QStringList{"A:3"} << QStringList{"A:5"} << "A:-2:";
        QTest::newRow("removed with serials") << QStringList{"R:2:R1|R2"} << QStringList{} << "R:2:R1|R2";
        QTest::newRow("added") << QStringList{"A:1"} << QStringList{"A:1", "B:4"} << "B:-4:";
        // The quantities cancel out at 0, but a correction is still needed because the serial
        // numbers moved: R1 returns and R2 leaves.
        QTest::newRow("serial swapped: one back, one taken")
            << QStringList{"R:1:R1"} << QStringList{"R:1:R2"} << "R:0:R1:R2";
        // The third part is empty because no number comes back; R2, in the fourth, is the only one
        // taken.
        QTest::newRow("serial added to the line is taken")
            << QStringList{"R:1:R1"} << QStringList{"R:2:R1|R2"} << "R:-1::R2";
        QTest::newRow("new line with serials taken")
            << QStringList{"A:1"} << QStringList{"A:1", "R:2:R3|R4"} << "R:-2::R3|R4";
        // Quantities are added up per code before comparing: 2 + 1 stored against 2 edited returns
        // 1.
        QTest::newRow("two lines of one code net") << QStringList{"A:2", "A:1"} << QStringList{"A:2"} << "A:1:";
        QTest::newRow("no stock kept") << QStringList{"M:2"} << QStringList{"M:5"} << "";
    }
    void corrections() {
        QFETCH(QStringList, storedLines);
        QFETCH(QStringList, editedLines);
        QFETCH(QString, moves);
        // Parses a list of line texts and marks the M lines, on the stored and the edited side
        // alike, as the ones that must yield no correction.
        auto read = [](const QStringList& texts) {
            QList<AddToCartModel> out;
            for (const QString& t : texts) {
                out << line(t);
                if (t.startsWith("M:"))
                    out.last().productContext = 1;
            }
            return out;
        };
        QStringList got;
        for (const StockCorrection& c : stockCorrections(read(storedLines), read(editedLines))) {
            got << c.code + ":" + QString::number(c.back) + ":" + c.serials.join('|');
            // The taken numbers are appended only when there are some, so rows without them expect
            // three parts.
            if (!c.taken.isEmpty())
                got.last() += ":" + c.taken.join('|');
        }
        QCOMPARE(got.join(','), moves);
    }

    void payment_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("total");
        QTest::addColumn<bool>("read");
        QTest::addColumn<double>("change");
        QTest::addColumn<double>("due");
        // Of 12000, 10000 is paid and 2000 stays due. Change and due are not both above 0 in these
        // rows.
        QTest::newRow("part paid") << "10000" << 12000.0 << true << 0.0 << 2000.0;
        QTest::newRow("all paid") << "12000" << 12000.0 << true << 0.0 << 0.0;
        // What exceeds the total becomes change, 13000 - 12000 = 1000, and the due amount stops at
        // 0 instead of going negative.
        QTest::newRow("more than total") << "13000" << 12000.0 << true << 1000.0 << 0.0;
        // The text is refused as a whole; its leading digits are not taken as 12. The figures in
        // this row and the next are not compared, since the test returns early.
        QTest::newRow("letters ignored") << "12a" << 12000.0 << false << 0.0 << 0.0;
        QTest::newRow("empty ignored") << "" << 12000.0 << false << 0.0 << 0.0;
    }
    void payment() {
        QFETCH(QString, typed);
        QFETCH(double, total);
        QFETCH(bool, read);
        QFETCH(double, change);
        QFETCH(double, due);
        const std::optional<double> paid = typedPaid(typed);
        QCOMPARE(paid.has_value(), read);
        if (!paid)
            return;
        const EditPaymentFigures f = editPaymentFigures(*paid, total);
        QCOMPARE(f.change, change);
        QCOMPARE(f.due, due);
        SaleTransactionModel edited = stored("Détaillant", {line("A:1")});
        edited.totalAmount = total;
        // The record takes the due amount just worked out, in place of the 400 it was stored with.
        const SaleTransactionModel r = editedSaleRecord(edited, f.due, "Espèce (Cash)", "Admin");
        QCOMPARE(r.isPaid.value(), due == 0);
        QCOMPARE(r.dueAmount.value(), due);
        // Stays 0 even in the row with 1000 of change, which is found only in the figures.
        QCOMPARE(r.returnAmount.value(), 0.0);
        // The amount received remains the stored 600, whatever was typed.
        QCOMPARE(r.amountReceipt.value(), 600.0);
        QCOMPARE(r.pending.value(), false);
    }
};

// Runs the slots without creating an application object, so code tested here must not depend on
// one.
QTEST_APPLESS_MAIN(TestSaleEditCart)
#include "tst_sale_edit_cart.moc"
