// The article purchase screen as the application opens it: the route
// "/purchase_article" of the route table, a shop owner (then sub-users with
// and without the article purchase entry) signed in against tindrel-cloud;
// the article wording, the payment page storing the purchase and raising the
// articles' stock, and the edit screen of a stored article purchase.
#include "app_harness.h"
#include "core/http/cloud_request.h"
#include "core/session.h"
#include "core/util/json.h"
#include "provider/providers.h"
#include "screens/article/article_forms.h"
#include "screens/invoice/purchase_invoice.h"
#include "screens/purchase/purchase_cart_panel.h"
#include "screens/purchase/purchase_payment_page.h"
#include "screens/purchase/purchase_screen.h"
#include "screens/purchase_article/article_purchase.h"
#include "screens/purchase_edit/purchase_edit.h"
#include "screens/purchase_edit/purchase_edit_payment_page.h"
#include "screens/user_role/user_role_service.h"
#include "services/cash_journal.h"
#include "shell/dialogs/app_dialog.h"
#include "shell/frame/my_app.h"
#include "shell/frame/navigator.h"
#include "shell/frame/sign_in_gate.h"
#include "shell/overlay/app_overlay.h"

#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace tindrel;
using namespace tindrel::shell;
using namespace std::chrono_literals;

namespace {

// Looks through the SignInGate that may stand between the navigator and the screen. Null also has
// a use of its own here: subUsers() takes it as the sign that a refused role got no purchase
// screen.
template <class T> T* screenOf(QWidget* page) {
    if (!page)
        return nullptr;
    if (auto* screen = qobject_cast<T*>(page))
        return screen;
    if (auto* gate = qobject_cast<SignInGate*>(page))
        return qobject_cast<T*>(gate->screen());
    return nullptr;
}

// Positions 0, 1 and 2 are the cable, the cement and the nails. The last two share a category, so
// choosing it must give positions 1 and 2. No code contains its article's name, which lets a
// search by name prove that only codes are looked at. Stocks of 10 and 0 are the starting points
// of the sums below.
const char* const kArticles =
    R"({"a1":{"productName":"Cable HDMI","productCode":"CB-1","productStock":"10","productUnit":"pc",)"
    R"("productCategory":"Câbles","productPurchasePrice":"1000","productSalePrice":"1500"},)"
    R"("a2":{"productName":"Sac de ciment","productCode":"SC-2","productStock":"0","productUnit":"sac",)"
    R"("productCategory":"Matériaux","productPurchasePrice":"500","productSalePrice":"700"},)"
    R"("a3":{"productName":"Clou","productCode":"CL-3","productStock":"10","productUnit":"kg",)"
    R"("productCategory":"Matériaux","productPurchasePrice":"250","productSalePrice":"300"}})";

// Long on purpose, to show that the supplier box does not shorten it. The seed data and the stored
// purchase use the same constant, so both speak of the same supplier.
const QString kLongSupplier = QString::fromUtf8("Établissements Diallo et Frères Import-Export");

// Looks for an exact text among the labels below root. isVisibleTo() asks whether the label would
// show if root did, so a label hidden inside the page does not count, whatever the state of the
// window around it.
bool hasLabel(QWidget* root, const QString& text) {
    for (QLabel* l : root->findChildren<QLabel*>())
        if (l->text() == text && l->isVisibleTo(root))
            return true;
    return false;
}

} // namespace

// One window, one frame and one shop serve all the tests, which Qt Test runs in the order of
// declaration. init() restores the data between them. subUsers() has to come last, because it
// leaves a sub-user signed in, and the tests before it need the owner.
class TestArticlePurchaseScreen : public QObject {
    Q_OBJECT
private slots:
    // Runs once, in an order that matters: the server, then the owner's account, then the request
    // settings, then the frame that makes use of all three.
    void initTestCase() {
        QVERIFY2(m_app.start(), qPrintable(m_app.errorString()));
        m_owner = m_app.signInNewOwner();
        QVERIFY2(m_owner.valid(), qPrintable(m_app.errorString()));
        CloudRequest::config().timeout = 2500ms;
        CloudRequest::config().connectionRetryPause = 50ms;
        m_window.resize(1366, 820);
        auto* layout = new QVBoxLayout(&m_window);
        layout->setContentsMargins(0, 0, 0, 0);
        m_root = new MyApp(&m_window);
        layout->addWidget(m_root);
        // Without transitions a page that was just pushed is at once the current one. editScreen()
        // relies on it when it reads the current page right after opening it.
        m_root->navigator()->setAnimated(false);
        m_window.show();
        m_window.activateWindow();
        // The keys typed in the tests are meant for an active window, as they would be at the
        // counter.
        QVERIFY(QTest::qWaitForWindowActive(&m_window));
    }

    // Called by Qt Test before each test and each data row, and by hand in subUsers() after each
    // change of account. The writes use the admin access, so they do not depend on the role signed
    // in.
    void init() {
        QVERIFY(m_app.cloud().resetControl());
        const QString shop = "/" + m_owner.uid;
        // The two counters differ on purpose. An article purchase must take 5, and a screen that
        // read the counter of the product purchases would show 17.
        QVERIFY(m_app.cloud().adminPut(shop + "/Personal Information",
                                       R"({"companyName":"Quincaillerie Awa","purchaseArticleInvoiceCounter":5,)"
                                       R"("purchaseInvoiceCounter":17,"remainingShopBalance":100000})"));
        QVERIFY(m_app.cloud().adminPut(shop + "/Articles", kArticles));
        QVERIFY(m_app.cloud().adminPut(shop + "/Categories", QString::fromUtf8(R"({"a":{"categoryName":"Câbles"},)"
                                                                               R"("b":{"categoryName":"Matériaux"}})")
                                                                 .toUtf8()));
        // Built as objects and not as a literal, so that the supplier's name can come from the
        // shared constant. The second customer is of another type and must stay out of the
        // supplier box.
        QJsonObject parties{{"c1", QJsonObject{{"customerName", kLongSupplier},
                                               {"phoneNumber", "0505"},
                                               {"type", "Fournisseur"},
                                               {"due", "300"}}},
                            {"c2", QJsonObject{{"customerName", "Awa"},
                                               {"phoneNumber", "0707"},
                                               {"type", QString::fromUtf8("Détaillant")},
                                               {"due", "0"}}}};
        QVERIFY(m_app.cloud().adminPut(shop + "/Customers", QJsonDocument(parties).toJson(QJsonDocument::Compact)));
        // Null empties the node. This also removes the purchase "k4" that editScreen() and
        // screenshots() put there, so the tests that count purchases start from none.
        for (const char* node : {"Purchase Article Transition", "Daily Transaction"})
            QVERIFY(m_app.cloud().adminPut(shop + "/" + node, "null"));
        // Done after the writes, so that the next reading finds the new data. The articles have a
        // provider of their own; the product one plays no part in these tests.
        for (ProviderBase* p : std::initializer_list<ProviderBase*>{&articleProvider(), &categoryProvider(),
                                                                    &allCustomerProvider(), &profileDetailsProvider()})
            p->invalidate();
        nav()->replaceAll(QStringLiteral("/dashBoard"));
    }

    // Waits for the cash journal before anything else, since entries still being written for a
    // saved purchase could spoil the data of the next test. The pop-ups, the notices and the pages
    // follow, the pages being replaced before the removed ones are disposed of.
    void cleanup() {
        QVERIFY(QTest::qWaitFor([] { return CashJournal::instance().isIdle(); }, 30000));
        for (DialogPage* page : DialogPage::openPages(&m_window))
            page->close();
        AppOverlay::dismiss();
        if (AppOverlay* overlay = AppOverlay::instance(&m_window); overlay && overlay->snackBarVisible())
            overlay->dismissSnackBar();
        nav()->replaceAll(QStringLiteral("/dashBoard"));
        nav()->disposeRemovedPages();
    }

    // The route opens the purchase screen set up for articles.
    void opensThroughTheRoute() {
        // The log is emptied first, so that a paged request found in it can only come from this
        // opening.
        QVERIFY(m_app.cloud().clearLog());
        Purchase* screen = openRoute();
        QVERIFY(screen);
        // The articles are read in pages, as the other big lists are.
        bool paged = false;
        // Paths are logged percent-encoded, so they are decoded before the search. One request
        // that names the articles and carries "limitToFirst" is enough.
        for (const QJsonValue& v : m_app.cloud().requestLog()) {
            const QString path = QUrl::fromPercentEncoding(v.toObject().value("path").toString().toUtf8());
            paged = paged || (path.contains("/Articles.json") && path.contains("limitToFirst"));
        }
        QVERIFY(paged);
        // 5 is the article counter; 17 here would mean that the product counter was read.
        QCOMPARE(screen->invoiceText(), QString("#5"));
        QCOMPARE(screen->welcomeText(), QString("Bienvenue Quincaillerie Awa"));
        QVERIFY(hasLabel(screen, QString::fromUtf8("Achat d'articles")));
        QCOMPARE(screen->supplierBox()->count(), 1);
        // A supplier's name is shown whole, however long.
        QCOMPARE(screen->supplierBox()->itemText(0), kLongSupplier + " 0505");
        QCOMPARE(screen->cartPanel()->nameTitle(), QString("Nom du article"));
        QVERIFY(!hasLabel(screen, QStringLiteral("Fournisseur")));
        QCOMPARE(screen->shownProducts().size(), 3);
        // The search looks at the codes only.
        QTest::keyClicks(screen->searchField(), "Clou");
        // The name was typed in full and one article bears it, yet nothing is shown. The empty
        // grid then offers to add an article. The filter works while typing, without Return.
        QCOMPARE(screen->shownProducts().size(), 0);
        QCOMPARE(screen->emptyGridAddButton()->text(), QString("Ajouter l'article"));
        // Typed keys are added to the text already there, so the field is cleared to avoid
        // searching for "ClouCL".
        screen->searchField()->clear();
        QTest::keyClicks(screen->searchField(), "CL");
        // "CL" occurs in CL-3 but neither in CB-1 nor in SC-2. The numbers are positions in the
        // full list, so the single hit is 2 and not 0.
        QCOMPARE(screen->shownProducts(), QList<int>{2});
        screen->searchField()->clear();
        screen->chooseCategory(QString::fromUtf8("Matériaux"));
        QCOMPARE(screen->shownProducts(), (QList<int>{1, 2}));
        screen->chooseSupplier("0505");
        QCOMPARE(screen->arrearsText(), QString("XOF 300"));
    }

    // "Ajouter l'article" opens the add-article form over the screen; its
    // "Annuler" comes back to the purchase.
    void addArticleOpensTheForm() {
        // The depth is compared before and after, to show that the form lies over the purchase
        // screen and does not replace it.
        Purchase* screen = openRoute();
        QVERIFY(screen);
        const int depth = nav()->depth();
        QTest::mouseClick(screen->addProductButton(), Qt::LeftButton);
        AddArticle* form = nullptr;
        QVERIFY(
            QTest::qWaitFor([&] { return (form = qobject_cast<AddArticle*>(nav()->currentPage())) != nullptr; }, 5000));
        QCOMPARE(nav()->depth(), depth + 1);
        QTest::mouseClick(form->cancelButton(), Qt::LeftButton);
        // The pointer is compared, not just the type: the user must come back to the same screen,
        // and not to a new one with an empty cart.
        QVERIFY(QTest::qWaitFor([&] { return screenOf<Purchase>(nav()->currentPage()) == screen; }, 5000));
    }

    // Its notices speak of articles.
    void articleWording() {
        // With the supplier already chosen, the empty cart is the only thing left that can stop
        // the payment.
        Purchase* screen = openRoute();
        QVERIFY(screen);
        screen->chooseSupplier("0505");
        QTest::mouseClick(screen->cartPanel()->payButton(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([this] { return toastText() == "Veuillez d'abord ajouter un article"; }, 10000));
        AppOverlay::dismiss();
        // The articles are taken away while the screen is open. Once the provider is invalidated
        // the screen must follow by itself, and the test waits for its list to become empty before
        // it scans.
        QVERIFY(m_app.cloud().adminPut("/" + m_owner.uid + "/Articles", "null"));
        articleProvider().invalidate();
        QVERIFY(QTest::qWaitFor([&] { return screen->products().isEmpty(); }, 10000));
        // This code belonged to an article a moment ago. With no article left the scan must give
        // the article wording of the notice.
        QTest::keyClicks(screen->searchField(), "CB-1");
        QTest::keyClick(screen->searchField(), Qt::Key_Return);
        QCOMPARE(toastText(), QString::fromUtf8("Aucun article trouvé"));
    }

    // The discount read as a decimal, within 0 and the cart total (100 %).
    void discount_data() {
        // With the cart of 2 x 1000 the limit is 2000, or 100 %. The last column is the field that
        // was not typed in: it follows an accepted entry and is emptied by a refused one.
        QTest::addColumn<bool>("withCart"); // Cable x2: 2000; else an empty cart
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("other"); // the other field's text after
        QTest::newRow("the whole total") << true << "amount"
                                         << "2000" << false << "100.0";
        // Half a unit above the limit. If the text were cut to a whole number it would read as
        // 2000 and pass, so the row shows that the decimals count.
        QTest::newRow("a decimal above the total") << true << "amount"
                                                   << "2000.5" << true << "";
        // The keys come one by one. A lone minus sign must not be refused yet, or the 1 typed
        // after it would stay in the field as a valid discount.
        QTest::newRow("below 0") << true << "amount"
                                 << "-1" << true << "";
        // 12.5 of 2000 is 0.625 %, shown with one decimal as "0.6".
        QTest::newRow("a decimal amount") << true << "amount"
                                          << "12.5" << false << "0.6";
        // Number readers often accept this word. Here it must neither raise the notice nor put a
        // result in the other field.
        QTest::newRow("NaN is no number") << true << "amount"
                                          << "NaN" << false << "";
        QTest::newRow("a decimal above 100 %") << true << "percent"
                                               << "100.5" << true << "";
        QTest::newRow("ten per cent") << true << "percent"
                                      << "10" << false << "200.0";
        // An empty cart has a total of 0, and 0 divided by 0 is no number. The share must read
        // "0.0" all the same.
        QTest::newRow("a share of nothing") << false << "amount"
                                            << "0" << false << "0.0";
    }
    void discount() {
        QFETCH(bool, withCart);
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(bool, refused);
        QFETCH(QString, other);
        Purchase* screen = openRoute();
        QVERIFY(screen);
        if (withCart) {
            screen->tapProduct(0);
            screen->tapProduct(0);
        }
        PurchaseCartPanel* panel = screen->cartPanel();
        QLineEdit* typedIn = field == "amount" ? panel->discountAmountField() : panel->discountPercentField();
        QLineEdit* follows = field == "amount" ? panel->discountPercentField() : panel->discountAmountField();
        QTest::keyClicks(typedIn, typed);
        // Compares both ways: a refused entry must show this notice, and an accepted one must not.
        QCOMPARE(toastText() == "Entrez une remise valide", refused);
        QCOMPARE(follows->text(), other);
        if (refused) {
            QVERIFY(typedIn->text().isEmpty());
            // Emptying the fields is not enough; the cart itself must have dropped the discount,
            // or the payment would still subtract it.
            QCOMPARE(screen->cart().discount(), 0.0);
        }
    }

    // Cable x2, Clou x4 at 250: 3000; paid 1000, due 2000. Stored in the
    // article purchases, the articles' stock raised, the article invoice shown.
    void paymentSavesTheArticlePurchase() {
        // 2 x 1000 for the cable and 4 x 250 for the nails make 3000. 1000 is paid, so 2000 is
        // left due.
        Purchase* screen = openRoute();
        QVERIFY(screen);
        screen->tapProduct(0);
        screen->tapProduct(0);
        QTest::keyClicks(screen->searchField(), "CL-3");
        QTest::keyClick(screen->searchField(), Qt::Key_Return);
        // The scan made the second line with a quantity of 1, and this sets it to 4. The cart is
        // used directly here because the test is about the saving and not about the fields.
        screen->cart().typeQuantity(1, "4");
        screen->cart().addSerial(0, "SN-1");
        screen->chooseSupplier("0505");
        PurchasePaymentPage* page = pay(screen);
        QVERIFY(page);
        QVERIFY(hasLabel(page, QString::fromUtf8("Achat d'articles")));
        // The amount paid opens at 0, all of the payable due.
        QCOMPARE(page->receivedEdit()->text(), QString("0"));
        QCOMPARE(page->dueEdit()->text(), QString("3000.0"));
        QCOMPARE(page->changeEdit()->text(), QString("0"));
        // The field opens with "0". Without selecting it first, the typed amount would be added to
        // that digit instead of replacing it.
        page->receivedEdit()->selectAll();
        QTest::keyClicks(page->receivedEdit(), "1000");
        QCOMPARE(page->dueEdit()->text(), QString("2000.0"));
        // Taken before the click, as the invoice takes the page's place afterwards. The stored
        // purchase has to bear this key, and the second click must not add another one.
        const QString key = page->purchaseKey();
        QTest::mouseClick(page->submitButton(), Qt::LeftButton);
        QTest::mouseClick(page->submitButton(), Qt::LeftButton); // one press, one purchase
        // On a timeout the visible toast is printed with the failure, which usually tells why the
        // purchase was not saved.
        QVERIFY2(QTest::qWaitFor([&] { return qobject_cast<PurchaseArticleInvoice*>(nav()->currentPage()); }, 20000),
                 qPrintable(toastText()));
        const auto* invoice = qobject_cast<PurchaseArticleInvoice*>(nav()->currentPage());
        QCOMPARE(invoice->purchase().invoiceNumber.value_or(QString()), QString("5"));
        const QJsonObject purchases = m_app.cloud().get(url("Purchase Article Transition")).object();
        QCOMPARE(purchases.keys(), QStringList{key});
        const QJsonObject stored = purchases.value(key).toObject();
        QCOMPARE(stored.value("totalAmount").toDouble(), 3000.0);
        QCOMPARE(stored.value("dueAmount").toDouble(), 2000.0);
        QCOMPARE(stored.value("amountReceipt").toDouble(), 1000.0);
        // Stocks go up by the quantities bought and stay text: 10 + 2 = 12 and 10 + 4 = 14. The
        // serial number of the line ends up on the article.
        QCOMPARE(article("a1").value("productStock").toString(), QString("12"));
        QCOMPARE(article("a1").value("serialNumber").toArray(), QJsonArray{"SN-1"});
        QCOMPARE(article("a3").value("productStock").toString(), QString("14"));
        // The supplier's earlier due of 300 grows by the 2000 left unpaid.
        QCOMPARE(m_app.cloud().get(url("Customers/c1")).object().value("due").toString(), QString("2300"));
        // The invoice may appear while the journal still has work to do, so the counter is read
        // only once it is idle. It must have gone up by one, from 5 to 6, in spite of the two
        // clicks.
        QVERIFY(QTest::qWaitFor([] { return CashJournal::instance().isIdle(); }, 30000));
        QCOMPARE(m_app.cloud().get(url("Personal Information")).object().value("purchaseArticleInvoiceCounter").toInt(),
                 6);
    }

    // The walk-in supplier is paid in full or not at all.
    void walkInSupplierPaysInFull() {
        // The record is made by hand and the payment page pushed directly, because the purchase
        // screen asks for a supplier before it pays. Total and line have to agree: 4 x 250 = 1000.
        PurchaseTransactionModel record(QString::fromUtf8("Indéfini"), QStringLiteral("00"),
                                        QString::fromUtf8("Indéfini"), 0.0, QStringLiteral("5"),
                                        QStringLiteral("2026-03-05 14:07:09.123456"));
        ProductModel line;
        line.productName = "Clou";
        line.productCode = "CL-3";
        line.productStock = "4";
        line.productPurchasePrice = "250";
        record.productList = QList<ProductModel>{line};
        record.totalAmount = 1000.0;
        auto* page = new PurchasePaymentPage(record, PurchaseSetup::articles());
        pushPage(nav()->currentPage(), page);
        QCOMPARE(page->receivedEdit()->text(), QString("0"));
        // With 0 paid the whole 1000 would be due, and a guest has no account to carry it. The
        // refusal must come before any purchase is stored, which the empty node below confirms.
        QTest::mouseClick(page->submitButton(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor(
            [this] { return toastText() == QString::fromUtf8("Fonction non autorisé pour un invité"); }, 10000));
        QVERIFY(m_app.cloud().get(url("Purchase Article Transition")).object().isEmpty());
        AppOverlay::dismiss();
        // The same page is used again after the refusal, so a refused press must leave its button
        // working. The full 1000 leaves nothing due and the purchase goes through.
        page->receivedEdit()->selectAll();
        QTest::keyClicks(page->receivedEdit(), "1000");
        QTest::mouseClick(page->submitButton(), Qt::LeftButton);
        QVERIFY2(QTest::qWaitFor([&] { return qobject_cast<PurchaseArticleInvoice*>(nav()->currentPage()); }, 20000),
                 qPrintable(toastText()));
        // The 4 nails of the hand-made line are added to the stock of 10.
        QCOMPARE(article("a3").value("productStock").toString(), QString("14"));
    }

    // The edit screen of a stored article purchase: its lines load, one whose
    // article is gone included; a typed "0" counts one; the save moves the stock.
    void editScreen() {
        // The purchase is put on the server and also handed to the screen, both from the same
        // helper, so what is edited matches what is stored.
        QVERIFY(m_app.cloud().adminPut("/" + m_owner.uid + "/Purchase Article Transition/k4", editedPurchase()));
        // The parsed value is used without a check because the text comes from editedPurchase()
        // and is well-formed JSON.
        const PurchaseArticleTransactionModel purchase =
            PurchaseArticleTransactionModel::fromJson(*parseJson(QByteArrayView(editedPurchase())));
        openPurchaseArticleEditScreen(nav()->currentPage(), "k4", purchase);
        auto* edit = qobject_cast<PurchaseEdit*>(nav()->currentPage());
        QVERIFY(edit);
        QVERIFY(QTest::qWaitFor([&] { return edit->cart().loaded(); }, 15000));
        // The line whose article is gone stays in the purchase and is only named as gone, so the
        // screen has two lines and one name in the notice.
        QCOMPARE(edit->cart().lines().size(), 2);
        QCOMPARE(edit->cart().goneLines(), QStringList{"Vis"});
        QCOMPARE(toastText(), QString::fromUtf8("Supprimé du catalogue entre-temps, stock non mis à jour : Vis."));
        AppOverlay::dismiss();
        // The lines are worth 2 x 1000 + 6 x 500 = 5000, so the stored discount of 500 is 10 %.
        QCOMPARE(edit->cartPanel()->discountAmountField()->text(), QString("500.0"));
        QCOMPARE(edit->cartPanel()->discountPercentField()->text(), QString("10.0"));
        // As on a new purchase, "0" counts one.
        QLineEdit* quantity = edit->cartPanel()->quantityField(0);
        quantity->selectAll();
        QTest::keyClick(quantity, Qt::Key_0);
        QTest::keyClick(quantity, Qt::Key_Return);
        QCOMPARE(edit->cartPanel()->quantityField(0)->text(), QString("1"));
        // The field is asked for again after Return instead of keeping the old pointer, so the
        // test does not depend on the panel keeping the same field for the line.
        quantity = edit->cartPanel()->quantityField(0);
        quantity->selectAll();
        QTest::keyClicks(quantity, "5");
        QTest::keyClick(quantity, Qt::Key_Return);
        edit->pay();
        auto* page = qobject_cast<PurchaseEditPaymentPage*>(nav()->currentPage());
        QVERIFY(page);
        // Paid before 4500, payable 5000 + 3000 − 500: 3000 due.
        QCOMPARE(page->paidEdit()->text(), QString("4500"));
        QCOMPARE(page->dueEdit()->text(), QString("3000.0"));
        // 9000 is above the payable of 7500, so the save must be refused. The valid 3000 set
        // afterwards goes through on the same page.
        page->dueEdit()->setText("9000");
        QTest::mouseClick(page->submitButton(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor(
            [this] { return toastText() == QString::fromUtf8("Montant dû invalide : entre 0 et le total."); }, 10000));
        AppOverlay::dismiss();
        page->dueEdit()->setText("3000");
        QTest::mouseClick(page->submitButton(), Qt::LeftButton);
        QVERIFY2(QTest::qWaitFor([&] { return nav()->currentRouteName() == "/dashBoard"; }, 20000),
                 qPrintable(toastText()));
        // Only the difference moves the stock. The purchase had 2 cables and now has 5, so 10 + (5
        // - 2) = 13, and not 15.
        QCOMPARE(article("a1").value("productStock").toString(), QString("13"));
        QCOMPARE(m_app.cloud().get(url("Articles")).object().size(), 3); // "Vis" is not made again
        const QJsonObject rewritten = m_app.cloud().get(url("Purchase Article Transition/k4")).object();
        // What was paid stays at 4500 and the rest of the new payable becomes due. Both lines are
        // written back, the one without an article included.
        QCOMPARE(rewritten.value("dueAmount").toDouble(), 3000.0);
        QCOMPARE(rewritten.value("amountReceipt").toDouble(), 4500.0);
        QCOMPARE(rewritten.value("productList").toArray().size(), 2);
        // The purchase had nothing due before and has 3000 now, so the supplier's 300 becomes
        // 3300.
        QCOMPARE(m_app.cloud().get(url("Customers/c1")).object().value("due").toString(), QString("3300"));
    }

    // Pictures of the screen with a cart and of its payment page, when asked for.
    void screenshots_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1366x768") << QSize(1366, 768);
        QTest::newRow("1920x1080") << QSize(1920, 1080);
    }
    void screenshots() {
        QFETCH(QSize, size);
        // Without the variable the row is skipped before the window is touched. The folder must
        // exist already, because saving a picture does not create it and a failed save fails the
        // row.
        const QString shots = qEnvironmentVariable("TINDREL_SHOTS");
        if (shots.isEmpty())
            QSKIP("TINDREL_SHOTS names no folder");
        const QSize before = m_window.size();
        m_window.resize(size);
        Purchase* screen = openRoute();
        QVERIFY(screen);
        // 2 x 1000 + 500 + 250 = 2750, less the discount of 250 makes 2500. The 1500 paid further
        // down leaves 1000 due.
        screen->tapProduct(0);
        screen->tapProduct(0);
        screen->tapProduct(1);
        screen->tapProduct(2);
        screen->cart().addSerial(0, "SN-1");
        screen->chooseSupplier("0505");
        QTest::keyClicks(screen->cartPanel()->discountAmountField(), "250");
        QTest::qWait(400);
        const QString tag = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        QVERIFY(m_window.grab().save(shots + "/article_purchase_" + tag + ".png"));
        PurchasePaymentPage* page = pay(screen);
        QVERIFY(page);
        page->receivedEdit()->selectAll();
        QTest::keyClicks(page->receivedEdit(), "1500");
        QTest::qWait(400);
        QVERIFY(m_window.grab().save(shots + "/article_purchase_payment_" + tag + ".png"));
        QTest::mouseClick(page->cancelButton(), Qt::LeftButton);
        // The edit screen of a stored purchase, one of whose articles is gone.
        QVERIFY(m_app.cloud().adminPut("/" + m_owner.uid + "/Purchase Article Transition/k4", editedPurchase()));
        openPurchaseArticleEditScreen(
            nav()->currentPage(), "k4",
            PurchaseArticleTransactionModel::fromJson(*parseJson(QByteArrayView(editedPurchase()))));
        auto* edit = qobject_cast<PurchaseEdit*>(nav()->currentPage());
        QVERIFY(edit);
        QVERIFY(QTest::qWaitFor([&] { return edit->cart().loaded(); }, 15000));
        // Takes away the notice about the article that is gone, which would otherwise cover part
        // of the picture.
        AppOverlay::dismiss();
        QTest::qWait(400);
        QVERIFY(m_window.grab().save(shots + "/article_purchase_edit_" + tag + ".png"));
        // Leaves the edit screen without saving, then the shared window gets its former size back
        // for the next row.
        edit->cancel();
        m_window.resize(before);
    }

    // Sub-users: a role without the article purchase entry is refused at the
    // route; a role with the article purchase entries only buys articles.
    void subUsers() {
        // This role may buy products, and it is still refused at the article route: the two
        // permissions are separate, and one does not stand for the other.
        UserRoleModel seller;
        seller.salePermission = true;
        seller.purchasePermission = true;
        seller.userTitle = "Vendeur";
        seller.userRoleName = "ventes";
        // Both accounts are made before the first change of account, while the owner is still
        // signed in.
        RoleChange made = awaitTask(createSubUser("vendeur@tindrel.test", "motdepasse", seller));
        QVERIFY2(made.ok(), qPrintable(roleChangeText(made)));
        UserRoleModel buyer;
        buyer.purchaseArticlePermission = true;
        buyer.purchaseArticleListPermission = true;
        buyer.userTitle = "Acheteur";
        buyer.userRoleName = "articles";
        made = awaitTask(createSubUser("articles@tindrel.test", "motdepasse", buyer));
        QVERIFY2(made.ok(), qPrintable(roleChangeText(made)));

        QVERIFY(signInSubUser("vendeur@tindrel.test"));
        // The data is written and the providers invalidated again, so that everything is read
        // under the new account and not taken from what the owner had loaded.
        init();
        // The route is opened by hand here. openRoute() waits for a purchase screen, which is just
        // what must not appear.
        nav()->replaceAll(QStringLiteral("/purchase_article"));
        // The refusal is recognised by the object name of its label, and the check below adds that
        // no purchase screen stands behind it.
        QVERIFY(QTest::qWaitFor([&] { return nav()->currentPage()->findChild<QLabel*>("refusedText"); }, 10000));
        QVERIFY(!screenOf<Purchase>(nav()->currentPage()));
        QCOMPARE(nav()->currentPage()->findChild<QLabel*>("refusedText")->text(),
                 QString::fromUtf8("Accès non autorisé !"));

        QVERIFY(signInSubUser("articles@tindrel.test"));
        // Needed again for the second account, for the same reason as for the first.
        init();
        Purchase* screen = openRoute();
        QVERIFY(screen);
        // The add-article form needs the article entry, which this role has not.
        QTest::mouseClick(screen->addProductButton(), Qt::LeftButton);
        QCOMPARE(toastText(), QString::fromUtf8("Accès refusé"));
        AppOverlay::dismiss();
        // The heading and the two categories make 3. Had this role been unable to read the
        // categories, the two names would be absent.
        QCOMPARE(screen->categoryList()->count(), 3); // the categories are read under this role
        screen->tapProduct(0);
        screen->chooseSupplier("0505");
        PurchasePaymentPage* page = pay(screen);
        QVERIFY(page);
        page->receivedEdit()->selectAll();
        QTest::keyClicks(page->receivedEdit(), "1000");
        QTest::mouseClick(page->submitButton(), Qt::LeftButton);
        QVERIFY2(QTest::qWaitFor([&] { return qobject_cast<PurchaseArticleInvoice*>(nav()->currentPage()); }, 20000),
                 qPrintable(toastText()));
        // Read with the owner's token, so the check does not depend on what the buyer may see. The
        // purchase is in the owner's shop, with the role's title as the seller.
        const QJsonObject purchases = m_app.cloud().get(url("Purchase Article Transition")).object();
        QCOMPARE(purchases.size(), 1);
        QCOMPARE(purchases.begin()->toObject().value("sellerName").toString(), QString("Acheteur"));
        // One cable was bought: 10 + 1 = 11. A role limited to article purchases can therefore
        // still raise the stock through one.
        QCOMPARE(article("a1").value("productStock").toString(), QString("11"));
    }

private:
    Navigator* nav() const { return m_root->navigator(); }
    // Builds the address of a node in the owner's shop. The owner's token is used whoever is
    // signed in.
    QUrl url(const QString& path) { return m_app.cloud().dbUrl(m_owner.uid + "/" + path, m_owner.idToken); }
    // Reads the article from the server and not from the provider, so the tests see what was
    // really stored.
    QJsonObject article(const QString& key) { return m_app.cloud().get(url("Articles/" + key)).object(); }

    // Gives an empty text when no toast is visible. The const_cast only serves to pass the window,
    // const in this method, to instance().
    QString toastText() const {
        AppOverlay* overlay = AppOverlay::instance(const_cast<QWidget*>(static_cast<const QWidget*>(&m_window)));
        return overlay && overlay->toastVisible() ? overlay->toastText() : QString();
    }

    // The password has to be the one subUsers() creates its accounts with. The owner's uid says
    // which shop the sub-user belongs to.
    bool signInSubUser(const QString& email) { return m_app.signInSubUser(email, "motdepasse", m_owner.uid); }

    // An article purchase as stored: Cable HDMI x2 and Vis x6 (an article no
    // longer listed), discount 500, total 4500, paid in full.
    static QByteArray editedPurchase() {
        // The figures have to fit together, because editScreen() computes from them: 2 x 1000 + 6
        // x 500 = 5000, less 500 is 4500, all received and nothing due.
        QJsonObject stored{{"customerName", kLongSupplier},
                           {"customerPhone", "0505"},
                           {"customerType", "Fournisseur"},
                           {"invoiceNumber", "4"},
                           {"purchaseDate", "2026-03-05 14:07:09.123456"},
                           {"discountAmount", 500},
                           {"totalAmount", 4500},
                           {"amountReceipt", 4500},
                           {"dueAmount", 0},
                           {"returnAmount", 0},
                           {"sellerName", "Admin"},
                           {"isPaid", true},
                           {"paymentType", QString::fromUtf8("Espèce (Cash)")}};
        // The first line matches an article by its code. The second has a code that kArticles does
        // not contain, which makes it the line that is gone. Quantities and prices are text, as in
        // the articles, while the amounts above are numbers.
        stored["productList"] = QJsonArray{QJsonObject{{"productName", "Cable HDMI"},
                                                       {"productCode", "CB-1"},
                                                       {"productStock", "2"},
                                                       {"productUnit", "pc"},
                                                       {"productPurchasePrice", "1000"}},
                                           QJsonObject{{"productName", "Vis"},
                                                       {"productCode", "VS-9"},
                                                       {"productStock", "6"},
                                                       {"productUnit", "boîte"},
                                                       {"productPurchasePrice", "500"}}};
        return QJsonDocument(stored).toJson(QJsonDocument::Compact);
    }

    // Goes straight to the route, replacing the whole stack, so each call gives a fresh screen
    // with an empty cart. Null means that no purchase screen came within 5 s or that it did not
    // finish loading within another 15 s; callers check for it.
    Purchase* openRoute() {
        nav()->replaceAll(QStringLiteral("/purchase_article"));
        Purchase* screen = nullptr;
        if (!QTest::qWaitFor(
                [&] {
                    screen = screenOf<Purchase>(nav()->currentPage());
                    return screen != nullptr;
                },
                5000))
            return nullptr;
        if (!QTest::qWaitFor([&] { return screen->isLoaded(); }, 15000))
            return nullptr;
        return screen;
    }

    // Clicks the pay button and waits up to 10 s for the payment page. A refused payment gives
    // null only after that time, so tests that expect a refusal click the button themselves.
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

    // The declaration order decides the end: the window is destroyed before the harness, and MyApp
    // with it as its child, so the server is still there while the frame is taken down.
    AppHarness m_app;
    CloudFixture::Account m_owner;
    QWidget m_window;
    MyApp* m_root = nullptr;
};

// The application object is made first and the test object after it, as its QWidget member
// requires. The moc file is included because the class is declared in this source file.
QTEST_MAIN(TestArticlePurchaseScreen)
#include "tst_article_purchase_screen.moc"
