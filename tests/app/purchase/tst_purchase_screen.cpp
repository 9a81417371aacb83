// The purchase screen as the application opens it: the whole frame with the
// route table, a shop owner (then a sub-user whose role allows purchases only)
// signed in against tindrel-cloud; the cart, the line pop-up, the discount,
// and the payment page storing the purchase and raising the stock.
#include "app_harness.h"
#include "core/http/cloud_request.h"
#include "core/session.h"
#include "core/util/json.h"
#include "core/util/numbers.h"
#include "provider/providers.h"
#include "screens/auth/login_repo.h"
#include "screens/invoice/purchase_invoice.h"
#include "screens/purchase/purchase_cart_panel.h"
#include "screens/purchase/purchase_line_dialog.h"
#include "screens/purchase/purchase_payment_page.h"
#include "screens/purchase/purchase_screen.h"
#include "screens/user_role/user_role_service.h"
#include "services/cash_journal.h"
#include "shell/dialogs/app_dialog.h"
#include "shell/frame/my_app.h"
#include "shell/frame/navigator.h"
#include "shell/frame/sidebar.h"
#include "shell/frame/sign_in_gate.h"
#include "shell/kit/form_fields.h"
#include "shell/overlay/app_overlay.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace tindrel;
using namespace tindrel::shell;
using namespace std::chrono_literals;

namespace {

// The navigator may hand back the screen itself or a SignInGate that wraps it, so both shapes are
// tried in turn. A null page, a gate without a screen and a page of another type all give null,
// because qobject_cast passes null through. The pointer is only borrowed from the page.
template <class T> T* screenOf(QWidget* page) {
    if (!page)
        return nullptr;
    if (auto* screen = qobject_cast<T*>(page))
        return screen;
    if (auto* gate = qobject_cast<SignInGate*>(page))
        return qobject_cast<T*>(gate->screen());
    return nullptr;
}

// The tests reach these entries by position: 0 is Cola, 1 is the rice, 2 is the soap. Each carries
// one case. Cola has whole prices and a stock of 12, the rice a decimal price and a stock of 0,
// the soap an empty buying price that must count as 0 and be flagged. Changing a price or a stock
// here changes the totals worked out in nearly every test below.
const char* const kProducts =
    R"({"p1":{"productName":"Cola","productCode":"C1","productStock":"12","productUnit":"pc",)"
    R"("productCategory":"Boissons","productPurchasePrice":"1000","productSalePrice":"1500",)"
    R"("productDealerPrice":"1400","productWholeSalePrice":"1300"},)"
    R"("p2":{"productName":"Riz parfumé","productCode":"R2","productStock":"0","productUnit":"sac",)"
    R"("productCategory":"Épicerie","productPurchasePrice":"250.5","productSalePrice":"300"},)"
    R"("p3":{"productName":"Savon","productCode":"S3","productStock":"4","productUnit":"pc",)"
    R"("productCategory":"Hygiène","productPurchasePrice":"","productSalePrice":"200"}})";

} // namespace

// Qt Test runs the private slots in the order they are declared, and all of them share one window,
// one frame and one shop. init() puts the shop's data back before each test and cleanup() empties
// the screen after it. The sub-user test has to stay last: it signs the owner out and leaves the
// session with the sub-user.
class TestPurchaseScreen : public QObject {
    Q_OBJECT
private slots:
    // Runs once. The server must be up before an owner can be registered, and the owner must be
    // signed in before the frame is built. A failed check here makes Qt Test skip the tests that
    // follow.
    void initTestCase() {
        QVERIFY2(m_app.start(), qPrintable(m_app.errorString()));
        m_owner = m_app.signInNewOwner();
        QVERIFY2(m_owner.valid(), qPrintable(m_app.errorString()));
        // Set before MyApp exists, so whatever the frame requests already runs under these values.
        // A request timeout of 2.5 s stays below the shortest wait for a page in these tests, 5 s.
        CloudRequest::config().timeout = 2500ms;
        CloudRequest::config().connectionRetryPause = 50ms;
        m_window.resize(1366, 820);
        auto* layout = new QVBoxLayout(&m_window);
        layout->setContentsMargins(0, 0, 0, 0);
        m_root = new MyApp(&m_window);
        layout->addWidget(m_root);
        // Pages then change without a transition, so the tests can look at the current page and
        // click on it without waiting for one to end.
        m_root->navigator()->setAnimated(false);
        m_window.show();
        m_window.activateWindow();
        // Keyboard focus exists only in an active window. The hasFocus() checks and the keys sent
        // to QApplication::focusWidget() further down depend on this.
        QVERIFY(QTest::qWaitForWindowActive(&m_window));
    }

    // Qt Test calls this before each test and before each data row. The sub-user test also calls
    // it by hand after changing the account, so it must work for whoever is signed in: the writes
    // go through the admin access and the path is built from the owner's uid.
    void init() {
        QVERIFY(m_app.cloud().resetControl());
        const QString shop = "/" + m_owner.uid;
        // The counter 17 is the number the screen must show as "#17" and the one buyAndPay()
        // expects in the stored purchase. It is written back each time because a saved purchase
        // may move it on.
        QVERIFY(m_app.cloud().adminPut(shop + "/Personal Information",
                                       R"({"companyName":"Boutique Awa","purchaseInvoiceCounter":17,)"
                                       R"("remainingShopBalance":100000})"));
        QVERIFY(m_app.cloud().adminPut(shop + "/Products", kProducts));
        // "Boissons" is there twice under different keys, so that the category list can show that
        // it drops the repeat: three entries here give the heading and two names.
        QVERIFY(m_app.cloud().adminPut(shop + "/Categories", R"({"a":{"categoryName":"Boissons"},)"
                                                             R"("b":{"categoryName":"Épicerie"},)"
                                                             R"("c":{"categoryName":"Boissons"}})"));
        // Only the first customer is a "Fournisseur", so the supplier box must hold one entry out
        // of two. Its due of 300 is what the screen shows as arrears. The phone number 0505 is the
        // handle the tests pick it by.
        QVERIFY(m_app.cloud().adminPut(shop + "/Customers",
                                       R"({"c1":{"customerName":"Diallo Import","phoneNumber":"0505","type":)"
                                       R"("Fournisseur","due":"300"},"c2":{"customerName":"Awa","phoneNumber":)"
                                       R"("0707","type":"Détaillant","due":"0"}})"));
        // Writing null empties the node. buyAndPay() demands that its own key is the only stored
        // purchase, so one left over from an earlier row would make it fail.
        for (const char* node : {"Purchase Transition", "Daily Transaction"})
            QVERIFY(m_app.cloud().adminPut(shop + "/" + node, "null"));
        // The providers live for the whole process and would go on serving the data of the
        // previous test. They are invalidated after the writes, since a reload started earlier
        // could still read the old values.
        for (ProviderBase* p : std::initializer_list<ProviderBase*>{&productProvider(), &categoryProvider(),
                                                                    &allCustomerProvider(), &profileDetailsProvider()})
            p->invalidate();
        // The dashboard is the starting point because it carries the sidebar that
        // openFromSidebar() clicks in.
        nav()->replaceAll(QStringLiteral("/dashBoard"));
    }

    // Runs after each test or data row, a failed one included, so nothing here may assume how far
    // the test got. The journal is waited for first: cash entries of a saved purchase still under
    // way could otherwise land on top of the data that the next init() writes.
    void cleanup() {
        QVERIFY(QTest::qWaitFor([] { return CashJournal::instance().isIdle(); }, 30000));
        for (DialogPage* page : DialogPage::openPages(&m_window))
            page->close();
        // A toast left standing would be read by toastText() in the next test and taken for that
        // test's own notice.
        AppOverlay::dismiss();
        if (AppOverlay* overlay = AppOverlay::instance(&m_window); overlay && overlay->snackBarVisible())
            overlay->dismissSnackBar();
        // The order matters: replacing the stack takes the test's pages off it, and only then is
        // there something for disposeRemovedPages() to dispose of. A Purchase pointer must
        // therefore not be kept from one test to the next.
        nav()->replaceAll(QStringLiteral("/dashBoard"));
        nav()->disposeRemovedPages();
    }

    // The sidebar's "Achat" opens the screen alone on the stack, loaded with
    // the invoice number, the suppliers only, and the categories once each.
    void opensFromTheSidebar() {
        // A depth of 1 shows that the screen replaced the dashboard instead of being pushed over
        // it.
        Purchase* screen = openFromSidebar();
        QVERIFY(screen);
        QCOMPARE(nav()->depth(), 1);
        QCOMPARE(screen->invoiceText(), QString("#17"));
        QCOMPARE(screen->welcomeText(), QString("Bienvenue Boutique Awa"));
        QCOMPARE(screen->supplierBox()->count(), 1);
        QCOMPARE(screen->supplierBox()->itemText(0), QString("Diallo Import 0505"));
        QCOMPARE(screen->supplierBox()->placeholderText(), QString("Sélectionner ou ajouter le fournisseur"));
        QCOMPARE(screen->categoryList()->count(), 3); // "Catégories", Boissons, Épicerie
        QCOMPARE(screen->shownProducts().size(), 3);  // every product is bought, whatever its prices
        // The focus may arrive some time after the loading ends, hence a wait instead of a plain
        // check.
        QVERIFY(QTest::qWaitFor([&] { return screen->searchField()->hasFocus(); }, 5000));
        // Texts are compared to the letter: the cart total has two spaces after the currency, the
        // arrears below only one.
        QCOMPARE(screen->cartPanel()->totalText(), QString("XOF  0.0"));

        screen->chooseSupplier("0505");
        QCOMPARE(screen->arrearsText(), QString("XOF 300"));
        screen->chooseCategory(QString::fromUtf8("Épicerie"));
        // shownProducts() gives positions in the whole product list, not in the filtered grid. The
        // rice is the only product of this category and keeps its position 1 although it is the
        // first one shown.
        QCOMPARE(screen->shownProducts(), QList<int>{1});
    }

    // Taps and scans make one line per product; the totals are the buying
    // price times the quantity, shown in plain decimals.
    void cartLinesAndTotals() {
        // The cart ends up with Cola x2 by taps and rice x3 by scans. That gives 2 x 1000 = 2000.0
        // and 3 x 250.5 = 751.5, together 2751.5.
        Purchase* screen = openFromSidebar();
        QVERIFY(screen);
        PurchaseCartPanel* panel = screen->cartPanel();
        screen->tapProduct(0);
        screen->tapProduct(0);
        // A scan is imitated as the code followed by Return. The field must empty itself after
        // each one, or the second round would look for "R2R2" and the line would never reach 3.
        for (int i = 0; i < 3; ++i) {
            QTest::keyClicks(screen->searchField(), "R2");
            QTest::keyClick(screen->searchField(), Qt::Key_Return);
        }
        QCOMPARE(screen->cart().lines().size(), 2);
        QCOMPARE(panel->shownLineCount(), 2);
        QCOMPARE(panel->quantityField(0)->text(), QString("2"));
        QCOMPARE(panel->quantityField(1)->text(), QString("3"));
        QCOMPARE(panel->lineUnitText(1), QString("sac"));
        // The unit price is shown as it is stored, while the computed totals have at least one
        // decimal: 2 x 1000 reads "2000.0".
        QCOMPARE(panel->linePriceText(1), QString("250.5"));
        QCOMPARE(panel->lineTotalText(0), QString("2000.0"));
        QCOMPARE(panel->lineTotalText(1), QString("751.5"));
        // "Article total" counts the lines, 2, and not the 5 units in them.
        QCOMPARE(panel->articleTotalText(), QString("Article total: 2"));
        QCOMPARE(panel->totalText(), QString("XOF  2751.5"));
        QVERIFY(screen->searchField()->text().isEmpty());

        // No product has this code, so Return must end in a notice instead of a new line.
        QTest::keyClicks(screen->searchField(), "ZZ");
        QTest::keyClick(screen->searchField(), Qt::Key_Return);
        QCOMPARE(toastText(), QString("Pas trouvé"));

        // "0" or an empty quantity counts one; a seventh digit is not typed.
        panel->quantityField(0)->setFocus();
        // With the old text selected the next key replaces it. Without this, typing 0 after "2"
        // would give 20, a valid quantity, and the zero case would not be tested.
        panel->quantityField(0)->selectAll();
        QTest::keyClick(panel->quantityField(0), Qt::Key_0);
        QTest::keyClick(panel->quantityField(0), Qt::Key_Return);
        QCOMPARE(panel->quantityField(0)->text(), QString("1"));
        panel->quantityField(0)->selectAll();
        QTest::keyClicks(panel->quantityField(0), "1234567");
        QCOMPARE(panel->quantityField(0)->text(), QString("123456"));
        // No Return was pressed here: the cart follows the field key by key, and the seventh digit
        // reaches neither of them.
        QCOMPARE(screen->cart().lines().at(0).quantity, 123456);

        // A buying price that does not read counts 0 and its line is marked.
        screen->tapProduct(2);
        // The soap was added third, so its line is number 2. Its price is an empty text, which
        // must not stop it from being put in the cart.
        QVERIFY(panel->lineFlagged(2));
        QVERIFY(!panel->lineFlagged(0));
        QCOMPARE(panel->lineTotalText(2), QString("0.0"));

        // Removing the first line moves the others up. What remains is the rice at 751.5 and the
        // soap at 0.0, so the total falls back to 751.5 and the 123456 units of Cola no longer
        // count.
        QTest::mouseClick(panel->removeButton(0), Qt::LeftButton);
        QCOMPARE(panel->shownLineCount(), 2);
        QCOMPARE(panel->totalText(), QString("XOF  751.5"));
    }

    // The line pop-up: prices checked on "Soumettre", serial numbers kept on
    // the line as they are typed, whatever closes the pop-up.
    void linePopUp() {
        // The pop-up is opened twice on the same line, first left by "Annuler" and then by
        // "Soumettre", to separate what is kept at once from what is kept only on submit.
        Purchase* screen = openFromSidebar();
        QVERIFY(screen);
        screen->tapProduct(0);
        screen->tapProduct(0);
        PurchaseLineDialog* dialog = openLineDialog(screen, 0);
        QVERIFY(dialog);
        QCOMPARE(dialog->titleLabel()->text(), QString("Cola (2)"));
        // Cola has no serial numbers yet, so the switch starts off and the section is hidden. At
        // the second opening the line has two, and the switch must start on.
        QVERIFY(!dialog->serialSwitch()->isChecked());
        QVERIFY(!dialog->serialSection()->isVisible());
        QCOMPARE(dialog->purchaseField()->text(), QString("1000"));

        // An empty buying price is refused in the field itself, with the pop-up still open. The
        // dealer price, cleared further down, may be empty.
        dialog->purchaseField()->edit()->clear();
        QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
        QCOMPARE(dialog->purchaseField()->error(), QString("Veuillez saisir le prix d'achat"));
        QVERIFY(!DialogPage::of(dialog)->isClosing());

        dialog->serialSwitch()->setChecked(true);
        QVERIFY(dialog->serialSection()->isVisible());
        // The third entry repeats the first. It must raise the notice and leave the list at two,
        // in the order typed.
        for (const char* serial : {"SN-1", "SN-2", "SN-1"}) {
            QTest::keyClicks(dialog->serialField(), serial);
            QTest::keyClick(dialog->serialField(), Qt::Key_Return);
        }
        QCOMPARE(toastText(), QString("Déjà ajouté"));
        QCOMPARE(dialog->shownSerials(), QStringList({"SN-1", "SN-2"}));
        // "Annuler": the prices stay, the serial numbers too.
        QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        // The pop-up closes some time after the click. The old dialog pointer must not be used
        // past this point, which is why it is fetched anew below.
        QVERIFY(QTest::qWaitFor([this] { return openDialogs().isEmpty(); }, 5000));
        // The serial numbers went to the cart line as they were typed, so cancelling does not take
        // them back. The emptied price field was never submitted, and the total is still 2 x 1000.
        QCOMPARE(screen->cart().lineSerials(0), QStringList({"SN-1", "SN-2"}));
        QCOMPARE(screen->cartPanel()->totalText(), QString("XOF  2000.0"));

        dialog = openLineDialog(screen, 0);
        QVERIFY(dialog);
        QVERIFY(dialog->serialSwitch()->isChecked());
        // Turning the switch off must not erase the numbers: the line read back below still has
        // both.
        dialog->serialSwitch()->setChecked(false);
        dialog->purchaseField()->edit()->setText("1200");
        dialog->dealerField()->edit()->clear();
        QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([this] { return openDialogs().isEmpty(); }, 5000));
        const ProductModel line = screen->cart().lineProduct(0);
        QCOMPARE(line.productPurchasePrice, QString("1200"));
        QCOMPARE(line.productDealerPrice, QString());
        QCOMPARE(line.serialNumber, QStringList({"SN-1", "SN-2"}));
        // The new price applies to both units: 2 x 1200 = 2400.0.
        QCOMPARE(screen->cartPanel()->totalText(), QString("XOF  2400.0"));
    }

    // Typed discounts: refused above the cart total or above 100 %, both
    // fields then emptied; and at "Paiement" a discount the cart has outgrown.
    void discount_data() {
        // The cart of each row is Cola x2, worth 2000. The field typed in keeps its text as typed
        // and the other one is worked out with one decimal: 300 of 2000 is "15.0" per cent. In a
        // refused row both fields end empty and the total is back at the full 2000.0.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("amountText");
        QTest::addColumn<QString>("percentText");
        QTest::addColumn<QString>("total");
        QTest::addColumn<bool>("refused");
        QTest::newRow("amount") << "amount"
                                << "300"
                                << "300"
                                << "15.0"
                                << "XOF  1700.0" << false;
        // The limit itself is allowed: a discount equal to the total brings the payable to 0.0.
        QTest::newRow("amount = total") << "amount"
                                        << "2000"
                                        << "2000"
                                        << "100.0"
                                        << "XOF  0.0" << false;
        // The text arrives key by key, so 2, 20 and 200 are accepted on the way and the last digit
        // is the one refused.
        QTest::newRow("amount > total") << "amount"
                                        << "2001"
                                        << ""
                                        << ""
                                        << "XOF  2000.0" << true;
        // A minus sign alone must be left standing. Were the field emptied at that key, the 5 that
        // follows would remain as a valid discount of 5, and the row would fail.
        QTest::newRow("negative amount") << "amount"
                                         << "-5"
                                         << ""
                                         << ""
                                         << "XOF  2000.0" << true;
        QTest::newRow("percent") << "percent"
                                 << "10"
                                 << "200.0"
                                 << "10"
                                 << "XOF  1800.0" << false;
        QTest::newRow("100 %") << "percent"
                               << "100"
                               << "2000.0"
                               << "100"
                               << "XOF  0.0" << false;
        QTest::newRow("101 %") << "percent"
                               << "101"
                               << ""
                               << ""
                               << "XOF  2000.0" << true;
    }
    void discount() {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, amountText);
        QFETCH(QString, percentText);
        QFETCH(QString, total);
        QFETCH(bool, refused);
        Purchase* screen = openFromSidebar();
        QVERIFY(screen);
        screen->tapProduct(0);
        screen->tapProduct(0);
        PurchaseCartPanel* panel = screen->cartPanel();
        // One test body serves both directions; the row says which field is typed in, and the
        // other is then the one that follows.
        QLineEdit* edit = field == "amount" ? panel->discountAmountField() : panel->discountPercentField();
        QTest::keyClicks(edit, typed);
        QCOMPARE(panel->discountAmountField()->text(), amountText);
        QCOMPARE(panel->discountPercentField()->text(), percentText);
        QCOMPARE(panel->totalText(), total);
        if (refused)
            QCOMPARE(toastText(), QString("Entrez une remise valide"));
    }
    // The discount is valid when typed and becomes too large later: 1500 is allowed on 2 x 1000 =
    // 2000, then the quantity goes down to 1 and the cart is worth 1000. Changing a quantity does
    // not correct the discount, so the check at payment is what keeps the payable from going below
    // 0.
    void discountAboveTheCartAtPayment() {
        Purchase* screen = openFromSidebar();
        QVERIFY(screen);
        screen->tapProduct(0);
        screen->tapProduct(0);
        screen->chooseSupplier("0505");
        QTest::keyClicks(screen->cartPanel()->discountAmountField(), "1500");
        // A line less: the discount stays, above what the cart is now worth.
        screen->cartPanel()->quantityField(0)->setFocus();
        screen->cartPanel()->quantityField(0)->selectAll();
        QTest::keyClick(screen->cartPanel()->quantityField(0), Qt::Key_1);
        QTest::keyClick(screen->cartPanel()->quantityField(0), Qt::Key_Return);
        QTest::mouseClick(screen->cartPanel()->payButton(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([this] { return toastText() == QString("Entrez une remise valide"); }, 10000));
        // Besides the notice, the same screen must still be on top, with no payment page opened
        // over it.
        QVERIFY(screenOf<Purchase>(nav()->currentPage()) == screen);
    }

    // The first row has neither product nor supplier and expects the notice about the product.
    // This fixes the order of the checks: the cart before the supplier.
    void paymentRefusals_data() {
        QTest::addColumn<bool>("line");
        QTest::addColumn<QString>("notice");
        QTest::newRow("empty cart") << false << "Veuillez d'abord ajouter un produit";
        QTest::newRow("no supplier") << true << "Sélectionner ou ajouter le Fournisseur";
    }
    void paymentRefusals() {
        QFETCH(bool, line);
        QFETCH(QString, notice);
        Purchase* screen = openFromSidebar();
        QVERIFY(screen);
        if (line)
            screen->tapProduct(0);
        // The button is clicked directly instead of through pay(), which would wait its full 10 s
        // for a page that must not come.
        QTest::mouseClick(screen->cartPanel()->payButton(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return toastText() == notice; }, 10000));
        QCOMPARE(nav()->depth(), 1);
    }

    // The payment page leaves without writing by "Annuler", the cross or
    // Escape, the cart as it was beneath; the screen's own "Annuler" and
    // Escape return to the dashboard it replaced.
    void leavingWithoutSaving_data() {
        // Each row leaves the payment page its own way. Afterwards the "Escape" row also leaves
        // the purchase screen by Escape, and the two others use the cart's "Annuler".
        QTest::addColumn<QString>("way");
        QTest::newRow("Annuler") << "cancel";
        QTest::newRow("cross") << "close";
        QTest::newRow("Escape") << "escape";
    }
    void leavingWithoutSaving() {
        QFETCH(QString, way);
        Purchase* screen = openFromSidebar();
        QVERIFY(screen);
        screen->tapProduct(0);
        screen->chooseSupplier("0505");
        PurchasePaymentPage* page = pay(screen);
        QVERIFY(page);
        // Escape is sent to whichever widget has the focus, so the page must have taken it first.
        // Sent too early, the key could go to the screen beneath.
        QVERIFY(QTest::qWaitFor([&] { return page->receivedEdit()->hasFocus(); }, 5000));
        if (way == "cancel")
            QTest::mouseClick(page->cancelButton(), Qt::LeftButton);
        else if (way == "close")
            QTest::mouseClick(page->closeButton(), Qt::LeftButton);
        else
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(QTest::qWaitFor([&] { return nav()->isOnTop(screen); }, 5000));
        QCOMPARE(screen->cart().lines().size(), 1);
        // An empty node shows that opening the payment page and leaving it stored no purchase.
        QVERIFY(m_app.cloud().get(url("Purchase Transition")).object().isEmpty());

        // The focus has to come back to the search field before the second Escape, for the same
        // reason as above.
        QVERIFY(QTest::qWaitFor([&] { return screen->searchField()->hasFocus(); }, 5000));
        if (way == "escape")
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        else
            QTest::mouseClick(screen->cartPanel()->cancelButton(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return nav()->currentRouteName() == "/dashBoard"; }, 5000));
    }

    // "Soumettre": the purchase stored once under the page's key, the stock
    // raised with this purchase's prices, the invoice over the page.
    void paymentSavesThePurchase_data() {
        // The payable is 2300 in each row. Paying 3000 gives 3000 - 2300 = 700.0 of change, paying
        // 1000 leaves 1300.0 due, and an empty field counts as 0 paid, so all 2300.0 are due. The
        // side that does not apply shows a plain "0".
        QTest::addColumn<QString>("received");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("due");
        QTest::addColumn<double>("storedDue");
        QTest::addColumn<bool>("paid");
        QTest::newRow("paid over") << "3000"
                                   << "700.0"
                                   << "0" << 0.0 << true;
        QTest::newRow("part paid") << "1000"
                                   << "0"
                                   << "1300.0" << 1300.0 << false;
        QTest::newRow("nothing typed") << ""
                                       << "0"
                                       << "2300.0" << 2300.0 << false;
    }
    void paymentSavesThePurchase() {
        QFETCH(QString, received);
        QFETCH(QString, change);
        QFETCH(QString, due);
        QFETCH(double, storedDue);
        QFETCH(bool, paid);
        // buyAndPay() returns an empty record when one of its steps fails. The fallbacks below are
        // chosen to differ from what is expected, -1 for the due and the opposite flag for paid,
        // so an empty record fails here.
        const PurchaseTransactionModel record = buyAndPay(received, change, due, "Admin");
        QCOMPARE(record.dueAmount.value_or(-1), storedDue);
        QCOMPARE(record.isPaid.value_or(!paid), paid);
    }

    // A line whose buying price does not read: the payment page names it in
    // its own flow, above its buttons, covering none of them.
    void unreadPriceNamedOnThePage_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1366x768") << QSize(1366, 768);
        QTest::newRow("1920x1080") << QSize(1920, 1080);
    }
    void unreadPriceNamedOnThePage() {
        QFETCH(QSize, size);
        // The window is shared by the tests, so its size is put back at the end.
        const QSize before = m_window.size();
        m_window.resize(size);
        Purchase* screen = openFromSidebar();
        QVERIFY(screen);
        screen->tapProduct(0);
        screen->tapProduct(2);
        QVERIFY(screen->cartPanel()->lineFlagged(1));
        screen->chooseSupplier("0505");
        PurchasePaymentPage* page = pay(screen);
        QVERIFY(page);
        // Gives the layout time to settle at the new size before positions are read from it.
        QTest::qWait(200);
        QCOMPARE(page->warningText(), QString("Prix d'achat illisible, compté 0 : Savon"));
        // The warning belongs to the page and must not come as a toast, which would lie over the
        // page's contents.
        QCOMPARE(toastText(), QString());
        auto* warning = page->findChild<QLabel*>("paymentWarning");
        QVERIFY(warning && warning->isVisible());
        // The label and the buttons may sit in different parents, so their rectangles are first
        // brought to the window's coordinates. Only then can they be compared with each other and
        // with the window.
        const QRect warned(warning->mapTo(&m_window, QPoint(0, 0)), warning->size());
        for (QPushButton* button : {page->submitButton(), page->cancelButton()}) {
            const QRect area(button->mapTo(&m_window, QPoint(0, 0)), button->size());
            QVERIFY(!warned.intersects(area));
            QVERIFY(m_window.rect().contains(area));
        }
        QTest::mouseClick(page->cancelButton(), Qt::LeftButton);
        m_window.resize(before);
    }

    // Pictures of the screen with a cart and of the payment page, when asked for.
    void screenshots_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1366x768") << QSize(1366, 768);
        QTest::newRow("1920x1080") << QSize(1920, 1080);
    }
    void screenshots() {
        QFETCH(QSize, size);
        const QString shots = qEnvironmentVariable("TINDREL_SHOTS");
        // Skips before anything is opened or resized, so a skipped row leaves the shared window as
        // it was.
        if (shots.isEmpty())
            QSKIP("TINDREL_SHOTS names no folder");
        const QSize before = m_window.size();
        m_window.resize(size);
        Purchase* screen = openFromSidebar();
        QVERIFY(screen);
        screen->tapProduct(0);
        screen->tapProduct(0);
        screen->tapProduct(1);
        screen->tapProduct(2);
        screen->cart().addSerial(0, "SN-1");
        screen->chooseSupplier("0505");
        // With the soap counted as 0 the cart is 2 x 1000 + 250.5 = 2250.5, and this discount
        // brings it to 1900.0. The 1500 typed on the payment page then leaves 400.0 due, so that
        // the picture shows an amount in each part.
        QTest::keyClicks(screen->cartPanel()->discountAmountField(), "350.5");
        QTest::qWait(400);
        const QString tag = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        // Saving a picture does not create its folder. If the variable names one that does not
        // exist, save() returns false and the row fails.
        QVERIFY(m_window.grab().save(shots + "/purchase_" + tag + ".png"));
        PurchaseLineDialog* dialog = openLineDialog(screen, 0);
        QVERIFY(dialog);
        QTest::qWait(400);
        QVERIFY(m_window.grab().save(shots + "/purchase_line_" + tag + ".png"));
        QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([this] { return openDialogs().isEmpty(); }, 5000));
        AppOverlay::dismiss();
        PurchasePaymentPage* page = pay(screen);
        QVERIFY(page);
        QTest::keyClicks(page->receivedEdit(), "1500");
        QTest::qWait(400);
        QVERIFY(m_window.grab().save(shots + "/purchase_payment_" + tag + ".png"));
        QTest::mouseClick(page->cancelButton(), Qt::LeftButton);
        m_window.resize(before);
    }

    // A sub-user whose role allows purchases only: the screen opens from the
    // sidebar, the add-product button is refused, and the purchase is stored
    // under the sub-user's title.
    void subUserWithPurchasePermissionOnly() {
        // Only the purchase flag is set in this role. The title matters too: it is what must
        // appear as the seller of the stored purchase.
        UserRoleModel buyer;
        buyer.purchasePermission = true;
        buyer.userTitle = "Acheteur";
        buyer.userRoleName = "achats";
        // The account has to be created while the owner is still signed in, since it becomes a
        // sub-user of the owner's shop.
        const RoleChange made = awaitTask(createSubUser("acheteur@tindrel.test", "motdepasse", buyer));
        QVERIFY2(made.ok(), qPrintable(roleChangeText(made)));
        m_app.signOut();
        LogInRepo& repo = logInProvider();
        repo.email = "acheteur@tindrel.test";
        repo.password = "motdepasse";
        // The sign-in asks for a widget to work with. This one lives until the end of the test and
        // so outlasts the awaited call.
        QWidget context;
        QVERIFY(awaitTask(repo.signIn(QPointer<QWidget>(&context))));
        QVERIFY(session().isSubUser);
        // A sub-user works on the owner's data: the key of the shop is still the owner's uid,
        // which is why init() and url() need no change for this account.
        QCOMPARE(session().userKey, m_owner.uid);
        // The init() that Qt Test ran came before the change of account. Running it again
        // invalidates the providers, so their data is read under the sub-user's session.
        init();

        Purchase* screen = openFromSidebar();
        QVERIFY(screen);
        QTest::mouseClick(screen->addProductButton(), Qt::LeftButton);
        QCOMPARE(toastText(), QString("Accès refusé"));
        AppOverlay::dismiss();
        // Paying exactly 2300 is the boundary between change and due: the due is worked out as
        // 2300 - 2300 and shows "0.0", while the change stays at the plain "0".
        const PurchaseTransactionModel record = buyAndPay("2300", "0", "0.0", "Acheteur");
        QVERIFY(record.isPaid.value_or(false));
    }

private:
    // Usable only once initTestCase() has built the frame.
    Navigator* nav() const { return m_root->navigator(); }
    // Reads back with the owner's token even while a sub-user is signed in, so the checks on
    // stored data do not depend on the rights of the role under test.
    QUrl url(const QString& path) { return m_app.cloud().dbUrl(m_owner.uid + "/" + path, m_owner.idToken); }

    // An empty text means that no toast is visible, which lets a test compare with QString() to
    // require silence. The cast is needed because m_window is const inside a const method while
    // instance() takes a plain pointer.
    QString toastText() const {
        AppOverlay* overlay = AppOverlay::instance(const_cast<QWidget*>(static_cast<const QWidget*>(&m_window)));
        return overlay && overlay->toastVisible() ? overlay->toastText() : QString();
    }

    // Pages already closing are left out: they can still be listed for a while, and waiting for
    // this list to be empty is how the tests know that a pop-up has gone.
    QList<DialogPage*> openDialogs() const {
        QList<DialogPage*> open;
        for (DialogPage* page : DialogPage::openPages(&m_window))
            if (!page->isClosing())
                open << page;
        return open;
    }

    // Gives null when a step fails instead of checking by itself, so each caller verifies the
    // result. The route change gets 5 s and the loading of the data another 15 s. A screen that is
    // returned has finished loading, and tests can tap products at once.
    Purchase* openFromSidebar() {
        if (nav()->currentRouteName() == "/purchase") // already open: the screen has no sidebar of its own
            return screenOf<Purchase>(nav()->currentPage());
        auto* bar = nav()->currentPage()->findChild<SideBarWidget*>();
        if (!bar)
            return nullptr;
        // The tile is found by its title. Without such a tile nothing is clicked, the wait below
        // runs out and the result is null.
        for (NavTile* t : bar->tiles())
            if (t->entry().title == QLatin1String("Achat"))
                QTest::mouseClick(t, Qt::LeftButton);
        if (!QTest::qWaitFor([&] { return nav()->currentRouteName() == "/purchase"; }, 5000))
            return nullptr;
        Purchase* screen = screenOf<Purchase>(nav()->currentPage());
        if (!screen || !QTest::qWaitFor([&] { return screen->isLoaded(); }, 15000))
            return nullptr;
        return screen;
    }

    // Clicks the edit link of the given cart line and waits up to 5 s for the pop-up. The result
    // of the wait is dropped on purpose: after a timeout the pointer is still null, and that tells
    // the caller the same.
    PurchaseLineDialog* openLineDialog(Purchase* screen, int line) {
        QTest::mouseClick(screen->cartPanel()->editLink(line), Qt::LeftButton);
        PurchaseLineDialog* dialog = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                const QList<DialogPage*> open = openDialogs();
                dialog = open.isEmpty() ? nullptr : open.last()->findChild<PurchaseLineDialog*>();
                return dialog != nullptr;
            },
            5000);
        return dialog;
    }

    // Null after 10 s means that the payment was refused or that the page did not come;
    // toastText() then usually gives the reason, as buyAndPay() prints it.
    PurchasePaymentPage* pay(Purchase* screen) {
        QTest::mouseClick(screen->cartPanel()->payButton(), Qt::LeftButton);
        PurchasePaymentPage* page = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                page = qobject_cast<PurchasePaymentPage*>(nav()->currentPage());
                return page != nullptr;
            },
            10000);
        return page;
    }

    // Cola x2 at 1200 (serial SN-9), Riz parfumé x1 at 250.5; discount 350.5:
    // payable 2300, paid with `received`.
    PurchaseTransactionModel buyAndPay(const QString& received, const QString& change, const QString& due,
                                       const QString& seller) {
        // The checks here are plain conditions with a warning and an empty record, because QVERIFY
        // and QCOMPARE return without a value and so cannot be used in a method that has a result.
        Purchase* screen = openFromSidebar();
        if (!screen) {
            qWarning() << "the purchase screen did not open";
            return {};
        }
        screen->tapProduct(0);
        screen->tapProduct(0);
        screen->tapProduct(1);
        // The first price is the buying price. It changes this line only, and reaches the product
        // itself when the purchase is saved.
        screen->cart().setLinePrices(0, {"1200", "1600", "1450", ""});
        screen->cart().addSerial(0, "SN-9");
        screen->chooseSupplier("0505");
        QTest::keyClicks(screen->cartPanel()->discountAmountField(), "350.5");
        PurchasePaymentPage* page = pay(screen);
        if (!page) {
            qWarning() << "no payment page:" << toastText();
            return {};
        }
        // 2 x 1200 + 250.5 = 2650.5, less 350.5 makes 2300.0. The first row counts the 2 lines,
        // not the 3 units.
        const QList<QPair<QString, QString>> summary{
            {"Produit total", "2"}, {"Prix Total", "XOF 2650.5"}, {"Réduction", "XOF 350.5"}, {"Total", "XOF 2300.0"}};
        if (page->summaryRows() != summary) {
            qWarning() << page->summaryRows();
            return {};
        }
        QTest::keyClicks(page->receivedEdit(), received);
        if (page->changeEdit()->text() != change || page->dueEdit()->text() != due) {
            qWarning() << page->changeEdit()->text() << page->dueEdit()->text();
            return {};
        }
        // Read before the click, because the page may be gone once the invoice is shown. The
        // stored purchase must be found under exactly this key.
        const QString key = page->purchaseKey();
        QTest::mouseClick(page->submitButton(), Qt::LeftButton);
        QTest::mouseClick(page->submitButton(), Qt::LeftButton); // one press, one purchase
        if (!QTest::qWaitFor([&] { return qobject_cast<PurchaseInvoice*>(nav()->currentPage()); }, 20000)) {
            qWarning() << "no invoice shown:" << toastText();
            return {};
        }
        const auto* invoice = qobject_cast<PurchaseInvoice*>(nav()->currentPage());
        const QJsonObject purchases = m_app.cloud().get(url("Purchase Transition")).object();
        // The whole list of keys is compared, so a second purchase written by the second click
        // would show up here.
        if (purchases.keys() != QStringList{key}) {
            qWarning() << "stored purchases:" << purchases.keys() << key;
            return {};
        }
        const QJsonObject stored = purchases.value(key).toObject();
        // The invoice number is stored as text, the amounts as numbers. The amount received is the
        // one typed, not cut to the payable: 3000 stays 3000 for a total of 2300.
        if (stored.value("invoiceNumber").toString() != "17" || stored.value("sellerName").toString() != seller ||
            stored.value("totalAmount").toDouble() != 2300 ||
            stored.value("amountReceipt").toDouble() != readDecimalOrZero(received)) {
            qWarning() << "stored purchase:" << stored;
            return {};
        }
        const QJsonObject cola = m_app.cloud().get(url("Products/p1")).object();
        const QJsonObject riz = m_app.cloud().get(url("Products/p2")).object();
        // The stock goes from 12 to 14 and from 0 to 1, kept as text. The price and the serial
        // number given to the cart line have replaced those of the product.
        if (cola.value("productStock").toString() != "14" || cola.value("productPurchasePrice").toString() != "1200" ||
            cola.value("serialNumber").toArray() != QJsonArray{"SN-9"} || riz.value("productStock").toString() != "1") {
            qWarning() << "products:" << cola << riz;
            return {};
        }
        return invoice->purchase();
    }

    // Members are destroyed in reverse order: the window goes first and takes its child MyApp with
    // it, and the harness with the server goes last. The frame therefore never outlives what it
    // talks to.
    AppHarness m_app;
    CloudFixture::Account m_owner;
    QWidget m_window;
    MyApp* m_root = nullptr;
};

// Creates the QApplication before the test object, which the QWidget member needs. The moc include
// below is required because a class with Q_OBJECT is defined in this .cpp file.
QTEST_MAIN(TestPurchaseScreen)
#include "tst_purchase_screen.moc"
