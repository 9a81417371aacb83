// The edit screen of a stored purchase and its payment page, in the whole
// frame against tindrel-cloud: the stored lines and discount as the screen
// opens them, the payment figures, and the save that corrects stock and the
// supplier's due, then closes both pages.
#include "app_harness.h"
#include "core/http/cloud_request.h"
#include "core/util/json.h"
#include "provider/providers.h"
#include "screens/purchase/purchase_cart_panel.h"
#include "screens/purchase_edit/purchase_edit.h"
#include "screens/purchase_edit/purchase_edit_payment_page.h"
#include "shell/frame/my_app.h"
#include "shell/frame/navigator.h"
#include "shell/overlay/app_overlay.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace tindrel;
using namespace tindrel::shell;
using namespace std::chrono_literals;

namespace {

const char* const kProducts =
    R"({"p1":{"productName":"Cola","productCode":"A1","productStock":"12","productUnit":"pc",)"
    R"("productCategory":"Boissons","productPurchasePrice":"2000","productSalePrice":"2500"},)"
    R"("p2":{"productName":"Pain de mie","productCode":"B2","productStock":"5","productUnit":"pc",)"
    R"("productCategory":"Boulangerie","productPurchasePrice":"1000","productSalePrice":"1200"},)"
    R"("p3":{"productName":"Riz parfumé","productCode":"C3","productStock":"20","productUnit":"sac",)"
    R"("productCategory":"Épicerie","productPurchasePrice":"500","productSalePrice":"700"}})";

// Stored in the order Pain, Cola: 5 x 1000 + 5 x 2000 = 15000 gross, 1500 off,
// 13500 to pay, 3500 still due.
const char* const kPurchase =
    R"({"customerName":"Diallo Import","customerPhone":"0505","customerType":"Fournisseur",)"
    R"("invoiceNumber":"17","purchaseDate":"2026-03-05 14:07:09.123456","discountAmount":1500,)"
    R"("totalAmount":13500,"amountReceipt":10000,"dueAmount":3500,"returnAmount":0,"isPaid":false,)"
    R"("paymentType":"Chèque","sellerName":"Admin","productList":[)"
    R"({"productName":"Pain de mie","productCode":"B2","productStock":"5","productPurchasePrice":"1000",)"
    R"("productUnit":"pc"},)"
    R"({"productName":"Cola","productCode":"A1","productStock":"5","productPurchasePrice":"2000",)"
    R"("productUnit":"pc"}]})";

} // namespace

// The window and the owner are shared by all tests, while the shop's data is rewritten before each
// one. A test calls open(), which reads the stored purchase back and hands it to the edit screen,
// acts on the cart or the payment page, and then compares the fields or the stored records.
class TestPurchaseEditScreen : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY2(m_app.start(), qPrintable(m_app.errorString()));
        m_owner = m_app.signInNewOwner();
        QVERIFY2(m_owner.valid(), qPrintable(m_app.errorString()));
        // Short limits keep a request that gets no answer from holding up the whole run.
        CloudRequest::config().timeout = 2500ms;
        CloudRequest::config().connectionRetryPause = 50ms;
        m_window.resize(1366, 768);
        auto* layout = new QVBoxLayout(&m_window);
        layout->setContentsMargins(0, 0, 0, 0);
        m_root = new MyApp(&m_window);
        layout->addWidget(m_root);
        // With animation off, a page can be read through currentPage() straight after it is
        // opened, which open() and paysAndSaves do without waiting.
        m_root->navigator()->setAnimated(false);
        m_window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_window));
    }

    // Writes the whole starting state again, since paysAndSaves changes the purchase, the stock
    // and the supplier's due, and deletedProductLeavesTheCartEmpty removes a product.
    void init() {
        QVERIFY(m_app.cloud().resetControl());
        const QString shop = "/" + m_owner.uid;
        QVERIFY(m_app.cloud().adminPut(shop + "/Personal Information", R"({"companyName":"Boutique Awa"})"));
        QVERIFY(m_app.cloud().adminPut(shop + "/Products", kProducts));
        QVERIFY(m_app.cloud().adminPut(shop + "/Categories", R"({"a":{"categoryName":"Boissons"},)"
                                                             R"("b":{"categoryName":"Épicerie"}})"));
        // The supplier's name and phone match those of kPurchase. The due of 8000 is the figure
        // that the save has to correct.
        QVERIFY(m_app.cloud().adminPut(shop + "/Customers",
                                       R"({"c1":{"customerName":"Diallo Import","phoneNumber":"0505","type":)"
                                       R"("Fournisseur","due":"8000"}})"));
        // kPurchase is the bare record, so it is wrapped here under its key k1, the key that
        // open() passes to the screen.
        QVERIFY(m_app.cloud().adminPut(shop + "/Purchase Transition", R"({"k1":)" + QByteArray(kPurchase) + "}"));
        // Naming ProviderBase* as the list's type lets pointers to different provider types stand
        // in one loop. It runs after the writes, so the next read cannot return the catalogue of
        // the previous test.
        for (ProviderBase* p :
             std::initializer_list<ProviderBase*>{&productProvider(), &categoryProvider(), &profileDetailsProvider()})
            p->invalidate();
        nav()->replaceAll(QStringLiteral("/dashBoard"));
    }

    void cleanup() {
        AppOverlay::dismiss();
        // The toast and the snack bar are dismissed separately. paysAndSaves raises a snack bar,
        // which would otherwise still be showing in the next test.
        if (AppOverlay* overlay = AppOverlay::instance(&m_window); overlay && overlay->snackBarVisible())
            overlay->dismissSnackBar();
        nav()->replaceAll(QStringLiteral("/dashBoard"));
        nav()->disposeRemovedPages();
    }

    // The stored lines in catalogue order with their stored figures; the
    // discount as an amount and as its share of the gross total.
    void opensWithTheStoredPurchase() {
        PurchaseEdit* screen = open();
        QVERIFY(screen);
        PurchaseCartPanel* panel = screen->cartPanel();
        QCOMPARE(panel->shownLineCount(), 2);
        // Cola is stored second but comes first in the cart, which shows that the lines follow the
        // catalogue and not the stored list.
        QCOMPARE(screen->cart().lineProduct(0).productCode, QString("A1"));
        QCOMPARE(panel->quantityField(0)->text(), QString("5"));
        QCOMPARE(panel->discountAmountField()->text(), QString("1500.0"));
        // 1500 of the 15000 gross is 10 %. The share is taken of the gross total, not of the 13500
        // left to pay.
        QCOMPARE(panel->discountPercentField()->text(), QString("10.0"));
        QCOMPARE(screen->cart().total(), 13500.0);
        QCOMPARE(screen->previousDueText(), QString("3500.0"));
        QCOMPARE(screen->dateText(), QString("05/03/2026"));
        QCOMPARE(screen->welcomeText(), QString("Bienvenue Boutique Awa"));
        shoot(screen, "purchase_edit");
    }

    void deletedProductLeavesTheCartEmpty() {
        // Writing null to a path removes it. The product goes before open() is called and the
        // provider is invalidated, so the screen gets a catalogue without Pain de mie.
        QVERIFY(m_app.cloud().adminPut("/" + m_owner.uid + "/Products/p2", "null"));
        productProvider().invalidate();
        PurchaseEdit* screen = open();
        QVERIFY(screen);
        // Both lines are gone, not just the one for the deleted product, although Cola is still in
        // the catalogue.
        QCOMPARE(screen->cartPanel()->shownLineCount(), 0);
        // The stored discount stays with no lines to set it against: 0 - 1500 = -1500.
        QCOMPARE(screen->cart().total(), -1500.0);
        // An empty cart stops here with a toast, and the edit screen stays in front instead of the
        // payment page.
        screen->pay();
        QCOMPARE(toastText(), QString("Veuillez d'abord ajouter un produit"));
        QVERIFY(screen->isVisible());
    }

    // Cola 5 → 7, Riz added x2, discount kept: 20000 gross, 18500 to pay, 10000
    // paid before: 8500 due. The save corrects the stock and the supplier's due
    // and returns to the page beneath the edit screen.
    void paysAndSaves() {
        PurchaseEdit* screen = open();
        QVERIFY(screen);
        // Counted with the edit screen on top. The payment page makes it depth + 1, so depth - 1
        // after the save means that both pages have closed.
        const int depth = nav()->depth();
        screen->cartPanel()->quantityField(0)->setText("7");
        screen->tapProduct(2);
        // The first tap adds Riz as a new line and the second raises it to 2. The gross is then 7
        // x 2000 + 5 x 1000 + 2 x 500 = 20000.
        screen->tapProduct(2);
        screen->pay();
        auto* page = qobject_cast<PurchaseEditPaymentPage*>(nav()->currentPage());
        QVERIFY(page);
        // The paid field starts from the amount received earlier, and the due follows from it:
        // 18500 - 10000 = 8500.
        QCOMPARE(page->paidEdit()->text(), QString("10000"));
        QCOMPARE(page->dueEdit()->text(), QString("8500.0"));
        QCOMPARE(page->changeEdit()->text(), QString("0"));
        // The stored purchase says "Chèque", but the page opens on cash: the payment type is not
        // carried over.
        QCOMPARE(page->paymentType(), QString::fromUtf8("Espèce (Cash)"));
        QCOMPARE(page->summaryRows().last().second, QString("XOF 18500.0"));
        shoot(page, "purchase_edit_payment");
        page->paidEdit()->setText("20000");
        // Paying more than the total turns the rest into change, 20000 - 18500 = 1500, and the due
        // drops to 0 rather than going negative.
        QCOMPARE(page->changeEdit()->text(), QString("1500.0"));
        QCOMPARE(page->dueEdit()->text(), QString("0"));
        // A due that is no amount is refused: nothing is written, the page stays.
        page->dueEdit()->setText("abc");
        // The due field can be typed into directly, so submitting has to cope with text that is
        // not a number.
        QTest::mouseClick(page->submitButton(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor(
            [&] {
                return AppOverlay::instance(&m_window)->snackBarText() ==
                       QString("Le montant dû n'est pas un nombre : rien n'est enregistré.");
            },
            10000));
        QCOMPARE(nav()->currentPage(), page);
        // Still the due of the seeded purchase, so the refused submit wrote nothing to it.
        QCOMPARE(get("Purchase Transition/k1").object().value("dueAmount").toDouble(), 3500.0);
        // Typing a new paid amount recomputes the due and replaces the "abc" left in that field:
        // 18500 - 12000 = 6500.
        page->paidEdit()->setText("12000");
        QCOMPARE(page->dueEdit()->text(), QString("6500.0"));
        QTest::mouseClick(page->submitButton(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return nav()->depth() == depth - 1; }, 20000));
        const QJsonObject stored = get("Purchase Transition/k1").object();
        QCOMPARE(stored.value("dueAmount").toDouble(), 6500.0);
        QCOMPARE(stored.value("totalAmount").toDouble(), 18500.0);
        QCOMPARE(stored.value("amountReceipt").toDouble(), 10000.0);
        // Stock moves by the change in the bought quantity, not by the whole line: Cola 12 + (7 -
        // 5) = 14, Pain unchanged at 5, Riz 20 + 2 = 22.
        QCOMPARE(get("Products/p1").object().value("productStock").toString(), QString("14"));
        QCOMPARE(get("Products/p2").object().value("productStock").toString(), QString("5"));
        QCOMPARE(get("Products/p3").object().value("productStock").toString(), QString("22"));
        // The supplier's due moves by the difference between the new and the old due of this
        // purchase: 8000 + (6500 - 3500) = 11000.
        QCOMPARE(get("Customers/c1").object().value("due").toString(), QString("11000"));
    }

private:
    // Opens the edit screen on the record as it is stored now. It goes back to the dashboard
    // first, so the edit screen lies directly on that page. Null means that the screen did not
    // open, the catalogue did not arrive within 15 seconds or it came back empty.
    PurchaseEdit* open() {
        nav()->replaceAll(QStringLiteral("/dashBoard"));
        const QJsonObject stored = get("Purchase Transition/k1").object();
        // The record is turned back into text because the model reads the application's own JSON
        // type, not Qt's. Dereferencing the parse result holds even when nothing was read, as an
        // empty object is written as "{}".
        PurchaseTransactionModel purchase = PurchaseTransactionModel::fromJson(
            *parseJson(QByteArrayView(QJsonDocument(stored).toJson(QJsonDocument::Compact))));
        openPurchaseEditScreen(nav()->currentPage(), PurchaseSetup::products(), "k1", purchase);
        auto* screen = qobject_cast<PurchaseEdit*>(nav()->currentPage());
        // The catalogue as it stands now, not the list of an earlier load.
        if (!screen || !QTest::qWaitFor([&] { return productProvider().read().hasData(); }, 15000) ||
            screen->products().isEmpty())
            return nullptr;
        // Gives the event loop a moment after the catalogue arrives, before the tests read the
        // screen's fields.
        QTest::qWait(50);
        return screen;
    }

    // Screenshots for review when TINDREL_SHOTS_DIR names a folder: the
    // window at 1366x768 and 1920x1080.
    void shoot(QWidget* page, const QString& name) {
        const QString dir = qEnvironmentVariable("TINDREL_SHOTS_DIR");
        // An ordinary run leaves here, so the pictures and their waits cost nothing unless the
        // variable is set.
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        for (const QSize size : {QSize(1366, 768), QSize(1920, 1080)}) {
            m_window.resize(size);
            QTest::qWait(300);
            page->repaint();
            // Grabs the whole window, not just the page, under a name such as
            // purchase_edit_1366x768.png.
            m_window.grab().save(dir + "/" + name + "_" + QString::number(size.width()) + "x" +
                                 QString::number(size.height()) + ".png");
        }
        // The window is shared, so its usual size is put back before the test goes on.
        m_window.resize(1366, 768);
        QTest::qWait(100);
    }

    Navigator* nav() const { return m_root->navigator(); }
    // Gives an empty string when there is no overlay or no toast on show, so the text of a toast
    // that has gone is not taken for a new one.
    QString toastText() const {
        AppOverlay* overlay = AppOverlay::instance(const_cast<QWidget*>(&m_window));
        return overlay && overlay->toastVisible() ? overlay->toastText() : QString();
    }
    // Reads a path of the shop with the owner's own token, unlike adminPut, which is called
    // without one.
    CloudFixture::Reply get(const QString& path) {
        return m_app.cloud().get(m_app.cloud().dbUrl(m_owner.uid + "/" + path, m_owner.idToken));
    }

    AppHarness m_app;
    CloudFixture::Account m_owner;
    QWidget m_window;
    // Child of m_window, which deletes it, so the class never does.
    MyApp* m_root = nullptr;
};

QTEST_MAIN(TestPurchaseEditScreen)
#include "tst_purchase_edit_screen.moc"
