// Shows the purchase screen with a cart (one line whose buying price does not
// read), the line pop-up with prices typed wrong, the payment page with
// amounts typed wrong, then the edit screen of a stored purchase and its
// payment page, for a shop signed in on a private tindrel-cloud; saves a
// picture of each at the window sizes people use.
#include "core/util/json.h"
#include "demo_support.h"
#include "provider/providers.h"
#include "screens/purchase/purchase_cart_panel.h"
#include "screens/purchase/purchase_line_dialog.h"
#include "screens/purchase/purchase_payment_page.h"
#include "screens/purchase/purchase_screen.h"
#include "screens/purchase_edit/purchase_edit.h"
#include "screens/purchase_edit/purchase_edit_payment_page.h"
#include "shell/frame/navigator.h"
#include "shell/kit/form_fields.h"
#include "shell/overlay/app_overlay.h"
#include "test_window.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace tindrel;

namespace {

void shoot(QWidget& window, QSize size, const QString& file, int waitMs = 900) {
    window.resize(size);
    QTest::qWait(waitMs);
    window.grab().save(file);
}

ProductModel product(const QString& code, const QString& name, const QString& buying, const QString& stock,
                     const QString& category) {
    ProductModel p;
    p.productCode = code;
    p.productName = name;
    p.productPurchasePrice = buying;
    p.productSalePrice = QStringLiteral("25000");
    p.productStock = stock;
    p.productUnit = QStringLiteral("pc");
    p.productCategory = category;
    return p;
}

// Types `text` over what the field holds, then Enter twice.
void typeOver(QLineEdit* field, const QString& text) {
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    for (const QChar c : text) {
        if (c.unicode() < 128) {
            QTest::keyClick(field, char(c.unicode()));
            continue;
        }
        // Beyond the keyboard's keys (an emoji): as an input method commits it.
        QInputMethodEvent commit;
        commit.setCommitString(text.mid(text.indexOf(c)));
        QApplication::sendEvent(field, &commit);
        break;
    }
    QTest::keyClick(field, Qt::Key_Return);
    QTest::keyClick(field, Qt::Key_Return);
}

template <typename Page> Page* waitForPage(shell::Navigator* nav) {
    Page* page = nullptr;
    (void)QTest::qWaitFor([&] { return (page = qobject_cast<Page*>(nav->currentPage())) != nullptr; }, 10000);
    return page;
}

const QStringList kBadInputs{QString(),
                             QStringLiteral("   "),
                             QStringLiteral("12,5"),
                             QStringLiteral("-40"),
                             QStringLiteral("99999999999999999999999"),
                             QString::fromUtf8("💰🙂")};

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

    const QList<ProductModel> catalogue{
        product("6001", QString::fromUtf8("Riz parfumé 25 kg"), "16500", "42", "Alimentation"),
        product("6002", QString::fromUtf8("Huile végétale 5 L"), "6200", "18", "Alimentation"),
        product("6003", QString::fromUtf8("Lait en poudre 400 g"), "", "0", "Alimentation"),
        product("7001", QString::fromUtf8("Savon de Marseille lot de 4, parfum lavande et fleur d'oranger"), "1250",
                "96", "Hygiène"),
        product("8001", QString::fromUtf8("Téléviseur LED 43 pouces"), "1049000", "3", "Électronique"),
        product("8002", QString::fromUtf8("Ventilateur sur pied"), "19500.5", "12", "Électronique"),
    };
    Json products = Json::object();
    for (int i = 0; i < catalogue.size(); ++i)
        products[toStdString(QStringLiteral("p%1").arg(i))] = catalogue[i].toJson();
    harness.cloud().put(url("Products"), dumpJson(products));
    harness.cloud().put(url("Categories"), QString::fromUtf8("{\"c1\":{\"categoryName\":\"Alimentation\"},"
                                                             "\"c2\":{\"categoryName\":\"Hygiène\"},"
                                                             "\"c3\":{\"categoryName\":\"Électronique\"}}")
                                               .toUtf8());
    harness.cloud().put(url("Customers"),
                        QString::fromUtf8("{\"c1\":{\"customerName\":\"Diallo Import-Export SARL\",\"phoneNumber\":"
                                          "\"0505050505\",\"type\":\"Fournisseur\",\"due\":\"1250000\"}}")
                            .toUtf8());

    PurchaseTransactionModel stored;
    stored.customerName = QString::fromUtf8("Diallo Import-Export SARL");
    stored.customerPhone = QStringLiteral("0505050505");
    stored.customerType = QStringLiteral("Fournisseur");
    stored.invoiceNumber = QStringLiteral("318");
    stored.purchaseDate = QStringLiteral("2026-12-14 10:35:00.000");
    ProductModel rice = catalogue[0];
    rice.productStock = QStringLiteral("10");
    ProductModel tv = catalogue[4];
    tv.productStock = QStringLiteral("2");
    stored.productList = QList<ProductModel>{rice, tv};
    stored.discountAmount = 15000;
    stored.totalAmount = 165000 + 2098000 - 15000;
    stored.dueAmount = 748000;
    stored.amountReceipt = *stored.totalAmount - 748000;
    harness.cloud().put(url("Purchase Transition/k1"), dumpJson(stored.toJson()));
    for (ProviderBase* p : std::initializer_list<ProviderBase*>{&productProvider(), &categoryProvider(),
                                                                &profileDetailsProvider(), &allCustomerProvider()})
        p->invalidate();

    QWidget window;
    auto* nav = new shell::Navigator([](const QString&, const QVariant&) { return new QWidget; }, &window);
    nav->setAnimated(false);
    nav->pushPage(new QWidget);
    showWithOverlay(window, {1366, 768}, nav);
    const QList<QSize> sizes{{1366, 768}, {1920, 1080}};
    for (const QSize& size : sizes) {
        const QString suffix = QStringLiteral("_%1x%2.png").arg(size.width()).arg(size.height());
        window.resize(size);

        // The screen with a cart.
        auto* screen = new Purchase;
        nav->pushPage(screen);
        (void)QTest::qWaitFor([&] { return screen->isLoaded(); }, 15000);
        for (int i : {0, 0, 2, 3, 4, 5})
            screen->tapProduct(i);
        screen->chooseSupplier(QStringLiteral("0505050505"));
        typeOver(screen->cartPanel()->quantityField(1), QStringLiteral("12"));
        typeOver(screen->cartPanel()->discountAmountField(), QStringLiteral("1500"));
        shoot(window, size, out + "/purchase_cart" + suffix);

        // The pop-up of the line whose buying price does not read.
        screen->editLine(1);
        QTest::qWait(300);
        auto* dialog = window.findChild<PurchaseLineDialog*>();
        if (!dialog) {
            qCritical("no line pop-up");
            return 1;
        }
        shoot(window, size, out + "/purchase_line" + suffix);
        // Prices typed wrong into another line's pop-up: this one keeps its unread price.
        dialog->cancelButton()->click();
        QTest::qWait(300);
        dialog = nullptr;
        for (int i = 0; i < kBadInputs.size(); ++i) {
            if (!(dialog = window.findChild<PurchaseLineDialog*>())) {
                // A text the prices took closed the pop-up: open it again.
                screen->editLine(2);
                QTest::qWait(300);
                dialog = window.findChild<PurchaseLineDialog*>();
            }
            typeOver(dialog->purchaseField()->edit(), kBadInputs[i]);
            typeOver(dialog->saleField()->edit(), kBadInputs[i]);
            dialog->submitButton()->click();
            QTest::qWait(200);
            if (size == sizes.first() || i == 0)
                shoot(window, size, out + QStringLiteral("/purchase_line_bad%1").arg(i) + suffix, 300);
        }
        if ((dialog = window.findChild<PurchaseLineDialog*>()))
            dialog->cancelButton()->click();
        QTest::qWait(300);
        shell::AppOverlay::dismiss();

        // The payment page, the amount paid typed wrong.
        screen->pay();
        auto* payment = waitForPage<PurchasePaymentPage>(nav);
        if (!payment) {
            qCritical("no payment page");
            return 1;
        }
        shoot(window, size, out + "/purchase_payment" + suffix);
        for (int i = 0; i < kBadInputs.size(); ++i) {
            typeOver(payment->receivedEdit(), kBadInputs[i]);
            if (size == sizes.first())
                shoot(window, size, out + QStringLiteral("/purchase_payment_bad%1").arg(i) + suffix, 300);
        }
        typeOver(payment->receivedEdit(), QStringLiteral("2500000"));
        shoot(window, size, out + "/purchase_payment_paid" + suffix);
        nav->pop();
        nav->pop();
        nav->disposeRemovedPages();

        // The edit screen of the stored purchase and its payment page.
        openPurchaseEditScreen(nav->currentPage(), PurchaseSetup::products(), QStringLiteral("k1"), stored);
        auto* edit = waitForPage<PurchaseEdit>(nav);
        (void)QTest::qWaitFor([&] { return edit && edit->cart().loaded(); }, 15000);
        typeOver(edit->cartPanel()->quantityField(0), QStringLiteral("12"));
        shoot(window, size, out + "/purchase_edit" + suffix);
        edit->pay();
        auto* editPayment = waitForPage<PurchaseEditPaymentPage>(nav);
        if (!editPayment) {
            qCritical("no edit payment page");
            return 1;
        }
        shoot(window, size, out + "/purchase_edit_payment" + suffix);
        for (int i = 0; i < kBadInputs.size(); ++i) {
            typeOver(editPayment->paidEdit(), kBadInputs[i]);
            if (size == sizes.first())
                shoot(window, size, out + QStringLiteral("/purchase_edit_payment_bad%1").arg(i) + suffix, 300);
        }
        nav->pop();
        nav->pop();
        nav->disposeRemovedPages();
    }
    return 0;
}
