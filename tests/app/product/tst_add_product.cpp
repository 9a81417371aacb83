/*
 * Drives the add-product form against the fixture's cloud and judges a save by the JSON read back
 * from the shop, not by what the page claims. Tests of loading, saving and pop-ups push a page on
 * the navigator through open(); checks that need only the fields build an AddProduct on the stack
 * and call validateAndSave() or productFromForm(). The cloud, the list providers, the
 * general-category guard, the request timeout and the date picker are shared between tests. So
 * init() empties the shop before it resets the lists, and a test that changes the timeout or the
 * picker puts it back itself.
 */
#include "core/http/cloud_request.h"
#include "core/session.h"
#include "core/util/dates.h"
#include "product_form_fixture.h"
#include "provider/providers.h"
#include "repository/catalogue_writes.h"
#include "screens/auth/auth_widgets.h"
#include "screens/product/add_product.h"
#include "screens/product/product_form_kit.h"
#include "screens/product/product_popups.h"
#include "shell/overlay/app_overlay.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <tindrel/channels/channel_names.h>
#include <tindrel/channels/method_channel.h>

using namespace tindrel;
using namespace tindrel::channels;
using shell::AppOverlay;

// The add form against tindrel-cloud, driven as a shop owner would.
class TestAddProduct : public QObject, private ProductFormFixture {
    Q_OBJECT
private slots:
    // The name and colour given here make up the file that uploadFile() later receives from the
    // picker.
    void initTestCase() { startForms(Qt::blue, "cola.png"); }

    // Every test starts on an empty shop with the lists unread.
    void init() {
        // A failed QVERIFY or QCOMPARE returns from its test at once, so that test may never reach
        // its own clearFaults(). Clearing here keeps its fault out of the next one.
        QVERIFY(m_app.cloud().clearFaults());
        // An empty path stands for the owner's whole shop. The status is checked because many
        // tests count records and would be misled by leftovers.
        QCOMPARE(m_app.cloud().del(dbUrl("")).status, 200);
        CatalogueWrites::resetGeneralCategoryGuard();
        // Reset after the delete, not before: a list read in between would still hold the previous
        // test's records.
        for (ProviderBase* p :
             QList<ProviderBase*>{&productProvider(), &categoryProvider(), &brandProvider(), &unitProvider()})
            p->reset();
    }

    // Qt runs this after a failed test too, so no page is still open when init() empties the shop
    // for the next one.
    void cleanup() { backToFirstPage(); }

    // Both pages open before either has its answer, so both meet an empty shop at the same time. A
    // single stored record shows that they share one post of "General" instead of making one each.
    void generalCategoryIsPostedOnceOnAnEmptyShop() {
        AddProduct* first = open();
        AddProduct* second = open();
        // The comparison is with the whole list, so a doubled "General" fails as well as a missing
        // one.
        for (AddProduct* page : {first, second})
            QVERIFY(QTest::qWaitFor([&] { return page->categoryField()->choices() == QStringList{"General"}; }, 10000));
        QCOMPARE(first->categoryField()->comboBox()->currentText(), QString("General"));
        const QJsonObject categories = m_app.cloud().get(dbUrl("Categories")).object();
        QCOMPARE(categories.size(), 1);
        const QJsonObject general = categories.begin()->toObject();
        QCOMPARE(general.value("categoryName").toString(), QString("General"));
        // The default of true makes a missing flag fail: "variationWarranty" has to be stored as
        // an explicit false.
        QCOMPARE(general.value("variationWarranty").toBool(true), false);
    }

    // A failed read does not tell an empty shop from one that has categories, so the page must not
    // post "General" on the strength of it. The fault has to last for each read the page makes,
    // hence no limit of one as in aFailedSaveKeepsThePageAsEntered().
    void generalCategoryIsNotPostedWhenTheReadFails() {
        QVERIFY(m_app.cloud().addFault(QJsonObject{{"service", "database"},
                                                   {"method", "GET"},
                                                   {"match", "Categories"},
                                                   {"action", "status"},
                                                   {"status", 500},
                                                   {"times", 0}}) > 0);
        // Cleared before the page opens, so the GETs counted below are not mixed with those of
        // earlier tests.
        QVERIFY(m_app.cloud().clearLog());
        AddProduct* page = open();
        // Without waiting for the check to end, the absence of a post would prove nothing: it
        // could still be on its way.
        QVERIFY(QTest::qWaitFor([&] { return page->defaultCategoryCheckDone(); }, 10000));
        // The fault matches GETs of Categories, so it would also answer the test's own read at the
        // end with a 500.
        QVERIFY(m_app.cloud().clearFaults());
        int gets = 0;
        for (const QJsonValue& r : m_app.cloud().requestLog()) {
            const QJsonObject o = r.toObject();
            if (o.value("path").toString().contains("Categories")) {
                // Any other method on this path would be a write, which is just what must not
                // happen.
                QCOMPARE(o.value("method").toString(), QString("GET"));
                ++gets;
            }
        }
        QVERIFY(gets >= 2); // the list, then the check before any post; nothing else
        // A node that was never written can read back as null or as an empty object; both mean
        // that nothing was posted.
        QVERIFY(m_app.cloud().get(dbUrl("Categories")).json().isNull() ||
                m_app.cloud().get(dbUrl("Categories")).object().isEmpty());
        QCOMPARE(page->chosenCategory(), QString("General")); // a save still stores "General"
    }

    // Takes one product through the whole form: lists, category-dependent fields, picture, French
    // number entry, date, save. The stored record is then compared field by field.
    void savesAProductWithItsPicture() {
        // The unit, brand and category are written before the page opens so that its lists contain
        // them. Since the shop then has a category, "General" does not appear among the choices.
        QCOMPARE(m_app.cloud().put(dbUrl("Units/u1"), "{\"unitName\":\"Casier\",\"time\":1}").status, 200);
        QCOMPARE(m_app.cloud().put(dbUrl("Brands/b1"), "{\"brandName\":\"Awa\",\"time\":1}").status, 200);
        QCOMPARE(m_app.cloud()
                     .put(dbUrl("Categories/c1"),
                          "{\"categoryName\":\"Boissons\",\"variationSize\":true,\"variationColor\":false,"
                          "\"variationCapacity\":false,"
                          "\"variationType\":false,\"variationWeight\":false,\"variationWarranty\":true,\"time\":1}")
                     .status,
                 200);
        // A successful save pops the page. The QPointer turns null if the page is destroyed, where
        // a plain pointer would dangle.
        QPointer<AddProduct> page = open();
        QVERIFY(QTest::qWaitFor(
            [&] { return page->unitChoices().contains("Casier") && page->brandChoices() == QStringList{"Awa"}; },
            10000));
        QVERIFY(QTest::qWaitFor([&] { return page->categoryChoices() == QStringList{"Boissons"}; }, 10000));
        // The shop holds one unit, "Casier", so the other 20 choices are the form's own.
        QCOMPARE(page->unitChoices().size(), 21);
        QVERIFY(page->fields().size->isHidden());
        QCOMPARE(page->categoryField()->comboBox()->currentIndex(), -1); // "General" is not among the choices

        // The chosen category's flags decide which extra fields show. "Boissons" was stored with
        // size and warranty true and colour false, so the first two appear and the colour field
        // stays hidden.
        page->categoryField()->choose("Boissons");
        QVERIFY(!page->fields().size->isHidden());
        QVERIFY(!page->fields().warranty->isHidden());
        QVERIFY(page->fields().color->isHidden());
        page->brandField()->choose("Awa");
        page->unitField()->choose("Casier");

        // The bytes come from the fixture's file picker handler. Fetching the resulting URL must
        // give back exactly m_png, so the picture may not be altered on the way.
        awaitTask(page->uploadFile());
        // "Product%20Picture%2F" is the folder "Product Picture/" percent-encoded, slash included.
        QVERIFY(page->pictureUrl().contains("Product%20Picture%2F"));
        QVERIFY(page->picturePanel()->showsPickedFile());
        QCOMPARE(m_app.cloud().get(QUrl(page->pictureUrl())).body, m_png);

        page->fields().name->setText("Coca Cola");
        page->fields().size->setText("33 cl");
        page->fields().warranty->setText("2");
        page->fields().warrantyUnit->choose(QString::fromUtf8("Année"));
        page->fields().code->setText("CC33");
        page->fields().quantity->setText("24");
        // U+202F is the narrow no-break space that French uses to group digits. It must be dropped
        // like a plain blank, giving "15000", while the comma of "9,5" below becomes a point,
        // giving "9.5".
        page->fields().salePrice->setText(QString::fromUtf8("15\u202F000"));
        page->fields().purchasePrice->setText("9,5");
        page->fields().identifier->setText("ID-1");
        // Replaces the calendar with a function that answers by itself, since a real one would
        // wait for a user.
        product::setDatePicker(
            [](QWidget*, QDate initial, QDate first, QDate last) -> QCoro::Task<std::optional<QDate>> {
                // The arguments are checked by consequence: QCOMPARE contains a plain return,
                // which a coroutine may not have. With a wrong start date or range no date comes
                // back, the field never shows "5/3/2025" and the wait below fails.
                if (initial != QDate::currentDate() || first != QDate(2000, 1, 1) || last != QDate(2101, 1, 1))
                    co_return std::nullopt;
                co_return QDate(2025, 3, 5);
            });
        QTest::mouseClick(page->dateField()->lineEdit(), Qt::LeftButton); // the read-only field opens the picker
        // The picker is set for the program, not for one page, so the replacement must not stay
        // for later tests.
        product::setDatePicker({});
        // The field shows day/month/year without leading zeros, while the record holds the same
        // day as "2025-03-05 00:00:00.000".
        QVERIFY(QTest::qWaitFor([&] { return page->dateField()->text() == "5/3/2025"; }, 5000));

        // Copied before the save, because the page may be gone once the save has popped it.
        const QString pictureUrl = page->pictureUrl();
        awaitTask(page->save());
        // Depth 1 is the fixture's blank first page: the form closes itself after a successful
        // save.
        QVERIFY(QTest::qWaitFor([&] { return m_nav->depth() == 1; }, 5000));
        const QJsonObject products = m_app.cloud().get(dbUrl("Products")).object();
        QCOMPARE(products.size(), 1);
        // The record's key is not known to the test, so it takes the first entry; the size check
        // above makes that the only one.
        const QJsonObject p = products.begin()->toObject();
        QCOMPARE(p.value("productName").toString(), QString("Coca Cola"));
        QCOMPARE(p.value("productCategory").toString(), QString("Boissons"));
        QCOMPARE(p.value("size").toString(), QString("33 cl"));
        QCOMPARE(p.value("warranty").toString(), QString::fromUtf8("2 Année"));
        QCOMPARE(p.value("brandName").toString(), QString("Awa"));
        QCOMPARE(p.value("productUnit").toString(), QString("Casier"));
        // Typed the French way, stored in the plain form.
        QCOMPARE(p.value("productSalePrice").toString(), QString("15000"));
        QCOMPARE(p.value("productPurchasePrice").toString(), QString("9.5"));
        QCOMPARE(p.value("productStock").toString(), QString("24"));
        // toString() also gives an empty string for a missing key, so this says that no discount
        // was recorded, not how.
        QCOMPARE(p.value("productDiscount").toString(), QString(""));
        QVERIFY(p.value("productContext").isNull() || p.value("productContext").isUndefined()); // a null is not stored
        QCOMPARE(p.value("productPicture").toString(), pictureUrl);
        QVERIFY(p.value("productPicture").toString().contains("token="));
        QCOMPARE(p.value("createAt").toString(), QString("2025-03-05 00:00:00.000"));
        // The identifier is stored as "itemCode" and is separate from the code field, whose value
        // is checked for duplicates.
        QCOMPARE(p.value("itemCode").toString(), QString("ID-1"));
        QVERIFY(p.value("time").toDouble() > 0);
    }

    // Covers the menu tab and the defaults. Quantity goes from a typed 5 to a fixed 1, to empty on
    // return to the product tab, and to 1 again, so a value from one kind never leaks into the
    // other.
    void savesAMenuItem() {
        AddProduct* page = open();
        page->fields().quantity->setText("5");
        page->menuTab()->click();
        QCOMPARE(page->kind(), AddProduct::kMenu);
        QCOMPARE(page->fields().quantity->text(), QString("1"));
        QVERIFY(page->fields().quantity->lineEdit()->isReadOnly());
        page->productTab()->click();
        QCOMPARE(page->fields().quantity->text(), QString()); // back to a product: typed afresh
        page->menuTab()->click();

        page->fields().name->setText("Attiéké poisson");
        page->fields().code->setText("M1");
        page->fields().salePrice->setText("1500");
        awaitTask(page->save()); // no purchase price for a menu item
        QVERIFY(QTest::qWaitFor([&] { return m_nav->depth() == 1; }, 5000));
        const QJsonObject p = m_app.cloud().get(dbUrl("Products")).object().begin()->toObject();
        QCOMPARE(p.value("productStock").toString(), QString("1"));
        // This value marks a menu item; savesAProductWithItsPicture() checks that an ordinary
        // product carries none.
        QCOMPARE(p.value("productContext").toInt(), 1);
        QCOMPARE(p.value("productPurchasePrice").toString(), QString());
        // Neither category nor unit was chosen, so the save falls back on the defaults. Brand and
        // warranty have no default and stay empty.
        QCOMPARE(p.value("productCategory").toString(), QString("General"));
        QCOMPARE(p.value("productUnit").toString(), QString::fromUtf8("Pièces (PC)"));
        QCOMPARE(p.value("brandName").toString(), QString());
        QCOMPARE(p.value("warranty").toString(), QString());
        // No date picked: the moment of saving.
        const std::optional<QDateTime> createdAt = parseDateTime(p.value("createAt").toString());
        // Has to hold before the dereference on the next line. The two minutes allowed there leave
        // room for a slow run.
        QVERIFY(createdAt);
        QVERIFY(qAbs(createdAt->secsTo(QDateTime::currentDateTime())) < 120);
    }

    // Names and codes are compared without regard to case or blanks. "  COCA  COLA " becomes
    // "cocacola" and "a - b" becomes "a-b", both of which are taken; punctuation still counts. The
    // known values handed to the page in nameAndCodeChecks() are already in that reduced form.
    void nameAndCodeChecks_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("nameError");
        QTest::addColumn<QString>("codeError");
        const QString nameTaken = QString::fromUtf8("Le nom du produit existe déjà.");
        const QString codeTaken = QString::fromUtf8("Le code produit existe déjà.");
        const QString nameMissing = "Le nom du produit est requis.";
        const QString codeMissing = "Le code produit est requis.";
        QTest::newRow("free") << "Fanta"
                              << "F1"
                              << ""
                              << "";
        QTest::newRow("same") << "cocacola"
                              << "abc12" << nameTaken << codeTaken;
        QTest::newRow("case and blanks") << "Coca Cola"
                                         << "ABC 12" << nameTaken << codeTaken;
        QTest::newRow("blanks around") << "  COCA  COLA "
                                       << " Abc12 " << nameTaken << codeTaken;
        QTest::newRow("blank punctuation") << "x & y"
                                           << "a - b" << nameTaken << codeTaken;
        QTest::newRow("empty") << ""
                               << "" << nameMissing << codeMissing;
        // The word "null", blanks around it ignored, counts as no entry at all.
        QTest::newRow("null") << " null "
                              << "null" << nameMissing << codeMissing;
        // Blanks alone are no name; a code of blanks is not refused as missing.
        QTest::newRow("blanks only") << "   "
                                     << "  " << nameMissing << "";
    }
    void nameAndCodeChecks() {
        QFETCH(QString, name);
        QFETCH(QString, code);
        QFETCH(QString, nameError);
        QFETCH(QString, codeError);
        AddProduct page({"cocacola", "x&y"}, {"abc12", "a-b"}, 3);
        page.fields().name->setText(name);
        page.fields().code->setText(code);
        // The errors are read straight after this call, so the checks must have set them by the
        // time it returns.
        page.validateAndSave();
        QCOMPARE(page.fields().name->errorText(), nameError);
        QCOMPARE(page.fields().code->errorText(), codeError);
    }

    // Each text goes into four fields at once. Sale price and quantity are required, dealer and
    // wholesale price are optional, which is why the same text can give different errors.
    void numberChecks_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("priceError");
        QTest::addColumn<QString>("quantityError");
        QTest::addColumn<QString>("dealerError");
        const QString price = "Entrez le prix en nombre.";
        const QString quantity = QString::fromUtf8("Entrez la quantité en nombre.");
        const QString dealer = "Entrez le prix du marchant.";
        const QString negative = QString::fromUtf8("Le prix ne peut pas être négatif.");
        QTest::newRow("comma") << "12,5"
                               << ""
                               << ""
                               << "";
        QTest::newRow("blank groups") << "15 000"
                                      << ""
                                      << ""
                                      << "";
        // A comma counts as a decimal mark, not as a group separator, so this text has two decimal
        // marks and is no number.
        QTest::newRow("comma and point") << "1,500.5" << price << quantity << dealer;
        // Only the prices refuse a negative number; the quantity column expects no error.
        QTest::newRow("negative") << "-5" << negative << "" << negative;
        // Many number parsers accept these words as valid doubles, so the form has to turn them
        // away itself. "-Infinity" is reported as no number, not as negative.
        QTest::newRow("NaN") << "NaN" << price << quantity << dealer;
        QTest::newRow("Infinity") << "Infinity" << price << quantity << dealer;
        QTest::newRow("-Infinity") << "-Infinity" << price << quantity << dealer;
        QTest::newRow("blanks around") << " 12 "
                                       << ""
                                       << ""
                                       << "";
        QTest::newRow("point") << "12.5"
                               << ""
                               << ""
                               << "";
        // Blanks are reported as a bad number, not as a missing one, unlike a name made of blanks.
        QTest::newRow("blanks only") << "  " << price << quantity << dealer;
        // Here "null" is an empty entry: the required fields report it as missing and the optional
        // ones accept it.
        QTest::newRow("null") << "null"
                              << "Le prix de vente du produit est requis."
                              << QString::fromUtf8("La quantité de produit est requise.") << "";
    }
    void numberChecks() {
        QFETCH(QString, text);
        QFETCH(QString, priceError);
        QFETCH(QString, quantityError);
        QFETCH(QString, dealerError);
        AddProduct page({}, {}, 3);
        page.fields().salePrice->setText(text);
        page.fields().quantity->setText(text);
        page.fields().dealerPrice->setText(text);
        page.fields().wholesalePrice->setText(text);
        // Name and code are left empty, so the form as a whole is refused even in the rows whose
        // numbers are good.
        page.validateAndSave();
        QCOMPARE(page.fields().salePrice->errorText(), priceError);
        QCOMPARE(page.fields().quantity->errorText(), quantityError);
        QCOMPARE(page.fields().dealerPrice->errorText(), dealerError);
        // The wholesale price uses the sale price's messages but may be left out. For "-5" both
        // report a negative price; for "null" the sale price is required while the wholesale price
        // has no error, as the empty dealer error signals.
        QCOMPARE(page.fields().wholesalePrice->errorText(), dealerError.isEmpty() ? QString() : priceError);
    }

    // The stored warranty is the number, a blank and the unit. Without a number nothing is stored,
    // so the unit alone never reaches the record.
    void warrantyComposition_data() {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("error");
        QTest::newRow("empty") << "" << QString::fromUtf8("Année") << ""
                               << "";
        QTest::newRow("years") << "2" << QString::fromUtf8("Année") << QString::fromUtf8("2 Année") << "";
        QTest::newRow("months") << "1.5"
                                << "Mois"
                                << "1.5 Mois"
                                << "";
        QTest::newRow("days") << "30"
                              << "Jour"
                              << "30 Jour"
                              << "";
        // The check and the composition are separate: "deux" gets an error, yet productFromForm()
        // still returns "deux Mois" because it takes the fields as they are.
        QTest::newRow("words") << "deux"
                               << "Mois"
                               << "deux Mois"
                               << "Entrez la garantie";
    }
    void warrantyComposition() {
        QFETCH(QString, number);
        QFETCH(QString, unit);
        QFETCH(QString, stored);
        QFETCH(QString, error);
        AddProduct page({}, {}, 3);
        QCOMPARE(page.chosenWarrantyUnit(), QString("Mois"));
        product::VariationFlags flags;
        // The warranty field shows only for a category that asks for it, so a category with this
        // flag is handed over first.
        flags.warranty = true;
        page.categoryAdded("Montres", flags); // what the add-category pop-up hands back
        QVERIFY(!page.fields().warranty->isHidden());
        QCOMPARE(page.chosenCategory(), QString("Montres"));
        page.fields().warranty->setText(number);
        page.fields().warrantyUnit->choose(unit);
        page.validateAndSave();
        QCOMPARE(page.fields().warranty->errorText(), error);
        QCOMPARE(page.productFromForm().warranty, stored);
    }

    // Serial numbers are compared without case or blanks. "SN 001", "sn001" and " SN  001 " are
    // one number, and the first spelling is the one kept.
    void serialNumbersAreUnique() {
        AddProduct page({}, {}, 3);
        product::SerialSection* serials = page.fields().serials;
        QVERIFY(serials->isHidden());
        serials->switchBox()->setChecked(true);
        QVERIFY(!serials->isHidden());
        const auto add = [&](const QString& text) {
            serials->input()->setText(text);
            serials->addButton()->click();
        };
        add("SN 001");
        add("sn001");
        // The page has no parent here, yet its message appears on the overlay of the fixture's
        // window.
        QCOMPARE(AppOverlay::instance(&m_window)->toastText(), QString::fromUtf8("Numéro de série déjà ajouté!"));
        QCOMPARE(serials->input()->text(), QString("sn001")); // kept for correction
        add(" SN  001 ");
        // An empty number is accepted like any other, but only once: the second one is a
        // duplicate.
        add("");
        add("");
        serials->input()->setText("B-2");
        // Return in the input has to do the same as the add button.
        QTest::keyClick(serials->input(), Qt::Key_Return);
        QCOMPARE(serials->serials(), (QStringList{"SN 001", "", "B-2"}));
        QCOMPARE(serials->removeButtons().size(), 3);
        // Index 1 is the empty entry between "SN 001" and "B-2"; the buttons follow the order of
        // the list.
        serials->removeButtons().at(1)->click();
        QCOMPARE(serials->serials(), (QStringList{"SN 001", "B-2"}));
        serials->switchBox()->setChecked(false); // hidden, still saved
        QCOMPARE(page.productFromForm().serialNumber, (QStringList{"SN 001", "B-2"}));
    }

    // The fault answers a single PUT with a 500. That one answer must be enough to fail the save,
    // and with the fault used up the retry can succeed on the same page.
    void aFailedSaveKeepsThePageAsEntered() {
        QVERIFY(m_app.cloud().addFault(QJsonObject{{"service", "database"},
                                                   {"method", "PUT"},
                                                   {"match", "Products"},
                                                   {"action", "status"},
                                                   {"status", 500},
                                                   {"times", 1}}) > 0);
        AddProduct* page = open();
        fillMinimal(page, "Fanta");
        awaitTask(page->save());
        // The user must be able to press save again without retyping, so page, text and enabled
        // button are all checked.
        QCOMPARE(m_nav->currentPage(), page);
        QVERIFY(AppOverlay::instance(&m_window)->snackBarVisible());
        QCOMPARE(AppOverlay::instance(&m_window)->snackBarText(),
                 QString::fromUtf8("Échec de l'enregistrement du produit."));
        QCOMPARE(page->fields().name->text(), QString("Fanta"));
        QVERIFY(page->saveButton()->isEnabled());
        QVERIFY(m_app.cloud().get(dbUrl("Products")).object().isEmpty());

        // The retry saves; two presses in a row write one record.
        auto first = page->save();
        // Called before the first save is awaited, so it falls within that save. Both tasks are
        // then awaited, so neither is left running, and the count must still be one.
        auto second = page->save();
        awaitTask(std::move(second));
        awaitTask(std::move(first));
        QVERIFY(QTest::qWaitFor([&] { return m_nav->depth() == 1; }, 5000));
        QCOMPARE(m_app.cloud().get(dbUrl("Products")).object().size(), 1);
    }

    // Ctrl+S is the save button: two presses in a row store one product.
    void ctrlSSavesOnce() {
        AddProduct* page = open();
        fillMinimal(page, "Orangina");
        QLineEdit* edit = page->fields().name->lineEdit();
        edit->setFocus();
        // The keys go to a line edit, since the shortcut has to work while the user is typing.
        // Nothing waits between the two presses, so the second comes before the page has closed.
        QTest::keyClick(edit, Qt::Key_S, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_S, Qt::ControlModifier);
        QVERIFY(QTest::qWaitFor([&] { return m_nav->depth() == 1; }, 5000));
        const QJsonObject products = m_app.cloud().get(dbUrl("Products")).object();
        QCOMPARE(products.size(), 1);
        QCOMPARE(products.begin()->toObject().value("productName").toString(), QString("Orangina"));
    }

    // The product is stored but the answer is lost: every attempt of the save
    // (the request helper re-sends once) goes unanswered, the page says so and
    // stays; a second press finds the product and stores no second one.
    void anUnclearSaveThenASecondPressStoresOne_data() {
        QTest::addColumn<QString>("fault");
        QTest::newRow("applied then late") << "apply-then-delay";
        QTest::newRow("applied then dropped") << "apply-then-drop";
    }
    void anUnclearSaveThenASecondPressStoresOne() {
        QFETCH(QString, fault);
        const auto timeout = CloudRequest::config().timeout;
        // Shorter than the 2000 ms delay of the fault below, so the request gives up before its
        // answer arrives. The setting is shared by all requests, which is why the old value is
        // kept and put back.
        CloudRequest::config().timeout = std::chrono::milliseconds(800);
        QVERIFY(m_app.cloud().addFault(QJsonObject{{"service", "database"},
                                                   {"method", "PUT"},
                                                   {"match", "Products"},
                                                   {"action", fault},
                                                   {"delayMs", 2000},
                                                   {"times", 0}}) > 0);
        AddProduct* page = open();
        fillMinimal(page, "Sprite");
        awaitTask(page->save());
        // The fault and the short timeout go before the second press, which must get a normal
        // answer.
        QVERIFY(m_app.cloud().clearFaults());
        CloudRequest::config().timeout = timeout;
        QCOMPARE(m_nav->currentPage(), page);
        QVERIFY(page->saveButton()->isEnabled());
        QCOMPARE(m_app.cloud().get(dbUrl("Products")).object().size(), 1); // stored, though unanswered

        // The page finds its own record already stored, treats the save as done and closes, so the
        // count stays at one.
        awaitTask(page->save());
        QVERIFY(QTest::qWaitFor([&] { return m_nav->depth() == 1; }, 5000));
        const QJsonObject products = m_app.cloud().get(dbUrl("Products")).object();
        QCOMPARE(products.size(), 1);
        QCOMPARE(products.begin()->toObject().value("productName").toString(), QString("Sprite"));
        // Qt may re-send a dropped request later on a new connection; let it
        // land here (refused: the product is there) rather than in the next test.
        QTest::qWait(1000);
        QCOMPARE(m_app.cloud().get(dbUrl("Products")).object().size(), 1);
    }

    // After a lost answer the duplicate checks must use the list as it is now, not the empty lists
    // open() gave the page. They must also leave out the page's own record: name "Schweppes" is
    // fine, code "SCH-1" now belongs to "Tonic" and is refused.
    void afterAnUnclearSaveTheChecksUseTheReloadedList() {
        const auto timeout = CloudRequest::config().timeout;
        CloudRequest::config().timeout = std::chrono::milliseconds(800);
        QVERIFY(m_app.cloud().addFault(QJsonObject{{"service", "database"},
                                                   {"method", "PUT"},
                                                   {"match", "Products"},
                                                   {"action", "apply-then-drop"},
                                                   {"times", 0}}) > 0);
        AddProduct* page = open();
        fillMinimal(page, "Schweppes");
        awaitTask(page->save());
        QVERIFY(m_app.cloud().clearFaults());
        CloudRequest::config().timeout = timeout;
        QTest::qWait(1000); // a re-sent PUT lands here, refused
        // Another till adds a product of the same code before the second press.
        const QJsonObject stored = m_app.cloud().get(dbUrl("Products")).object();
        // The second product is a copy of the stored one, so it has a complete set of fields; only
        // name and code are changed.
        QJsonObject other;
        for (const QJsonValue& v : stored)
            if (v.toObject().value("productName").toString() == "Schweppes")
                other = v.toObject();
        QVERIFY(!other.isEmpty()); // stored, though unanswered
        other["productName"] = "Tonic";
        other["productCode"] = "SCH-1";
        QCOMPARE(m_app.cloud()
                     .put(dbUrl("Products/-Nother0000000000000"), QJsonDocument(other).toJson(QJsonDocument::Compact))
                     .status,
                 200);
        page->fields().code->setText("SCH-1");
        productProvider().invalidate();
        QVERIFY(QTest::qWaitFor([&] { return productProvider().read().hasData(); }, 5000));
        // hasData() does not say that the list already includes "Tonic", so the reload gets a
        // little more time.
        QTest::qWait(300);
        awaitTask(page->save());
        QCOMPARE(page->fields().code->errorText(), QString::fromUtf8("Le code produit existe déjà."));
        QVERIFY(page->fields().name->errorText().isEmpty()); // its own stored record is no duplicate
        QCOMPARE(m_nav->currentPage(), page);
        int schweppes = 0;
        // Counted by name because "Tonic" is in the shop as well.
        for (const QJsonValue& v : m_app.cloud().get(dbUrl("Products")).object())
            schweppes += v.toObject().value("productName").toString() == "Schweppes" ? 1 : 0;
        QCOMPARE(schweppes, 1);
    }

    // Each pop-up must refuse an entry that exists, and hand a new one back to the form as the
    // current choice. The wait for "General" comes first so that the category list is settled
    // before anything is added.
    void popUpsHandTheirEntriesBack() {
        AddProduct* page = open();
        QVERIFY(QTest::qWaitFor(
            [&] { return !page->unitField()->isLoading() && page->categoryChoices() == QStringList{"General"}; },
            10000));

        page->addUnitButton()->click();
        // The cast gives null when the topmost pop-up is of another kind, so the check below also
        // proves that the right one opened.
        auto* unit = qobject_cast<product::UnitPopUp*>(product::PopUpContent::top(&m_window));
        QVERIFY(unit);
        // Same as "Pièces (PC)" apart from case.
        unit->input()->setText(QString::fromUtf8("pièces (pc)")); // a built-in unit is taken
        awaitTask(unit->submit());
        QCOMPARE(unit->errorText(), QString::fromUtf8("L'unité existe déjà."));
        unit->input()->setText("Casier");
        awaitTask(unit->submit());
        QCOMPARE(page->chosenUnit(), QString("Casier"));
        // The choice is known as soon as submit() ends, but the box may follow only when its list
        // has been read again.
        QVERIFY(QTest::qWaitFor([&] { return page->unitField()->comboBox()->currentText() == "Casier"; }, 10000));
        // The unit handed back and the one read from the cloud must not both be listed.
        QCOMPARE(page->unitChoices().count("Casier"), 1);

        page->addCategoryButton()->click();
        QVERIFY(QTest::qWaitFor(
            [&] { return qobject_cast<product::CategoryAddPopUp*>(product::PopUpContent::top(&m_window)); }, 5000));
        auto* category = qobject_cast<product::CategoryAddPopUp*>(product::PopUpContent::top(&m_window));
        category->input()->setText(" general "); // the default category is taken
        awaitTask(category->submit());
        QCOMPARE(category->errorText(), QString::fromUtf8("La catégorie existe déjà"));
        category->input()->setText("Montres");
        category->warrantyBox()->setChecked(true);
        awaitTask(category->submit());
        QCOMPARE(page->chosenCategory(), QString("Montres"));
        // Only the warranty box was ticked, so the warranty pair shows and the size stays hidden.
        QVERIFY(!page->fields().warrantyPair->isHidden());
        QVERIFY(page->fields().size->isHidden());
        QVERIFY(QTest::qWaitFor([&] { return page->categoryField()->comboBox()->currentText() == "Montres"; }, 10000));
        QCOMPARE(page->categoryChoices(), (QStringList{"General", "Montres"}));

        QVERIFY(QTest::qWaitFor([&] { return !page->categoriesButton()->isHidden(); }, 10000));
        page->categoriesButton()->click();
        QVERIFY(QTest::qWaitFor(
            [&] { return qobject_cast<product::CategoryListPopUp*>(product::PopUpContent::top(&m_window)); }, 5000));
        auto* list = qobject_cast<product::CategoryListPopUp*>(product::PopUpContent::top(&m_window));
        QCOMPARE(list->rows().size(), 1); // "General" has no row
        QCOMPARE(list->rows().at(0)->category().categoryName, QString("Montres"));
        list->cancelButton()->click();
    }

    void scanWritesTheTimeAsCode() {
        AddProduct page({}, {}, 3);
        page.scanButton()->click();
        bool ok = false;
        const qint64 code = page.fields().code->text().toLongLong(&ok);
        QVERIFY(ok);
        // The code is the current time in milliseconds since 1970; a minute either way is allowed
        // because the clock moves on between the click and the check.
        QVERIFY(qAbs(code - QDateTime::currentMSecsSinceEpoch()) < 60000);
    }

    // Both ways out are tried on a form that is filled in well enough to save, so an empty shop
    // means that nothing was sent, not that the checks refused it.
    void closeLeavesWithoutSaving() {
        AddProduct* page = open();
        fillMinimal(page, "Sprite");
        page->closeButton()->click();
        QCOMPARE(m_nav->depth(), 1);
        page = open();
        fillMinimal(page, "Sprite");
        page->cancelButton()->click();
        QCOMPARE(m_nav->depth(), 1);
        QVERIFY(m_app.cloud().get(dbUrl("Products")).object().isEmpty());
    }

private:
    // The page starts with no known names or codes. It belongs to the navigator once pushed, so
    // tests don't delete it; cleanup() pops whatever is left open.
    AddProduct* open() {
        auto* page = new AddProduct({}, {}, 3);
        m_nav->pushPage(page);
        return page;
    }

    // Fills what an ordinary product needs to pass the checks and leaves category and unit to
    // their defaults. The code derives from the name, "Fanta" giving "Fanta-1", so different names
    // never clash by code.
    static void fillMinimal(AddProduct* page, const QString& name) {
        page->fields().name->setText(name);
        page->fields().code->setText(name + "-1");
        page->fields().quantity->setText("3");
        page->fields().salePrice->setText("500");
        page->fields().purchasePrice->setText("400");
    }
};

// Creates the application object the widgets need and runs the private slots. The include below is
// required because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestAddProduct)
#include "tst_add_product.moc"
