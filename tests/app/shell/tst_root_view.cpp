// The root view: the twenty-five routes, the sign-in gate following the auth
// stream, the redirection and unknown-route pages, and the first report.
#include "fake_frame_host.h"
#include "frame_window.h"
#include "screens/reports/report_hub.h"
#include "shell/frame/my_app.h"
#include "shell/frame/navigator.h"
#include "shell/frame/placeholder_screen.h"
#include "shell/frame/route_table.h"
#include "shell/frame/sign_in_gate.h"
#include "shell/frame/top_bar.h"

#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTest>

using namespace tindrel;
using namespace tindrel::shell;

namespace {

// What a page shows: a screen's name, "redirection" or "unknown".
QString shown(QWidget* page) {
    // A gate is looked through: when it shows its screen, the function calls itself on that
    // screen, so a gated page and an open one give the same kind of answer. A gate with neither a
    // screen nor a redirection gives "nothing".
    if (auto* gate = qobject_cast<SignInGate*>(page)) {
        if (gate->showsScreen())
            return shown(gate->screen());
        return gate->redirection() ? QStringLiteral("redirection") : QStringLiteral("nothing");
    }
    // One placeholder class serves several screens, so its class name would not tell them apart.
    // It has to be handled before the fallback on the class name at the end.
    if (auto* placeholder = qobject_cast<PlaceholderScreen*>(page))
        return placeholder->screenName();
    // The message pages are told apart by object name. The casts above accept null, and page is
    // tested here, so a null page falls through to "other".
    if (page && page->objectName() == QLatin1String("redirectionPage"))
        return QStringLiteral("redirection");
    if (page && page->objectName() == QLatin1String("unknownRoutePage"))
        return QStringLiteral("unknown");
    // A real screen: its class name.
    return page ? QString::fromLatin1(page->metaObject()->className()).section(QStringLiteral("::"), -1)
                : QStringLiteral("other");
}

// Returns null when the route shows a real screen or a redirection. The caller uses this to skip
// rows that have no placeholder.
PlaceholderScreen* placeholderOf(QWidget* page) {
    if (auto* gate = qobject_cast<SignInGate*>(page))
        page = gate->screen();
    return qobject_cast<PlaceholderScreen*>(page);
}

// A message page is either the page itself, for an unknown route, or the redirection held by a
// gate. The result is null for a gate that shows its screen, so callers check it before reading
// the label or button.
MessagePage* messagePageIn(QWidget* page) {
    if (auto* m = qobject_cast<MessagePage*>(page))
        return m;
    if (auto* gate = qobject_cast<SignInGate*>(page))
        return qobject_cast<MessagePage*>(gate->redirection());
    return nullptr;
}

using Window = FrameWindow;

} // namespace

class TestRootView : public QObject {
    Q_OBJECT
private slots:
    // Waits for the first auth state, because a gate built before it would have nothing to decide
    // on.
    void initTestCase() {
        m_host = std::make_unique<FakeFrameHost>();
        QVERIFY(QTest::qWaitFor([] { return CloudAuth::instance().stateKnown(); }, 5000));
    }

    // No init() signs a user in here, so each test starts signed out and signs in when it needs
    // to. Ending the session in cleanup() keeps that true for the next test or data row.
    void cleanup() { QVERIFY(m_host->endSession()); }

    // Guards against a route being left open by mistake: a comparison adds 1 for each open entry.
    // The rows of routesOpenOrGated_data marked false name the four: "/", "/login",
    // "/resetPassword" and "/signup".
    void tableHasTwentySixRoutesFourOpen() {
        QCOMPARE(routeTable().size(), 26);
        int open = 0;
        for (const RouteDef& r : routeTable())
            open += r.access == RouteAccess::Open;
        QCOMPARE(open, 4);
    }

    void startsOnTheSignInScreenInFrench() {
        Window w;
        QCOMPARE(w.app->objectName(), QString("rootPage"));
        QCOMPARE(w.nav()->routeNames(), QStringList{"/"});
        QCOMPARE(shown(w.nav()->currentPage()), QString("NewLoginScreen"));
        // QLocale() without an argument reads the default locale of the process, which is the
        // system's unless code sets another.
        QCOMPARE(QLocale().name(), QString("fr_FR"));
    }

    // The screen column is what a signed-in user sees. For gated routes the signed-out result is
    // the redirection, worked out in the test from the second column.
    void routesOpenOrGated_data() {
        QTest::addColumn<QString>("route");
        QTest::addColumn<bool>("gated");
        QTest::addColumn<QString>("screen");
        const QList<std::tuple<const char*, bool, const char*>> rows{
            {"/", false, "NewLoginScreen"},
            {"/dashBoard", true, "MtHomeScreen"},
            {"/posSale", true, "PosSale"},
            {"/purchase", true, "Purchase"},
            {"/product", true, "Product"},
            {"/articles", true, "Articles"},
            {"/purchase_article", true, "Purchase"}, // the purchase screen set up for articles
            {"/purchaseArticleList", true, "PurchaseArticleList"},
            {"/supplier", true, "SupplierList"},
            {"/customerList", true, "CustomerList"},
            {"/expenses", true, "ExpensesList"},
            {"/Income", true, "IncomeList"},
            {"/expenseslist/newexpense", true, "NewExpense"},
            {"/IncomeList/NewIncome", true, "NewIncome"},
            {"/user_role", true, "UserRoleScreen"},
            {"/reports", true, "SaleReports"},
            {"/saleList", true, "SaleList"},
            {"/purchaseList", true, "PurchaseList"},
            {"/login", false, "NewLoginScreen"},
            {"/resetPassword", false, "ForgotPassword"},
            {"/signup", false, "SignUp"},
            {"/Daily_Traction", true, "DailyTransactionScreen"},
            {"/ledger", true, "LedgerScreen"},
            {"/Loss_Profit", true, "LossProfitScreen"},
            {"/Due_List", true, "DueList"},
        };
        for (const auto& [route, gated, screen] : rows)
            QTest::newRow(route) << QString(route) << gated << QString(screen);
    }

    // Visits the route twice, first signed out and then signed in. The second visit pushes a new
    // page, so it checks a gate built while a user is present; a gate that changes in place is
    // covered by gateFollowsTheAuthStreamNotTheSession.
    void routesOpenOrGated() {
        QFETCH(QString, route);
        QFETCH(bool, gated);
        QFETCH(QString, screen);
        QVERIFY(findRoute(route));
        Window w;
        w.nav()->pushNamed(route);
        // The page keeps the name of the requested route even when the gate shows the redirection.
        QCOMPARE(w.nav()->currentRouteName(), route);
        QCOMPARE(shown(w.nav()->currentPage()), gated ? QString("redirection") : screen);
        if (gated) {
            MessagePage* page = messagePageIn(w.nav()->currentPage());
            QVERIFY(page);
            QCOMPARE(page->messageLabel()->text(), QString("Vous devez vous connecter."));
            QCOMPARE(page->button()->text(), QString("Se connecter"));
        }

        QVERIFY(m_host->signIn("owner@example.com"));
        w.nav()->pushNamed(route);
        QCOMPARE(shown(w.nav()->currentPage()), screen);
    }

    // Names are matched exactly, including case and a trailing slash: "/dashBoard" is a route and
    // "/dashboard" is not. A lookup that ignored case would break these rows.
    void caseVariantsAndUnknownNamesShowTheErrorPage_data() {
        QTest::addColumn<QString>("route");
        QTest::newRow("lower-case b") << "/dashboard";
        QTest::newRow("lower-case income") << "/income";
        QTest::newRow("lower-case due list") << "/due_list";
        QTest::newRow("capital login") << "/Login";
        QTest::newRow("trailing slash") << "/product/";
        QTest::newRow("unknown") << "/nowhere";
        QTest::newRow("empty") << "";
    }

    void caseVariantsAndUnknownNamesShowTheErrorPage() {
        QFETCH(QString, route);
        QVERIFY(m_host->signIn("owner@example.com")); // signed in or not, the name decides
        Window w;
        w.nav()->pushNamed(route);
        QCOMPARE(shown(w.nav()->currentPage()), QString("unknown"));
        MessagePage* page = messagePageIn(w.nav()->currentPage());
        QVERIFY(page);
        QCOMPARE(page->messageLabel()->text(), QString("Oups erreur détectée..."));
        QCOMPARE(page->button()->text(), QString("Retour"));

        QTest::mouseClick(page->button(), Qt::LeftButton);
        // The stack was "/" with the unknown name above it. Replacing the top gives two entries,
        // while a push would have left three.
        QCOMPARE(w.nav()->routeNames(), (QStringList{"/", "/login"})); // replaced, not pushed
        QCOMPARE(shown(w.nav()->currentPage()), QString("NewLoginScreen"));
    }

    // The button of a redirection behaves like the one on the unknown-route page: "/dashBoard"
    // gives way to "/login", and "/" stays below it. Going back therefore does not return to the
    // gated page.
    void signInButtonReplacesTheGatedPageWithLogin() {
        Window w;
        w.nav()->pushNamed("/dashBoard");
        MessagePage* page = messagePageIn(w.nav()->currentPage());
        QVERIFY(page);
        QVERIFY(page->isVisible());
        // 30 % of the window's width.
        QCOMPARE(page->button()->width(), int(w.window.width() * 0.3));
        QTest::mouseClick(page->button(), Qt::LeftButton);
        QCOMPARE(w.nav()->routeNames(), (QStringList{"/", "/login"}));
        QCOMPARE(shown(w.nav()->currentPage()), QString("NewLoginScreen"));
    }

    // The argument has to be the id of a report. A title, an unknown name, a number or no argument
    // at all falls back to "Ventes", so a bad argument still opens a usable page.
    void reportsFirstTab_data() {
        QTest::addColumn<QVariant>("argument");
        QTest::addColumn<QString>("first");
        QTest::newRow("no argument") << QVariant() << "Ventes";
        QTest::newRow("Achats") << QVariant(QString("Achats")) << "Achats";
        QTest::newRow("Dus") << QVariant(QString("Dus")) << "Dus";
        QTest::newRow("a title, not an id") << QVariant(QString("Encaissements")) << "Ventes";
        QTest::newRow("unknown report") << QVariant(QString("Inconnu")) << "Ventes";
        QTest::newRow("a number as its text") << QVariant(3) << "Ventes";
    }

    void reportsFirstTab() {
        QFETCH(QVariant, argument);
        QFETCH(QString, first);
        QVERIFY(m_host->signIn("owner@example.com"));
        Window w;
        w.nav()->pushNamed("/reports", argument);
        QWidget* page = w.nav()->currentPage();
        // The reports route is gated, so the hub sits inside the gate and has to be taken out
        // before the cast.
        if (auto* gate = qobject_cast<SignInGate*>(page))
            page = gate->screen();
        auto* hub = qobject_cast<SaleReports*>(page);
        QVERIFY(hub);
        QCOMPARE(hub->selected(), first);
    }

    // A screen still to come shows a French title, never the name the code gives it.
    void placeholdersShowNoClassName_data() {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("title");
        QTest::newRow("dashboard") << "/dashBoard"
                                   << "Tableau de bord";
        QTest::newRow("purchase") << "/purchase"
                                  << "Achat fournisseur";
        QTest::newRow("articles") << "/articles"
                                  << "Articles";
        QTest::newRow("article purchases") << "/purchaseArticleList"
                                           << "Achats d'articles";
        QTest::newRow("purchase list") << "/purchaseList"
                                       << "Liste d'achat";
        QTest::newRow("daily transactions") << "/Daily_Traction"
                                            << "Transaction quotidienne";
        QTest::newRow("loss and profit") << "/Loss_Profit" << QString::fromUtf8("Perte/Bénéfice");
        QTest::newRow("reports") << "/reports"
                                 << "Rapports";
    }
    // Covers screens that are still placeholders. A row whose route has a real screen is skipped
    // rather than failed, so the data need not change when a screen is built.
    void placeholdersShowNoClassName() {
        QFETCH(QString, route);
        QFETCH(QString, title);
        QVERIFY(m_host->signIn("owner@example.com"));
        Window w;
        w.nav()->pushNamed(route);
        PlaceholderScreen* screen = placeholderOf(w.nav()->currentPage());
        if (!screen)
            QSKIP("the screen is built now");
        QCOMPARE(screen->title(), title);
        QStringList texts;
        // Hidden labels are left out, since the user cannot see them. isVisibleTo() asks about
        // visibility relative to the screen, so the answer does not depend on whether the window
        // above it is shown.
        for (QLabel* label : screen->findChildren<QLabel*>()) {
            if (label->isVisibleTo(screen))
                texts << label->text();
        }
        QVERIFY2(texts.contains(title), qPrintable(texts.join('|')));
        // The name may appear if the text is the title itself. That case is real: "/articles" has
        // the screen name "Articles" and the title "Articles".
        for (const QString& text : texts)
            QVERIFY2(!text.contains(screen->screenName()) || text == title, qPrintable(text));
    }

    // One gate is followed through a sign-out and a new sign-in. It has to swap its content in
    // place, without the navigator replacing the page.
    void gateFollowsTheAuthStreamNotTheSession() {
        QVERIFY(m_host->signIn("owner@example.com"));
        Window w;
        w.nav()->replaceAll("/product");
        auto* gate = qobject_cast<SignInGate*>(w.nav()->currentPage());
        QVERIFY(gate && gate->showsScreen());
        // Turns null once the screen is deleted, which is how the test later sees that the gate
        // frees it and does not merely hide it. Data of the signed-out user must not stay alive
        // behind the redirection.
        QPointer<QWidget> screen = gate->screen();

        // The session still names a shop: only the stream counts.
        session().userKey = "still-here";
        QVERIFY(m_host->dropUser());
        QVERIFY(!gate->showsScreen());
        QVERIFY(gate->redirection() && gate->redirection()->isVisible());
        QVERIFY(QTest::qWaitFor([&] { return screen.isNull(); }, 2000)); // the screen is freed

        QVERIFY(m_host->signIn("owner@example.com"));
        // The previous screen is gone by now, so the gate has had to build a new one.
        QVERIFY(gate->showsScreen());
        QCOMPARE(shown(gate), QString("Product"));
    }

    void signedOutWithoutSessionStillGatedWithSessionAlone() {
        // A session key without a signed-in user opens nothing.
        session().userKey = "someone";
        // The window is built after the key is set, so a gate that trusted the session would have
        // had it available from the start.
        Window w;
        w.nav()->pushNamed("/saleList");
        QCOMPARE(shown(w.nav()->currentPage()), QString("redirection"));
    }

    void navigatorPushPopAndReplace() {
        Window w;
        Navigator* nav = w.nav();
        nav->pushNamed("/signup");
        auto* page = new QLabel("page");
        // Passes only a widget on the stack and the new page, with no route name. Such a page has
        // an empty name in routeNames(), so an empty string there means a page pushed directly and
        // not an error.
        pushPage(nav->currentPage(), page);
        QCOMPARE(nav->routeNames(), (QStringList{"/", "/signup", ""}));
        QCOMPARE(nav->currentPage(), page);
        QCOMPARE(Navigator::routeNameOf(page), QString());
        QVERIFY(nav->pop());
        QCOMPARE(nav->currentRouteName(), QString("/signup"));
        nav->replaceAll("/resetPassword");
        QCOMPARE(nav->routeNames(), QStringList{"/resetPassword"});
        // pop() reports false and leaves the stack alone when one page is left, so the navigator
        // does not end up empty.
        QVERIFY(!nav->pop()); // the last page stays
        QCOMPARE(nav->depth(), 1);
    }

    // Starts four transitions in a row without waiting for any of them. The stack must be right at
    // once, before the animation ends, and the page must then settle with no effect or offset left
    // over from the interrupted transitions.
    void animatedTransitionsSettleOnTheLastPage() {
        QVERIFY(m_host->signIn("owner@example.com"));
        Window w;
        w.nav()->setAnimated(true);
        w.nav()->replaceAll("/dashBoard");
        w.nav()->replaceAll("/product");
        w.nav()->pushNamed("/reports");
        w.nav()->replaceAll("/ledger");
        QCOMPARE(w.nav()->routeNames(), QStringList{"/ledger"});
        QWidget* page = w.nav()->currentPage();
        // Wait for the transition to end, however slow the machine.
        QVERIFY(QTest::qWaitFor([page] { return !page->graphicsEffect(); }, 10000));
        QVERIFY(page->isVisible());
        QCOMPARE(page->geometry(), page->parentWidget()->contentsRect()); // back in its place
    }

    void fullPageFormsReturnToTheDashboard() {
        QVERIFY(m_host->signIn("owner@example.com"));
        Window w;
        w.nav()->replaceAll("/posSale");
        // "/posSale" is the only page on the stack, so its back button has nothing to pop to. It
        // must open the dashboard in its place, which leaves one entry and not two.
        auto* header = w.nav()->currentPage()->findChild<ScreenHeaderBar*>();
        QVERIFY(header);
        QCOMPARE(header->backButton()->text(), QString("Tableau de bord"));
        QTest::mouseClick(header->backButton(), Qt::LeftButton);
        QCOMPARE(w.nav()->routeNames(), QStringList{"/dashBoard"});
    }

private:
    // Shared by all the tests, so anything done to the session through it must be undone by
    // cleanup().
    std::unique_ptr<FakeFrameHost> m_host;
};

QTEST_MAIN(TestRootView)
#include "tst_root_view.moc"
