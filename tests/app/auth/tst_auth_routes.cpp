/*
 * Moves the sign-in, sign-up, profile set-up and password reset pages through a real
 * shell::Navigator and checks the stack of routes after each step. The harness starts once; init()
 * then gives each test a signed-out session, a new window and a new navigator opened on "/".
 * buildRoute() supplies the account pages and hands other names to the shell's table. Tests ask
 * the navigator for its current page after a move and use its type to tell where they are.
 */
#include "app_harness.h"
#include "core/auth/cloud_auth.h"
#include "core/platform/platform_services.h"
#include "core/session.h"
#include "screens/auth/auth_navigation.h"
#include "screens/auth/auth_widgets.h"
#include "screens/auth/forgot_password.h"
#include "screens/auth/new_login_screen.h"
#include "screens/auth/sign_up_screen.h"
#include "screens/profile/profile_pages.h"
#include "shell/frame/navigator.h"
#include "shell/frame/route_table.h"
#include "shell/overlay/app_overlay.h"
#include "shell/update_check.h"

#include <QComboBox>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTest>
#include <QVBoxLayout>

using namespace tindrel;

namespace {

// The application's navigator with the account screens on their routes, as
// the route table is to hold them.
QWidget* buildRoute(const QString& name, const QVariant& argument) {
    // Both names build the same screen but stay apart in the route stack, which lets the cancel
    // test tell a newly opened "/login" from the "/" that init() pushed.
    if (name == "/" || name == "/login")
        return new NewLoginScreen;
    if (name == "/signup")
        return new SignUp;
    if (name == "/resetPassword")
        return new ForgotPassword;
    // Names not listed above, such as the dashboard's, come from the shell's own table.
    return shell::buildRoutePage(name, argument);
}

} // namespace

// The account screens moving through the application's real navigator.
class TestAuthRoutes : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY2(m_app.start(), qPrintable(m_app.errorString()));
        // The opener does nothing, so no update dialog can come up over the pages being pressed.
        UpdateCheck::setDialogOpener([](QWidget*, const QString&, const QString&) {});
        setAuthNavigator({}); // the frame's navigator
    }

    void init() {
        m_app.signOut();
        awaitTask(Preferences::clear());
        session() = Session{};
        m_window = std::make_unique<QWidget>();
        m_window->resize(1366, 820);
        auto* layout = new QVBoxLayout(m_window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        m_nav = new shell::Navigator(buildRoute, m_window.get());
        // Without animation a page change is complete at once, so the tests can read the stack
        // straight after a click.
        m_nav->setAnimated(false);
        layout->addWidget(m_nav);
        shell::AppOverlay::install(m_window.get());
        m_window->show();
        // Pushed last, when the overlay is installed and the window is shown, so the first page
        // starts in a finished window.
        m_nav->pushNamed("/");
    }

    // The navigator is a child of the window and goes with it. m_nav then points at nothing valid
    // until init() sets it again.
    void cleanup() { m_window.reset(); }

    void signUpAndBack() {
        auto* login = qobject_cast<NewLoginScreen*>(m_nav->currentPage());
        QVERIFY(login);
        QTest::mouseClick(login->createAccountButton(), Qt::LeftButton);
        QCOMPARE(m_nav->routeNames(), (QStringList{"/", "/signup"}));
        auto* signUp = qobject_cast<SignUp*>(m_nav->currentPage());
        QVERIFY(signUp);
        QTest::mouseClick(signUp->signInButton(), Qt::LeftButton);
        QCOMPARE(m_nav->routeNames(), QStringList{"/"});
        // The same pointer as before: going back uncovers the first sign-in page and does not
        // build another.
        QCOMPARE(m_nav->currentPage(), login);
    }

    // The stack ends up holding the dashboard alone, so the sign-in page is replaced and there is
    // nothing left to go back to.
    void signInReplacesTheScreenWithTheDashboard() {
        const CloudFixture::Account owner = m_app.cloud().createAccount();
        auto* login = qobject_cast<NewLoginScreen*>(m_nav->currentPage());
        login->emailField()->setText(owner.email);
        login->passwordField()->setText("secret123");
        awaitTask(login->submit());
        QCOMPARE(m_nav->routeNames(), QStringList{"/dashBoard"});
        QCOMPARE(session().userKey, owner.uid);
    }

    void signUpPushesTheProfileSetup() {
        m_nav->pushNamed("/signup");
        auto* signUp = qobject_cast<SignUp*>(m_nav->currentPage());
        QVERIFY(signUp);
        // The remainder keeps at most eight digits, for example 4294967295 gives 94967295, and
        // makes a clash with an address already registered unlikely.
        const QString email = QString("fresh%1@shop.test").arg(QRandomGenerator::global()->generate() % 100000000);
        signUp->emailField()->setText(email);
        signUp->passwordField()->setText("secret123");
        signUp->confirmField()->setText("secret123");
        awaitTask(signUp->submit());
        QCOMPARE(m_nav->depth(), 3); // sign-in, sign-up, then the set-up page over them
        // The set-up page carries no route name, so it is recognised by its type just below.
        QCOMPARE(m_nav->routeNames().last(), QString());
        auto* setup = qobject_cast<ProfileAdd*>(m_nav->currentPage());
        QVERIFY(setup);

        // The set-up finishes the flow on the dashboard alone.
        setup->categoryBox()->setCurrentIndex(1);
        setup->companyField()->setText("Boutique Awa");
        setup->phoneField()->setText("770000000");
        setup->balanceField()->setText("5000");
        awaitTask(setup->save());
        // Retried because the move to the dashboard may come after save() has ended.
        QTRY_COMPARE(m_nav->routeNames(), QStringList{"/dashBoard"});
    }

    // With the reset page alone on the stack there is no page to return to, so cancelling has to
    // open the sign-in route by name.
    void resetPageAsFirstRouteCancelsToSignIn() {
        m_nav->replaceAll("/resetPassword");
        auto* page = qobject_cast<ForgotPassword*>(m_nav->currentPage());
        QVERIFY(page);
        QTest::mouseClick(page->currentCard()->cancelButton(), Qt::LeftButton);
        QCOMPARE(m_nav->routeNames(), QStringList{"/login"});
    }

    void resetPageSuccessPushesTheSignIn() {
        const CloudFixture::Account user = m_app.cloud().createAccount();
        m_nav->pushNamed("/resetPassword");
        auto* page = qobject_cast<ForgotPassword*>(m_nav->currentPage());
        page->currentCard()->emailEdit()->setText(user.email);
        awaitTask(page->currentCard()->reset());
        // Success adds a new sign-in page over the reset page; the stack is then "/", the reset
        // page and the new one, not a return to the first.
        QCOMPARE(m_nav->depth(), 3);
        QVERIFY(qobject_cast<NewLoginScreen*>(m_nav->currentPage()));
    }

private:
    // Members are destroyed in reverse order, so a window still alive at the end goes before the
    // harness its pages work with.
    AppHarness m_app;
    std::unique_ptr<QWidget> m_window;
    shell::Navigator* m_nav = nullptr;
};

QTEST_MAIN(TestAuthRoutes)
#include "tst_auth_routes.moc"
