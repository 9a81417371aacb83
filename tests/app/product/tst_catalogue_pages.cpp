/*
 * Drives the product list page against a test cloud and checks which page it pushes for a row tap,
 * a menu choice, the add button and the print button. One signed-in owner and two records, written
 * once at the start, serve the whole run. Before a test a fresh list page is pushed and loaded,
 * and afterwards the navigator is emptied, so tests share the stored records but not the page. The
 * navigator's current page is what the tests inspect after a press.
 */
#include "app_harness.h"
#include "core/session.h"
#include "provider/providers.h"
#include "screens/product/add_product.h"
#include "screens/product/edit_product.h"
#include "screens/product/product_screen.h"
#include "screens/product/view_products_pdf.h"
#include "shell/frame/navigator.h"
#include "shell/kit/table_kit.h"
#include "shell/overlay/app_overlay.h"
#include "test_window.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTest>

using namespace tindrel;
using namespace tindrel::shell;

// The pages the catalogue opens over itself: the forms and the print preview.
class TestCataloguePages : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY2(m_app.start(), qPrintable(m_app.errorString()));
        m_nav = new Navigator([](const QString&, const QVariant&) { return new QWidget; }, &m_window);
        // Without animation a pushed page can be checked on the line right after the click, as the
        // tests below do without waiting.
        m_nav->setAnimated(false);
        showWithOverlay(m_window, {1400, 900}, m_nav);
        m_owner = m_app.signInNewOwner();
        QVERIFY2(m_owner.valid(), qPrintable(m_app.errorString()));
        // The tests address rows by position: "Eau" has to come out as row 0 and "Jus de Fruit" as
        // row 1. Changing names, keys or times here may reorder them.
        put("Products/a",
            QJsonObject{{"productName", "Eau"}, {"productCode", "E 1"}, {"productStock", "4"}, {"time", 2}});
        put("Products/b",
            QJsonObject{{"productName", "Jus de Fruit"}, {"productCode", "J1"}, {"productStock", "9"}, {"time", 1}});
    }

    void init() {
        // The providers outlive the page, so they are reset before the new page is built;
        // otherwise it could start from what the previous test loaded.
        productProvider().reset();
        profileDetailsProvider().reset();
        m_screen = new Product;
        m_nav->pushPage(m_screen);
        QVERIFY(QTest::qWaitFor([&] { return m_screen->isLoaded(); }, 10000));
    }

    void cleanup() {
        // The loop also ends when pop() returns false, so a page that refuses to close cannot hang
        // the run.
        while (m_nav->depth() > 0 && m_nav->pop()) {
        }
        m_nav->disposeRemovedPages();
    }

    void rowTapOpensTheEditForm() {
        m_screen->table()->tapCell(1, 2);
        auto* form = qobject_cast<EditProduct*>(m_nav->currentPage());
        QVERIFY(form);
        QCOMPARE(form->storedProduct().productName, QString("Jus de Fruit"));
        QCOMPARE(form->storedProduct().keyId, std::optional<QString>("b"));
    }

    void menuEditOpensTheSameForm() {
        m_screen->chooseRowAction(0, "edit");
        auto* form = qobject_cast<EditProduct*>(m_nav->currentPage());
        QVERIFY(form);
        QCOMPARE(form->storedProduct().productName, QString("Eau"));
    }

    void addButtonOpensTheAddForm() {
        m_screen->addButton()->click();
        QVERIFY(qobject_cast<AddProduct*>(m_nav->currentPage()));
    }

    void printWaitsForTheShopProfile() {
        put("Personal Information", QJsonObject{{"companyName", "Boutique Awa"}});
        // The profile is still on its way: the press does nothing.
        m_app.cloud().delayRequests("database", "Personal Information", 1500, 1);
        // The reset follows the delay, so the fetch begun for the new watcher is the one held back
        // for 1500 ms. Resetting first could let the profile arrive before the press.
        profileDetailsProvider().reset();
        profileDetailsProvider().watch(this, [](const AsyncValue<PersonalInformationModel>&) {});
        QVERIFY(profileDetailsProvider().read().isLoading());
        m_screen->printButton()->click();
        // QCOMPARE wants both sides of one type, hence the cast to the navigator's QWidget
        // pointer.
        QCOMPARE(m_nav->currentPage(), static_cast<QWidget*>(m_screen));

        QVERIFY(QTest::qWaitFor([] { return profileDetailsProvider().read().hasData(); }, 10000));
        // Two products are listed and one is selected, so a preview of size 1 proves that the
        // selection was used.
        m_screen->toggleSelected("b");
        m_screen->printButton()->click();
        auto* preview = qobject_cast<ViewProductsPDF*>(m_nav->currentPage());
        QVERIFY(preview);
        // The selection when there is one, else the shown list.
        QCOMPARE(preview->products().size(), 1);
        QCOMPARE(preview->products().first().productName, QString("Jus de Fruit"));
        // The watcher is registered under this test object, which lives on after the test, so it
        // has to be removed by hand.
        profileDetailsProvider().unwatch(this);
    }

private:
    // Writes below the owner's uid with the owner's token. A failed QCOMPARE returns from this
    // helper alone, and the caller carries on with its next line.
    void put(const QString& path, const QJsonObject& body) {
        const QUrl url = m_app.cloud().dbUrl(m_owner.uid + "/" + path, m_owner.idToken);
        QCOMPARE(m_app.cloud().put(url, QJsonDocument(body).toJson(QJsonDocument::Compact)).status, 200);
    }

    AppHarness m_app;
    QWidget m_window;
    Navigator* m_nav = nullptr;
    Product* m_screen = nullptr;
    CloudFixture::Account m_owner;
};

QTEST_MAIN(TestCataloguePages)
#include "tst_catalogue_pages.moc"
