/*
 * Exercises the product edit form from prefill to the saved record, comparing the fields on screen
 * with what the test cloud then holds. Each test starts from two freshly written products and two
 * categories, opens the form on a model read back from the cloud, edits fields and awaits the
 * save. A successful save closes the page, so a navigator depth of 1 marks the end of it; a
 * refused or failed save leaves the page current. The cloud's request log shows whether a PATCH
 * went out, and injected faults stand for server errors.
 */
#include "core/session.h"
#include "core/store_binding.h"
#include "product_form_fixture.h"
#include "provider/providers.h"
#include "screens/auth/auth_widgets.h"
#include "screens/product/edit_product.h"
#include "screens/product/product_form_kit.h"
#include "screens/product/product_rules.h"
#include "shell/overlay/app_overlay.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <tindrel/channels/channel_names.h>
#include <tindrel/channels/method_channel.h>

using namespace tindrel;
using namespace tindrel::channels;
using shell::AppOverlay;

namespace {

// Builds a record whose gaps matter as much as its values: itemCode is absent, several attributes
// are empty strings, and time is a small 1000 so that a later save is easy to tell from the
// original. The tests compare against these literals, so a change here has to be carried into
// them.
QJsonObject storedProduct(const QString& name, const QString& code) {
    return QJsonObject{{"productName", name},
                       {"productCategory", "Boissons"},
                       {"size", ""},
                       {"color", "Rouge"},
                       {"weight", ""},
                       {"capacity", ""},
                       {"type", ""},
                       {"warranty", "12 Mois"},
                       {"brandName", "Awa"},
                       {"productCode", code},
                       {"productStock", "10"},
                       {"productUnit", "Casier"},
                       {"productSalePrice", "500"},
                       {"productPurchasePrice", "400"},
                       {"productDiscount", "5"},
                       {"productWholeSalePrice", ""},
                       {"productDealerPrice", ""},
                       {"productManufacturer", "SOLIBRA"},
                       {"productPicture", "https://example.com/old.png"},
                       {"serialNumber", QJsonArray{"S1", "S2"}},
                       {"time", 1000}};
}

} // namespace

// The edit form against tindrel-cloud: prefill, checks, the PATCH of the
// changed fields only, and the picture that reaches the record with the save.
class TestEditProduct : public QObject, private ProductFormFixture {
    Q_OBJECT
private slots:
    void initTestCase() {
        startForms(Qt::green, "new.png");
        StoreBinding::dependencies();
    }

    // Order matters: faults go first, or one left by an earlier test could hit the requests below.
    // The data is then deleted and rewritten, and the providers are reset last so that their next
    // read sees the new records.
    void init() {
        QVERIFY(m_app.cloud().clearFaults());
        QCOMPARE(m_app.cloud().del(dbUrl("")).status, 200);
        QCOMPARE(m_app.cloud().put(dbUrl("Categories/c1"), "{\"categoryName\":\"Boissons\",\"time\":1}").status, 200);
        QCOMPARE(m_app.cloud().put(dbUrl("Categories/c2"), "{\"categoryName\":\"Snacks\",\"time\":2}").status, 200);
        putProduct("p1", storedProduct("Coca Cola", "CC1"));
        putProduct("p2", storedProduct("Fanta", "FA1"));
        for (ProviderBase* p : QList<ProviderBase*>{&productProvider(), &categoryProvider()})
            p->reset();
    }

    void cleanup() { backToFirstPage(); }

    // Each row gives a stored warranty text, then the number and the unit the form should show for
    // it.
    void prefill_data() {
        QTest::addColumn<QString>("warranty");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("unit");
        QTest::newRow("months") << "12 Mois"
                                << "12"
                                << "Mois";
        // The number is text, not an integer: "1.5 Mois" has to split into "1.5" and "Mois"
        // without losing the decimals.
        QTest::newRow("decimal kept") << "1.5 Mois"
                                      << "1.5"
                                      << "Mois";
        QTest::newRow("years") << QString::fromUtf8("2 Année") << "2" << QString::fromUtf8("Année");
        QTest::newRow("days") << "30 Jour"
                              << "30"
                              << "Jour";
        // Text that is not in the "number unit" form still yields its digits: "garantie 6m" gives
        // "6", while the unit becomes "Jour" because "6m" names none of the known ones.
        QTest::newRow("other form") << "garantie 6m"
                                    << "6"
                                    << "Jour";
        // With no warranty at all the number stays blank and the unit is "Année", unlike the
        // "Jour" used for unrecognised text.
        QTest::newRow("empty") << ""
                               << "" << QString::fromUtf8("Année");
    }
    void prefill() {
        QFETCH(QString, warranty);
        QFETCH(QString, number);
        QFETCH(QString, unit);
        ProductModel p = product("p1");
        // Only the model in memory gets the row's warranty; the cloud record keeps "12 Mois". The
        // form is filled from the model it is handed, so this is enough.
        p.warranty = warranty;
        EditProduct* page = open(p);
        QCOMPARE(page->fields().warranty->text(), number);
        QCOMPARE(page->chosenWarrantyUnit(), unit);
        QCOMPARE(page->fields().warrantyUnit->comboBox()->currentText(), unit);
        // The number field's parent is hidden as a whole when there is no warranty. isHidden()
        // reports the widget's own hidden flag, so the check does not depend on the window being
        // shown.
        QCOMPARE(page->fields().warranty->parentWidget()->isHidden(), warranty.isEmpty());
        QCOMPARE(page->fields().name->text(), QString("Coca Cola"));
        QCOMPARE(page->categoryField()->text(), QString("Boissons"));
        QCOMPARE(page->fields().quantity->text(), QString("10"));
        QCOMPARE(page->brandField()->text(), QString("Awa"));
        QVERIFY(page->brandField()->lineEdit()->isReadOnly());
        QVERIFY(page->unitField()->lineEdit()->isReadOnly());
        QCOMPARE(page->fields().identifier->text(), QString()); // absent itemCode
        // Optional attributes follow the stored value: size is "" and its field is hidden, color
        // is "Rouge" and its field is shown.
        QVERIFY(page->fields().size->isHidden());
        QVERIFY(!page->fields().color->isHidden());
        QVERIFY(page->fields().serials->switchBox()->isChecked());
        // The extra parentheses keep the preprocessor from splitting the braced list at its comma
        // into two macro arguments.
        QCOMPARE(page->fields().serials->serials(), (QStringList{"S1", "S2"}));
        QCOMPARE(page->pictureUrl(), QString("https://example.com/old.png"));
        // Saving unchanged sends "time" alone.
        QCOMPARE(QString::fromStdString(page->changedFields().dump()).count(':'), 1);
        // The dump writes one colon per key and a number adds none, so the count of 1 above means
        // a single field, and this line shows which. Any other field in the change would raise the
        // count.
        QVERIFY(page->changedFields().contains("time"));
    }

    // Changes price, warranty unit, category and serials in one save, then reads the whole record
    // back. The stock is the key check: the form still holds "10" while the cloud has "7", so a
    // save that sent every field would undo the sale.
    void savesOnlyTheChangedFields() {
        EditProduct* page = open(product("p1"));
        // The spy has to be connected before the save, since it records only signals emitted while
        // it exists.
        QSignalSpy controller(productController(), &ProductControllerX::updated);
        // A sale moves the stock while the form is open.
        QCOMPARE(m_app.cloud().patch(dbUrl("Products/p1"), "{\"productStock\":\"7\"}").status, 200);
        page->fields().salePrice->setText("1 550,5");
        // Only the unit is chosen; the number 12 stays as prefilled, so "12 Mois" becomes "12
        // Année".
        page->fields().warrantyUnit->choose(QString::fromUtf8("Année"));
        // The category menu fills asynchronously from the two records written in init(), so the
        // test waits for both entries before picking one.
        QVERIFY(QTest::qWaitFor([&] { return page->categoryMenuEntries().size() == 2; }, 10000));
        page->pickCategory("Snacks");
        // Button 0 belongs to the first serial, S1, which leaves S2 as the whole stored list.
        page->fields().serials->removeButtons().at(0)->click();
        awaitTask(page->save());
        // Waits for the page to leave the navigator as well, rather than assuming that it is gone
        // the moment the save task ends.
        QVERIFY(QTest::qWaitFor([&] { return m_nav->depth() == 1; }, 5000));
        const QJsonObject p = m_app.cloud().get(dbUrl("Products/p1")).object();
        QCOMPARE(p.value("productStock").toString(), QString("7"));
        QCOMPARE(p.value("productSalePrice").toString(), QString("1550.5")); // typed the French way
        QCOMPARE(p.value("warranty").toString(), QString::fromUtf8("12 Année"));
        QCOMPARE(p.value("productCategory").toString(), QString("Snacks"));
        QCOMPARE(p.value("serialNumber").toArray(), (QJsonArray{"S2"}));
        // Discount and picture were not touched and must come back exactly as stored.
        QCOMPARE(p.value("productDiscount").toString(), QString("5"));
        QCOMPARE(p.value("productPicture").toString(), QString("https://example.com/old.png"));
        // The identifier field was shown empty because the key is absent. Leaving it empty must
        // not create the key with an empty string.
        QVERIFY(!p.contains("itemCode"));
        // Read as a double because toInt() returns its default, 0, for a number too large for an
        // int, and the comparison would then fail.
        QVERIFY(p.value("time").toDouble() > 1000);
        QCOMPARE(controller.count(), 1);
        // First emission, first argument: the signal carries the list of updated names.
        QCOMPARE(controller.at(0).at(0).toStringList(), QStringList{"ProductController"});
    }

    // Ctrl+S is the save button: two presses in a row send one change.
    void ctrlSSavesOnce() {
        EditProduct* page = open(product("p1"));
        QVERIFY(m_app.cloud().clearLog());
        page->fields().salePrice->setText("1 600");
        QLineEdit* edit = page->fields().salePrice->lineEdit();
        m_window.activateWindow(); // an earlier test's pop-up menu may have taken it
        QVERIFY(QTest::qWaitForWindowActive(&m_window));
        // The key events go to this line edit, so the shortcut is tried from where a user would be
        // typing, with the window already active.
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_S, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_S, Qt::ControlModifier);
        QVERIFY(QTest::qWaitFor([&] { return m_nav->depth() == 1; }, 5000));
        QCOMPARE(m_app.cloud().get(dbUrl("Products/p1")).object().value("productSalePrice").toString(),
                 QString("1600"));
        // Each comparison below yields 0 or 1, so the sum is the number of PATCH requests.
        // Counting them is needed because the final record would look the same after two identical
        // saves.
        int patches = 0;
        for (const QJsonValue& r : m_app.cloud().requestLog())
            patches += r.toObject().value("method").toString() == "PATCH";
        QCOMPARE(patches, 1);
    }

    void aDecimalWarrantyIsKept() {
        // The model is read before the record is patched, so the same warranty is then set on it
        // by hand. Form and cloud must agree at the start, or the test would not show that the
        // save left the value alone.
        ProductModel stored = product("p1");
        QCOMPARE(m_app.cloud().patch(dbUrl("Products/p1"), "{\"warranty\":\"1.5 Mois\"}").status, 200);
        stored.warranty = "1.5 Mois";
        EditProduct* page = open(stored);
        // Another field is edited so that the save has something to send; the warranty must pass
        // through it unchanged.
        page->fields().manufacturer->setText("Brassivoire");
        awaitTask(page->save());
        QVERIFY(QTest::qWaitFor([&] { return m_nav->depth() == 1; }, 5000));
        const QJsonObject p = m_app.cloud().get(dbUrl("Products/p1")).object();
        QCOMPARE(p.value("warranty").toString(), QString("1.5 Mois"));
        QCOMPARE(p.value("productManufacturer").toString(), QString("Brassivoire"));
    }

    // Four inputs, then the error expected under each of those fields. An empty error means that
    // the field is accepted.
    void checks_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("nameError");
        QTest::addColumn<QString>("codeError");
        QTest::addColumn<QString>("quantityError");
        QTest::addColumn<QString>("priceError");
        const QString nameTaken = QString::fromUtf8("Nom du produit existe déjà.");
        const QString codeTaken = QString::fromUtf8("Le code produit existe déjà.");
        // The product's own name and code are in the lists of taken ones that checks() passes, so
        // this row shows that they are not held against it.
        QTest::newRow("own name and code") << "Coca Cola"
                                           << "CC1"
                                           << "10"
                                           << "500"
                                           << ""
                                           << ""
                                           << ""
                                           << "";
        // Case and blanks do not matter when the code is compared with the product's own: "cc 1"
        // matches "CC1" and is accepted.
        QTest::newRow("own code, other case") << "Coca Cola"
                                              << "cc 1"
                                              << "10"
                                              << "500"
                                              << ""
                                              << ""
                                              << ""
                                              << "";
        // "FANTA" and " fa1 " match the entries "fanta" and "fa1" despite case and outer blanks.
        // Both errors are expected together, so the check does not stop at the first bad field.
        QTest::newRow("another product's") << "FANTA"
                                           << " fa1 "
                                           << "10"
                                           << "500" << nameTaken << codeTaken << ""
                                           << "";
        // The name is treated more strictly than the code: "coca cola" matches the list entry
        // "cocacola" but is not spelled like the stored "Coca Cola", so it is reported as taken.
        QTest::newRow("own name, other case") << "coca cola"
                                              << "CC1"
                                              << "10"
                                              << "500" << nameTaken << ""
                                              << ""
                                              << "";
        // A name of blanks counts as missing, and so does a code holding the word "null".
        QTest::newRow("missing") << "  "
                                 << "null"
                                 << ""
                                 << ""
                                 << "Le nom du produit est requis."
                                 << "Le code produit est requis."
                                 << QString::fromUtf8("La quantité de produit est requise.")
                                 << "Le prix de vente est requis.";
        // "NaN" is refused as a quantity, and "12,5.0" as a price because it mixes a comma and a
        // point.
        QTest::newRow("not numbers") << "Coca Cola"
                                     << "CC1"
                                     << "NaN"
                                     << "12,5.0"
                                     << ""
                                     << "" << QString::fromUtf8("Entrez la quantité en nombre.")
                                     << "Entrez le prix de vente.";
        // A decimal comma and a space between thousands are both accepted: "12,5" as a quantity,
        // "15 000" as a price.
        QTest::newRow("French numbers") << "Coca Cola"
                                        << "CC1"
                                        << "12,5"
                                        << "15 000"
                                        << ""
                                        << ""
                                        << ""
                                        << "";
        // "-15" is a readable number, so it gets the message about negative prices instead of the
        // one for text that is no number.
        QTest::newRow("negative price") << "Coca Cola"
                                        << "CC1"
                                        << "3"
                                        << "-15"
                                        << ""
                                        << ""
                                        << "" << QString::fromUtf8("Le prix ne peut pas être négatif.");
        // The word is refused in both fields with the same messages as text that is no number.
        QTest::newRow("Infinity") << "Coca Cola"
                                  << "CC1"
                                  << "Infinity"
                                  << "Infinity"
                                  << ""
                                  << "" << QString::fromUtf8("Entrez la quantité en nombre.")
                                  << "Entrez le prix de vente.";
    }
    void checks() {
        QFETCH(QString, name);
        QFETCH(QString, code);
        QFETCH(QString, quantity);
        QFETCH(QString, price);
        QFETCH(QString, nameError);
        QFETCH(QString, codeError);
        QFETCH(QString, quantityError);
        QFETCH(QString, priceError);
        // The page stands alone on the stack, without the navigator, because only its validation
        // is called. The lists hold lower-case entries without blanks, for this product as well as
        // for the other one.
        EditProduct page(product("p1"), {"cocacola", "fanta"}, {"cc1", "fa1"}, 3);
        page.fields().name->setText(name);
        page.fields().code->setText(code);
        page.fields().quantity->setText(quantity);
        page.fields().salePrice->setText(price);
        // The overall result must be true exactly when no field is expected to show an error.
        QCOMPARE(page.categoryValidateAndSave(),
                 nameError.isEmpty() && codeError.isEmpty() && quantityError.isEmpty() && priceError.isEmpty());
        QCOMPARE(page.fields().name->errorText(), nameError);
        QCOMPARE(page.fields().code->errorText(), codeError);
        QCOMPARE(page.fields().quantity->errorText(), quantityError);
        QCOMPARE(page.fields().salePrice->errorText(), priceError);
    }

    void anInvalidFieldSendsNothing() {
        // The log is cleared before the form opens. Reading the product adds a GET, so the loop at
        // the end looks for PATCH and does not expect an empty log.
        QVERIFY(m_app.cloud().clearLog());
        EditProduct* page = open(product("p1"));
        page->fields().name->setText("Fanta");
        awaitTask(page->save());
        QCOMPARE(m_nav->currentPage(), page);
        QCOMPARE(page->fields().name->errorText(), QString::fromUtf8("Nom du produit existe déjà."));
        for (const QJsonValue& r : m_app.cloud().requestLog())
            QVERIFY(r.toObject().value("method").toString() != "PATCH");
    }

    void aFailedPatchKeepsThePage() {
        // The fault matches the method as well as the path, so the GETs of the same record still
        // work, and it applies once. A result above 0 shows that it was accepted.
        QVERIFY(m_app.cloud().addFault(QJsonObject{{"service", "database"},
                                                   {"method", "PATCH"},
                                                   {"match", "Products"},
                                                   {"action", "status"},
                                                   {"status", 403},
                                                   {"times", 1}}) > 0);
        EditProduct* page = open(product("p1"));
        page->fields().salePrice->setText("600");
        awaitTask(page->save());
        QCOMPARE(m_nav->currentPage(), page);
        QCOMPARE(AppOverlay::instance(&m_window)->snackBarText(),
                 QString::fromUtf8("Échec de l'enregistrement du produit."));
        // After a failure the button works again and the typed price is still there, so the user
        // can retry without entering it anew, while the cloud keeps the old price.
        QVERIFY(page->saveButton()->isEnabled());
        QCOMPARE(page->fields().salePrice->text(), QString("600"));
        QCOMPARE(m_app.cloud().get(dbUrl("Products/p1")).object().value("productSalePrice").toString(), QString("500"));
    }

    // An upload stores the picture at once but changes only the form's own URL. The record gets
    // that URL with a save, so cancelling leaves both productPicture and time as they were.
    void anUploadThenCancelLeavesTheRecord() {
        EditProduct* page = open(product("p1"));
        awaitTask(page->uploadFile());
        const QString uploaded = page->pictureUrl();
        // The object's path is percent-encoded in the URL: decoded, this part reads "Product
        // Picture/p1_", so the name starts with the product's key.
        QVERIFY(uploaded.contains("Product%20Picture%2Fp1_"));
        QVERIFY(page->picturePanel()->showsPickedFile());
        // Downloads the new object and compares it byte for byte with the fixture's picture.
        QCOMPARE(m_app.cloud().get(QUrl(uploaded)).body, m_png);
        page->cancelButton()->click();
        QCOMPARE(m_nav->depth(), 1);
        const QJsonObject p = m_app.cloud().get(dbUrl("Products/p1")).object();
        QCOMPARE(p.value("productPicture").toString(), QString("https://example.com/old.png"));
        QCOMPARE(p.value("time").toInt(), 1000);
    }

    void anUploadThenSaveReplacesThePicture() {
        EditProduct* first = open(product("p1"));
        awaitTask(first->uploadFile());
        // The URL is copied now because the save below closes the page, and first is not used
        // after that.
        const QString before = first->pictureUrl();
        awaitTask(first->save());
        QVERIFY(QTest::qWaitFor([&] { return m_nav->depth() == 1; }, 5000));
        QCOMPARE(m_app.cloud().get(dbUrl("Products/p1")).object().value("productPicture").toString(), before);

        // A second upload is a new object: the saved picture stays readable until the next save.
        const qint64 savedAt = QDateTime::currentMSecsSinceEpoch();
        QVERIFY(QTest::qWaitFor([&] {
            return QDateTime::currentMSecsSinceEpoch() > savedAt;
        })); // a later millisecond names the next object
        EditProduct* second = open(product("p1"));
        awaitTask(second->uploadFile());
        const QString after = second->pictureUrl();
        QVERIFY(after != before);
        // Checked before the second save, while the record still points at the first picture: the
        // new upload must not have overwritten or removed it.
        QCOMPARE(m_app.cloud().get(QUrl(before)).status, 200);
        awaitTask(second->save());
        QVERIFY(QTest::qWaitFor([&] { return m_nav->depth() == 1; }, 5000));
        QCOMPARE(m_app.cloud().get(dbUrl("Products/p1")).object().value("productPicture").toString(), after);
    }

    // Last: the connectivity probe stays replaced for the rest of the program.
    void offlineSendsNothing() {
        // The channel object is a temporary, but the handler it sets stays registered with the
        // messenger. It answers every connectivity question with "none", which the form takes as
        // offline.
        MethodChannel(m_app.hostMessenger(), names::kConnectivity)
            .setMethodCallHandler([](const MethodCall&, ResultSink r) { r.success(QString("none")); });
        QVERIFY(m_app.cloud().clearLog());
        EditProduct* page = open(product("p1"));
        page->fields().salePrice->setText("700");
        awaitTask(page->save());
        QCOMPARE(AppOverlay::instance(&m_window)->toastText(), QString::fromUtf8("Vérifiez votre connexion internet."));
        QCOMPARE(m_nav->currentPage(), page);
        // Being offline must not leave the form locked; the button is usable for another try.
        QVERIFY(page->saveButton()->isEnabled());
        awaitTask(page->uploadFile());
        QCOMPARE(AppOverlay::instance(&m_window)->toastText(), QString::fromUtf8("Vérifiez votre connexion internet."));
        // The upload is refused before the picture changes, so the form still shows the stored
        // URL.
        QCOMPARE(page->pictureUrl(), QString("https://example.com/old.png"));
        // Reading the product for open() already logs a GET, so reads are allowed here and any
        // other method fails with its name as the message.
        for (const QJsonValue& r : m_app.cloud().requestLog()) {
            const QString method = r.toObject().value("method").toString();
            QVERIFY2(method == "GET", qPrintable(method));
        }
    }

private:
    // Opens the form on top of the first page, with lists that hold the names and codes of both
    // stored products. The returned pointer is for use while the page is open; a successful save
    // or a cancel takes it off the navigator.
    EditProduct* open(const ProductModel& p) {
        auto* page = new EditProduct(p, {"cocacola", "fanta"}, {"cc1", "fa1"}, 3);
        m_nav->pushPage(page);
        return page;
    }

    // Reads a record as the cloud holds it now and turns it into the model the form takes. The
    // JSON goes through text because the model is built by a different parser than Qt's.
    ProductModel product(const QString& key) {
        const QJsonObject o = m_app.cloud().get(dbUrl("Products/" + key)).object();
        ProductModel p =
            ProductModel::fromJson(*parseJson(QByteArrayView(QJsonDocument(o).toJson(QJsonDocument::Compact))));
        // The key is part of the path and not of the body, so it has to be filled in by hand.
        p.keyId = key;
        return p;
    }

    void putProduct(const QString& key, const QJsonObject& o) {
        QCOMPARE(m_app.cloud().put(dbUrl("Products/" + key), QJsonDocument(o).toJson(QJsonDocument::Compact)).status,
                 200);
    }
};

QTEST_MAIN(TestEditProduct)
#include "tst_edit_product.moc"
