/*
 * Drives the point of sale screen as a seller would, with scans, taps, typed discounts and button
 * clicks, against products, categories, parties and a profile stored once in a cloud fixture. The
 * navigator builds the point of sale for its own route and a blank page for other routes, and
 * keeps the last route and argument. Payment, proforma and serial picker pages are replaced by
 * openers that record what they receive, and a test plays their part by calling the stored
 * callbacks. Because the stored data is shared, a test that changes it must put it back; cleanup
 * restores the role, window size, recorded calls and page stack.
 */
#include "app_harness.h"
#include "core/session.h"
#include "core/util/json.h"
#include "model/party_rules.h"
#include "provider/providers.h"
#include "screens/pos_sale/pos_sale_screen.h"
#include "screens/product/add_product.h"
#include "screens/product/product_form_kit.h"
#include "screens/sale_hooks/sale_hooks.h"
#include "shell/frame/navigator.h"
#include "shell/overlay/app_overlay.h"
#include "test_window.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

using namespace tindrel;
using namespace tindrel::shell;
using namespace std::chrono_literals;

namespace {

// The dealer and purchase prices are fixed at 950 and 500, the same for each product. The
// wholesale price is 900 unless given, and an empty text makes a product without one; serial
// numbers turn it into a product that goes through the picker.
Json productJson(const QString& name, const QString& code, const QString& category, const QString& stock,
                 const QString& sale, const QString& wholesale = QStringLiteral("900"),
                 const QStringList& serials = {}) {
    ProductModel p;
    p.productName = name;
    p.productCode = code;
    p.productCategory = category;
    p.productStock = stock;
    p.productSalePrice = sale;
    p.productWholeSalePrice = wholesale;
    p.productDealerPrice = QStringLiteral("950");
    p.productPurchasePrice = QStringLiteral("500");
    p.serialNumber = serials;
    return p.toJson();
}

// Each party gets the same due of 2500, which the customer list test expects to see once a
// customer is chosen.
Json party(const QString& name, const QString& phone, const QString& type) {
    CustomerModel c;
    c.customerName = name;
    c.phoneNumber = phone;
    c.type = type;
    c.dueAmount = QStringLiteral("2500");
    return c.toJson();
}

// The two names lie on either side of the length at which the list shortens a name. The first 25
// characters of this one are "Etablissements Kouassi et".
const QString kForty = QStringLiteral("Etablissements Kouassi et Freres Associes"); // 41
const QString kThirty = QStringLiteral("Boutique du Marche de Treichvi");           // 30

// One recorded opening of the payment page or of the proforma editor; the proforma flag tells
// which. For a payment readOnly has no meaning and is stored as false. Calling onClosed with a
// result stands for the user closing that page.
struct PaymentCall {
    SaleTransactionModel record;
    QString proformaKey;
    sales::ClosedFn onClosed;
    bool proforma = false;
    bool readOnly = true;
};

} // namespace

// The point of sale against tindrel-cloud: the scanner path, the grid's
// search and categories, the customer list, the permissions, the width, and
// what Paiement, Proforma and a serial product hand to the pages they open.
class TestPosSaleScreen : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY2(m_app.start(), qPrintable(m_app.errorString()));
        // Stands in for the application's route table. Recording the name and argument lets a test
        // check where a button leads without building the target page.
        m_nav = new Navigator(
            [this](const QString& name, const QVariant& argument) -> QWidget* {
                m_lastRoute = name;
                m_lastArgument = argument;
                if (name == QLatin1String("/posSale"))
                    return new PosSale;
                return new QWidget;
            },
            &m_window);
        m_nav->setAnimated(false);
        m_nav->pushPage(new QWidget);
        showWithOverlay(m_window, {1366, 768}, m_nav);
        // Keyboard focus needs an active window, and the scanner tests depend on which widget has
        // the focus.
        m_window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&m_window));
        m_owner = m_app.signInNewOwner();
        QVERIFY2(m_owner.valid(), qPrintable(m_app.errorString()));
        CloudRequest::config().timeout = 2500ms;

        Json products = Json::object();
        // The keys p0 to p5 fix the order of the product list, and reloadKeepsTheCart relies on
        // "Riz" being at index 2.
        products["p0"] = productJson(QString::fromUtf8("Eau minérale"), "A100", "Boissons", "10", "300");
        // Each product covers a case: p1 has its category in lower case and no wholesale price,
        // the code of p2 contains "EAU", p3 has no stock, p4 has a retail price of 0 and p5 has
        // serial numbers.
        products["p1"] = productJson("Jus de bissap", "B200", "boissons", "3", "500", "");
        products["p2"] = productJson("Riz", "EAU9", QString::fromUtf8("Épicerie"), "50", "1500");
        products["p3"] = productJson("Savon", "C300", QString::fromUtf8("Hygiène"), "0", "250");
        products["p4"] = productJson("Offert", "D400", "Boissons", "5", "0");
        products["p5"] =
            productJson(QString::fromUtf8("Téléphone"), "T500", "Boissons", "4", "90000", "85000", {"S1", "S2", "S3"});
        QCOMPARE(m_app.cloud().put(url("Products"), dumpJson(products)).status, 200);
        Json categories = Json::object();
        // "Boissons" is stored twice on purpose, under c0 and c3, for the check that the panel
        // lists it once.
        for (const char* name : {"Boissons", "Épicerie", "Hygiène", "Boissons"})
            categories[QStringLiteral("c%1").arg(categories.size()).toStdString()] =
                Json::object({{"categoryName", Json(name)}});
        QCOMPARE(m_app.cloud().put(url("Categories"), dumpJson(categories)).status, 200);
        Json parties = Json::object();
        parties["a"] = party(kForty, "0700000001", QString::fromUtf8("Détaillant"));
        parties["b"] = party(kThirty, "0700000002", "Grossiste");
        // The supplier's phone is stored with blanks, so that customerList can check the form of
        // the numbers handed to the party form.
        parties["c"] = party("Fournisseur Diallo", "05 05 05", "Fournisseur");
        QCOMPARE(m_app.cloud().put(url("Customers"), dumpJson(parties)).status, 200);
        QCOMPARE(m_app.cloud()
                     .put(url("Personal Information"),
                          "{\"companyName\":\"Boutique Awa\",\"invoiceCounter\":42,\"phoneNumber\":\"0700\"}")
                     .status,
                 200);
        invalidateShopLists();

        // The openers stay in place for the whole run. The two flags that end each record are
        // proforma and readOnly, in that order.
        sales::setSalePaymentOpener(
            [this](QWidget*, SaleTransactionModel record, QString key, sales::ClosedFn onClosed) {
                m_calls.append({std::move(record), std::move(key), std::move(onClosed), false, false});
            });
        sales::setProformaEditorOpener(
            [this](QWidget*, SaleTransactionModel record, QString key, bool readOnly, sales::ClosedFn onClosed) {
                m_calls.append({std::move(record), std::move(key), std::move(onClosed), true, readOnly});
            });
        // The submit callback is kept instead of called, so a test can look at the cart while the
        // picker counts as open and then choose the numbers itself.
        sales::setSerialPickerOpener([this](QWidget*, sales::SerialPickerVariant variant, ProductModel p,
                                            QStringList lineSerials, std::function<void(QStringList)> onSubmit) {
            m_pickerVariant = variant;
            m_pickerProduct = p.productCode;
            m_pickerLineSerials = lineSerials;
            m_pickerSubmit = std::move(onSubmit);
        });
    }

    void cleanup() {
        QVERIFY(m_app.cloud().clearFaults());
        // Tests change single permissions on the shared session; the next one must start from the
        // owner's rights again.
        session().finalUserRoleModel = UserRoleModel::ownerRole();
        m_calls.clear();
        // Set to null so that a test finding a callback here knows that its own tap opened the
        // picker. Clearing the calls does the same for the payment and proforma counts.
        m_pickerSubmit = nullptr;
        m_window.resize(1366, 768);
        while (m_nav->depth() > 1)
            m_nav->pop();
        m_nav->disposeRemovedPages();
        AppOverlay::dismiss();
    }

    // What a scanner does: the code's characters, then Enter. Found or not,
    // the field ends empty and keeps the focus for the next article.
    void scannedCode_data() {
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QStringList>("lineCodes");
        QTest::addColumn<QList<qint64>>("quantities");
        QTest::addColumn<QString>("notice");
        QTest::newRow("found") << QStringList{"A100"} << QStringList{"A100"} << QList<qint64>{1} << QString();
        // The code must match in its case as well: the product is "A100", so "a100" is not found.
        QTest::newRow("not found") << QStringList{"a100"} << QStringList{} << QList<qint64>{}
                                   << QString::fromUtf8("Pas trouvé");
        QTest::newRow("twice raises the line")
            << QStringList{"A100", "B200", "A100"} << QStringList{"A100", "B200"} << QList<qint64>{2, 1} << QString();
        // A code adds even a product out of stock or with no price at the type.
        QTest::newRow("out of stock by code")
            << QStringList{"C300", "D400"} << QStringList{"C300", "D400"} << QList<qint64>{1, 1} << QString();
        // B200 has 3 in stock, so the fourth scan leaves the line at 3 and shows the notice. The
        // limit acts when a line is raised; the row above shows that the first scan of C300 is
        // accepted with a stock of 0.
        QTest::newRow("past the stock") << QStringList{"B200", "B200", "B200", "B200"} << QStringList{"B200"}
                                        << QList<qint64>{3} << QStringLiteral("Rupture de stock");
    }
    // The rows give codes to scan in order, then the lines, quantities and notice expected at the
    // end. A row without a notice does not check the toast at all.
    void scannedCode() {
        QFETCH(QStringList, codes);
        QFETCH(QStringList, lineCodes);
        QFETCH(QList<qint64>, quantities);
        QFETCH(QString, notice);
        PosSale* pos = open();
        QTRY_VERIFY(pos->searchField()->hasFocus());
        // Clears what opening the screen may have shown, so the toast read at the end comes from
        // the scans.
        AppOverlay::dismiss();
        for (const QString& code : codes) {
            // The keys go to whatever widget has the focus, as with a real scanner. If the field
            // lost it after one code, the next would be typed elsewhere and the test would fail.
            QTest::keyClicks(QApplication::focusWidget(), code);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QCOMPARE(pos->searchField()->text(), QString());
            QVERIFY(pos->searchField()->hasFocus());
        }
        QStringList got;
        QList<qint64> gotQuantities;
        for (const AddToCartModel& line : pos->cart().lines()) {
            // The line's productId is a JSON value, so it is turned into text before it can be
            // compared with the code.
            got << textualForm(*line.productId);
            gotQuantities << line.quantity;
        }
        QCOMPARE(got, lineCodes);
        QCOMPARE(gotQuantities, quantities);
        QCOMPARE(pos->shownLineCount(), int(lineCodes.size()));
        if (!notice.isEmpty())
            QCOMPARE(AppOverlay::instance(&m_window)->toastText(), notice);
        QCOMPARE(pos->searchText(), QString());
        // A tap on a card gives the focus back to the field too.
        pos->serviceField()->setFocus();
        QVERIFY(!pos->searchField()->hasFocus());
        // This adds a line for "Riz" to the cart, which is why it comes after the cart has been
        // compared.
        pos->tapProduct(indexOf(pos, "Riz"));
        QVERIFY(pos->searchField()->hasFocus());
    }

    // A scan while the products still load: told, and the field is left empty
    // so the next scan is not spoilt.
    void scanBeforeTheProducts() {
        // Delays the products by 1500 ms, under the request timeout of 2500 ms, so they arrive
        // after the first scan and still load.
        QVERIFY(m_app.cloud().delayRequests("database", "Products", 1500) > 0);
        // Built by hand because open() waits for the products, and the point here is to scan
        // before they are there.
        auto* pos = new PosSale;
        m_nav->pushPage(pos);
        QTRY_VERIFY(pos->contentScroll()->isVisible());
        QTRY_VERIFY(pos->searchField()->hasFocus());
        QVERIFY(pos->products().isEmpty());
        QTest::keyClicks(pos->searchField(), "A100");
        QTest::keyClick(pos->searchField(), Qt::Key_Enter); // the keypad's Enter
        QCOMPARE(AppOverlay::instance(&m_window)->toastText(), QString::fromUtf8("Aucun produit trouvé"));
        QCOMPARE(pos->searchField()->text(), QString());
        QVERIFY(pos->searchField()->hasFocus());
        QVERIFY(pos->cart().lines().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(pos->isLoaded(), 10000);
        // The same code again, now that the list is loaded: it adds one line, which shows that
        // nothing of the early scan was left in the field.
        QTest::keyClicks(pos->searchField(), "A100");
        QTest::keyClick(pos->searchField(), Qt::Key_Return);
        QCOMPARE(pos->cart().lines().size(), 1);
    }

    // The grid: the text matches the code as typed or the name in any case;
    // a category shows all of itself whatever was typed; typing returns to every category.
    void searchAndCategory_data() {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("shown");
        const QString all = QString::fromUtf8("Catégories");
        // "Offert" is missing because its retail price is 0, while "Savon" is offered although its
        // stock is 0: the grid filters on the price and not on the stock.
        QTest::newRow("everything offered") << "" << all << QString::fromUtf8("Détaillant")
                                            << QStringList{QString::fromUtf8("Eau minérale"), "Jus de bissap", "Riz",
                                                           "Savon", QString::fromUtf8("Téléphone")};
        // The name is compared with the trimmed text, so "eau" finds "Eau minérale". The code is
        // compared with the blanks kept, so "  EAU " does not match "EAU9" and "Riz" stays out.
        QTest::newRow("name trimmed in any case, code with its blanks")
            << "  EAU " << all << QString::fromUtf8("Détaillant") << QStringList{QString::fromUtf8("Eau minérale")};
        QTest::newRow("name or code") << "EAU" << all << QString::fromUtf8("Détaillant")
                                      << QStringList{QString::fromUtf8("Eau minérale"), "Riz"};
        // In lower case the text misses the code "EAU9", and no product name contains it, so the
        // grid is empty.
        QTest::newRow("code in its own case") << "eau9" << all << QString::fromUtf8("Détaillant") << QStringList{};
        // The text "riz" would leave a single product of another category; the category wins and
        // shows its own. "Jus de bissap" is among them although its category is stored as
        // "boissons".
        QTest::newRow("category ignores the text, any case")
            << "riz"
            << "Boissons" << QString::fromUtf8("Détaillant")
            << QStringList{QString::fromUtf8("Eau minérale"), "Jus de bissap", QString::fromUtf8("Téléphone")};
        // "Offert" appears here because it has a wholesale price of 900, although its retail price
        // is 0. "Jus de bissap" is the opposite case, with a retail price of 500 and no wholesale
        // one.
        QTest::newRow("no wholesale price: offered at the retail one")
            << ""
            << "Boissons"
            << "Grossiste"
            << QStringList{QString::fromUtf8("Eau minérale"), "Jus de bissap", "Offert",
                           QString::fromUtf8("Téléphone")};
    }

    // A product without a wholesale price sells to a wholesale customer at its
    // retail price, never at 0, and the seller is told which one.
    void retailPriceFallbackNamed() {
        PosSale* pos = open();
        pos->chooseCustomerType("Grossiste");
        pos->tapProduct(indexOf(pos, "Jus de bissap"));
        QCOMPARE(pos->cart().lines().size(), 1);
        // subTotal is the price of one piece: the empty wholesale price gives way to the retail
        // 500.
        QCOMPARE(textualForm(*pos->cart().lines().first().subTotal), QString("500"));
        QCOMPARE(AppOverlay::instance(&m_window)->toastText(),
                 QString::fromUtf8("Pas de prix Grossiste pour « Jus de bissap » : ajouté au prix de détail."));
    }
    void searchAndCategory() {
        QFETCH(QString, search);
        QFETCH(QString, category);
        QFETCH(QString, type);
        QFETCH(QStringList, shown);
        PosSale* pos = open();
        // Changing the type empties the cart and shows a notice, so it is done only when the row
        // asks for another type than the current one.
        if (type != pos->cart().customerType())
            pos->chooseCustomerType(type);
        // The text is set before the category is chosen, because typing afterwards would return to
        // every category, as the end of this test checks.
        pos->searchField()->setText(search);
        if (category != QString::fromUtf8("Catégories")) {
            const auto items = pos->categoryList()->findItems(category, Qt::MatchExactly);
            QCOMPARE(items.size(), 1);
            // Choosing an entry from code does not send the signal of a mouse click, so it is
            // emitted here with the one item that matches.
            emit pos->categoryList()->itemClicked(items.first());
        }
        QCOMPARE(pos->selectedCategory(), category);
        QCOMPARE(names(pos), shown);
        // Typing again returns to every category and filters by the text.
        QTest::keyClicks(pos->searchField(), "x");
        QCOMPARE(pos->selectedCategory(), QString::fromUtf8("Catégories"));
        QCOMPARE(pos->categoryList()->currentItem()->text(), QString::fromUtf8("Catégories"));
    }

    // The four stored categories give three entries since the double "Boissons" is listed once.
    // "Catégories" stands first and means no category filter.
    void categoryPanelEntries() {
        PosSale* pos = open();
        QStringList entries;
        for (int i = 0; i < pos->categoryList()->count(); ++i)
            entries << pos->categoryList()->item(i)->text();
        QCOMPARE(entries, (QStringList{QString::fromUtf8("Catégories"), "Boissons", QString::fromUtf8("Épicerie"),
                                       QString::fromUtf8("Hygiène")}));
    }

    // Suppliers are left out of the list but their phones go to the party form;
    // a long name is cut to 25 characters, one of 30 shows whole.
    void customerList() {
        PosSale* pos = open();
        QComboBox* box = pos->customerBox();
        QStringList labels, values;
        for (int i = 0; i < box->count(); ++i) {
            labels << box->itemText(i);
            values << box->itemData(i).toString();
        }
        // The first entry stands for no chosen customer. The long name becomes "Etablissements
        // Kouassi et 0700000001", while the 30 characters of the other stay whole.
        QCOMPARE(labels, (QStringList{QString::fromUtf8("Indéfini"), kForty.left(25) + " 0700000001",
                                      kThirty + " 0700000002"}));
        // The entry's data is the full phone number, by which the customer is found again, and not
        // the label, which may be shortened.
        QCOMPARE(values, (QStringList{QString::fromUtf8("Indéfini"), "0700000001", "0700000002"}));
        QCOMPARE(box->currentText(), QString::fromUtf8("Indéfini"));

        // A wholesale customer re-prices: the cart empties, the type follows.
        pos->tapProduct(indexOf(pos, "Riz"));
        // activated is the signal for a choice made by the user; setting the index from code would
        // not send it. Index 2 is the wholesale customer.
        emit box->activated(2);
        QCOMPARE(pos->cart().customerType(), QString("Grossiste"));
        QCOMPARE(pos->typeBox()->currentText(), QString("Grossiste"));
        QVERIFY(pos->cart().lines().isEmpty());
        // The due is shown as stored, without the blank between thousands that the cart's total
        // has.
        QCOMPARE(pos->dueText(), QString("XOF 2500"));

        session().finalUserRoleModel.partiesPermission = true;
        pos->addPartyButton()->click();
        QCOMPARE(m_lastRoute, QString("/addCustomer"));
        const QVariantMap argument = m_lastArgument.toMap();
        QCOMPARE(argument.value("kindWord").toString(), QString("Acheteur"));
        // The phones are handed over in the form phoneCompareKey gives, so the blanks in the
        // supplier's "05 05 05" do not hide a duplicate. The count of 3 is the two customers and
        // the supplier.
        QVERIFY(argument.value("knownPhones").toStringList().contains(phoneCompareKey(u"05 05 05")));
        QCOMPARE(argument.value("knownPhones").toStringList().size(), 3);
    }

    // Lines, not quantities.
    void articleTotalCountsLines() {
        PosSale* pos = open();
        // Five taps on one product raise a single line: 5 x 300 = 1 500 on the line, and still one
        // article.
        for (int i = 0; i < 5; ++i)
            pos->tapProduct(indexOf(pos, QString::fromUtf8("Eau minérale")));
        QCOMPARE(pos->cart().lines().first().quantity, 5);
        QCOMPARE(pos->articleTotalText(), QString("Article total: 1"));
        QCOMPARE(pos->quantityField(0)->text(), QString("5"));
        QCOMPARE(pos->lineTotalText(0), QString("1 500"));
        pos->tapProduct(indexOf(pos, "Riz"));
        QCOMPARE(pos->articleTotalText(), QString("Article total: 2"));
        // Two lines of 1 500: five Eau minérale at 300 and one Riz at 1 500.
        QCOMPARE(pos->totalText(), QString("XOF 3 000"));
        pos->removeButton(0)->click();
        QCOMPARE(pos->articleTotalText(), QString("Article total: 1"));
        // The remaining line has moved up to position 0. Its 1 500 is the price of "Riz", which
        // happens to equal the total of the removed line.
        QCOMPARE(pos->lineTotalText(0), QString("1 500"));
        QCOMPARE(pos->shownLineCount(), 1);
    }

    // Riz (1500) in the cart, the discount typed in its field, then Eau
    // minérale (300) added: a percentage follows the sum, an amount stays. A
    // change of customer type then empties the cart, clears both discount
    // fields and tells the seller, so the total is never below 0.
    void discountThroughTypeChange_data() {
        QTest::addColumn<bool>("percent");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("amountAfterAdd");
        QTest::addColumn<QString>("totalAfterAdd");
        // 10 % of 1 500 + 300 = 1 800 is 180, so 1 620 remain. The 150 worked out while only "Riz"
        // was in the cart must not stay in the amount field.
        QTest::newRow("10 %") << true << "10"
                              << "180.0"
                              << "XOF 1 620";
        // The typed amount does not follow the sum: 1 800 - 1 000 = 800.
        QTest::newRow("an amount of 1000") << false << "1000"
                                           << "1000"
                                           << "XOF 800";
    }

    void discountThroughTypeChange() {
        QFETCH(bool, percent);
        QFETCH(QString, typed);
        QFETCH(QString, amountAfterAdd);
        QFETCH(QString, totalAfterAdd);
        PosSale* pos = open();
        pos->tapProduct(indexOf(pos, "Riz"));
        // Typed while the cart holds only "Riz", so that the product added next changes the sum
        // under an existing discount.
        QTest::keyClicks(percent ? pos->discountPercentField() : pos->discountAmountField(), typed);
        pos->tapProduct(indexOf(pos, QString::fromUtf8("Eau minérale")));
        QCOMPARE(pos->discountAmountField()->text(), amountAfterAdd);
        QCOMPARE(pos->totalText(), totalAfterAdd);

        pos->chooseCustomerType("Grossiste");
        QVERIFY(pos->cart().lines().isEmpty());
        QCOMPARE(pos->discountAmountField()->text(), QString());
        QCOMPARE(pos->discountPercentField()->text(), QString());
        QCOMPARE(pos->totalText(), QString("XOF 0"));
        QCOMPARE(AppOverlay::instance(&m_window)->toastText(),
                 QString::fromUtf8("Type de client changé : le panier a été vidé et la remise effacée."));
        // Refilled at the new type: no discount left over.
        pos->tapProduct(indexOf(pos, "Riz"));
        // 900 is the wholesale price of "Riz". A kept amount of 1 000 would have taken the total
        // below 0 here.
        QCOMPARE(pos->totalText(), QString("XOF 900"));
    }

    void permissionsRefused_data() {
        QTest::addColumn<bool>("parties");
        QTest::addColumn<bool>("products");
        QTest::newRow("no parties") << false << true;
        QTest::newRow("no products") << true << false;
    }
    // The rights are changed after the screen has opened, so the buttons have to look at them when
    // clicked and not when built.
    void permissionsRefused() {
        QFETCH(bool, parties);
        QFETCH(bool, products);
        PosSale* pos = open();
        session().finalUserRoleModel.partiesPermission = parties;
        session().finalUserRoleModel.productPermission = products;
        // The depth is taken with the screen already open; a refused click must leave it as it is.
        const int depth = m_nav->depth();
        QList<QPushButton*> refused;
        if (!parties)
            refused << pos->addPartyButton();
        if (!products)
            refused << pos->addProductButton() << pos->emptyGridAddButton();
        for (QPushButton* button : refused) {
            // The same words are expected for both product buttons, so an old toast is removed
            // first; otherwise it could satisfy the check for the second one.
            AppOverlay::dismiss();
            button->click();
            QCOMPARE(AppOverlay::instance(&m_window)->toastText(), QString::fromUtf8("Accès refusé"));
            QCOMPARE(m_nav->depth(), depth);
        }
        // The allowed one opens its form.
        if (products) {
            pos->addProductButton()->click();
            // The product form is opened as a real page, so its type can be checked. The party
            // form goes through a route that yields a blank page here, which leaves only the depth
            // to compare.
            QVERIFY(qobject_cast<AddProduct*>(m_nav->currentPage()));
            m_nav->pop();
        } else {
            pos->addPartyButton()->click();
            QCOMPARE(m_nav->depth(), depth + 1);
        }
    }

    // The content does not shrink below its minimum width, so a window of 1000 has to scroll
    // sideways, and at 1366 the bar must go away again. The short waits let the layout settle
    // after a resize.
    void narrowWindowScrollsSideways() {
        m_window.resize(1000, 700);
        PosSale* pos = open();
        QTest::qWait(50);
        QVERIFY(pos->content()->width() >= PosSale::kMinContentWidth);
        QScrollBar* bar = pos->contentScroll()->horizontalScrollBar();
        QVERIFY(bar->isVisible());
        QVERIFY(bar->maximum() > 0);
        m_window.resize(1366, 768);
        QTest::qWait(50);
        QVERIFY(!bar->isVisible());
    }

    // Paiement hands the cart's record with the profile's counter and no
    // proforma key; "OK" empties the cart 50 ms later, anything else keeps it.
    void paymentGetsTheRecord_data() {
        // Only the result "OK" empties the cart; an empty result stands for the other ways of
        // leaving the payment page.
        QTest::addColumn<QString>("result");
        QTest::addColumn<bool>("emptied");
        QTest::newRow("ticket printed") << "OK" << true;
        QTest::newRow("invoice or closed") << "" << false;
    }
    void paymentGetsTheRecord() {
        QFETCH(QString, result);
        QFETCH(bool, emptied);
        PosSale* pos = open();
        // The number comes from the invoiceCounter of 42 in the stored profile, and the record
        // below carries it as text.
        QCOMPARE(pos->invoiceText(), QString("#42"));
        QCOMPARE(pos->welcomeText(), QString("Bienvenue Boutique Awa"));
        // With an empty cart the button shows a notice and does not open the payment page.
        pos->payButton()->click();
        QCOMPARE(AppOverlay::instance(&m_window)->toastText(), QString("Veuillez d'abord ajouter un produit"));
        QVERIFY(m_calls.isEmpty());

        pos->tapProduct(indexOf(pos, "Riz"));
        pos->tapProduct(indexOf(pos, "Riz"));
        pos->tapProduct(indexOf(pos, "Jus de bissap"));
        // Chosen after the products because this customer has the type the cart already uses; one
        // of another type would empty it.
        pos->chooseCustomer("0700000001");
        pos->payButton()->click();
        QCOMPARE(m_calls.size(), 1);
        const PaymentCall& call = m_calls.first();
        QVERIFY(!call.proforma);
        QCOMPARE(call.proformaKey, QString());
        QCOMPARE(call.record.invoiceNumber, QString("42"));
        // The record holds the full name of 41 characters, not the shortened one of the list.
        QCOMPARE(call.record.customerName, kForty);
        QCOMPARE(call.record.customerPhone, QString("0700000001"));
        // 2 x 1 500 + 500. The two taps on "Riz" count as one line of 2, so the list has two
        // lines.
        QCOMPARE(call.record.totalAmount, 3500.0);
        QCOMPARE(call.record.productList.value().size(), 2);
        QCOMPARE(call.record.productList.value().first().quantity, 2);
        call.onClosed(result);
        // The cart is emptied 50 ms after the page reports back, so the check waits longer than
        // that. The same wait in the other row gives a wrong emptying time to show.
        QTest::qWait(120);
        QCOMPARE(pos->cart().lines().isEmpty(), emptied);
        QCOMPARE(pos->shownLineCount(), emptied ? 0 : 2);
    }

    // A proforma opened for editing goes back to the editor with its key;
    // "SAVED" empties the cart and forgets the proforma.
    void proformaGetsTheRecordAndKey() {
        sales::PosProforma proforma;
        proforma.key = "-Kpro1";
        proforma.customerName = "Awa";
        proforma.customerPhone = "0799";
        proforma.customerType = "Marchand";
        AddToCartModel line;
        line.productId = Json("A100");
        line.productName = QString::fromUtf8("Eau minérale");
        line.subTotal = Json("950");
        line.quantity = 3;
        line.stock = 10;
        proforma.lines = {line};
        // Opens the screen through the same entry point as a stored proforma does, with the base
        // page as the starting place. The new screen is then the navigator's current page.
        sales::openPosSale(m_nav->currentPage(), proforma);
        auto* pos = qobject_cast<PosSale*>(m_nav->currentPage());
        QVERIFY(pos);
        QTRY_VERIFY(pos->isLoaded());
        QCOMPARE(pos->typeBox()->currentText(), QString("Marchand"));
        QCOMPARE(pos->customerBox()->currentIndex(), -1); // not among the parties
        QCOMPARE(pos->customerBox()->placeholderText(), QString("Awa 0799"));
        QCOMPARE(pos->articleTotalText(), QString("Article total: 1"));

        // The editor must receive the key it was opened with, or the saved proforma could not be
        // matched to the existing one. The total is 3 x 950 = 2 850, from the prices of the
        // proforma's line.
        pos->proformaButton()->click();
        QCOMPARE(m_calls.size(), 1);
        QVERIFY(m_calls.first().proforma);
        QVERIFY(!m_calls.first().readOnly);
        QCOMPARE(m_calls.first().proformaKey, QString("-Kpro1"));
        QCOMPARE(m_calls.first().record.customerType, QString("Marchand"));
        QCOMPARE(m_calls.first().record.totalAmount, 2850.0);
        // Payment gets the same key, unlike a plain sale, where it is empty. The cart is still
        // there because the editor has not reported back yet.
        pos->payButton()->click();
        QCOMPARE(m_calls.at(1).proformaKey, QString("-Kpro1"));
        m_calls.first().onClosed("SAVED");
        QTRY_VERIFY(pos->cart().lines().isEmpty());
        // The key has to go with the lines; if it stayed, the next sale would still be tied to
        // this proforma.
        QVERIFY(!pos->cart().proformaKey());
    }

    // A product with serial numbers goes through the picker; its pick becomes the line.
    void serialProductUsesThePicker() {
        PosSale* pos = open();
        const int phone = indexOf(pos, QString::fromUtf8("Téléphone"));
        // A tap opens the picker and leaves the cart alone until numbers are submitted.
        pos->tapProduct(phone);
        QVERIFY(pos->cart().lines().isEmpty());
        QVERIFY(m_pickerSubmit);
        QCOMPARE(m_pickerVariant, sales::SerialPickerVariant::PointOfSale);
        QCOMPARE(m_pickerProduct, QString("T500"));
        QCOMPARE(m_pickerLineSerials, QStringList());
        // The quantity follows the count of chosen numbers: S1 and S3 make one line of 2.
        m_pickerSubmit({"S1", "S3"});
        QCOMPARE(pos->cart().lines().size(), 1);
        QCOMPARE(pos->cart().lines().first().quantity, 2);
        QCOMPARE(pos->cart().lines().first().serialNumbers(), (QStringList{"S1", "S3"}));
        QCOMPARE(pos->quantityField(0)->text(), QString("2"));
        // Again: the picker gets the line's numbers; its new pick replaces them.
        pos->tapProduct(phone);
        QCOMPARE(m_pickerLineSerials, (QStringList{"S1", "S3"}));
        // The pick replaces and does not add: after S2 alone the same line has a quantity of 1,
        // not 3.
        m_pickerSubmit({"S2"});
        QCOMPARE(pos->cart().lines().size(), 1);
        QCOMPARE(pos->cart().lines().first().serialNumbers(), QStringList{"S2"});
        QCOMPARE(pos->quantityField(0)->text(), QString("1"));
    }

    // The date card shows the picked day (no leading zeros); the sale still
    // takes the moment of "Paiement".
    void dateCardIsDisplayOnly() {
        // The replacement picker answers with a day only if it is asked with today as the start
        // and the expected first and last days. Any other request gives no day, so the card would
        // not change and the test would fail.
        product::setDatePicker(
            [](QWidget*, QDate initial, QDate first, QDate last) -> QCoro::Task<std::optional<QDate>> {
                if (initial != QDate::currentDate() || first != QDate(2015, 8, 1) || last != QDate(2101, 1, 1))
                    co_return std::nullopt;
                co_return QDate(2024, 3, 5);
            });
        PosSale* pos = open();
        pos->dateCard()->click();
        QTRY_COMPARE(pos->dateCard()->text(), QString("5/3/2024"));
        pos->tapProduct(indexOf(pos, "Riz"));
        pos->payButton()->click();
        QCOMPARE(m_calls.size(), 1);
        // The picked day is 5 March 2024, yet the record must begin with the current date, in the
        // stored form of year, month and day followed by a blank.
        QVERIFY(m_calls.first().record.purchaseDate.value_or(QString()).startsWith(
            QDate::currentDate().toString("yyyy-MM-dd ")));
    }

    // A reload of the lists keeps the cart, the customer and the type.
    void reloadKeepsTheCart() {
        PosSale* pos = open();
        pos->tapProduct(indexOf(pos, "Riz"));
        // Index 1 is the retail customer, the type the cart already has, so the "Riz" line stays.
        emit pos->customerBox()->activated(1);
        QCOMPARE(pos->cart().customer().phoneNumber, QString("0700000001"));
        // Changes a single field of the stored product; both lists are then told to read again
        // while the cart is in use.
        QCOMPARE(m_app.cloud().put(url("Products/p2/productName"), "\"Riz long\"").status, 200);
        productProvider().invalidate();
        allCustomerProvider().invalidate();
        QTRY_COMPARE(indexOf(pos, "Riz long"), 2);
        // The box is filled again with the empty choice and two customers, and the chosen one must
        // still be selected afterwards, found by phone number.
        QTRY_COMPARE(pos->customerBox()->count(), 3);
        QCOMPARE(pos->cart().lines().size(), 1);
        QCOMPARE(*pos->cart().lines().first().productName, QString("Riz")); // a line keeps what it was made with
        QCOMPARE(pos->customerBox()->currentData().toString(), QString("0700000001"));
        QCOMPARE(pos->shownLineCount(), 1);
        // The products are stored once for all tests, so the name is put back. Waiting for the
        // list to show it keeps the changed name out of the next test.
        QCOMPARE(m_app.cloud().put(url("Products/p2/productName"), "\"Riz\"").status, 200);
        productProvider().invalidate();
        QTRY_COMPARE(indexOf(pos, "Riz"), 2);
    }

    // A profile that does not load replaces the screen by "Oups, un soucis..."
    // whose button opens the sign-in route in its place.
    void profileFailure() {
        QVERIFY(m_app.cloud().addFault(QJsonObject{{"service", "database"},
                                                   {"method", "GET"},
                                                   {"match", "Personal Information"},
                                                   {"times", 0},
                                                   {"action", "status"},
                                                   {"status", 500}}) > 0);
        // The profile loaded by earlier tests must go, or the failing read would not be noticed by
        // the new screen.
        profileDetailsProvider().reset();
        auto* pos = new PosSale;
        m_nav->pushPage(pos);
        // The button exists from the start and is only hidden, so it can be fetched before the
        // failure and then watched until it appears.
        auto* retry = pos->findChild<QToolButton*>("profileRetry");
        QVERIFY(retry);
        QTRY_VERIFY(retry->isVisible());
        QVERIFY(!pos->contentScroll()->isVisible());
        // Lifted before the click so that later reads of the profile succeed; the invalidation at
        // the end makes the next test read it again.
        QVERIFY(m_app.cloud().clearFaults());
        retry->click();
        QTRY_COMPARE(m_nav->routeNames().last(), QString("/"));
        profileDetailsProvider().invalidate();
    }

    // The header and the card replace the stack with the dashboard; "Annuler"
    // pops, or opens the dashboard when the point of sale is alone.
    void leaving_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("alone");
        QTest::addColumn<QStringList>("routes");
        QTest::newRow("header") << "header" << false << QStringList{"/dashBoard"};
        QTest::newRow("card") << "card" << false << QStringList{"/dashBoard"};
        // The empty name is that of the base page, which was pushed without a route.
        QTest::newRow("cancel pops") << "cancel" << false << QStringList{""};
        QTest::newRow("cancel alone") << "cancel" << true << QStringList{"/dashBoard"};
    }
    // Each row leaves in one way and compares the whole list of route names, so a page left under
    // the dashboard would be noticed too.
    void leaving() {
        QFETCH(QString, how);
        QFETCH(bool, alone);
        QFETCH(QStringList, routes);
        PosSale* pos = nullptr;
        if (alone) {
            // As after the navigation table: the point of sale is the only page.
            m_nav->replaceAll(QStringLiteral("/posSale"));
            pos = qobject_cast<PosSale*>(m_nav->currentPage());
            QVERIFY(pos);
            QCOMPARE(m_nav->depth(), 1);
        } else {
            pos = open();
        }
        if (how == "header")
            pos->headerBackButton()->click();
        else if (how == "card")
            pos->dashboardCard()->click();
        else
            pos->cancel();
        QTRY_COMPARE(m_nav->routeNames(), routes);
        // Leaves a base page with an empty name again. Cleanup does not replace the last page, so
        // without this the row "cancel pops" would find the dashboard of an earlier row beneath
        // it.
        m_nav->replaceAll(QString());
    }

private:
    // Waits up to 10 seconds for the lists. QVERIFY returns without a value, so it sits in a
    // lambda; after a timeout the test counts as failed, but the screen is returned and the caller
    // continues.
    PosSale* open() {
        auto* pos = new PosSale;
        m_nav->pushPage(pos);
        [&] { QVERIFY(QTest::qWaitFor([&] { return pos->isLoaded(); }, 10000)); }();
        return pos;
    }

    // Gives the position in the full product list, which is what tapProduct takes, and not the
    // place in the filtered grid. It is -1 when the name is not there, so a test can poll it until
    // a reload has arrived.
    static int indexOf(PosSale* pos, const QString& name) {
        for (int i = 0; i < pos->products().size(); ++i) {
            if (pos->products().at(i).productName == name)
                return i;
        }
        return -1;
    }

    // shownProducts holds positions in the full list; they are turned into names in the order of
    // the grid, so a comparison checks the order as well.
    static QStringList names(PosSale* pos) {
        QStringList out;
        for (int i : pos->shownProducts())
            out << pos->products().at(i).productName;
        return out;
    }

    // Needs the signed-in owner, whose uid starts the path and whose token goes with the request.
    // A path down to a field writes that field alone.
    QUrl url(const QString& path) { return m_app.cloud().dbUrl(m_owner.uid + "/" + path, m_owner.idToken); }

    // Destroyed last, since members go in reverse order: the window is gone before the harness and
    // its cloud.
    AppHarness m_app;
    QWidget m_window;
    Navigator* m_nav = nullptr;
    CloudFixture::Account m_owner;
    // Set by the route factory and not cleared between tests, so these two are to be read right
    // after the click they belong to.
    QString m_lastRoute;
    QVariant m_lastArgument;
    QList<PaymentCall> m_calls;
    // Starts at a variant other than the one the point of sale must pass, so the comparison cannot
    // succeed without a call.
    sales::SerialPickerVariant m_pickerVariant = sales::SerialPickerVariant::SaleEdit;
    QString m_pickerProduct;
    QStringList m_pickerLineSerials;
    std::function<void(QStringList)> m_pickerSubmit;
};

// Supplies main with an application object and runs each slot with its data rows. The moc file
// follows because the class with Q_OBJECT is defined in this source file.
QTEST_MAIN(TestPosSaleScreen)
#include "tst_pos_sale_screen.moc"
