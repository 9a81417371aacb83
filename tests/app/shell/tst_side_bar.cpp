// The sidebar: tiles under their headings, what a sub-user sees, refused
// tiles, shortcut marks, the role line and the credit line read once per run.
#include "core/cloud_options.h"
#include "core/util/helpers.h"
#include "fake_frame_host.h"
#include "frame_window.h"
#include "mini_http_server.h"
#include "shell/frame/my_app.h"
#include "shell/frame/navigator.h"
#include "shell/frame/sidebar.h"
#include "shell/overlay/app_overlay.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace tindrel;
using namespace tindrel::shell;

namespace {

// Looks the sidebar up in the current page on each call, because navigation replaces the page and
// a pointer kept from before would belong to the old one.
struct Window : FrameWindow {
    SideBarWidget* sideBar() const { return nav()->currentPage()->findChild<SideBarWidget*>(); }
};

// Returns null when no tile has exactly this title, which is how a test checks that an entry is
// absent.
NavTile* tileTitled(SideBarWidget* bar, const QString& title) {
    for (NavTile* t : bar->tiles())
        if (t->entry().title == title)
            return t;
    return nullptr;
}

} // namespace

class TestSideBar : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // The server answers with whatever m_config holds when the request comes in, so a test
        // sets it before the first sidebar appears. Other paths get a JSON null.
        m_server = std::make_unique<MiniHttpServer>([this](const QString& path) -> std::pair<int, QByteArray> {
            if (path == "/config.json")
                return {200, m_config};
            return {200, "null"};
        });
        CloudOptions o = cloudOptions();
        // The database address must point at the local server before the host is created and
        // before a sidebar starts its read.
        o.databaseUrl = m_server->base();
        o.creditFirmName = "Acme";
        setCloudOptions(o);
        setCreditFirmName("Acme");
        m_host = std::make_unique<FakeFrameHost>();
        // The sign-in state becomes known asynchronously. Waiting here keeps the first signIn() in
        // init() from running ahead of it.
        QVERIFY(QTest::qWaitFor([] { return CloudAuth::instance().stateKnown(); }, 5000));
    }

    // Each test starts signed in with a shop key set. The sub-user tests then change the session
    // themselves, and cleanup() ends it.
    void init() {
        AppOverlay::dismiss();
        QVERIFY(m_host->signIn("owner@example.com"));
        session().userKey = "shop-1";
    }

    void cleanup() { QVERIFY(m_host->endSession()); }

    // QTest runs the slots in the order they are declared, so this one has to stay ahead of the
    // others that show a sidebar.
    void creditReadOncePerRun() {
        // First of all: this program's first sidebar starts the one read.
        m_config = "{\"poweredBy\": \"Alpha et Acme Services, Abidjan\"}";
        Window w;
        w.nav()->replaceAll("/dashBoard");
        QCOMPARE(w.sideBar()->creditLine(), QString("Tindrel")); // while pending
        QVERIFY(QTest::qWaitFor([] { return SidebarCache::instance().finished(); }, 5000));
        // The firm name set in initTestCase() is cut out together with the "et" before it and the
        // "Services" after it, while the part from the comma on stays.
        QCOMPARE(w.sideBar()->creditLine(), QString("Powered by Alpha, Abidjan"));
        // A different answer from now on: a second read would change the line on the new page or
        // raise the request count.
        m_config = "{\"poweredBy\": \"Autre\"}";
        w.nav()->replaceAll("/product");
        QCOMPARE(w.sideBar()->creditLine(), QString("Powered by Alpha, Abidjan"));
        // Gives a stray second request time to reach the server before the count is taken.
        QTest::qWait(100);
        QCOMPARE(m_server->count("/config.json"), 1);
    }

    void creditFromResponse_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("line");
        QTest::newRow("credit") << 200 << QByteArray("{\"poweredBy\": \"Studio Dakar\"}") << "Powered by Studio Dakar";
        // The firm is matched without regard to case, "&" counts as a joining word like "et", and
        // the cut stops at the semicolon.
        QTest::newRow("firm removed") << 200 << QByteArray("{\"poweredBy\": \"Alpha & ACME sarl; Thiès\"}")
                                      << "Powered by Alpha; Thiès";
        // Nothing is left once the firm is removed, so the line falls back to the one shown
        // without any credit.
        QTest::newRow("only the firm") << 200 << QByteArray("{\"poweredBy\": \"Acme Services\"}") << "Tindrel";
        QTest::newRow("no poweredBy") << 200 << QByteArray("{\"other\": 1}") << "Tindrel";
        QTest::newRow("null poweredBy") << 200 << QByteArray("{\"poweredBy\": null}") << "Tindrel";
        // A number is not rejected but turned into its text.
        QTest::newRow("number") << 200 << QByteArray("{\"poweredBy\": 42}") << "Powered by 42";
        QTest::newRow("missing node") << 200 << QByteArray("null") << "Tindrel";
        QTest::newRow("not a map") << 200 << QByteArray("[1, 2]") << "Tindrel";
        QTest::newRow("not JSON") << 200 << QByteArray("<html>") << "Tindrel";
        // The body is valid here, so it is the status alone that makes the credit be ignored.
        QTest::newRow("refused") << 401 << QByteArray("{\"poweredBy\": \"X\"}") << "Tindrel";
        // Status 0 with an empty body stands for a request that got no reply.
        QTest::newRow("no answer") << 0 << QByteArray() << "Tindrel";
    }

    void creditFromResponse() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, line);
        // Goes through both steps, from response to credit and from credit to line, without a
        // sidebar or a request, so the single read of the run plays no part.
        QCOMPARE(creditLineText(SidebarCache::creditFromResponse(status, body)), line);
    }

    void ownerSeesSixteenTilesUnderFiveHeadings() {
        Window w;
        w.nav()->replaceAll("/product");
        SideBarWidget* bar = w.sideBar();
        QVERIFY(bar);
        QCOMPARE(bar->width(), 240);
        QCOMPARE(bar->tiles().size(), 16);
        QCOMPARE(bar->sectionHeadings(),
                 (QStringList{"GÉNÉRAL", "STOCK & CONTACTS", "HISTORIQUE", "FINANCES", "ADMINISTRATION"}));
        // Positions count from 0, so the products entry is at 3 although its shortcut digit is 4.
        QCOMPARE(bar->activeIndex(), 3);
        for (NavTile* t : bar->tiles()) {
            QCOMPARE(t->isActive(), t->position() == 3);
            QVERIFY(t->isAllowed());
            // Each tile enters 18 later than the one above it: 260 for the first, 314 for position
            // 3 and 530 for the last of the sixteen.
            QCOMPARE(t->entranceMs(), 260 + 18 * t->position());
        }
        QCOMPARE(bar->roleLine(), QString("Gestion de stock"));
    }

    // At 768 px high the entries do not all fit: a light scroll bar shows there is more, and the last entry scrolls in.
    void entriesScrollVisiblyWhenTheyDoNotFit() {
        SideBarWidget bar(3);
        bar.resize(SideBarWidget::kWidth, 700);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        auto* scroll = bar.findChild<QScrollArea*>("sideBarScroll");
        QVERIFY(scroll);
        // The bar's range and visibility settle only after layout, hence the wait.
        QTRY_VERIFY(scroll->verticalScrollBar()->isVisible());
        QVERIFY(scroll->verticalScrollBar()->maximum() > 0);
        // Matches only the start of the color, white, and leaves its opacity open.
        QVERIFY(scroll->styleSheet().contains("QScrollBar::handle:vertical { background: rgba(255,255,255"));
        NavTile* last = bar.tiles().last();
        scroll->ensureWidgetVisible(last);
        // Maps the lower edge of the last tile into the viewport, so the check fails if the tile
        // is still cut off at the bottom.
        QTRY_VERIFY(scroll->viewport()->rect().contains(last->mapTo(scroll->viewport(), last->rect().bottomLeft())));

        // Tall enough for all the entries, so the scroll bar has to go away again.
        bar.resize(SideBarWidget::kWidth, 1400);
        QTRY_VERIFY(!scroll->verticalScrollBar()->isVisible());
    }

    void subUserLosesTheAdministrationEntryOnly() {
        session().isSubUser = true;
        session().subUserTitle = "Caissière principale";
        // Starts from the owner's full rights and takes away a single one, so the refused tile
        // below can be due to that one only.
        UserRoleModel role = UserRoleModel::ownerRole();
        role.partiesPermission = false;
        session().finalUserRoleModel = role;
        Window w;
        w.nav()->replaceAll("/reports");
        SideBarWidget* bar = w.sideBar();
        // One less than the owner's sixteen. The administration entry is left out altogether, with
        // its heading, while a tile lacking its permission stays in place with a padlock.
        QCOMPARE(bar->tiles().size(), 15);
        QVERIFY(!bar->sectionHeadings().contains("ADMINISTRATION"));
        QVERIFY(!tileTitled(bar, "Rôle utilisateur"));
        NavTile* reports = tileTitled(bar, "Rapports");
        // Fifteen tiles counted from 0 make 14 the last position.
        QCOMPARE(reports->position(), 14);
        QVERIFY(reports->isActive());
        QCOMPARE(bar->roleLine(), QString("Caissière principale"));

        NavTile* customers = tileTitled(bar, "Clients");
        QVERIFY(!customers->isAllowed());
        QVERIFY(customers->showsPadlock());
        QCOMPARE(customers->cursor().shape(), Qt::ForbiddenCursor);
        QCOMPARE(tileTitled(bar, "Produits")->cursor().shape(), Qt::PointingHandCursor);
        customers->setHovered(true);
        QCOMPARE(customers->trailingMark(), QString()); // no shortcut mark on a refused tile
        QTest::mouseClick(customers, Qt::LeftButton);
        AppOverlay* overlay = AppOverlay::instance(&w.window);
        QCOMPARE(overlay->toastText(), QString("Accès non autorisé !"));
        // The click gave the toast but no navigation: the route list still holds only the starting
        // screen.
        QCOMPARE(w.nav()->routeNames(), QStringList{"/reports"});
    }

    // No title is set here, so the line falls back to the one an owner sees. This relies on the
    // session not carrying over the title from the test before.
    void subUserWithoutTitleReadsStockManagement() {
        session().isSubUser = true;
        Window w;
        w.nav()->replaceAll("/dashBoard");
        QCOMPARE(w.sideBar()->roleLine(), QString("Gestion de stock"));
    }

    void shortcutMarkOnHoverOrActive() {
        Window w;
        w.nav()->replaceAll("/dashBoard");
        SideBarWidget* bar = w.sideBar();
        NavTile* products = tileTitled(bar, "Produits");
        QCOMPARE(products->trailingMark(), QString());
        products->setHovered(true);
#ifdef Q_OS_MACOS
        // The digit is the position plus one: this tile is at 3 and shows 4, with the modifier
        // written the way the platform does.
        QCOMPARE(products->trailingMark(), QString("⌘4"));
#else
        QCOMPARE(products->trailingMark(), QString("Ctrl+4"));
#endif
        products->setHovered(false);
        QCOMPARE(products->trailingMark(), QString());
        NavTile* purchases = tileTitled(bar, "Liste d'achat");
        purchases->setHovered(true);
        QCOMPARE(purchases->trailingMark(), QString());                         // no digit
        // The tile of the current screen shows its mark without being hovered.
        QVERIFY(!tileTitled(bar, "Tableau de bord")->trailingMark().isEmpty()); // active
    }

    void tapOpensTheEntry() {
        Window w;
        w.nav()->replaceAll("/dashBoard");
        QTest::mouseClick(tileTitled(w.sideBar(), "Liste de vente"), Qt::LeftButton);
        // A single route is left, so the tap replaced the dashboard and did not stack the new
        // screen on top of it.
        QCOMPARE(w.nav()->routeNames(), QStringList{"/saleList"});
        QCOMPARE(w.sideBar()->activeIndex(), 6);
        // The tile of the screen showing does nothing.
        QWidget* before = w.nav()->currentPage();
        QTest::mouseClick(tileTitled(w.sideBar(), "Liste de vente"), Qt::LeftButton);
        // The same page object must still be there. A page built anew for the same route would
        // fail this.
        QCOMPARE(w.nav()->currentPage(), before);
    }

private:
    std::unique_ptr<MiniHttpServer> m_server;
    std::unique_ptr<FakeFrameHost> m_host;
    // Read by the server's handler at request time. The default is the JSON null of a missing
    // node.
    QByteArray m_config = "null";
};

QTEST_MAIN(TestSideBar)
#include "tst_side_bar.moc"
