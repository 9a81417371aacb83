/*
 * Drives the article list, the add and edit forms and their pop-ups as live widgets, then checks
 * both what the page shows and what JSON the cloud holds afterwards. Every test starts from a
 * cleared database and reset providers, seeds its entries with direct PUTs, opens a page on the
 * shared navigation stack and reads the nodes back after saving. Seeding comes before the page
 * opens, because these writes go past the providers; a later one needs an invalidate. Tasks the
 * test starts are awaited directly, while loads and page changes are polled with a timeout.
 */
#include "../product/product_form_fixture.h"
#include "await_task.h"
#include "provider/providers.h"
#include "repository/catalogue_writes.h"
#include "repository/exact_writes.h"
#include "screens/article/article_forms.h"
#include "screens/article/articles_screen.h"
#include "screens/product/product_form_kit.h"
#include "screens/product/product_popups.h"
#include "shell/kit/form_fields.h"
#include "shell/kit/table_kit.h"
#include "shell/overlay/app_overlay.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using namespace tindrel;
using shell::AppOverlay;

namespace {

// Placeholder numbers don't follow the argument order on screen: %2 is the code and %3 the brand.
// All values are filled in by one arg() call, so a percent sign inside a value isn't expanded
// again. Nothing is escaped, so a quote in a name would break the JSON, and serials must itself be
// the text of a JSON array.
QByteArray storedArticle(const QString& name, const QString& code, const QString& brand, const QString& sale,
                         const QString& stock = "10", const QString& serials = "[\"S1\"]") {
    // Stock and prices are stored as strings, but "time" is the number 1, low enough for the edit
    // test to see that a save has raised it.
    return QStringLiteral("{\"productName\":\"%1\",\"productCategory\":\"Papeterie\",\"size\":\"\",\"color\":\"Bleu\","
                          "\"weight\":\"\",\"capacity\":\"\",\"type\":\"\",\"warranty\":\"\",\"brandName\":\"%3\","
                          "\"productCode\":\"%2\",\"productStock\":\"%5\",\"productUnit\":\"Pièces (PC)\","
                          "\"productSalePrice\":\"%4\",\"productPurchasePrice\":\"90\",\"productDiscount\":\"\","
                          "\"productWholeSalePrice\":\"110\",\"productDealerPrice\":\"105\","
                          "\"productManufacturer\":\"Bic\",\"productPicture\":\"\",\"serialNumber\":%6,\"time\":1}")
        .arg(name, code, brand, sale, stock, serials)
        .toUtf8();
}

} // namespace

// The article catalogue against tindrel-cloud, as the shop owner drives it:
// the list and its search, the add and edit forms with their pop-ups, and the delete.
class TestArticleCatalogue : public QObject, private ProductFormFixture {
    Q_OBJECT
private slots:
    void initTestCase() { startForms(Qt::red, "stylo.png"); }

    void init() {
        // Faults go first: the refused pop-up test ends with its fault still set, and a leftover
        // fault could also answer the delete below.
        QVERIFY(m_app.cloud().clearFaults());
        QCOMPARE(m_app.cloud().del(dbUrl("")).status, 200);
        // Reset through a static call, so this state isn't tied to any page. The pop-up test
        // counts on "General" being posted again into its emptied node.
        CatalogueWrites::resetGeneralCategoryGuard();
        // The providers are reached through free functions and outlive each test, so they are
        // reset after the wipe to keep one test's articles out of the next.
        for (ProviderBase* p :
             QList<ProviderBase*>{&articleProvider(), &categoryProvider(), &brandProvider(), &unitProvider()})
            p->reset();
    }

    // Qt Test runs this after a failed test too, when an early return has left pages open on the
    // stack.
    void cleanup() { backToFirstPage(); }

    void listShowsTheArticlesAndSearches() {
        putArticle("a1", storedArticle("Stylo Bleu", "ABC-1", "Bic", "150"));
        putArticle("a2", storedArticle("Cahier", "C-12", "STYLO", "500"));
        putArticle("a3", storedArticle("Gomme", "G-1", "Maped", "75"));
        Articles* list = openList();
        QCOMPARE(list->shownCount(), 3);
        QCOMPARE(list->table()->shownCell(0, 0).kind, shell::TableCell::Kind::Position);
        QCOMPARE(list->table()->shownCell(0, 1).text.text, QString("Stylo Bleu"));
        QVERIFY(list->table()->shownCell(0, 1).text.bold);
        QCOMPARE(list->table()->shownCell(2, 4).text.text, QString("75")); // stored text, unformatted

        // Two fields match here, both ignoring case: "Stylo Bleu" by its name and "Cahier" by its
        // brand "STYLO".
        list->setSearchText("stylo");
        QCOMPARE(names(list), (QStringList{"Stylo Bleu", "Cahier"}));
        // Only the code "C-12" holds these digits; the sale prices 150, 500 and 75 don't.
        list->setSearchText("12"); // a code or a price holding 12
        QCOMPARE(names(list), (QStringList{"Cahier"}));
        list->setSearchText("abc"); // codes keep their case
        QCOMPARE(names(list), QStringList());
        QVERIFY(list->showsEmpty());
        // A search made only of blanks counts as no search, so all three rows return.
        list->setSearchText("   ");
        QCOMPARE(list->shownCount(), 3);
        list->setSearchText("Gom");
        QCOMPARE(names(list), QStringList{"Gomme"});
        // Names and codes hidden by the search are still taken.
        QCOMPARE(list->takenNames(), (QStringList{"stylobleu", "cahier", "gomme"}));
        // Both lists are normalised for comparison: names lose case and blanks ("Stylo Bleu"
        // becomes "stylobleu"), codes only lose case and keep the hyphen.
        QCOMPARE(list->takenCodes(), (QStringList{"abc-1", "c-12", "g-1"}));
    }

    void emptyListShowsTheEmptyState() {
        Articles* list = openList();
        // openList() has waited for the load, so this checks an empty result rather than a page
        // still loading.
        QVERIFY(list->showsEmpty());
    }

    void addsAnArticleWithItsPicture() {
        // Only the warranty variation is on, so choosing this category must uncover the warranty
        // boxes. Seeding it before the form opens also keeps the node from being empty, the case
        // in which "General" is posted.
        QCOMPARE(m_app.cloud()
                     .put(dbUrl("Categories/c1"), "{\"categoryName\":\"Montres\",\"variationWarranty\":true,"
                                                  "\"time\":1}")
                     .status,
                 200);
        // A successful save closes the page, and QPointer turns null if the page is deleted, so
        // nothing reads from it after the save.
        QPointer<AddArticle> page = openAdd({}, {});
        QCOMPARE(page->objectName(), QString("AddArticle"));
        QVERIFY(!page->productTab());
        QVERIFY(page->fields().identifier->isHidden());
        QCOMPARE(page->unitChoices().at(11), QString("Militre (MR)"));
        QVERIFY(QTest::qWaitFor([&] { return page->categoryChoices() == QStringList{"Montres"}; }, 10000));
        page->categoryField()->choose("Montres");
        QVERIFY(!page->fields().warrantyPair->isHidden());

        awaitTask(page->uploadFile());
        QVERIFY(page->picturePanel()->showsPickedFile());
        QCOMPARE(m_app.cloud().get(QUrl(page->pictureUrl())).body, m_png);
        // Copied now, since the page may be gone when the stored entry is compared.
        const QString picture = page->pictureUrl();

        page->fields().name->setText("Montre Or");
        page->fields().warranty->setText("12");
        page->fields().code->setText("MO-1");
        page->fields().quantity->setText("3");
        page->fields().purchasePrice->setText("1500.50"); // stored as typed
        page->fields().dealerPrice->setText("1e3");
        // The end of the task and the closing of the page are awaited separately; depth 1 means
        // only the first page is left.
        awaitTask(page->save());
        QVERIFY(QTest::qWaitFor([&] { return m_nav->depth() == 1; }, 5000));
        const QJsonObject articles = m_app.cloud().get(dbUrl("Articles")).object();
        QCOMPARE(articles.size(), 1);
        // The entry's key is chosen during the save, so the test takes the first entry, which the
        // size check above has shown to be the only one.
        const QJsonObject a = articles.begin()->toObject();
        QCOMPARE(a.value("productName").toString(), QString("Montre Or"));
        QCOMPARE(a.value("productCategory").toString(), QString("Montres"));
        // The form adds the duration unit to the typed number: "12" is stored as "12 Mois".
        QCOMPARE(a.value("warranty").toString(), QString("12 Mois"));
        QCOMPARE(a.value("productPurchasePrice").toString(), QString("1500.50"));
        QCOMPARE(a.value("productDealerPrice").toString(), QString("1e3"));
        QCOMPARE(a.value("productSalePrice").toString(), QString("")); // the sale price may be left empty
        QCOMPARE(a.value("brandName").toString(), QString(""));
        // No unit was chosen in this test, so this is the form's default.
        QCOMPARE(a.value("productUnit").toString(), QString::fromUtf8("Pièces (PC)"));
        QCOMPARE(a.value("productPicture").toString(), picture);
        QVERIFY(!a.contains("itemCode") && !a.contains("createAt") && !a.contains("productModel"));
        QVERIFY(m_app.cloud().get(dbUrl("Products")).object().isEmpty());
    }

    // Each row names the box to fill, the text typed into it and the error expected under it. An
    // empty message means the form must pass.
    void checks_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        const QString noNumber = QString::fromUtf8("Entrez le prix en nombre.");
        // Both spellings reduce to "stylobleu", so the doubled blank and the capitals don't make a
        // new name.
        QTest::newRow("name taken, other case and blanks")
            << "name"
            << "stylo  BLEU" << QString::fromUtf8("Le nom du produit existe déjà.");
        // checks() searches for "stylo" first, so "Gomme" isn't on screen when the add form opens.
        QTest::newRow("name hidden by a search") << "name"
                                                 << "Gomme" << QString::fromUtf8("Le nom du produit existe déjà.");
        // The word "null" is treated as a missing name, not as a name.
        QTest::newRow("name null") << "name"
                                   << "null" << QString::fromUtf8("Le nom du produit est requis.");
        QTest::newRow("code taken") << "code"
                                    << "abc-1" << QString("Nom du produit already exist.");
        QTest::newRow("comma") << "purchase"
                               << "1500,50" << noNumber;
        // Floating-point parsers can accept words like these as values, so being parseable isn't
        // enough: the number must be finite.
        QTest::newRow("NaN") << "purchase"
                             << "NaN" << noNumber;
        QTest::newRow("Infinity") << "purchase"
                                  << "Infinity" << noNumber;
        QTest::newRow("quantity inf") << "quantity"
                                      << "-inf" << QString::fromUtf8("Entrez la quantité en nombre.");
        // A single blank is refused, while the other rows leave this box untouched and the "point
        // passes" row still validates.
        QTest::newRow("dealer blank") << "dealer"
                                      << " " << QString::fromUtf8("Entrez le prix du marchant.");
        // The warranty box reports a bad number with the same message as the quantity box.
        QTest::newRow("warranty") << "warranty"
                                  << "Infinity" << QString::fromUtf8("Entrez la quantité en nombre.");
        // Blanks around a number are tolerated. The null QString counts as empty and compares
        // equal to an empty error text.
        QTest::newRow("point passes") << "purchase"
                                      << " 12.5 " << QString();
    }
    // Fills the form with valid values, then overwrites one box, so that an error can only come
    // from the text under test.
    void checks() {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, message);
        putArticle("a1", storedArticle("Stylo Bleu", "ABC-1", "Bic", "150"));
        putArticle("a3", storedArticle("Gomme", "G-1", "Maped", "75"));
        Articles* list = openList();
        // The search must come before add(): it hides "Gomme" and so proves that the form is given
        // the taken names of the whole list.
        list->setSearchText("stylo");
        list->add();
        auto* page = qobject_cast<AddArticle*>(m_nav->currentPage());
        QVERIFY(page);
        const product::ProductFields& f = page->fields();
        f.name->setText("Neuf");
        f.code->setText("N-1");
        f.quantity->setText("1");
        f.purchasePrice->setText("10");
        page->chooseCategory("General");
        // Shown after the category is chosen, because that choice decides which variation boxes
        // are visible.
        f.warrantyPair->show();
        // The names must match those in checks_data(); any other text selects the purchase price.
        shell::TextField* target = field == "name"       ? f.name
                                   : field == "code"     ? f.code
                                   : field == "quantity" ? f.quantity
                                   : field == "dealer"   ? f.dealerPrice
                                   : field == "warranty" ? f.warranty
                                                         : f.purchasePrice;
        target->setText(text);
        QCOMPARE(page->validateAndSave(), message.isEmpty());
        QCOMPARE(target->errorText(), message);
    }

    void editWritesOnlyTheEditedKeys() {
        putArticle("a1", storedArticle("Stylo Bleu", "ABC-1", "Bic", "150", "10", "[\"S1\",\"S2\"]"));
        Articles* list = openList();
        list->chooseRowAction(0, "edit");
        auto* page = qobject_cast<EditArticle*>(m_nav->currentPage());
        QVERIFY(page);
        QVERIFY(page->fields().code->lineEdit()->isReadOnly());
        QVERIFY(page->fields().quantity->lineEdit()->isReadOnly());
        QVERIFY(page->categoryField()->lineEdit()->isReadOnly());
        QVERIFY(page->fields().identifier->isHidden());
        QVERIFY(page->fields().size->isHidden()); // empty stored size: no box
        // A purchase raises the stock and adds a serial number while the form is open, as its save writes them.
        Json bought = Json::object();
        bought["serialNumber"] = Json::array({"S1", "S2", "P9"});
        // This write goes past the open form, which still holds stock 10 and the serials S1 and
        // S2.
        QVERIFY(awaitTask(ExactWrites::moveStockWith({"Articles", "a1"}, 5, bought, ExactWrites::newKey())).ok());
        page->fields().salePrice->setText("175");
        page->fields().serials->input()->setText("S3");
        QVERIFY(page->fields().serials->addTyped());
        page->fields().serials->removeAt(0); // S1
        // Drops the seeding and purchase requests, so that the log checked below holds only what
        // follows.
        QVERIFY(m_app.cloud().clearLog());
        awaitTask(page->save());
        QVERIFY(QTest::qWaitFor([&] { return m_nav->depth() == 1; }, 5000));
        const QJsonObject a = m_app.cloud().get(dbUrl("Articles/a1")).object();
        // 10 + 5: the form's outdated stock of 10 must not overwrite the purchase.
        QCOMPARE(a.value("productStock").toString(), QString("15"));
        QCOMPARE(a.value("productSalePrice").toString(), QString("175"));
        // The edit is applied to the stored list, not written over it: S1, S2, P9 without S1 and
        // with S3 gives S2, P9, S3. Writing the form's own list would lose P9.
        QCOMPARE(a.value("serialNumber").toArray(), (QJsonArray{"S2", "P9", "S3"}));
        QCOMPARE(a.value("productName").toString(), QString("Stylo Bleu"));
        QVERIFY(a.value("time").toDouble() > 1);
        // Only this article's own entry was written.
        for (const QJsonValue& r : m_app.cloud().requestLog()) {
            const QJsonObject o = r.toObject();
            if (o.value("method").toString() != "GET")
                QVERIFY2(o.value("path").toString().contains("Articles/a1"), qPrintable(o.value("path").toString()));
        }

        // Without serial changes: one PATCH of the changed keys and "time".
        putArticle("a2", storedArticle("Cahier", "ABC-1", "Bic", "500")); // same code, another key
        // The new entry was written past the provider, which may still hold the list with one
        // article. The wait for two rows below covers the reload.
        articleProvider().invalidate();
        list = openList();
        QVERIFY(QTest::qWaitFor([&] { return list->shownCount() == 2; }, 10000));
        list->chooseRowAction(0, "edit");
        page = qobject_cast<EditArticle*>(m_nav->currentPage());
        page->fields().manufacturer->setText("Pilot");
        // The manufacturer and "time"; untouched boxes must not count as changes.
        QCOMPARE(page->changedFields().size(), std::size_t(2));
        awaitTask(page->save());
        QVERIFY(QTest::qWaitFor([&] { return m_nav->depth() == 1; }, 5000));
        QCOMPARE(m_app.cloud().get(dbUrl("Articles/a1")).object().value("productManufacturer").toString(),
                 QString("Pilot"));
        // The second article shares the code "ABC-1", so an edit that looked up its target by code
        // could have landed here.
        QCOMPARE(m_app.cloud().get(dbUrl("Articles/a2")).object().value("productManufacturer").toString(),
                 QString("Bic"));
    }

    // An article's own name also blocks a variant of it: "stylo bleu" is refused on the article
    // stored as "Stylo Bleu", while the exact stored name passes.
    void editRefusesATakenName() {
        putArticle("a1", storedArticle("Stylo Bleu", "A-1", "Bic", "150"));
        putArticle("a2", storedArticle("Cahier", "C-1", "Bic", "500"));
        Articles* list = openList();
        list->chooseRowAction(0, "edit");
        auto* page = qobject_cast<EditArticle*>(m_nav->currentPage());
        page->fields().name->setText("stylo bleu"); // only case and blanks changed
        QVERIFY(!page->categoryValidateAndSave());
        QCOMPARE(page->fields().name->errorText(), QString::fromUtf8("Nom du produit existe déjà."));
        page->fields().name->setText("Stylo Bleu");
        QVERIFY(page->categoryValidateAndSave());
        page->fields().salePrice->setText("1500,50");
        QVERIFY(!page->categoryValidateAndSave());
    }

    void deleteSaysDoneOnlyForA2xx() {
        putArticle("a1", storedArticle("Stylo Bleu", "A-1", "Bic", "150"));
        putArticle("a2", storedArticle("Cahier", "C-1", "Bic", "500"));
        Articles* list = openList();
        // Makes the database answer the delete of a1 with 500, so the entry must survive and the
        // page must report an error.
        QVERIFY(m_app.cloud().addFault(QJsonObject{{"service", "database"},
                                                   {"method", "DELETE"},
                                                   {"match", "Articles/a1"},
                                                   {"action", "status"},
                                                   {"status", 500},
                                                   {"times", 0}}) > 0);
        awaitTask(list->deleteArticle(list->articles().at(0)));
        QCOMPARE(AppOverlay::instance(&m_window)->toastKind(), shell::ToastKind::Error);
        QCOMPARE(AppOverlay::instance(&m_window)->toastText(),
                 QString::fromUtf8("Échec de la suppression de l'article."));
        QVERIFY(m_app.cloud().get(dbUrl("Articles/a1")).object().contains("productName"));
        QVERIFY(m_app.cloud().clearFaults());

        // Waits until the list is loaded with both rows, so that index 0 is again a1 for the
        // second attempt.
        QVERIFY(QTest::qWaitFor([&] { return list->isLoaded() && list->shownCount() == 2; }, 10000));
        awaitTask(list->deleteArticle(list->articles().at(0)));
        QCOMPARE(AppOverlay::instance(&m_window)->toastText(), QString::fromUtf8("Suppression effectuée."));
        QVERIFY(QTest::qWaitFor([&] { return list->isLoaded() && list->shownCount() == 1; }, 10000));
        QCOMPARE(list->articles().at(0).productName, QString("Cahier"));
    }

    void popUpsAddUnitsBrandsAndCategories() {
        AddArticle* page = openAdd({}, {});
        QVERIFY(QTest::qWaitFor(
            [&] { return !page->unitField()->isLoading() && page->categoryChoices() == QStringList{"General"}; },
            10000));
        // "General" was posted once, after the empty node was read.
        QCOMPARE(m_app.cloud().get(dbUrl("Categories")).object().size(), 1);

        page->addUnitButton()->click();
        auto* unit = qobject_cast<product::UnitPopUp*>(product::PopUpContent::top(&m_window));
        QVERIFY(unit);
        // Differs only in case from the built-in "Militre (MR)", so it is refused and the pop-up
        // stays open for another try.
        unit->input()->setText("militre (MR)");
        awaitTask(unit->submit());
        QCOMPARE(unit->errorText(), QString::fromUtf8("L'unité existe déjà."));
        // Accepted, since only a whole name counts as a duplicate, not a part of one.
        unit->input()->setText("MR");
        awaitTask(unit->submit());
        QCOMPARE(page->chosenUnit(), QString("MR"));

        page->addBrandButton()->click();
        // Another pop-up may still be on top for a moment; the cast gives null for it, so the wait
        // goes on until the brand one appears.
        QVERIFY(QTest::qWaitFor(
            [&] { return qobject_cast<product::BrandPopUp*>(product::PopUpContent::top(&m_window)); }, 5000));
        auto* brand = qobject_cast<product::BrandPopUp*>(product::PopUpContent::top(&m_window));
        brand->input()->setText("Bic");
        awaitTask(brand->submit());
        QCOMPARE(page->chosenBrand().value_or(QString()), QString("Bic"));

        page->addCategoryButton()->click();
        QVERIFY(QTest::qWaitFor(
            [&] { return qobject_cast<product::CategoryAddPopUp*>(product::PopUpContent::top(&m_window)); }, 5000));
        auto* category = qobject_cast<product::CategoryAddPopUp*>(product::PopUpContent::top(&m_window));
        category->input()->setText("Montres");
        category->sizeBox()->setChecked(true);
        category->warrantyBox()->setChecked(true);
        awaitTask(category->submit());
        QCOMPARE(page->chosenCategory(), QString("Montres"));
        // The new category is chosen at once and its ticked variations drive the form: size and
        // warranty appear, colour stays hidden.
        QVERIFY(!page->fields().size->isHidden());
        QVERIFY(!page->fields().warrantyPair->isHidden());
        QVERIFY(page->fields().color->isHidden());

        QCOMPARE(m_app.cloud().get(dbUrl("Units")).object().begin()->toObject().value("unitName").toString(),
                 QString("MR"));
        QCOMPARE(m_app.cloud().get(dbUrl("Brands")).object().begin()->toObject().value("brandName").toString(),
                 QString("Bic"));
        // "General" and "Montres".
        QCOMPARE(m_app.cloud().get(dbUrl("Categories")).object().size(), 2);
    }

    // A pop-up write answered with an error status is a failure: the form keeps its choice.
    void aRefusedPopUpWriteChangesNothing() {
        AddArticle* page = openAdd({}, {});
        QVERIFY(QTest::qWaitFor([&] { return !page->unitField()->isLoading(); }, 10000));
        // The pop-up saves a unit with PUT, so only that method on the Units node is made to fail.
        QVERIFY(m_app.cloud().addFault(QJsonObject{{"service", "database"},
                                                   {"method", "PUT"},
                                                   {"match", "Units"},
                                                   {"action", "status"},
                                                   {"status", 500},
                                                   {"times", 0}}) > 0);
        page->addUnitButton()->click();
        auto* unit = qobject_cast<product::UnitPopUp*>(product::PopUpContent::top(&m_window));
        QVERIFY(unit);
        unit->input()->setText("Casier");
        awaitTask(unit->submit());
        QCOMPARE(page->chosenUnit(), QString::fromUtf8("Pièces (PC)"));
        QCOMPARE(AppOverlay::instance(&m_window)->toastText(), QString("Erreur"));
        // The pop-up is still open after the failure and is closed here, before cleanup() goes
        // back to the first page.
        unit->cancelButton()->click();
    }

private:
    // A failing QCOMPARE returns from this helper only: the failure is recorded, but the calling
    // test runs on.
    void putArticle(const QString& key, const QByteArray& json) {
        QCOMPARE(m_app.cloud().put(dbUrl("Articles/" + key), json).status, 200);
    }

    // Returns the list even when loading times out. QVERIFY can't be used here because it expands
    // to a bare return, which a function with a result doesn't allow, so the caller's own checks
    // must catch the failure.
    Articles* openList() {
        auto* list = new Articles;
        m_nav->pushPage(list);
        if (!QTest::qWaitFor([&] { return list->isLoaded(); }, 10000))
            qWarning("the article list did not load");
        return list;
    }

    // Opens the form from the current page without a list in between. Empty lists mean that no
    // name or code is taken.
    AddArticle* openAdd(const QStringList& names, const QStringList& codes) {
        return openAddArticle(m_nav->currentPage(), names, codes, 5);
    }

    // Keeps the order of the rows, so comparisons with it check sorting as well as content.
    static QStringList names(const Articles* list) {
        QStringList out;
        for (const ArticleModel& a : list->shownArticles())
            out << a.productName;
        return out;
    }
};

// The class with Q_OBJECT is defined in a .cpp, so its moc output has to be included after it.
QTEST_MAIN(TestArticleCatalogue)
#include "tst_article_catalogue.moc"
