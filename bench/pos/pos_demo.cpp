// Shows the point of sale of a shop signed in on a private tindrel-cloud, with
// a cart of a few lines, a named customer, a discount and VAT, and saves a
// picture at the window sizes people use.
#include "big_shop.h"
#include "demo_support.h"
#include "provider/providers.h"
#include "screens/pos_sale/pos_sale_screen.h"
#include "shell/frame/navigator.h"
#include "test_window.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

using namespace tindrel;

namespace {

// Draws the window itself into the picture, after a wait that lets the new size, the layout and
// late data settle.
void shoot(QWidget& window, QSize size, const QString& file, int waitMs = 1200) {
    window.resize(size);
    QTest::qWait(waitMs);
    window.grab().save(file);
}

// Selects the old text first, so the first key replaces it. Real key events are sent, so the field
// reacts as it does to a person typing, which setText would not fully bring about.
void type(QLineEdit* field, const QString& text) {
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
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
    // Seeds 400 products, which must include the one scanned below.
    bench::big_shop::seed(harness.cloud(), owner.uid, owner.idToken, bench::big_shop::products, 0, 400);
    harness.cloud().put(
        url("Categories"),
        QString::fromUtf8("{\"a\":{\"categoryName\":\"Boissons\"},\"b\":{\"categoryName\":\"Épicerie\"},"
                          "\"c\":{\"categoryName\":\"Hygiène\"},\"d\":{\"categoryName\":"
                          "\"Petit-déjeuner\"},\"e\":{\"categoryName\":\"Conserves\"}}")
            .toUtf8());
    harness.cloud().put(
        url("Customers"),
        QString::fromUtf8(
            "{\"c1\":{\"customerName\":\"Koffi Yao\",\"phoneNumber\":\"0102030405\",\"type\":\"Détaillant\","
            "\"due\":\"752500\"},"
            "\"c2\":{\"customerName\":\"Aminata Traoré\",\"phoneNumber\":\"0708091011\",\"type\":\"Grossiste\","
            "\"due\":\"0\"},"
            "\"c3\":{\"customerName\":\"Diallo & Fils\",\"phoneNumber\":\"0505050505\",\"type\":\"Fournisseur\"}}")
            .toUtf8());
    // A long name and a large price, to see them cut and whole.
    harness.cloud().put(url("Products/-Nzlong"),
                        QString::fromUtf8("{\"productName\":\"Huile d'arachide raffinée Dinor, bouteille de 5 litres "
                                          "(carton de 4)\",\"productCode\":\"LONG1\",\"productCategory\":\"Épicerie\","
                                          "\"productStock\":\"40\",\"productSalePrice\":\"1250000\","
                                          "\"productPurchasePrice\":\"1000000\",\"productWholeSalePrice\":\"1200000\","
                                          "\"productDealerPrice\":\"1150000\",\"productPicture\":\"\"}")
                            .toUtf8());
    // Comes after the last write, so the point of sale loads the seeded products, categories and
    // customers.
    invalidateShopLists();

    QWidget window;
    auto* nav = new shell::Navigator([](const QString&, const QVariant&) { return new QWidget; }, &window);
    nav->setAnimated(false);
    nav->pushPage(new QWidget);
    showWithOverlay(window, {1366, 768}, nav);

    auto* pos = new PosSale;
    nav->pushPage(pos);
    // Waits at most 20 seconds and goes on as soon as loading is done. The steps below need the
    // customers and products to be there.
    if (!QTest::qWaitFor([&] { return pos->isLoaded(); }, 20000)) {
        qCritical("the point of sale did not load");
        return 1;
    }
    // Picks the customer by phone number, which has to match that of c1 above.
    pos->chooseCustomer(QStringLiteral("0102030405"));
    // Six taps on five products, as 2 comes twice.
    for (int i : {1, 2, 2, 7, 12, 31})
        pos->tapProduct(i);
    // Acts like a scanner: the code, then Enter. This one is 61 followed by 44 padded to eight
    // digits.
    type(pos->searchField(), QStringLiteral("6100000044"));
    QTest::keyClick(pos->searchField(), Qt::Key_Return);
    type(pos->searchField(), QStringLiteral("LONG1"));
    QTest::keyClick(pos->searchField(), Qt::Key_Return);
    // The count is read after LONG1 was entered, so the last line is the one meant. A quantity of
    // 12 stays within its stock of 40.
    type(pos->quantityField(pos->shownLineCount() - 1), QStringLiteral("12"));
    type(pos->vatPercentField(), QStringLiteral("18"));
    type(pos->discountAmountField(), QStringLiteral("1500"));
    pos->searchField()->setFocus();
    // No Enter follows this time, so the word only filters the grid and the cart stays as it is.
    type(pos->searchField(), QStringLiteral("riz"));

    const QList<QSize> sizes{{1366, 768}, {1920, 1080}};
    // The same page serves both sizes, because a new one would start without the cart filled
    // above.
    for (const QSize& size : sizes)
        shoot(window, size, out + QStringLiteral("/pos_sale_%1x%2.png").arg(size.width()).arg(size.height()));
    // Removes the word left in the search, so that it does not narrow the category picture as
    // well.
    pos->searchField()->clear();
    pos->chooseCategory(QString::fromUtf8("Boissons"));
    shoot(window, {1366, 768}, out + "/pos_sale_category_1366x768.png");
    shoot(window, {1000, 700}, out + "/pos_sale_narrow_1000x700.png");
    return 0;
}
