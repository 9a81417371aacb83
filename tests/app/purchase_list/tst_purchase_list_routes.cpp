// The purchase list as the application opens it: the whole frame with the
// route table against tindrel-cloud, reached from the sidebar; its "Modifier"
// opens the edit screen of the stored purchase, Escape comes back to the list,
// "Nouvel achat" opens the purchase screen. The owner, a sub-user whose role
// holds the purchase permissions only, and one without the list's permission.
#include "app_harness.h"
#include "await_task.h"
#include "core/http/cloud_request.h"
#include "core/session.h"
#include "core/util/json.h"
#include "provider/providers.h"
#include "screens/auth/login_repo.h"
#include "screens/purchase/purchase_screen.h"
#include "screens/purchase_edit/purchase_edit.h"
#include "screens/purchase_list/purchase_list.h"
#include "screens/user_role/user_role_service.h"
#include "shell/dialogs/app_dialog.h"
#include "shell/frame/my_app.h"
#include "shell/frame/navigator.h"
#include "shell/frame/sidebar.h"
#include "shell/frame/sign_in_gate.h"
#include "shell/kit/table_kit.h"
#include "shell/overlay/app_overlay.h"

#include <QDate>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace tindrel;
using namespace tindrel::shell;
using namespace std::chrono_literals;

namespace {

// The page is either the screen itself or a SignInGate that holds it; both answer the same T. A
// null page or another kind of screen gives nullptr, so the tests can poll this while navigation
// is still under way.
template <class T> T* screenOf(QWidget* page) {
    if (!page)
        return nullptr;
    if (auto* screen = qobject_cast<T*>(page))
        return screen;
    if (auto* gate = qobject_cast<SignInGate*>(page))
        return qobject_cast<T*>(gate->screen());
    return nullptr;
}

// The format ends in a space, so today("09:30:00.000") gives the current date, a space and that
// time: the purchase is dated the day the test runs.
QString today(const char* time) {
    return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd ")) + QLatin1String(time);
}

} // namespace

class TestPurchaseListRoutes : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY2(m_app.start(), qPrintable(m_app.errorString()));
        m_owner = m_app.signInNewOwner();
        QVERIFY2(m_owner.valid(), qPrintable(m_app.errorString()));
        // The waits for loaded content below, 10 and 15 seconds, stay longer than this request
        // timeout.
        CloudRequest::config().timeout = 2500ms;
        m_window.resize(1366, 768);
        auto* layout = new QVBoxLayout(&m_window);
        layout->setContentsMargins(0, 0, 0, 0);
        m_root = new MyApp(&m_window);
        layout->addWidget(m_root);
        // Without animation a route change does not have to wait for a transition.
        m_root->navigator()->setAnimated(false);
        m_window.show();
        m_window.activateWindow();
        // Qt matches window shortcuts only in an active window, so activation is awaited before a
        // test sends Escape.
        QVERIFY(QTest::qWaitForWindowActive(&m_window));
    }

    // Qt Test runs this before each test function and data row, and signInSubUser calls it again
    // by hand. The seed goes under the owner's uid whoever is signed in, as a sub-user works on
    // the owner's shop.
    void init() {
        QVERIFY(m_app.cloud().resetControl());
        const QString shop = "/" + m_owner.uid;
        QVERIFY(m_app.cloud().adminPut(shop + "/Personal Information",
                                       R"({"companyName":"Boutique Awa","purchaseInvoiceCounter":3})"));
        QVERIFY(m_app.cloud().adminPut(shop + "/Products",
                                       R"({"p1":{"productName":"Riz","productCode":"R1","productStock":"9",)"
                                       R"("productPurchasePrice":"500","productSalePrice":"700"}})"));
        QVERIFY(m_app.cloud().adminPut(shop + "/Customers",
                                       R"({"c1":{"customerName":"Sodibe","phoneNumber":"0505","type":"Fournisseur",)"
                                       R"("due":"500"}})"));
        // One line of 2 x 500 makes the total of 1000; 500 paid leaves 500 due. The third piece
        // uses the j delimiter because "Espèce (Cash)" ends in a parenthesis and a quote, which
        // would close a plain raw string.
        const QString purchase =
            QString::fromUtf8(R"({"k1":{"customerName":"Sodibe","customerPhone":"0505","customerType":"Fournisseur",)"
                              R"("invoiceNumber":"2","purchaseDate":"%1","discountAmount":0,"totalAmount":1000,)"
                              R"("amountReceipt":500,"dueAmount":500,"returnAmount":0,"sellerName":"Admin",)"
                              R"j("isPaid":false,"canceled":false,"paymentType":"Espèce (Cash)","productList":[)j"
                              R"({"productName":"Riz","productCode":"R1","productStock":"2",)"
                              R"("productPurchasePrice":"500","productSalePrice":"700"}]}})")
                .arg(today("09:30:00.000"));
        QVERIFY(m_app.cloud().adminPut(shop + "/Purchase Transition", purchase.toUtf8()));
        // Invalidated after the writes: done before them, a reread could still pick up the
        // previous state of the shop.
        for (ProviderBase* p : std::initializer_list<ProviderBase*>{&productProvider(), &purchaseTransitionProvider(),
                                                                    &supplierProvider(), &allCustomerProvider(),
                                                                    &profileDetailsProvider()})
            p->invalidate();
        // The sidebar helpers search the current page, so each test has to start on one that
        // carries the sidebar.
        nav()->replaceAll(QStringLiteral("/dashBoard"));
    }

    // Runs after a failed test too, so a dialog or overlay left open by one case does not cover
    // the next. Removed pages are disposed of last, once the dashboard has replaced them.
    void cleanup() {
        for (DialogPage* page : DialogPage::openPages(&m_window))
            page->close();
        AppOverlay::dismiss();
        nav()->replaceAll(QStringLiteral("/dashBoard"));
        nav()->disposeRemovedPages();
    }

    // The owner, then a sub-user holding the purchase permissions only: the
    // sidebar opens the list, "Modifier" the edit screen on the stored lines,
    // Escape the list again, "Nouvel achat" the purchase screen.
    void listEditAndBack_data() {
        QTest::addColumn<bool>("subUser");
        // The owner's row has to come first: the second row leaves the sub-user signed in, and
        // nothing in the test itself switches back to the owner.
        QTest::newRow("owner") << false;
        QTest::newRow("sub-user with the purchase permissions") << true;
    }
    void listEditAndBack() {
        QFETCH(bool, subUser);
        if (subUser) {
            UserRoleModel role;
            role.purchasePermission = true;
            role.purchaseListPermission = true;
            role.userTitle = "Acheteur";
            role.userRoleName = "achats";
            QVERIFY(signInSubUser("acheteur.routes@tindrel.test", role));
        }
        PurchaseList* list = openFromSidebar();
        QVERIFY(list);
        QCOMPARE(list->rowCount(), 1);
        // Actions are addressed by source row, which sorting or filtering can make different from
        // the shown row 0.
        const int row = list->table()->sourceRowAt(0);
        bool mayEdit = false;
        for (const ActionItem& item : list->actionsOf(row))
            mayEdit = mayEdit || item.value == QLatin1String("edit");
        // The owner edits; a sub-user's menu offers the details and the invoice only.
        QCOMPARE(mayEdit, !subUser);
        if (mayEdit) {
            list->runAction(row, "edit");
            PurchaseEdit* edit = nullptr;
            QVERIFY(QTest::qWaitFor([&] { return (edit = screenOf<PurchaseEdit>(nav()->currentPage())) != nullptr; },
                                    10000));
            // The cart is filled after the screen appears; the single seeded line shows that the
            // stored purchase has arrived before Escape is sent.
            QTRY_COMPARE_WITH_TIMEOUT(edit->cart().lines().size(), 1, 10000);
            QTest::keyClick(edit, Qt::Key_Escape);
            // Compared with the pointer taken at the start: Escape must uncover the same list
            // page, not build a new one.
            QTRY_VERIFY_WITH_TIMEOUT(screenOf<PurchaseList>(nav()->currentPage()) == list, 5000);
        }
        QTest::mouseClick(list->newPurchaseButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(nav()->currentRouteName(), QStringLiteral("/purchase"), 5000);
        QVERIFY(screenOf<Purchase>(nav()->currentPage()));
    }

    // A role without the list's permission is stopped before the list is built.
    void subUserWithoutListPermission() {
        UserRoleModel role;
        role.purchasePermission = true;
        role.userTitle = "Acheteur";
        role.userRoleName = "achats";
        QVERIFY(signInSubUser("acheteur.sansliste@tindrel.test", role));
        clickSidebar(QStringLiteral("Liste d'achat"));
        // A navigation that must not happen gives no signal to wait for, so a fixed pause leaves
        // it time to show up before the two checks.
        QTest::qWait(300);
        QVERIFY(!screenOf<PurchaseList>(nav()->currentPage()));
        QVERIFY(nav()->currentRouteName() != QStringLiteral("/purchaseList"));
    }

private:
    Navigator* nav() const { return m_root->navigator(); }

    void clickSidebar(const QString& title) {
        auto* bar = nav()->currentPage()->findChild<SideBarWidget*>();
        QVERIFY(bar);
        for (NavTile* t : bar->tiles())
            if (t->entry().title == title)
                QTest::mouseClick(t, Qt::LeftButton);
    }

    // Returns nullptr when the sidebar, the route, the screen or the loading fails, so the caller
    // needs one check. The route is awaited first, as the list can be looked up only once its page
    // is current.
    PurchaseList* openFromSidebar() {
        auto* bar = nav()->currentPage()->findChild<SideBarWidget*>();
        if (!bar)
            return nullptr;
        for (NavTile* t : bar->tiles())
            if (t->entry().title == QLatin1String("Liste d'achat"))
                QTest::mouseClick(t, Qt::LeftButton);
        if (!QTest::qWaitFor([&] { return nav()->currentRouteName() == "/purchaseList"; }, 5000))
            return nullptr;
        PurchaseList* list = screenOf<PurchaseList>(nav()->currentPage());
        if (!list || !QTest::qWaitFor([&] { return list->loaded(); }, 15000))
            return nullptr;
        return list;
    }

    // Signs the sub-user in (the cases after this one keep it signed in).
    bool signInSubUser(const QString& email, const UserRoleModel& role) {
        // Only the owner makes sub-users.
        if (session().isSubUser) {
            // Reached when an earlier case left its sub-user signed in: after the second row of
            // listEditAndBack, subUserWithoutListPermission comes through here before it can
            // create its own account.
            m_app.signOut();
            if (m_app.signIn(m_owner.email, QStringLiteral("secret123")) != m_owner.uid)
                return false;
        }
        const RoleChange made = awaitTask(createSubUser(email, QStringLiteral("motdepasse"), role));
        if (!made.ok())
            return false;
        m_app.signOut();
        // The sub-user signs in through the application's own login, and the result counts only if
        // the session is then marked as a sub-user's. The context widget lives on the stack and
        // outlasts the awaited task.
        LogInRepo& repo = logInProvider();
        repo.email = email;
        repo.password = QStringLiteral("motdepasse");
        QWidget context;
        if (!awaitTask(repo.signIn(QPointer<QWidget>(&context))) || !session().isSubUser)
            return false;
        // The first init ran under the previous session. Running it again drops the lists read
        // then and opens a new dashboard, with its sidebar, for the sub-user.
        init();
        return true;
    }

    // Members are destroyed in reverse order, so the window and the MyApp it owns go before the
    // harness they work with.
    AppHarness m_app;
    CloudFixture::Account m_owner;
    QWidget m_window;
    MyApp* m_root = nullptr;
};

QTEST_MAIN(TestPurchaseListRoutes)
#include "tst_purchase_list_routes.moc"
