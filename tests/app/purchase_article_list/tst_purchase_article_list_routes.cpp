// The article purchase list as the application opens it: the whole frame with
// the route table against tindrel-cloud, by its route name. The owner; a
// sub-user whose role holds the article purchase permissions only (the list
// loads under the database's rules, the invoice opens, "Modifier" and
// "Supprimer" are refused and write nothing); a role without the list's
// permission is stopped before the list is built.
#include "app_harness.h"
#include "await_task.h"
#include "core/http/cloud_request.h"
#include "core/session.h"
#include "provider/providers.h"
#include "screens/auth/login_repo.h"
#include "screens/invoice/purchase_invoice.h"
#include "screens/purchase_article_list/purchase_article_list.h"
#include "screens/purchase_edit/purchase_edit.h"
#include "screens/purchase_hooks/purchase_hooks.h"
#include "screens/user_role/user_role_service.h"
#include "shell/dialogs/app_dialog.h"
#include "shell/frame/my_app.h"
#include "shell/frame/navigator.h"
#include "shell/frame/sidebar.h"
#include "shell/frame/sign_in_gate.h"
#include "shell/kit/table_kit.h"
#include "shell/overlay/app_overlay.h"

#include <QJsonObject>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

using namespace tindrel;
using namespace tindrel::shell;
using namespace std::chrono_literals;

namespace {

// The page handed in is either the screen itself or a SignInGate wrapped around it, so both are
// tried. The result is null for a null page, a gate that holds another screen (or none yet), and a
// page of another type, which lets callers poll with it while a route is still opening.
template <class T> T* screenOf(QWidget* page) {
    if (!page)
        return nullptr;
    if (auto* screen = qobject_cast<T*>(page))
        return screen;
    if (auto* gate = qobject_cast<SignInGate*>(page))
        return qobject_cast<T*>(gate->screen());
    return nullptr;
}

} // namespace

class TestPurchaseArticleListRoutes : public QObject {
    Q_OBJECT
private slots:
    // Order matters here: the harness must run before an owner can be created, and the owner is
    // signed in before MyApp is built. The frame then stays up for the whole class, and the tests
    // only move its navigator.
    void initTestCase() {
        QVERIFY2(m_app.start(), qPrintable(m_app.errorString()));
        m_owner = m_app.signInNewOwner();
        QVERIFY2(m_owner.valid(), qPrintable(m_app.errorString()));
        CloudRequest::config().timeout = 2500ms;
        m_window.resize(1366, 768);
        auto* layout = new QVBoxLayout(&m_window);
        layout->setContentsMargins(0, 0, 0, 0);
        m_root = new MyApp(&m_window);
        layout->addWidget(m_root);
        // Without animation the tests need not wait out a page transition after each route change.
        m_root->navigator()->setAnimated(false);
        m_window.show();
        m_window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&m_window));
    }

    // Runs before each test, and again from signInSubUser once the session has changed. The seeds
    // go in through adminPut, which takes no user token, so they can be written whoever is signed
    // in.
    void init() {
        QVERIFY(m_app.cloud().resetControl());
        m_calls.clear();
        const QString shop = "/" + m_owner.uid;
        QVERIFY(m_app.cloud().adminPut(shop + "/Personal Information", R"({"companyName":"Boutique Awa"})"));
        QVERIFY(m_app.cloud().adminPut(shop + "/Articles",
                                       R"({"a1":{"productName":"Carton","productCode":"c1","productStock":"7"}})"));
        // One paid purchase, k1, with one line of three Cartons. The middle piece of the literal
        // uses the delimiter j because its text contains a closing parenthesis followed by a
        // quote, after "Cash", which would end a plain raw string there.
        QVERIFY(m_app.cloud().adminPut(
            shop + "/Purchase Article Transition",
            QString::fromUtf8(
                R"({"k1":{"customerName":"Sodibe","discountAmount":0,"returnAmount":0,"invoiceNumber":"4","purchaseDate":"2024-05-01 )"
                R"j(10:00:00.000","paymentType":"Espèce (Cash)","totalAmount":15000,"dueAmount":0,)j"
                R"("isPaid":true,"productList":[{"productName":"Carton","productCode":"c1",)"
                R"("productStock":"3"}]}})")
                .toUtf8()));
        // The providers outlive a single test. Invalidating them after the writes makes the next
        // read fetch these seeds instead of what an earlier test or session loaded.
        purchaseArticleTransitionProvider().invalidate();
        profileDetailsProvider().invalidate();
        nav()->replaceAll(QStringLiteral("/dashBoard"));
    }

    // Dialogs are closed before the route is replaced, then the pages taken off the navigator are
    // disposed of, so that no screen of this test is still around in the next one.
    void cleanup() {
        for (DialogPage* page : DialogPage::openPages(&m_window))
            page->close();
        AppOverlay::dismiss();
        nav()->replaceAll(QStringLiteral("/dashBoard"));
        nav()->disposeRemovedPages();
    }

    void listPrintEditDelete_data() {
        QTest::addColumn<bool>("subUser");
        QTest::newRow("owner") << false;
        QTest::newRow("sub-user with the article purchase permissions") << true;
    }
    void listPrintEditDelete() {
        QFETCH(bool, subUser);
        if (subUser) {
            // Starts from a default role and sets three permissions. The last one,
            // purchaseArticleListPermission, is what roleWithoutListPermission leaves out.
            UserRoleModel role;
            role.purchaseArticlePermission = true;
            role.articlePermission = true;
            role.purchaseArticleListPermission = true;
            role.userTitle = "Magasinier";
            role.userRoleName = "articles";
            QVERIFY(signInSubUser("magasinier.articles@tindrel.test", role));
        }
        // Opened after the sub-user's sign-in, because signInSubUser ends with init(), which sends
        // the navigator back to the dashboard and would remove a list opened earlier.
        PurchaseArticleList* screen = openByRoute();
        QVERIFY(screen);
        PurchaseArticleListView* list = screen->view();
        QCOMPARE(list->rowCount(), 1);
        QVERIFY(!list->showsFailure());
        // Three actions are expected for the sub-user too: the refusal comes when an action is
        // run, not by hiding it from the row.
        QCOMPARE(list->actionsOf(0).size(), 3);
        QTRY_VERIFY_WITH_TIMEOUT(profileDetailsProvider().read().hasData(), 10000);

        // The invoice, for everyone; "Terminer" comes back here.
        awaitTask(list->runAction(0, "print"));
        // The invoice is the navigator's own page, with no gate around it, so a plain cast finds
        // it. The list may be wrapped and goes through screenOf.
        QTRY_VERIFY(qobject_cast<PurchaseArticleInvoice*>(nav()->currentPage()));
        nav()->pop();
        // Compares pointers: the same list must reappear, not a new one built by the route.
        QTRY_VERIFY(screenOf<PurchaseArticleList>(nav()->currentPage()) == screen);

        // Empties the request log so that the check below sees just the traffic of the refused
        // actions, not the loading of the list.
        QVERIFY(m_app.cloud().clearLog());
        awaitTask(list->runAction(0, "edit"));
        if (subUser) {
            QCOMPARE(AppOverlay::instance(&m_window)->toastText(),
                     QString::fromUtf8("Vous n'avez pas cette permission."));
            QVERIFY(!qobject_cast<PurchaseEdit*>(nav()->currentPage()));
            // Clears the first refusal, so that the same text found after "delete" must come from
            // the second action.
            AppOverlay::dismiss();
            awaitTask(list->runAction(0, "delete"));
            QCOMPARE(AppOverlay::instance(&m_window)->toastText(),
                     QString::fromUtf8("Vous n'avez pas cette permission."));
            QVERIFY(DialogPage::openPages(&m_window).isEmpty());
            // Reads may still happen in the background, so the log need not be empty, but a single
            // PUT, PATCH, POST or DELETE fails the test.
            for (const QJsonValue& v : m_app.cloud().requestLog())
                QCOMPARE(v.toObject().value("method").toString(), QString("GET"));
            // A path without data reads as the text "null", so any other answer means that k1 is
            // still stored.
            QVERIFY(m_app.cloud().adminGet("/" + m_owner.uid + "/Purchase Article Transition/k1") != "null");
            // Back to the owner for what follows.
            m_app.signOut();
            QCOMPARE(m_app.signIn(m_owner.email, QStringLiteral("secret123")), m_owner.uid);
        } else {
            // The article purchase's own edit screen, on its stored lines; Escape comes back.
            PurchaseEdit* edit = nullptr;
            // The lambda assigns edit and tests it in one go, so the pointer is set as soon as the
            // wait succeeds.
            QVERIFY(QTest::qWaitFor(
                [&] { return (edit = qobject_cast<PurchaseEdit*>(nav()->currentPage())) != nullptr; }, 10000));
            // The edit page can be current before its cart is filled, so the stored lines are
            // waited for separately.
            QTRY_VERIFY_WITH_TIMEOUT(!edit->cart().lines().isEmpty(), 10000);
            QTest::keyClick(edit, Qt::Key_Escape);
            QTRY_VERIFY_WITH_TIMEOUT(screenOf<PurchaseArticleList>(nav()->currentPage()) == screen, 5000);
        }
    }

    // A role without the list's permission: refused, the list never built.
    void roleWithoutListPermission() {
        // The same role as in listPrintEditDelete minus purchaseArticleListPermission, so the
        // refusal can be put down to that one flag.
        UserRoleModel role;
        role.purchaseArticlePermission = true;
        role.articlePermission = true;
        role.userTitle = "Magasinier";
        role.userRoleName = "articles";
        QVERIFY(signInSubUser("magasinier.sansliste@tindrel.test", role));
        // Goes to the route directly, since openByRoute waits for the list to appear and would use
        // up its whole timeout here.
        nav()->replaceAll(QStringLiteral("/purchaseArticleList"));
        // An absence cannot be polled for. The pause gives the route time to settle, so that not
        // finding the list means something.
        QTest::qWait(300);
        QVERIFY(!screenOf<PurchaseArticleList>(nav()->currentPage()));
        QVERIFY(nav()->currentPage()->findChild<QWidget*>(QStringLiteral("accessRefusedPage")));
        QCOMPARE(AppOverlay::instance(&m_window)->toastText(), QString::fromUtf8("Accès non autorisé !"));
        m_app.signOut();
        QCOMPARE(m_app.signIn(m_owner.email, QStringLiteral("secret123")), m_owner.uid);
    }

private:
    Navigator* nav() const { return m_root->navigator(); }

    // Waits in two steps, first for the screen behind the route, then for its view to finish. A
    // failed load also ends the second wait and returns the screen, so callers check
    // showsFailure() themselves. Null means that one of the waits ran out.
    PurchaseArticleList* openByRoute() {
        nav()->replaceAll(QStringLiteral("/purchaseArticleList"));
        PurchaseArticleList* screen = nullptr;
        if (!QTest::qWaitFor([&] { return (screen = screenOf<PurchaseArticleList>(nav()->currentPage())) != nullptr; },
                             5000))
            return nullptr;
        if (!QTest::qWaitFor([&] { return screen->view()->loaded() || screen->view()->showsFailure(); }, 15000))
            return nullptr;
        return screen;
    }

    // Creates the account as the owner, signs in through the application's own LogInRepo, then
    // reseeds. Returns false when the account is refused, the sign-in fails or the session is not
    // a sub-user's.
    bool signInSubUser(const QString& email, const UserRoleModel& role) {
        // A test that stopped halfway can leave its sub-user signed in. The owner must be back
        // first, because createSubUser runs in the current session.
        if (session().isSubUser) {
            m_app.signOut();
            if (m_app.signIn(m_owner.email, QStringLiteral("secret123")) != m_owner.uid)
                return false;
        }
        const RoleChange made = awaitTask(createSubUser(email, QStringLiteral("motdepasse"), role));
        if (!made.ok())
            return false;
        m_app.signOut();
        LogInRepo& repo = logInProvider();
        repo.email = email;
        repo.password = QStringLiteral("motdepasse");
        // Stands in for the page that asks for the sign-in. It is passed as a QPointer and has to
        // live until awaitTask returns, hence a local in this scope.
        QWidget context;
        if (!awaitTask(repo.signIn(QPointer<QWidget>(&context))) || !session().isSubUser)
            return false;
        // Invalidates the providers, so what the owner loaded is not shown to the sub-user, and
        // returns to the dashboard under the new session.
        init();
        return true;
    }

    // Declared first and so destroyed last: the harness outlives the window and the pages in it.
    AppHarness m_app;
    CloudFixture::Account m_owner;
    QWidget m_window;
    // Owned by m_window, its Qt parent, and created in initTestCase, so nav() must not be called
    // before that.
    MyApp* m_root = nullptr;
    QStringList m_calls;
};

QTEST_MAIN(TestPurchaseArticleListRoutes)
#include "tst_purchase_article_list_routes.moc"
