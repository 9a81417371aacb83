// Shows the edit screen of a sale on hold, with a line whose product was
// deleted since, and its payment page, for a shop signed in on a private
// tindrel-cloud; saves a picture of each at the window sizes people use.
#include "core/util/json.h"
#include "demo_support.h"
#include "provider/providers.h"
#include "screens/sale_edit/sale_edit.h"
#include "screens/sale_hooks/sale_hooks.h"
#include "shell/frame/navigator.h"
#include "shell/kit/form_fields.h"
#include "test_window.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace tindrel;

namespace {

// Resizes first and waits after, so the layout has settled at the new size when the picture is
// taken. One window serves all the sizes.
void shoot(QWidget& window, QSize size, const QString& file, int waitMs = 1200) {
    window.resize(size);
    QTest::qWait(waitMs);
    window.grab().save(file);
}

// Prices and stock are kept as text. The wholesale price equals the sale price and the purchase
// price is the same for all products, so only the arguments tell them apart.
ProductModel product(const QString& code, const QString& name, const QString& price, const QString& stock,
                     const QString& category) {
    ProductModel p;
    p.productCode = code;
    p.productName = name;
    p.productSalePrice = price;
    p.productWholeSalePrice = price;
    p.productPurchasePrice = "1000";
    p.productStock = stock;
    p.productCategory = category;
    return p;
}

// subTotal holds the price of one unit, not the amount of the line: 4 at 18500 is stored as 18500
// with a quantity of 4. The stock of 50 is fixed and differs from the catalogue's, which has 3 of
// product 8001.
AddToCartModel line(const QString& code, const QString& name, const QString& price, qint64 quantity) {
    AddToCartModel l;
    l.productId = jsonString(code);
    l.productName = name;
    l.subTotal = jsonString(price);
    l.quantity = quantity;
    l.stock = 50;
    l.productPurchasePrice = Json(1000.0);
    return l;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString out = bench::startDemo(app, argc, argv, TINDREL_CLOUD_PROGRAM);
    AppHarness harness;
    if (!harness.start()) {
        qCritical("%s", qPrintable(harness.errorString()));
        return 1;
    }
    const CloudFixture::Account owner = bench::openDemoShop(harness);
    const auto url = [&](const QString& path) { return harness.cloud().dbUrl(owner.uid + "/" + path, owner.idToken); };

    // The same list is stored in the cloud and later handed to the edit screen, so both describe
    // the same products. Product 6003 has no stock left.
    const QList<ProductModel> catalogue{
        product("6001", QString::fromUtf8("Riz parfumé 25 kg"), "18500", "42", "Alimentation"),
        product("6002", QString::fromUtf8("Huile végétale 5 L"), "7250", "18", "Alimentation"),
        product("6003", QString::fromUtf8("Lait en poudre 400 g"), "2350", "0", "Alimentation"),
        product("7001", QString::fromUtf8("Savon de Marseille lot de 4"), "1800", "96", "Hygiène"),
        product("7002", QString::fromUtf8("Dentifrice menthe fraîche 75 ml"), "950", "7", "Hygiène"),
        product("8001", QString::fromUtf8("Téléviseur LED 43 pouces"), "1249000", "3", "Électronique"),
        product("8002", QString::fromUtf8("Ventilateur sur pied"), "24500", "12", "Électronique"),
        product("9001", QString::fromUtf8("Cahier 200 pages"), "600", "250", "Papeterie"),
    };
    Json products = Json::object();
    for (int i = 0; i < catalogue.size(); ++i)
        products[toStdString(QStringLiteral("p%1").arg(i))] = catalogue[i].toJson();
    harness.cloud().put(url("Products"), dumpJson(products));
    harness.cloud().put(url("Categories"), QString::fromUtf8("{\"c1\":{\"categoryName\":\"Alimentation\"},"
                                                             "\"c2\":{\"categoryName\":\"Hygiène\"},"
                                                             "\"c3\":{\"categoryName\":\"Électronique\"},"
                                                             "\"c4\":{\"categoryName\":\"Papeterie\"}}")
                                               .toUtf8());

    SaleTransactionModel sale;
    sale.customerName = QString::fromUtf8("Koffi Yao");
    sale.customerPhone = QStringLiteral("0102030405");
    sale.customerType = QString::fromUtf8("Détaillant");
    sale.invoiceNumber = QStringLiteral("1042");
    sale.purchaseDate = QStringLiteral("2026-12-14T10:35:00.000");
    // Code 5555 is missing from the catalogue above, which makes it the line whose product was
    // deleted. The other quantities stay within the catalogue's stock, such as 6 of 7 for code
    // 7002.
    sale.productList = QList<AddToCartModel>{
        line("6001", QString::fromUtf8("Riz parfumé 25 kg"), "18500", 4),
        line("8001", QString::fromUtf8("Téléviseur LED 43 pouces"), "1249000", 2),
        line("5555", QString::fromUtf8("Ancien article retiré du catalogue"), "3500", 3),
        line("7002", QString::fromUtf8("Dentifrice menthe fraîche 75 ml"), "950", 6),
    };
    sale.discountAmount = 2500;
    sale.vat = 0;
    sale.serviceCharge = 1500;
    // Kept in step with the lines by hand: 4 x 18500, 2 x 1249000, 3 x 3500 and 6 x 950, plus the
    // service charge, less the discount, make 2587200. Changing a line, the charge or the discount
    // means changing this sum too.
    sale.totalAmount = 74000 + 2498000 + 10500 + 5700 + 1500 - 2500;
    sale.dueAmount = 1500000;
    // Derived from the total, so received and due add up to it: 1087200 and 1500000.
    sale.amountReceipt = *sale.totalAmount - 1500000;
    sale.pending = true;
    harness.cloud().put(url("Sales Transition/s1"), dumpJson(sale.toJson()));
    // Invalidated after the writes, so that products or categories read earlier do not stay in
    // use.
    productProvider().invalidate();
    categoryProvider().invalidate();
    profileDetailsProvider().invalidate();

    QWidget window;
    // Any named route gets a blank page, since the demo opens its screens directly.
    auto* nav = new shell::Navigator([](const QString&, const QVariant&) { return new QWidget; }, &window);
    // Without animation a picture cannot catch a page halfway through its transition.
    nav->setAnimated(false);
    // A blank page at the bottom gives openSaleEdit a page to start from, and the two pops of each
    // round come back to it.
    nav->pushPage(new QWidget);
    showWithOverlay(window, {1366, 768}, nav);
    const QList<QSize> sizes{{1366, 768}, {1920, 1080}, {1100, 700}};
    for (const QSize& size : sizes) {
        const QString suffix = QStringLiteral("_%1x%2.png").arg(size.width()).arg(size.height());
        // A new edit screen for each size, so nothing done in one round carries over. The cast
        // below relies on the screen being the current page as soon as this call returns.
        sales::openSaleEdit(nav->currentPage(), QStringLiteral("s1"), sale, catalogue);
        auto* edit = qobject_cast<SaleEdit*>(nav->currentPage());
        shoot(window, size, out + "/sale_edit" + suffix);
        edit->paymentButton()->click();
        shoot(window, size, out + "/sale_edit_payment" + suffix);
        // The first pop leaves the payment page, the second the edit screen under it. Both are
        // needed, or the next round would start from an old edit screen.
        nav->pop();
        nav->pop();
        nav->disposeRemovedPages();
    }
    return 0;
}
