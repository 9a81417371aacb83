// The navigation table, the permission check, navigateTo and the keyboard
// shortcuts of the root view.
#include "fake_frame_host.h"
#include "frame_window.h"
#include "shell/frame/my_app.h"
#include "shell/frame/nav_table.h"
#include "shell/frame/navigator.h"
#include "shell/frame/shortcuts.h"
#include "shell/frame/sign_in_gate.h"
#include "shell/overlay/app_overlay.h"

#include <QLineEdit>
#include <QTest>

using namespace tindrel;
using namespace tindrel::shell;

namespace {

// Activates the window and gives the root view the focus once the base class has built both. Tests
// that send keys need this, because focus decides where a key event ends up.
struct Window : FrameWindow {
    Window() {
        window.activateWindow();
        app->setFocus();
    }
};

// Takes a pointer to member, so one helper can clear whichever flag a test names. With
// &UserRoleModel::salePermission the result is the owner role with salePermission false and the
// other flags as ownerRole() sets them. A refusal can then be blamed on that one flag.
UserRoleModel roleWithout(bool UserRoleModel::*flag) {
    UserRoleModel role = UserRoleModel::ownerRole();
    role.*flag = false;
    return role;
}

using Flag = bool UserRoleModel::*;

} // namespace

// Lets a pointer to a flag travel as a test data column. The macro specialises a template in the
// global namespace, so it has to stay outside the unnamed namespace above.
Q_DECLARE_METATYPE(Flag)

class TestNavigation : public QObject {
    Q_OBJECT
private slots:
    // The auth state becomes known asynchronously, so the suite waits up to five seconds for it
    // here. Without the wait, the sign-in done by init() could run before the first state has
    // arrived.
    void initTestCase() {
        m_host = std::make_unique<FakeFrameHost>();
        QVERIFY(QTest::qWaitFor([] { return CloudAuth::instance().stateKnown(); }, 5000));
    }

    // Runs before each test and each data row. The overlay is dismissed first because several
    // tests read the toast, and one left by an earlier row would be taken for their own. The shop
    // key is set because the shortcuts do nothing while it is empty.
    void init() {
        AppOverlay::dismiss();
        QVERIFY(m_host->signIn("owner@example.com"));
        session().userKey = "shop-1";
    }

    // Ends the session even when the test body stopped at a failed check, so the next init() signs
    // in from a clean state. A session that cannot end fails the test that just ran.
    void cleanup() { QVERIFY(m_host->endSession()); }

    // Positions are indexes into the table. A section name is given only on the entry that opens
    // its group and is empty on those that follow: position 3 opens "Stock & contacts", and 4 and
    // 5 belong to it. A digit of 0 means the entry has no shortcut.
    void tableOrderIsBinding_data() {
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("section");
        QTest::addColumn<int>("digit");
        QTest::addColumn<bool>("adminOnly");
        QTest::newRow("0") << 0 << "Tableau de bord"
                           << "/dashBoard"
                           << "Général" << 1 << false;
        QTest::newRow("1") << 1 << "Point de vente"
                           << "/posSale"
                           << "" << 2 << false;
        QTest::newRow("2") << 2 << "Achat"
                           << "/purchase"
                           << "" << 3 << false;
        QTest::newRow("3") << 3 << "Produits"
                           << "/product"
                           << "Stock & contacts" << 4 << false;
        // The digits do not follow the positions: suppliers come first at position 4 but take 6,
        // while customers at position 5 take 5. Sorting either column to match the other would
        // change what the keys open.
        QTest::newRow("4") << 4 << "Fournisseurs"
                           << "/supplier"
                           << "" << 6 << false;
        QTest::newRow("5") << 5 << "Clients"
                           << "/customerList"
                           << "" << 5 << false;
        QTest::newRow("6") << 6 << "Liste de vente"
                           << "/saleList"
                           << "Historique" << 7 << false;
        QTest::newRow("7") << 7 << "Liste d'achat"
                           << "/purchaseList"
                           << "" << 0 << false;
        QTest::newRow("8") << 8 << "Paiements dus"
                           << "/Due_List"
                           << "" << 9 << false;
        QTest::newRow("9") << 9 << "Registre"
                           << "/ledger"
                           << "Finances" << 0 << false;
        QTest::newRow("10") << 10 << "Perte/Bénéfice"
                            << "/Loss_Profit"
                            << "" << 0 << false;
        QTest::newRow("11") << 11 << "Dépenses"
                            << "/expenses"
                            << "" << 0 << false;
        QTest::newRow("12") << 12 << "Revenu"
                            << "/Income"
                            << "" << 0 << false;
        QTest::newRow("13") << 13 << "Transaction quotidienne"
                            << "/Daily_Traction"
                            << "" << 0 << false;
        // Digit 8 belongs here, at position 14, although 7 and 9 sit at positions 6 and 8.
        QTest::newRow("14") << 14 << "Rapports"
                            << "/reports"
                            << "" << 8 << false;
        QTest::newRow("15") << 15 << "Rôle utilisateur"
                            << "/user_role"
                            << "Administration" << 0 << true;
    }

    void tableOrderIsBinding() {
        QFETCH(int, position);
        QFETCH(QString, title);
        QFETCH(QString, route);
        QFETCH(QString, section);
        QFETCH(int, digit);
        QFETCH(bool, adminOnly);
        // Checked before at() so that positions 0 to 15 are in range. An added or removed entry
        // makes each row fail here, so a change of the table has to be repeated in the data above.
        QCOMPARE(navEntries().size(), 16);
        const NavEntry& e = navEntries().at(position);
        QCOMPARE(e.title, title);
        QCOMPARE(e.route, route);
        QCOMPARE(e.section, section);
        // An entry without a shortcut reads as 0. The "Ctrl+0" row of shortcuts_data checks
        // separately that the 0 key opens nothing.
        QCOMPARE(e.shortcut.value_or(0), digit);
        QCOMPARE(e.adminOnly, adminOnly);
    }

    // Pairs a title with the flag that must block it. Suppliers and customers share
    // partiesPermission. "Articles", "Achat d'articles", "Stock" and "Liste d'articles" are not
    // entries of the navigation table, yet the check knows them, since it works on titles and not
    // on positions.
    void permissionMap_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<Flag>("flag");
        QTest::newRow("Point de vente") << "Point de vente" << &UserRoleModel::salePermission;
        QTest::newRow("Fournisseurs") << "Fournisseurs" << &UserRoleModel::partiesPermission;
        QTest::newRow("Clients") << "Clients" << &UserRoleModel::partiesPermission;
        QTest::newRow("Achat") << "Achat" << &UserRoleModel::purchasePermission;
        QTest::newRow("Produits") << "Produits" << &UserRoleModel::productPermission;
        QTest::newRow("Articles") << "Articles" << &UserRoleModel::articlePermission;
        QTest::newRow("Achat d'articles") << "Achat d'articles" << &UserRoleModel::purchaseArticlePermission;
        QTest::newRow("Paiements dus") << "Paiements dus" << &UserRoleModel::dueListPermission;
        QTest::newRow("Stock") << "Stock" << &UserRoleModel::stockPermission;
        QTest::newRow("Rapports") << "Rapports" << &UserRoleModel::reportsPermission;
        QTest::newRow("Liste de vente") << "Liste de vente" << &UserRoleModel::salesListPermission;
        QTest::newRow("Liste d'achat") << "Liste d'achat" << &UserRoleModel::purchaseListPermission;
        QTest::newRow("Liste d'articles") << "Liste d'articles" << &UserRoleModel::purchaseArticleListPermission;
        QTest::newRow("Perte/Bénéfice") << "Perte/Bénéfice" << &UserRoleModel::lossProfitPermission;
        QTest::newRow("Dépenses") << "Dépenses" << &UserRoleModel::addExpensePermission;
        QTest::newRow("Registre") << "Registre" << &UserRoleModel::ledgerPermission;
        QTest::newRow("Revenu") << "Revenu" << &UserRoleModel::incomePermission;
        QTest::newRow("Transaction quotidienne")
            << "Transaction quotidienne" << &UserRoleModel::dailyTransActionPermission;
    }

    // Checks the title with the full owner role first. Without that step, a title refused for
    // every role would pass the second check too.
    void permissionMap() {
        QFETCH(QString, title);
        QFETCH(Flag, flag);
        session().finalUserRoleModel = UserRoleModel::ownerRole();
        QVERIFY(checkPermission(title));
        session().finalUserRoleModel = roleWithout(flag);
        QVERIFY(!checkPermission(title));
        // Titles outside the map are always allowed.
        QVERIFY(checkPermission("Tableau de bord"));
        // The table marks this entry adminOnly, but the permission check does not refuse it, even
        // for a role with a flag cleared. The adminOnly mark is therefore not enforced through
        // this function.
        QVERIFY(checkPermission("Rôle utilisateur"));
        QVERIFY(checkPermission("n'importe quoi"));
        // profileEditPermission is no part of the map.
        UserRoleModel noProfile = UserRoleModel::ownerRole();
        noProfile.profileEditPermission = false;
        session().finalUserRoleModel = noProfile;
        QVERIFY(checkPermission(title));
    }

    // Customers and suppliers hang on the same flag, so one reduced role covers both. A refusal
    // must leave three things alone: the page object, the selected title and the page stack's
    // current entry.
    void refusedEntryShowsTheRefusalAndStays() {
        Window w;
        w.nav()->replaceAll("/dashBoard");
        // Sets a known title by hand, so that the comparison after the refusal shows whether
        // navigateTo changed it.
        setSelectedNavTitle("Tableau de bord");
        QWidget* before = w.nav()->currentPage();
        session().finalUserRoleModel = roleWithout(&UserRoleModel::partiesPermission);
        for (int position : {NavIndex::kCustomers, NavIndex::kSuppliers}) {
            // Clears the toast of the previous pass. Otherwise the second position could pass on
            // the message raised by the first.
            AppOverlay::dismiss();
            navigateTo(before, position);
            QVERIFY(w.overlay()->toastVisible());
            QCOMPARE(w.overlay()->toastKind(), ToastKind::Error);
            QCOMPARE(w.overlay()->toastText(), QString("Accès non autorisé !"));
            QCOMPARE(w.nav()->currentPage(), before);
            QCOMPARE(selectedNavTitle(), QString("Tableau de bord"));
        }
        // The refusal comes first even on the current route.
        w.nav()->replaceAll("/customerList");
        // The toast is cleared again, so the text read below can come only from the next call. If
        // navigateTo compared routes before permissions, it would return silently here, as in
        // currentEntryDoesNothing, and no text would appear.
        AppOverlay::dismiss();
        navigateTo(w.nav()->currentPage(), NavIndex::kCustomers);
        QCOMPARE(w.overlay()->toastText(), QString("Accès non autorisé !"));
        // The dashboard is still open to this sub-user.
        navigateTo(w.nav()->currentPage(), NavIndex::kDashboard);
        QCOMPARE(w.nav()->routeNames(), QStringList{"/dashBoard"});
    }

    // Choosing the entry of the screen already open must not rebuild it. The page pointer shows
    // that the same object is still there, the depth shows that nothing was pushed, and the
    // missing toast shows that this is not treated as a refusal.
    void currentEntryDoesNothing() {
        Window w;
        w.nav()->replaceAll("/product");
        QWidget* before = w.nav()->currentPage();
        AppOverlay::dismiss();
        navigateTo(before, NavIndex::kProducts);
        QCOMPARE(w.nav()->currentPage(), before);
        QCOMPARE(w.nav()->depth(), 1);
        QVERIFY(!w.overlay()->toastVisible());
    }

    // Starts from a stack of three pages, so the test can tell replacing the whole stack from
    // replacing its top. Replacing only the top would leave {"/dashBoard", "/saleList",
    // "/ledger"}.
    void navigationLeavesOnlyTheNewScreen() {
        Window w;
        w.nav()->replaceAll("/dashBoard");
        w.nav()->pushNamed("/saleList");
        w.nav()->pushNamed("/reports", QString("Achats"));
        QCOMPARE(w.nav()->depth(), 3);
        navigateTo(w.nav()->currentPage(), NavIndex::kLedger);
        QCOMPARE(w.nav()->routeNames(), QStringList{"/ledger"});
        QCOMPARE(selectedNavTitle(), QString("Registre"));
    }

    // Ctrl or Meta alone triggers a binding. Adding Shift, Alt or the keypad flag, or holding both
    // keys together, must not, so the handler has to compare the modifiers exactly and not just
    // test for one bit.
    void shortcuts_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("route"); // empty: nothing happens
        const int ctrl = Qt::ControlModifier;
        const int meta = Qt::MetaModifier;
        QTest::newRow("Ctrl+1") << int(Qt::Key_1) << ctrl << "/dashBoard";
        QTest::newRow("Ctrl+2") << int(Qt::Key_2) << ctrl << "/posSale";
        QTest::newRow("Cmd+2") << int(Qt::Key_2) << meta << "/posSale";
        QTest::newRow("Ctrl+3") << int(Qt::Key_3) << ctrl << "/purchase";
        QTest::newRow("Ctrl+4") << int(Qt::Key_4) << ctrl << "/product";
        QTest::newRow("Ctrl+5 clients") << int(Qt::Key_5) << ctrl << "/customerList";
        QTest::newRow("Cmd+6 suppliers") << int(Qt::Key_6) << meta << "/supplier";
        QTest::newRow("Ctrl+7") << int(Qt::Key_7) << ctrl << "/saleList";
        QTest::newRow("Ctrl+8 reports") << int(Qt::Key_8) << ctrl << "/reports";
        QTest::newRow("Ctrl+9 dues") << int(Qt::Key_9) << ctrl << "/Due_List";
        QTest::newRow("Ctrl+0") << int(Qt::Key_0) << ctrl << "";
        QTest::newRow("Ctrl+Shift+1") << int(Qt::Key_1) << (ctrl | int(Qt::ShiftModifier)) << "";
        QTest::newRow("Ctrl+Alt+1") << int(Qt::Key_1) << (ctrl | int(Qt::AltModifier)) << "";
        QTest::newRow("Ctrl+Cmd+1") << int(Qt::Key_1) << (ctrl | meta) << "";
        QTest::newRow("Cmd+Shift+2") << int(Qt::Key_2) << (meta | int(Qt::ShiftModifier)) << "";
        // Digits typed on the number pad carry KeypadModifier in Qt, which is enough to miss the
        // exact match.
        QTest::newRow("keypad Ctrl+1") << int(Qt::Key_1) << (ctrl | int(Qt::KeypadModifier)) << "";
        QTest::newRow("plain 1") << int(Qt::Key_1) << 0 << "";
    }

    // Starts on "/ledger" with "/expenses" above it. Neither has a digit, so a working shortcut
    // must change the stack, and an ignored key must leave both pages in order. Ctrl+5, for
    // example, turns the two names into {"/customerList"} and the selected title into "Clients".
    void shortcuts() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, route);
        Window w;
        w.nav()->replaceAll("/ledger");
        w.nav()->pushNamed("/expenses");
        QTest::keyClick(w.nav()->currentPage(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        if (route.isEmpty()) {
            QCOMPARE(w.nav()->routeNames(), (QStringList{"/ledger", "/expenses"}));
        } else {
            QCOMPARE(w.nav()->routeNames(), QStringList{route}); // the earlier pages are gone
            // The index is dereferenced without a check, so a route in the data must also be in
            // the navigation table. That holds for each row with a non-empty route.
            QCOMPARE(selectedNavTitle(), navEntries()[*navIndexOfRoute(route)].title);
        }
    }

    // Only the shop key is cleared; the user signed in by init() stays signed in. The same key on
    // the same page then works once the shop key is back, so the key alone makes the difference.
    // The blocked press is silent and shows no refusal.
    void shortcutsOnlyWhileSignedIn() {
        Window w; // on the sign-in screen
        session().userKey.clear();
        QTest::keyClick(w.nav()->currentPage(), Qt::Key_1, Qt::ControlModifier);
        QCOMPARE(w.nav()->routeNames(), QStringList{"/"});
        QVERIFY(!w.overlay()->toastVisible());
        session().userKey = "shop-1";
        QTest::keyClick(w.nav()->currentPage(), Qt::Key_1, Qt::ControlModifier);
        QCOMPARE(w.nav()->routeNames(), QStringList{"/dashBoard"});
    }

    // Differs from navigateTo, which does nothing on the current route: pressing the shortcut of
    // the open screen builds the page again.
    void shortcutReopensTheCurrentScreenAsANewPage() {
        Window w;
        w.nav()->replaceAll("/dashBoard");
        // A QPointer turns null when the page is deleted. A plain pointer could equal the new
        // page's address if the memory were reused, and the last check would then fail by chance.
        QPointer<QWidget> before = w.nav()->currentPage();
        QTest::keyClick(before, Qt::Key_1, Qt::ControlModifier);
        QCOMPARE(w.nav()->routeNames(), QStringList{"/dashBoard"});
        QVERIFY(w.nav()->currentPage() != before.data());
    }

    // The role is reduced after the dashboard is open, so the refusal has to come from a check
    // made at the key press.
    void shortcutRefusedStays() {
        Window w;
        w.nav()->replaceAll("/dashBoard");
        QWidget* before = w.nav()->currentPage();
        session().finalUserRoleModel = roleWithout(&UserRoleModel::salePermission);
        QTest::keyClick(before, Qt::Key_2, Qt::ControlModifier);
        QCOMPARE(w.nav()->currentPage(), before);
        QCOMPARE(w.overlay()->toastText(), QString("Accès non autorisé !"));
        QCOMPARE(w.overlay()->toastKind(), ToastKind::Error);
    }

    // A focused line edit sees the key event first. Ctrl+7 must still get through to the binding,
    // or the shortcuts would stop working while someone types in the search field.
    void shortcutReachesTheBindingFromAFocusedField() {
        Window w;
        w.nav()->replaceAll("/product");
        auto* field = w.nav()->currentPage()->findChild<QLineEdit*>("topBarSearch");
        QVERIFY(field);
        field->setFocus();
        QTest::keyClick(field, Qt::Key_7, Qt::ControlModifier);
        QCOMPARE(w.nav()->routeNames(), QStringList{"/saleList"});
    }

    void keysOutsideTheRootViewAreLeftAlone() {
        Window w;
        w.nav()->replaceAll("/dashBoard");
        // A separate top-level widget without a parent. Ctrl+2 would open "/posSale" if the keys
        // were caught for the whole application and not for the root view.
        QWidget outside;
        outside.show();
        QTest::keyClick(&outside, Qt::Key_2, Qt::ControlModifier);
        QCOMPARE(w.nav()->routeNames(), QStringList{"/dashBoard"});
    }

private:
    // Created in initTestCase and kept for the whole run, while init() and cleanup() open and end
    // a session on it around each test.
    std::unique_ptr<FakeFrameHost> m_host;
};

QTEST_MAIN(TestNavigation)
#include "tst_navigation.moc"
