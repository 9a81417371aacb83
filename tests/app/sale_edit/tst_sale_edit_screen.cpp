/*
 * Drives the sale edit screen and the payment page it opens, then reads the cloud database back to
 * check what was stored. Before each test init() empties the owner's branch and seeds the same
 * shop, so the tests do not depend on one another's data. open() puts the seeded sale on screen
 * with the catalogue, and a navigator depth of 1 means that both pages have closed again. Session,
 * providers and window are shared by the whole run, so a test that changes the session has to put
 * it back.
 */
#include "app_harness.h"
#include "core/http/cloud_request.h"
#include "core/session.h"
#include "core/util/json.h"
#include "provider/providers.h"
#include "screens/sale_edit/edit_payment_page.h"
#include "screens/sale_edit/sale_edit.h"
#include "screens/sale_hooks/sale_hooks.h"
#include "shell/frame/navigator.h"
#include "shell/kit/form_fields.h"
#include "shell/overlay/app_overlay.h"
#include "test_window.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>

using namespace tindrel;
using namespace std::chrono_literals;
using shell::AppOverlay;

namespace {

// Each row sells at 1000, so an expected total is the number of units times 1000.
ProductModel product(const QString& key, const QString& code, const QString& name, const QString& stock,
                     const QStringList& serials = {}) {
    ProductModel p;
    p.productCode = code;
    p.productName = name;
    p.productStock = stock;
    p.productSalePrice = "1000";
    p.productPurchasePrice = "600";
    p.productCategory = "Divers";
    p.serialNumber = serials;
    Q_UNUSED(key);
    return p;
}

// productId holds the product code, not the database key, and subTotal is the price of one unit:
// Cola x2 at 1000 counts 2000 in the total.
AddToCartModel line(const QString& code, const QString& name, qint64 quantity, const QStringList& serials = {}) {
    AddToCartModel l;
    l.productId = jsonString(code);
    l.productName = name;
    l.quantity = quantity;
    l.subTotal = jsonString(QString("1000"));
    l.productPurchasePrice = Json(600.0);
    l.stock = 9;
    l.setSerialNumbers(serials);
    return l;
}

// Pending: Cola x2, Radio x1 (R1), Vieux x1 (product deleted since): 4000, 1000 paid.
SaleTransactionModel pendingSale() {
    SaleTransactionModel s;
    s.customerName = "Awa";
    s.customerPhone = "77";
    s.customerType = "Détaillant";
    s.invoiceNumber = "21";
    s.purchaseDate = "2026-12-10T09:00:00.000";
    // 2 x 1000 + 1000 + 1000 = 4000; less the 1000 received leaves 3000, which is also the due
    // that init() gives the customer.
    s.totalAmount = 4000;
    s.dueAmount = 3000;
    s.amountReceipt = 1000;
    s.vat = 0;
    s.serviceCharge = 0;
    s.discountAmount = 0;
    s.pending = true;
    s.isPaid = false;
    // serialPicker() reads Radio at index 1, so the order is fixed. Code X is neither in
    // kCatalogue nor among the seeded products.
    s.productList = QList<AddToCartModel>{line("A1", "Cola", 2), line("R9", "Radio", 1, {"R1"}), line("X", "Vieux", 1)};
    return s;
}

// Same codes, names and stocks as the products init() stores. Tests take rows by position, [1] for
// Pain and [2] for Radio.
const QList<ProductModel> kCatalogue{product("p1", "A1", "Cola", "10"), product("p2", "B2", "Pain", "5"),
                                     product("p4", "R9", "Radio", "3", {"R1", "R2", "R3"})};

} // namespace

// The sale edit screen and its payment page against tindrel-cloud.
class TestSaleEditScreen : public QObject {
    Q_OBJECT
private slots:
    // Runs once. If a check fails here, Qt Test skips the tests and reports the harness's own
    // message.
    void initTestCase() {
        QVERIFY2(m_app.start(), qPrintable(m_app.errorString()));
        CloudRequest::config().timeout = 1500ms;
        CloudRequest::config().connectionRetryPause = 50ms;
        // The factory answers any route name with a blank widget; the pages under test do not come
        // from it. The window is the navigator's parent and deletes it.
        m_nav = new shell::Navigator([](const QString&, const QVariant&) { return new QWidget; }, &m_window);
        m_nav->setAnimated(false);
        m_nav->pushPage(new QWidget); // the sale list
        showWithOverlay(m_window, {1366, 768}, m_nav);
        // dbUrl() needs this account's uid and token, so nothing can be seeded before the sign-in.
        m_owner = m_app.signInNewOwner();
        QVERIFY2(m_owner.valid(), qPrintable(m_app.errorString()));
    }

    // Runs before each test and each data row. The control settings are reset first, so that no
    // leftover fault or delay hits the requests that seed the shop.
    void init() {
        QVERIFY(m_app.cloud().resetControl());
        // The empty path is the owner's own root, so sales, products and customers of the
        // preceding test all go.
        QCOMPARE(m_app.cloud().del(dbUrl("")).status, 200);
        QCOMPARE(m_app.cloud().put(dbUrl("Personal Information"), R"({"companyName":"Boutique Awa"})").status, 200);
        // stock() reads by the keys p1, p2 and p4, while productCode links a product to a cart
        // line. No sale price is stored here; paymentPageTexts() adds one.
        QCOMPARE(m_app.cloud()
                     .put(dbUrl("Products"), R"({"p1":{"productName":"Cola","productCode":"A1","productStock":"10"},)"
                                             R"("p2":{"productName":"Pain","productCode":"B2","productStock":"5"},)"
                                             R"("p4":{"productName":"Radio","productCode":"R9","productStock":"3",)"
                                             R"("serialNumber":["R1","R2","R3"]}})")
                     .status,
                 200);
        QCOMPARE(m_app.cloud()
                     .put(dbUrl("Customers"), R"({"c1":{"customerName":"Awa","phoneNumber":"77","due":"3000"}})")
                     .status,
                 200);
        // The model's own toJson() gives the stored form. The key s1 is the one open() hands to
        // the screen.
        QCOMPARE(m_app.cloud()
                     .put(dbUrl("Sales Transition/s1"),
                          QJsonDocument::fromJson(dumpJson(pendingSale().toJson())).toJson(QJsonDocument::Compact))
                     .status,
                 200);
        // Last on purpose: invalidated earlier, a provider could read the old or half-seeded shop.
        productProvider().invalidate();
        profileDetailsProvider().invalidate();
    }

    // Also runs after a failed test, which may have stopped with pages open or a fault still in
    // force.
    void cleanup() {
        QVERIFY(m_app.cloud().clearFaults());
        while (m_nav->depth() > 1)
            m_nav->pop();
        m_nav->disposeRemovedPages();
    }

    // Opened through the sale list's hook: every stored line, the deleted
    // product's included; a product added, paid in full, stored, back to the list.
    void openEditAndFinish() {
        SaleEdit* edit = open();
        // Three lines, though the units are four: the label counts lines. X has no catalogue row,
        // so it is absent from the grid while its line stays in the cart.
        QCOMPARE(edit->cart().lines().size(), 3);
        QCOMPARE(edit->countLabel()->text(), QString("Article total: 3"));
        QCOMPARE(edit->totalLabel()->text(), QString("XOF 4 000"));
        QCOMPARE(edit->shownCodes(), (QStringList{"A1", "B2", "R9"}));
        edit->tapProduct(kCatalogue[1]); // Pain
        QCOMPARE(edit->countLabel()->text(), QString("Article total: 4"));
        QCOMPARE(edit->totalLabel()->text(), QString("XOF 5 000"));

        edit->paymentButton()->click();
        auto* pay = qobject_cast<EditPaymentPage*>(m_nav->currentPage());
        QVERIFY(pay);
        // The field starts at the 1000 already received, so with Pain added the due is 5000 - 1000
        // = 4000.
        QCOMPARE(pay->paidField()->text(), QString("1000"));
        QCOMPARE(pay->dueField()->text(), QString("4 000"));
        pay->paidField()->lineEdit()->setText("5000");
        QCOMPARE(pay->dueField()->text(), QString("0"));
        pay->paidField()->lineEdit()->setText("50a"); // not digits: unchanged
        QCOMPARE(pay->dueField()->text(), QString("0"));
        // The last valid amount, 5000, is the one that counts: the sale ends up paid although the
        // last text set was 50a.
        pay->submitButton()->click();
        QVERIFY(!pay->submitButton()->isEnabled()); // one press, one update
        // Depth goes from 3 to 1 as the payment page and the edit screen close. The update is
        // asynchronous, so the database is read only after that.
        QVERIFY(QTest::qWaitFor([&] { return m_nav->depth() == 1; }, 10000));
        const QJsonObject sale = m_app.cloud().get(dbUrl("Sales Transition/s1")).object();
        QCOMPARE(sale.value("pending").toBool(), false);
        QCOMPARE(sale.value("isPaid").toBool(), true);
        QCOMPARE(sale.value("totalAmount").toDouble(), 5000.0);
        QCOMPARE(sale.value("amountReceipt").toDouble(), 1000.0);
        QCOMPARE(sale.value("productList").toArray().size(), 4);
        // Only the difference from the stored sale moves stock: the added Pain takes one, 5 to 4,
        // while the Cola lines are unchanged and p1 stays at 10.
        QCOMPARE(stock("p2"), QString("4"));
        QCOMPARE(stock("p1"), QString("10"));
        QCOMPARE(m_app.cloud().get(dbUrl("Customers/c1")).object().value("due").toString(), QString("0"));
        // Another kind of toast may be showing; only an error is refused.
        QVERIFY(!AppOverlay::instance(&m_window)->toastVisible() ||
                AppOverlay::instance(&m_window)->toastKind() != shell::ToastKind::Error);
    }

    // A discount typed as a percentage follows the cart as lines are added.
    void percentDiscountFollows() {
        SaleEdit* edit = open();
        auto* percent = edit->findChild<QLineEdit*>("saleEditDiscountPercent");
        auto* amount = edit->findChild<QLineEdit*>("saleEditDiscountAmount");
        QVERIFY(percent && amount);
        // Typed key by key, which emits textEdited as a user's typing does; setText() would emit
        // only textChanged.
        percent->clear();
        QTest::keyClicks(percent, "10");
        // 10 % of 4000. With Pain the base is 5000, so the amount becomes 500 and the total 4500.
        QCOMPARE(amount->text(), QString("400.0"));
        edit->tapProduct(kCatalogue[1]); // Pain
        QCOMPARE(amount->text(), QString("500.0"));
        QCOMPARE(edit->totalLabel()->text(), QString("XOF 4 500"));
    }

    // The picker opened in its sale-edit form; what it picks is appended.
    void serialPicker() {
        // Starts at the other variant, so the comparison below passes only if the opener was
        // called with SaleEdit.
        sales::SerialPickerVariant variant = sales::SerialPickerVariant::PointOfSale;
        QStringList given;
        // Answers inside the call, so the cart has already changed when tapProduct() returns. It
        // captures locals of this test by reference and must not outlive them, hence the reset at
        // the end.
        sales::setSerialPickerOpener([&](QWidget*, sales::SerialPickerVariant v, ProductModel, QStringList serials,
                                         std::function<void(QStringList)> onSubmit) {
            variant = v;
            given = serials;
            onSubmit({"R3"});
        });
        SaleEdit* edit = open();
        edit->tapProduct(kCatalogue[2]);
        QCOMPARE(variant, sales::SerialPickerVariant::SaleEdit);
        // The serial already on the line is handed over. R3 joins it, giving quantity 2 and a
        // total of 2000 + 2000 + 1000 = 5000.
        QCOMPARE(given, QStringList{"R1"});
        const AddToCartModel& radio = edit->cart().lines()[1];
        QCOMPARE(radio.quantity, qint64(2));
        QCOMPARE(radio.serialNumbers(), (QStringList{"R1", "R3"}));
        QCOMPARE(edit->totalLabel()->text(), QString("XOF 5 000"));
        sales::setSerialPickerOpener({});
    }

    // A refused stock write: the page stays with its French message; the next
    // press finishes without moving anything twice.
    void failedUpdateResumes() {
        // Refuses just the stock write for Cola, the one line the first submit changes.
        QVERIFY(
            m_app.cloud().addFault(
                {{"method", "PATCH"}, {"match", "Products/p1"}, {"action", "status"}, {"status", 503}, {"times", 0}}) >
            0);
        SaleEdit* edit = open();
        // One more Cola to take from p1: the total becomes 5000 and the due 5000 - 1000 = 4000.
        edit->enterCode("A1"); // Cola x3
        edit->paymentButton()->click();
        auto* pay = qobject_cast<EditPaymentPage*>(m_nav->currentPage());
        QVERIFY(pay);
        // Awaits the task itself instead of clicking, so the checks run once the update has given
        // up.
        awaitTask(pay->submit());
        QCOMPARE(m_nav->currentPage(), pay);
        QVERIFY(AppOverlay::instance(&m_window)->snackBarVisible());
        QVERIFY(AppOverlay::instance(&m_window)->snackBarText().contains("Cola"));
        QVERIFY(pay->submitButton()->isEnabled());
        QVERIFY(pay->cancelButton()->isEnabled());
        QCOMPARE(stock("p1"), QString("10"));
        // Back on the edit screen, a change after the stored part is not mixed
        // into it: the next payment page finishes the update as it was sent.
        pay->cancelButton()->click();
        QCOMPARE(m_nav->currentPage(), edit);
        edit->tapProduct(kCatalogue[1]); // Pain
        edit->paymentButton()->click();
        pay = qobject_cast<EditPaymentPage*>(m_nav->currentPage());
        QVERIFY(pay);
        // The cart behind this page now adds up to 6000, yet the figure is the 5000 of the update
        // already begun.
        QCOMPARE(pay->findChild<QLabel*>("figure5")->text(), QString("XOF 5 000"));
        QVERIFY(m_app.cloud().clearFaults());
        awaitTask(pay->submit());
        QVERIFY(QTest::qWaitFor([&] { return m_nav->depth() == 1; }, 10000));
        // Cola loses one unit, 10 to 9, and Pain keeps its 5, not being part of this update. The
        // customer owes 3000 + 1000 = 4000, counted once over both attempts.
        QCOMPARE(stock("p1"), QString("9"));
        QCOMPARE(stock("p2"), QString("5"));
        QCOMPARE(m_app.cloud().get(dbUrl("Customers/c1")).object().value("due").toString(), QString("4000"));
    }

    // The sale deleted meanwhile: a French message, nothing written, pages stay.
    void deletedMeanwhile() {
        SaleEdit* edit = open();
        edit->paymentButton()->click();
        auto* pay = qobject_cast<EditPaymentPage*>(m_nav->currentPage());
        QVERIFY(pay);
        // Deleted while the page still holds its copy of the sale, so the submit has to learn of
        // it from the cloud.
        QCOMPARE(m_app.cloud().del(dbUrl("Sales Transition/s1")).status, 200);
        awaitTask(pay->submit());
        QCOMPARE(m_nav->currentPage(), pay);
        QVERIFY(AppOverlay::instance(&m_window)->snackBarText().contains("n'existe plus"));
        // The database answers null for a path without data, so the update has not brought the
        // sale back under s1 or another key.
        QVERIFY(m_app.cloud().get(dbUrl("Sales Transition")).body.trimmed() == "null");
        QCOMPARE(m_app.cloud().get(dbUrl("Customers/c1")).object().value("due").toString(), QString("3000"));
    }

    void subUserOpensOwnSalesOnly() {
        // The session is global and init() does not touch it, so both fields are put back at the
        // end.
        session().isSubUser = true;
        session().subUserTitle = "Fatou";
        QWidget* list = m_nav->currentPage();
        sales::openSaleEdit(list, "s1", pendingSale(), kCatalogue); // recorded by "Admin"
        QCOMPARE(m_nav->currentPage(), list);
        QCOMPARE(AppOverlay::instance(&m_window)->toastText(),
                 QString("Vous ne pouvez modifier que vos propres ventes."));
        SaleTransactionModel own = pendingSale();
        own.sellerName = QString("Fatou");
        sales::openSaleEdit(list, "s1", own, kCatalogue);
        QVERIFY(qobject_cast<SaleEdit*>(m_nav->currentPage()));
        session().isSubUser = false;
        session().subUserTitle.clear();
    }

    void emptyCartRefused() {
        SaleEdit* edit = open();
        // Each click removes the first row and the others move up, so row 0 is looked up again
        // every time.
        for (int i = 0; i < 3; ++i)
            edit->findChild<QWidget*>("saleEditRow0")->findChildren<QAbstractButton*>().last()->click();
        QCOMPARE(edit->countLabel()->text(), QString("Article total: 0"));
        edit->paymentButton()->click();
        QCOMPARE(m_nav->currentPage(), edit);
        QCOMPARE(AppOverlay::instance(&m_window)->toastText(), QString("Veuillez d'abord ajouter un produit"));
    }

    // The payment page: "Produit total" counts lines, the change and due
    // carry their French labels; the button that opens it reads "Paiement".
    void paymentPageTexts() {
        // A PATCH adds the price and leaves the other fields alone. The invalidation follows, so
        // that the next read includes it.
        for (const char* key : {"p1", "p2", "p4"})
            QCOMPARE(m_app.cloud().patch(dbUrl(QString("Products/") + key), R"({"productSalePrice":"1000"})").status,
                     200);
        productProvider().invalidate();
        SaleEdit* edit = open();
        QVERIFY(QTest::qWaitFor([] { return productProvider().read().hasData(); }, 10000));
        QCOMPARE(edit->shownCodes(), (QStringList{"A1", "B2", "R9"}));
        QCOMPARE(edit->paymentButton()->text(), QString("Paiement"));
        QVERIFY(edit->cart().lines().first().quantity > 1); // Cola x2: lines, not units
        edit->paymentButton()->click();
        auto* pay = qobject_cast<EditPaymentPage*>(m_nav->currentPage());
        QVERIFY(pay);
        QStringList labels;
        for (QLabel* l : pay->findChildren<QLabel*>())
            labels << l->text();
        QVERIFY(labels.contains("Produit total"));
        // 3 lines, where counting units would give 2 + 1 + 1 = 4.
        QCOMPARE(pay->findChild<QLabel*>("figure0")->text(), QString::number(edit->cart().lines().size()));
        QVERIFY2(labels.contains(QString::fromUtf8("Montant dû (Reste à payer)")), qPrintable(labels.join('|')));
        QVERIFY(labels.contains("Monnaie rendue"));
        QVERIFY(!labels.contains("Payment"));
        // Pictures are written only when TINDREL_SHOTS names a folder. This comes last because it
        // changes the amount: 5000 against 4000 leaves 1000 in change.
        if (const QString shots = qEnvironmentVariable("TINDREL_SHOTS"); !shots.isEmpty()) {
            pay->paidField()->lineEdit()->setText("5000"); // more than the total: change given
            QTest::qWait(300);
            QVERIFY(m_window.grab().save(shots + "/sale_edit_payment.png"));
            QVERIFY(edit->grab().save(shots + "/sale_edit.png"));
        }
    }

    // Every product that passes the filter is in the grid, however many.
    void gridShowsEveryMatch() {
        Json products = Json::object();
        // The five-digit padding keeps the filter count exact: unpadded codes would add Z1999
        // itself to the ten that match "Z1999".
        for (int i = 0; i < 20000; ++i) {
            Json p = Json::object();
            p["productName"] = QStringLiteral("Article %1").arg(i).toStdString();
            p["productCode"] = QStringLiteral("Z%1").arg(i, 5, 10, QChar('0')).toStdString();
            p["productStock"] = "4";
            p["productSalePrice"] = "250";
            products[QStringLiteral("k%1").arg(i, 5, 10, QChar('0')).toStdString()] = p;
        }
        QCOMPARE(m_app.cloud().put(dbUrl("Products"), dumpJson(products)).status, 200);
        productProvider().invalidate();
        SaleEdit* edit = open();
        // open() passes only the three rows of kCatalogue, so the 20000 have to come from the
        // reloaded provider, hence the long wait.
        QVERIFY(QTest::qWaitFor([&] { return edit->shownCodes().size() == 20000; }, 30000));
        QCOMPARE(edit->productGrid()->model()->rowCount(), 20000);
        // The filter narrows the same grid: codes containing the text.
        QTest::keyClicks(edit->searchField(), "Z1999");
        QCOMPARE(edit->shownCodes().size(), 10); // Z19990..Z19999
        QCOMPARE(edit->productGrid()->model()->rowCount(), 10);
        edit->searchField()->clear();
        QTest::keyClicks(edit->searchField(), "Z");
        QCOMPARE(edit->productGrid()->model()->rowCount(), 20000);
    }

    // The screen waits for the shop profile: the loading animation, then
    // "Oups, erreur" when it cannot be read, else the screen.
    void waitsForTheProfile_data() {
        // state is the expected pageState(): 0 while loading, 1 for the error, 2 for the screen
        // itself.
        QTest::addColumn<QString>("profile");
        QTest::addColumn<int>("state");
        QTest::newRow("loading") << "slow" << 0;
        QTest::newRow("failed") << "refused" << 1;
        QTest::newRow("shown") << "answered" << 2;
    }
    void waitsForTheProfile() {
        QFETCH(QString, profile);
        QFETCH(int, state);
        if (profile == "slow")
            QVERIFY(m_app.cloud().delayRequests("database", "Personal Information", 1000, 0) > 0);
        if (profile == "refused")
            QVERIFY(m_app.cloud().addFault({{"method", "GET"},
                                            {"match", "Personal Information"},
                                            {"action", "status"},
                                            {"status", 500},
                                            {"times", 0}}) > 0);
        // Comes after the fault or delay is set, so the new read meets it. A profile kept from
        // earlier could be shown at once, without passing through state 0.
        profileDetailsProvider().reset();
        SaleEdit* edit = open();
        if (state == 0) {
            QCOMPARE(edit->pageState(), 0);
            QVERIFY(!edit->searchField()->isVisible());
            QVERIFY(QTest::qWaitFor([&] { return edit->pageState() == 2; }, 10000));
            return;
        }
        QVERIFY(QTest::qWaitFor([&] { return edit->pageState() == state; }, 10000));
        QCOMPARE(edit->searchField()->isVisible(), state == 2);
        if (state == 1) {
            QLabel* shown = nullptr;
            // Several labels may carry this object name. isVisible() takes the parents into
            // account, so it finds the one on the page being shown.
            for (QLabel* oops : edit->findChildren<QLabel*>("areaError"))
                if (oops->isVisible())
                    shown = oops;
            QVERIFY(shown);
            QCOMPARE(shown->text(), QString("Oups, erreur"));
        }
    }

private:
    // QVERIFY contains a bare return, which a function returning a pointer cannot hold, so it sits
    // in a lambda.
    SaleEdit* open() {
        sales::openSaleEdit(m_nav->currentPage(), "s1", pendingSale(), kCatalogue);
        auto* edit = qobject_cast<SaleEdit*>(m_nav->currentPage());
        [&] { QVERIFY(edit); }();
        return edit;
    }

    // Reads the cloud directly, not a provider. Stock is stored as text, hence the string
    // comparisons.
    QString stock(const QString& key) {
        return m_app.cloud().get(dbUrl("Products/" + key)).object().value("productStock").toString();
    }

    QUrl dbUrl(const QString& path) {
        return m_app.cloud().dbUrl(path.isEmpty() ? m_owner.uid : m_owner.uid + "/" + path, m_owner.idToken);
    }

    // Declared before the window and so destroyed after it: the pages go while the harness still
    // exists.
    AppHarness m_app;
    QWidget m_window;
    shell::Navigator* m_nav = nullptr;
    CloudFixture::Account m_owner;
};

// Supplies main() with the QApplication that widgets need. The class is declared in a .cpp file,
// so its moc output is included below.
QTEST_MAIN(TestSaleEditScreen)
#include "tst_sale_edit_screen.moc"
