/*
 * Plays the article list, its add and edit forms and their pop-ups as a user would, under two
 * sub-user accounts, and reads the cloud's nodes back to see what was really stored. The accounts
 * are created once, while init() brings the catalogue back to one article and one category before
 * each test. Each test signs in first, then opens the list with openList() on the fixture's
 * navigator and acts from there. Values seeded in init() are the ones the tests compare later, so
 * the two must change together.
 */
#include "../product/product_form_fixture.h"
#include "await_task.h"
#include "core/session.h"
#include "provider/providers.h"
#include "repository/catalogue_writes.h"
#include "screens/article/article_forms.h"
#include "screens/article/articles_screen.h"
#include "screens/product/product_form_kit.h"
#include "screens/product/product_popups.h"
#include "screens/user_role/user_role_service.h"
#include "shell/kit/form_fields.h"
#include "shell/overlay/app_overlay.h"

#include <QJsonArray>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using namespace tindrel;
using shell::AppOverlay;

// The article catalogue signed in as sub-users: a role holding only the
// article permission does everything the owner does, against the cloud's
// rules; a role without it is refused inside each action, and by the route.
class TestArticleRoles : public QObject, private ProductFormFixture {
    Q_OBJECT
private slots:
    // The accounts are made once for the whole class: init() deletes catalogue nodes only, so both
    // sub-users and their roles last from one test to the next.
    void initTestCase() {
        startForms(Qt::red, "stylo.png");
        UserRoleModel articles;
        articles.articlePermission = true;
        articles.userTitle = "Magasinier";
        articles.userRoleName = "articles";
        // Both accounts get the same password, since signInSubUser() passes that one for whichever
        // e-mail it is given.
        RoleChange made = awaitTask(createSubUser("articles@tindrel.test", "motdepasse", articles));
        QVERIFY2(made.ok(), qPrintable(roleChangeText(made)));
        // This role sets the sale permission and leaves articlePermission at its default, which is
        // what the refusal test relies on.
        UserRoleModel seller;
        seller.salePermission = true;
        seller.userTitle = "Vendeur";
        seller.userRoleName = "ventes";
        made = awaitTask(createSubUser("vendeur@tindrel.test", "motdepasse", seller));
        QVERIFY2(made.ok(), qPrintable(roleChangeText(made)));
    }

    void init() {
        // Units and Brands are emptied although nothing is seeded there: the first test counts
        // exactly one of each at its end, which holds only from an empty start.
        for (const char* node : {"Articles", "Units", "Brands", "Categories"})
            QCOMPARE(m_app.cloud().del(dbUrl(node)).status, 200);
        // Stock, prices and code are stored as JSON strings. The tests read them back with
        // toString(), which gives an empty string for a JSON number.
        QCOMPARE(m_app.cloud()
                     .put(dbUrl("Articles/a1"),
                          "{\"productName\":\"Stylo\",\"productCode\":\"S-1\",\"productStock\":\"4\","
                          "\"productSalePrice\":\"150\",\"productPurchasePrice\":\"100\",\"serialNumber\":[\"X1\"],"
                          "\"time\":1}")
                     .status,
                 200);
        QCOMPARE(m_app.cloud().put(dbUrl("Categories/c1"), "{\"categoryName\":\"General\",\"time\":1}").status, 200);
        // The nodes above were rewritten directly in the cloud, behind the writes and the
        // providers, so what these hold from the previous test is reset before a page can use it.
        CatalogueWrites::resetGeneralCategoryGuard();
        for (ProviderBase* p :
             QList<ProviderBase*>{&articleProvider(), &categoryProvider(), &brandProvider(), &unitProvider()})
            p->reset();
    }

    // The navigator is shared by the tests, and the edit step waits for a depth of 1, so pages
    // left by one test would upset the next.
    void cleanup() { backToFirstPage(); }

    // One long scenario in which each step needs the one before: adding brings the list to two
    // articles, the edit changes a1, and the delete leaves only the added one.
    void articleRoleDoesItAll() {
        QVERIFY(signInSubUser("articles@tindrel.test"));
        // The routed page never enters the navigator, so the test deletes it itself. The cast
        // tells the real list from whatever page the route gives to a role without the permission.
        QPointer<QWidget> routed = articlesRoutePage();
        QVERIFY(qobject_cast<Articles*>(routed));
        delete routed;

        Articles* list = openList();
        QCOMPARE(list->shownCount(), 1);

        // Add, with a unit from its pop-up.
        AddArticle* page = openAddArticle(list, list->takenNames(), list->takenCodes(), 5);
        // The unit field loads by itself after the form opens, so the pop-up button is pressed
        // only once that has ended.
        QVERIFY(QTest::qWaitFor([&] { return !page->unitField()->isLoading(); }, 10000));
        page->addUnitButton()->click();
        auto* unit = qobject_cast<product::UnitPopUp*>(product::PopUpContent::top(&m_window));
        QVERIFY(unit);
        unit->input()->setText("Boite de 12");
        awaitTask(unit->submit());
        QCOMPARE(page->chosenUnit(), QString("Boite de 12"));
        page->addBrandButton()->click();
        // The unit pop-up may still be on top just after its submit. The cast gives null for a
        // pop-up of another type, so the wait ends only when the brand one is there; the category
        // step does the same.
        QVERIFY(QTest::qWaitFor(
            [&] { return qobject_cast<product::BrandPopUp*>(product::PopUpContent::top(&m_window)); }, 5000));
        auto* brand = qobject_cast<product::BrandPopUp*>(product::PopUpContent::top(&m_window));
        brand->input()->setText("Maped");
        awaitTask(brand->submit());
        QCOMPARE(page->chosenBrand().value_or(QString()), QString("Maped"));
        page->addCategoryButton()->click();
        QVERIFY(QTest::qWaitFor(
            [&] { return qobject_cast<product::CategoryAddPopUp*>(product::PopUpContent::top(&m_window)); }, 5000));
        auto* category = qobject_cast<product::CategoryAddPopUp*>(product::PopUpContent::top(&m_window));
        category->input()->setText("Crayons");
        awaitTask(category->submit());
        QCOMPARE(page->chosenCategory(), QString("Crayons"));
        page->fields().name->setText("Crayon");
        page->fields().code->setText("C-1");
        page->fields().quantity->setText("7");
        page->fields().purchasePrice->setText("50");
        awaitTask(page->save());
        // Compares pointers, so the page under the form must be the same list that opened it, not
        // a new one.
        QVERIFY(QTest::qWaitFor([&] { return m_nav->currentPage() == list; }, 5000));
        // A loaded list may still show the old single article, so the count is awaited as well:
        // the seeded Stylo plus the new Crayon.
        QVERIFY(QTest::qWaitFor([&] { return list->isLoaded() && list->shownCount() == 2; }, 10000));

        // Edit: only the edited keys.
        list->chooseRowAction(rowOf(list, "Stylo"), "edit");
        auto* edit = qobject_cast<EditArticle*>(m_nav->currentPage());
        QVERIFY(edit);
        edit->fields().salePrice->setText("160");
        // Typing a serial does not add it to the list; addTyped() does, and its result says
        // whether the text was taken.
        edit->fields().serials->input()->setText("X2");
        QVERIFY(edit->fields().serials->addTyped());
        awaitTask(edit->save());
        // The earlier list pointer is not used after this wait: openList() pushes a new list and
        // reassigns it.
        QVERIFY(QTest::qWaitFor([&] { return m_nav->depth() == 1; }, 5000));
        // Read afresh from the cloud: the price went from 150 to 160 and X2 follows X1, while the
        // stock, which the test left alone, is still 4.
        const QJsonObject stylo = m_app.cloud().get(dbUrl("Articles/a1")).object();
        QCOMPARE(stylo.value("productSalePrice").toString(), QString("160"));
        QCOMPARE(stylo.value("productStock").toString(), QString("4"));
        QCOMPARE(stylo.value("serialNumber").toArray(), (QJsonArray{"X1", "X2"}));

        // Delete.
        list = openList();
        QVERIFY(QTest::qWaitFor([&] { return list->shownCount() == 2; }, 10000));
        awaitTask(list->deleteArticle(list->shownArticles().at(rowOf(list, "Stylo"))));
        QCOMPARE(AppOverlay::instance(&m_window)->toastText(), QString::fromUtf8("Suppression effectuée."));
        // The key of the added article is not known here, so the check is one key left and a1 not
        // among them.
        QCOMPARE(m_app.cloud().get(dbUrl("Articles")).object().keys().size(), 1);
        QVERIFY(!m_app.cloud().get(dbUrl("Articles")).object().contains("a1"));
        // Deleting the article leaves its lists alone: one unit and one brand from the pop-ups,
        // and two categories, the seeded General and the added Crayons.
        QCOMPARE(m_app.cloud().get(dbUrl("Units")).object().size(), 1);
        QCOMPARE(m_app.cloud().get(dbUrl("Brands")).object().size(), 1);
        QCOMPARE(m_app.cloud().get(dbUrl("Categories")).object().size(), 2);
    }

    // The order matters: list and form are opened while the role allows it, then the account
    // changes. Checks made on opening have passed by then, so only a check inside each action can
    // refuse.
    void otherRoleIsRefusedInsideTheActions() {
        QVERIFY(signInSubUser("articles@tindrel.test"));
        Articles* list = openList();
        QCOMPARE(list->shownCount(), 1);
        list->chooseRowAction(0, "edit");
        auto* edit = qobject_cast<EditArticle*>(m_nav->currentPage());
        QVERIFY(edit);
        edit->fields().salePrice->setText("999");

        // The role changes under the open list and form: the actions read it at the press.
        QVERIFY(signInSubUser("vendeur@tindrel.test"));
        QPointer<QWidget> routed = articlesRoutePage();
        // The null test is needed because casting a null pointer also gives null, and a missing
        // page would then count as a refusal.
        QVERIFY(routed && !qobject_cast<Articles*>(routed));
        delete routed;
        awaitTask(edit->save());
        QCOMPARE(AppOverlay::instance(&m_window)->toastText(), product::kNoPermissionText);
        awaitTask(list->deleteArticle(list->articles().at(0)));
        QCOMPARE(AppOverlay::instance(&m_window)->toastText(), product::kNoPermissionText);
        const QJsonObject stylo = m_app.cloud().get(dbUrl("Articles/a1")).object();
        QCOMPARE(stylo.value("productSalePrice").toString(), QString("150"));
        // The cloud's rules refuse the write too.
        QVERIFY(awaitTask(CatalogueWrites::deleteArticle("a1")).deniedByRules());
        // Covers both attempts: the list's own delete, and the direct call above, which skips the
        // screen and so reaches the cloud's rules.
        QVERIFY(m_app.cloud().get(dbUrl("Articles/a1")).object().contains("productName"));
    }

private:
    bool signInSubUser(const QString& email) { return m_app.signInSubUser(email, "motdepasse", m_owner.uid); }

    // Gives a position in shownArticles(), not in articles(), taking the first exact match, or -1
    // when the name is not shown. Callers pass the result on as an index, so the article must
    // already be on show.
    static int rowOf(const Articles* list, const QString& name) {
        const QList<ArticleModel> shown = list->shownArticles();
        for (int i = 0; i < shown.size(); ++i)
            if (shown.at(i).productName == name)
                return i;
        return -1;
    }

    // The provider is invalidated before the list is built, so that the list loads the cloud's
    // present state and not what an earlier one fetched. A timeout only warns, because QVERIFY
    // returns without a value and cannot stand in a function that returns a pointer.
    Articles* openList() {
        articleProvider().invalidate();
        auto* list = new Articles;
        m_nav->pushPage(list);
        if (!QTest::qWaitFor([&] { return list->isLoaded(); }, 10000))
            qWarning("the article list did not load");
        return list;
    }
};

QTEST_MAIN(TestArticleRoles)
#include "tst_article_roles.moc"
