// Shows the payment page of a sale and the serial-number picker for a shop
// signed in on a private tindrel-cloud, and saves a picture of each at
// 1366x768.
#include "core/platform/printer_detection.h"
#include "demo_support.h"
#include "model/cart.h"
#include "screens/sale_hooks/sale_hooks.h"
#include "screens/sale_payment/sale_payment_page.h"
#include "screens/serial_picker/serial_picker_dialog.h"
#include "shell/dialogs/app_dialog.h"
#include "shell/frame/navigator.h"
#include "shell/overlay/app_overlay.h"
#include "test_window.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

using namespace tindrel;

namespace {

// The wait runs the event loop, so animations and loads move on before the window is rendered; a
// shorter wait catches an earlier state.
void shoot(QWidget& window, const QString& file, int waitMs = 1200) {
    QTest::qWait(waitMs);
    window.grab().save(file);
}

// The price stays text, so "6250.5" is stored as written, while the purchase price is the same
// 1000 for each line.
AddToCartModel line(const QString& code, const QString& name, const QString& price, qint64 quantity) {
    AddToCartModel l;
    l.productId = Json(code.toStdString());
    l.productName = name;
    l.subTotal = Json(price.toStdString());
    l.quantity = quantity;
    l.productPurchasePrice = Json(1000.0);
    return l;
}

// A sale held in memory, with VAT, a service charge and a discount that all differ from zero.
SaleTransactionModel sale() {
    SaleTransactionModel s;
    s.customerName = QStringLiteral("Koffi Yao");
    s.customerPhone = QStringLiteral("0102030405");
    s.customerType = kRetailType;
    s.invoiceNumber = QStringLiteral("1058");
    s.purchaseDate = QStringLiteral("2026-03-01 10:00:00.000");
    s.productList = QList<AddToCartModel>{line("R25", QString::fromUtf8("Riz parfumé 25 kg"), "17500", 2),
                                          line("HUI5", QString::fromUtf8("Huile 5 L"), "6250.5", 1),
                                          line("TX1", QString::fromUtf8("Téléphone X1"), "85000", 1)};
    s.vat = 2500;
    s.serviceCharge = 1000;
    s.discountAmount = 750.5;
    // Written out by hand, so it must follow any change to the lines or charges above: 126250.5 of
    // goods, plus 3500, less 750.5, makes 129000.
    s.totalAmount = 35000 + 6250.5 + 85000 + 2500 + 1000 - 750.5;
    return s;
}

} // namespace

// Shows the payment page in three states, removes it, then opens the serial picker once for each
// variant over the page left below.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString out = bench::startDemo(app, argc, argv, TINDREL_CLOUD_PROGRAM);
    AppHarness harness;
    if (!harness.start()) {
        qCritical("%s", qPrintable(harness.errorString()));
        return 1;
    }
    bench::openDemoShop(harness);

    QWidget window;
    auto* nav = new shell::Navigator([](const QString&, const QVariant&) { return new QWidget; }, &window);
    nav->setAnimated(false);
    // This blank page stays under the payment page: it is what remains after the pop, and the
    // parent given to the pickers.
    nav->pushPage(new QWidget);
    showWithOverlay(window, {1366, 768}, nav);

    auto* page = new ShowPaymentPopUp(sale());
    nav->pushPage(page);
    shoot(window, out + "/sale_payment_1366x768.png");
    // 1000 more than the total of 129000, so the picture shows a payment with change to give.
    QTest::keyClicks(page->receivedEdit(), QStringLiteral("130000"));
    shoot(window, out + "/sale_payment_typed_1366x768.png", 300);
    // keyClicks adds to the text already there; without the clear, the second amount would follow
    // the first.
    page->receivedEdit()->clear();
    QTest::keyClicks(page->receivedEdit(), QStringLiteral("100000"));
    QTest::keyClick(page->receivedEdit(), Qt::Key_Return); // refused: less than the total
    shoot(window, out + "/sale_payment_too_low_1366x768.png", 200);
    nav->pop();
    nav->disposeRemovedPages();
    // The overlay belongs to the window, not to the page just removed, so its toast is hidden to
    // keep it out of the picker pictures.
    shell::AppOverlay::instance(&window)->hideToast();

    ProductModel phone;
    phone.productCode = QStringLiteral("TX1");
    phone.productName = QString::fromUtf8("Téléphone X1");
    // The serials differ in their last digits, and the last one also in its lower-case prefix. All
    // but the first contain "81", the text typed below.
    phone.serialNumber = {"IMEI-356938035643809", "IMEI-356938035643810", "IMEI-356938035643811",
                          "IMEI-356938035643812", "IMEI-356938035643813", "IMEI-356938035643814",
                          "IMEI-356938035643815", "imei-356938035643816"};
    for (const auto variant : {sales::SerialPickerVariant::PointOfSale, sales::SerialPickerVariant::SaleEdit}) {
        const bool pos = variant == sales::SerialPickerVariant::PointOfSale;
        // The point of sale starts with two serials already chosen and the sale edit with none.
        // The callback ignores the choice, since only the picture matters.
        sales::openSerialPicker(nav->currentPage(), variant, phone,
                                pos ? QStringList{"IMEI-356938035643810", "IMEI-356938035643813"} : QStringList{},
                                [](QStringList) {});
        // The dialog opened last is at the end of the list, which is why each round closes its own
        // before the next one opens.
        auto* dialog = qobject_cast<SerialPickerDialog*>(shell::DialogPage::openPages(&window).last()->content());
        if (pos) {
            // A full serial that is not among those already chosen, confirmed with Enter; then a
            // fragment is typed and left in place for the picture.
            QTest::keyClicks(dialog->searchEdit(), QStringLiteral("IMEI-356938035643811"));
            QTest::keyClick(dialog->searchEdit(), Qt::Key_Return);
            QTest::keyClicks(dialog->searchEdit(), QStringLiteral("81"));
        }
        shoot(window, out + (pos ? "/serial_picker_pos_1366x768.png" : "/serial_picker_edit_1366x768.png"), 800);
        shell::DialogPage::openPages(&window).last()->close();
        QTest::qWait(400);
    }
    return 0;
}
