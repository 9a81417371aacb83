// The top bar (title, company line, search, refresh, "Nouvelle vente", account
// menu), the sign-out sequence, the header bar of full-page forms, the update
// dialog and the core notices shown as toasts.
#include "core/cloud_options.h"
#include "core/notices.h"
#include "fake_frame_host.h"
#include "frame_window.h"
#include "mini_http_server.h"
#include "provider/providers.h"
#include "shell/dialogs/app_dialog.h"
#include "shell/frame/main_frame.h"
#include "shell/frame/my_app.h"
#include "shell/frame/navigator.h"
#include "shell/frame/placeholder_screen.h"
#include "shell/frame/sign_in_gate.h"
#include "shell/frame/update_dialog.h"
#include "shell/overlay/app_overlay.h"
#include "shell/update_check.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QToolButton>

using namespace tindrel;
using namespace tindrel::shell;

namespace {

// Looks the bar up anew on each call, so the pointer belongs to the page shown at that moment and
// should be fetched again after navigating. findChild() searches below the page, not the page
// itself: when a test pushes a bare TopBar as a page, it has to keep its own pointer.
struct Window : FrameWindow {
    TopBar* topBar() const {
        QWidget* page = nav()->currentPage();
        return page ? page->findChild<TopBar*>() : nullptr;
    }
};

// Rows are found by object name and reported by accessible name, so comparing the whole list also
// catches an extra row or a changed order.
QStringList menuRows(QMenu* menu) {
    QStringList rows;
    for (QWidget* w : menu->findChildren<QWidget*>("menuRow"))
        rows << w->accessibleName();
    return rows;
}

} // namespace

// Drives real bars and windows over one fake host and one local HTTP server that live for the
// whole run. Since session, providers and overlay are shared by the tests, init() puts back the
// host's switches, signs in as the owner and drops the cached profile, and cleanup() ends the
// session. A test that wants a sub-user, a failing profile or no network changes that state after
// init(), before it builds the window or bar concerned.
class TestTopBar : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // The handler reads m_profileFails at each request, so a test can switch the answer after
        // the server has started. Paths other than the profile get a JSON null with status 200,
        // which is how an empty database node reads.
        m_server = std::make_unique<MiniHttpServer>([this](const QString& path) -> std::pair<int, QByteArray> {
            if (path.endsWith("/Personal Information.json")) {
                if (m_profileFails)
                    return {500, "{\"error\": \"boom\"}"};
                // The tags in the company name are there on purpose: they have to come out as
                // typed in the bar and in the menu.
                return {200,
                        "{\"companyName\": \"Boutique <b>Awa</b>\", \"pictureUrl\": \"\", \"phoneNumber\": \"77\"}"};
            }
            return {200, "null"};
        });
        // The address is redirected before the host is created and anything signs in, so the
        // profile reads of the tests go to the local server.
        CloudOptions o = cloudOptions();
        o.databaseUrl = m_server->base();
        setCloudOptions(o);
        m_host = std::make_unique<FakeFrameHost>();
        // The sign-in state becomes known asynchronously; without this wait the first init() could
        // sign in while it is still undecided.
        QVERIFY(QTest::qWaitFor([] { return CloudAuth::instance().stateKnown(); }, 5000));
    }

    void init() {
        AppOverlay::dismiss();
        m_profileFails = false;
        m_host->reachability = "wifi";
        m_host->signOutFails = false;
        QVERIFY(m_host->signIn("owner@example.com"));
        session().userKey = "shop-1";
        // The provider outlives the windows, so a profile or an error loaded by the previous test
        // would otherwise still be there.
        profileDetailsProvider().invalidate();
    }

    void cleanup() { QVERIFY(m_host->endSession()); }

    void titleFollowsTheRouteOrTheLastEntryOpened() {
        Window w;
        w.nav()->replaceAll("/product");
        QVERIFY(w.topBar());
        QCOMPARE(w.topBar()->pageTitle(), QString("Produits"));
        QCOMPARE(w.topBar()->findChild<QLabel*>("topBarTitle")->text(), QString("Produits"));

        // The page opened here also sets the title expected further down for a page that has no
        // route of its own.
        navigateTo(w.nav()->currentPage(), NavIndex::kLossProfit);
        QCOMPARE(w.topBar()->pageTitle(), QString("Perte/Bénéfice"));
        // A page outside the table takes the title of the last entry opened.
        TopBar::Options plain;
        auto* page = new TopBar(plain);
        pushPage(w.nav()->currentPage(), page);
        QCOMPARE(page->pageTitle(), QString("Perte/Bénéfice"));
    }

    void ownerSeesCompanyAdministratorAndTheFullMenu() {
        Window w;
        w.nav()->replaceAll("/dashBoard");
        TopBar* bar = w.topBar();
        // The company line depends on an HTTP answer, so nothing about the account can be compared
        // before the state is Loaded.
        QVERIFY(QTest::qWaitFor([&] { return bar->accountState() == TopBar::AccountState::Loaded; }, 5000));
        QCOMPARE(bar->companyLine(), QString("Boutique <b>Awa</b> · Administrateur"));
        // With QLabel's default automatic format, the name would be taken for rich text and "Awa"
        // drawn in bold without its tags.
        QCOMPARE(bar->findChild<QLabel*>("topBarCompany")->textFormat(), Qt::PlainText);
        QCOMPARE(bar->accountArea()->toolTip(), QString("Mon compte"));
        QMenu* menu = bar->buildAccountMenu();
        QCOMPARE(menuRows(menu), (QStringList{"Mon profil", "Importer depuis Excel", "Se déconnecter"}));
        QCOMPARE(menu->findChild<QLabel*>("accountMenuCompany")->text(), QString("Boutique <b>Awa</b>"));
        QCOMPARE(menu->findChild<QLabel*>("accountMenuWho")->text(), QString("owner@example.com"));

        bar->choose(TopBar::AccountItem::Profile);
        // Depth 2 is the dashboard with the profile page on top. The back button has to bring it
        // down to 1 again before the import page is tried.
        QCOMPARE(w.nav()->depth(), 2);
        QWidget* profile = w.nav()->currentPage();
        QVERIFY(profile);
        QCOMPARE(profile->objectName(), QString("ProfileSetUp"));
        auto* header = profile->findChild<ScreenHeaderBar*>();
        QVERIFY(header);
        QTest::mouseClick(header->backButton(), Qt::LeftButton); // closes the pushed page
        QCOMPARE(w.nav()->depth(), 1);
        bar->choose(TopBar::AccountItem::ExcelImport);
        QCOMPARE(w.nav()->currentPage()->objectName(), QString("ExcelImportPage"));
    }

    void subUserSeesItsTitleAndOnlySignOut() {
        session().isSubUser = true;
        session().subUserTitle = "Caissier";
        // Starts from the owner's full rights and removes only the sale permission, so the missing
        // sale button has a single possible cause in the role.
        UserRoleModel role = UserRoleModel::ownerRole();
        role.salePermission = false;
        session().finalUserRoleModel = role;
        Window w;
        w.nav()->replaceAll("/saleList");
        TopBar* bar = w.topBar();
        QVERIFY(QTest::qWaitFor([&] { return bar->accountState() == TopBar::AccountState::Loaded; }, 5000));
        QCOMPARE(bar->companyLine(), QString("Boutique <b>Awa</b> · Caissier"));
        QVERIFY(!bar->newSaleButton()); // "Point de vente" refused
        QMenu* menu = bar->buildAccountMenu();
        QCOMPARE(menuRows(menu), QStringList{"Se déconnecter"});
        QCOMPARE(menu->findChild<QLabel*>("accountMenuWho")->text(), QString("Caissier"));
        // Calls choose() directly, past a menu that does not offer these rows. The unchanged depth
        // shows that the action itself refuses a sub-user, not just the menu.
        bar->choose(TopBar::AccountItem::Profile); // repeated owner test
        bar->choose(TopBar::AccountItem::ExcelImport);
        QCOMPARE(w.nav()->depth(), 1);
    }

    void failedProfileLeavesTheSignOutIcon() {
        m_profileFails = true;
        // Invalidated again after the switch is set, so the bar has to ask the server and gets the
        // 500 answer.
        profileDetailsProvider().invalidate();
        Window w;
        w.nav()->replaceAll("/dashBoard");
        TopBar* bar = w.topBar();
        QVERIFY(QTest::qWaitFor([&] { return bar->accountState() == TopBar::AccountState::Failed; }, 5000));
        QCOMPARE(bar->companyLine(), QString());
        // The cast succeeds only when the account area is a plain tool button, the form it takes
        // when there is no profile to show.
        auto* out = qobject_cast<QToolButton*>(bar->accountArea());
        QVERIFY(out);
        QCOMPARE(out->toolTip(), QString("Se déconnecter"));
    }

    void newSaleOpensThePointOfSale() {
        Window w;
        w.nav()->replaceAll("/product");
        QVERIFY(w.topBar()->newSaleButton());
        QCOMPARE(w.topBar()->newSaleButton()->text(), QString("Nouvelle vente"));
        QTest::mouseClick(w.topBar()->newSaleButton(), Qt::LeftButton);
        // A single route name means the sale page replaced the whole stack; a pushed page would
        // leave "/product" underneath.
        QCOMPARE(w.nav()->routeNames(), QStringList{"/posSale"});
    }

    void searchAndRefreshAsTheScreenAsks() {
        QStringList searched;
        int refreshed = 0;
        TopBar::Options o;
        o.showSearch = true;
        o.showRefresh = true;
        o.onSearch = [&](const QString& text) { searched << text; };
        o.onRefresh = [&] { ++refreshed; };
        // This bar stands alone, without a window or navigator, since only its own fields and
        // callbacks are under test.
        TopBar bar(o);
        QVERIFY(bar.searchBox());
        QCOMPARE(bar.searchBox()->placeholderText(), QString("Rechercher…"));
        QCOMPARE(bar.searchBox()->height(), 42);
        QTest::keyClicks(bar.searchBox(), "ab");
        // Compared without a wait, so each key press has to reach onSearch at once with the full
        // text so far: "a", then "ab".
        QCOMPARE(searched, (QStringList{"a", "ab"}));

        QVERIFY(bar.refreshButton());
        QCOMPARE(bar.refreshButton()->text(), QString("Rafraîchir"));
        QTest::mouseClick(bar.refreshButton(), Qt::LeftButton);
        // The icon turns as soon as the click is handled, while the callback may come later and is
        // therefore waited for.
        QVERIFY(bar.refreshButton()->turning());
        QVERIFY(QTest::qWaitFor([&] { return refreshed == 1; }, 5000));

        TopBar::Options none;
        TopBar bare(none);
        QVERIFY(!bare.searchBox());
        QVERIFY(!bare.refreshButton());
        QVERIFY(bare.newSaleButton());
    }

    void refreshOfflineShowsTheNoticeAndReloadsNothing() {
        m_host->reachability = "none";
        int refreshed = 0;
        TopBar::Options o;
        o.showRefresh = true;
        o.refreshProfile = true;
        o.onRefresh = [&] { ++refreshed; };
        Window w;
        auto* bar = new TopBar(o);
        pushPage(w.nav()->currentPage(), bar);
        // The first profile load has to end before the count is taken; otherwise its own
        // completion could be mistaken for a reload caused by the button.
        QVERIFY(QTest::qWaitFor([&] { return bar->accountState() != TopBar::AccountState::Loading; }, 5000));
        const quint64 loads = profileDetailsProvider().loadCount();
        QTest::mouseClick(bar->refreshButton(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return w.overlay()->toastVisible(); }, 5000));
        QCOMPARE(w.overlay()->toastKind(), ToastKind::Info);
        QCOMPARE(w.overlay()->toastText(), QString("Vérifiez votre connexion internet."));
        // Leaves a late reload some time to show itself; checking for zero straight after the
        // notice would prove little.
        QTest::qWait(50);
        QCOMPARE(refreshed, 0);
        QCOMPARE(profileDetailsProvider().loadCount(), loads);

        m_host->reachability = "wifi";
        // The same button has to work again after the offline attempt, so a refresh that stayed
        // locked would fail here.
        QTest::mouseClick(bar->refreshButton(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return refreshed == 1; }, 5000));
        QVERIFY(profileDetailsProvider().loadCount() > loads); // the profile is read again
    }

    void signOutClearsEverythingAndLandsOnSignIn() {
        // Each value set here differs from what the session holds after sign-out, so the checks at
        // the end cannot pass on untouched defaults.
        session().isSubUser = true;
        session().subUserTitle = "Caissier";
        UserRoleModel role = UserRoleModel::ownerRole();
        role.salePermission = false;
        role.reportsPermission = false;
        session().finalUserRoleModel = role;
        // Besides the session keys there is an unrelated setting, low_stock_threshold. The map has
        // to end up empty, so removing only the session keys would not be enough.
        m_host->prefs = QCborMap{{QStringLiteral("userId"), "shop-1"},
                                 {QStringLiteral("subUserTitle"), "Caissier"},
                                 {QStringLiteral("isSubUser"), true},
                                 {QStringLiteral("loginOrNot"), true},
                                 {QStringLiteral("last_login_email"), "cashier@example.com"},
                                 {QStringLiteral("low_stock_threshold"), 5}};
        Window w;
        w.nav()->replaceAll("/dashBoard");
        w.nav()->pushNamed("/saleList");
        // Sign-out replaces the page that holds the bar, so the bar is deleted meanwhile. The
        // guarded pointer turns null then, which a later check relies on.
        QPointer<TopBar> bar = w.topBar();
        QVERIFY(bar);
        {
            // The kept-alive due list holds the old shop's records until sign-out.
            QObject watcher;
            dueTransactionProvider().watch(&watcher, {});
        }
        // The watcher was destroyed at the end of the block, so the provider is active only
        // because it is kept alive.
        QVERIFY(dueTransactionProvider().isActive());
        // Forgets the calls made by init(), so the positions looked up later belong to this
        // sign-out alone.
        m_host->calls.clear();

        signOut(bar);
        // signOut() returns before the work is done; the busy notice has to be up already at this
        // point.
        QVERIFY(w.overlay()->busy());
        QCOMPARE(w.overlay()->toastText(), QString("Un instant..."));
        QVERIFY(QTest::qWaitFor([&] { return w.nav()->routeNames() == QStringList{"/"}; }, 5000));

        QVERIFY(!CloudAuth::instance().currentUser());
        QVERIFY(m_host->prefs.isEmpty());
        // The cloud sign-out first, then the session keys, then every preference.
        const int out = m_host->calls.indexOf("signOut");
        const int remove = m_host->calls.indexOf("prefs.remove");
        // indexOf() gives -1 for a call that never came. Requiring out >= 0, remove > out and
        // clear > remove therefore proves both that all three happened and in which order.
        QVERIFY(out >= 0 && remove > out);
        QVERIFY(m_host->calls.indexOf("prefs.clear") > remove);
        // The session may be reset a little after the login page appears, so the key is waited for
        // and the other fields are read after it.
        QVERIFY(QTest::qWaitFor([] { return session().userKey.isEmpty(); }, 2000));
        QCOMPARE(session().subUserTitle, QString());
        QVERIFY(!session().isSubUser);
        QVERIFY(session().finalUserRoleModel.salePermission);
        QVERIFY(session().finalUserRoleModel.reportsPermission);
        QVERIFY(!w.overlay()->busy());
        QCOMPARE(QString(w.nav()->currentPage()->metaObject()->className()), QString("tindrel::NewLoginScreen"));
        QVERIFY(QTest::qWaitFor([&] { return bar.isNull(); }, 2000)); // no way back
        QVERIFY(QTest::qWaitFor([] { return !dueTransactionProvider().isActive(); }, 2000));
    }

    void signOutFailureStopsWithoutMessageAndDropsTheBusyNotice() {
        m_host->signOutFails = true;
        m_host->prefs = QCborMap{{QStringLiteral("userId"), "shop-1"}};
        Window w;
        w.nav()->replaceAll("/dashBoard");
        TopBar* bar = w.topBar();
        signOut(bar);
        // Once the busy notice has gone, the attempt is over. The session key, preferences, route
        // and cloud user then have to be as they were, since a half-done sign-out would leave the
        // shop open with no account behind it.
        QVERIFY(QTest::qWaitFor([&] { return !w.overlay()->busy(); }, 5000));
        QVERIFY(!w.overlay()->toastVisible());
        QCOMPARE(session().userKey, QString("shop-1"));
        QVERIFY(!m_host->prefs.isEmpty());
        QCOMPARE(w.nav()->routeNames(), QStringList{"/dashBoard"});
        QVERIFY(CloudAuth::instance().currentUser());
    }

    void headerBarSubtitle_data() {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("text");
        // Covers the format as well as the calendar: capital on the weekday, lower-case month, no
        // leading zero on day 1. The leap day has to exist and fall on the right weekday.
        QTest::newRow("new year 2024") << QDate(2024, 1, 1) << "Lundi 1 janvier 2024";
        QTest::newRow("december 2026") << QDate(2026, 12, 15) << "Mardi 15 décembre 2026";
        QTest::newRow("leap day") << QDate(2028, 2, 29) << "Mardi 29 février 2028";
    }

    void headerBarSubtitle() {
        QFETCH(QDate, date);
        QFETCH(QString, text);
        QCOMPARE(ScreenHeaderBar::dateSubtitle(date), text);
    }

    void headerBarGivenSubtitleAndBack() {
        int back = 0;
        ScreenHeaderBar::Options o;
        o.backLabel = "Retour";
        o.title = "Mon profil";
        o.subtitle = QString("Informations de l'entreprise affichées sur les factures");
        o.onBack = [&] { ++back; };
        ScreenHeaderBar bar(o);
        QCOMPARE(bar.height(), 64);
        // The subtitle is an optional value: when given, it is shown as it is.
        QCOMPARE(bar.subtitleText(), *o.subtitle);
        QCOMPARE(bar.backButton()->toolTip(), QString("Retour"));
        QTest::mouseClick(bar.backButton(), Qt::LeftButton);
        QCOMPARE(back, 1);
        // No subtitle is set here, so the bar has to supply one itself. It is only checked for
        // being non-empty, while the exact date wording is tested through dateSubtitle().
        ScreenHeaderBar::Options dated;
        dated.title = "Point de vente";
        QVERIFY(!ScreenHeaderBar(dated).subtitleText().isEmpty());
    }

    void updateDialogShowsBothVersions() {
        QCOMPARE(updateDialogText("1.4.2", "1.0.0"),
                 QString("La version 1.4.2 de Tindrel est disponible.\nVous utilisez la version 1.0.0."));
        Window w;
        showUpdateDialog(w.nav()->currentPage(), "1.4.2", "1.0.0");
        QVERIFY(QTest::qWaitFor([&] { return !DialogPage::openPages(&w.window).isEmpty(); }, 2000));
        // The list is known to be non-empty after the wait; last() takes the page opened most
        // recently.
        DialogPage* page = DialogPage::openPages(&w.window).last();
        auto* dialog = qobject_cast<AppDialog*>(page->content());
        QVERIFY(dialog);
        QCOMPARE(dialog->titleLabel()->text(), QString("Mise à jour disponible"));
        QVERIFY(page->barrierDismissible());
        QList<QString> labels;
        for (auto* b : dialog->actionRow()->findChildren<QPushButton*>())
            labels << b->text();
        QCOMPARE(labels, (QList<QString>{"Plus tard", "Mettre à jour"}));
        // The first button is "Plus tard", as the label check has just established. It has to
        // close the dialog, leaving no dialog page open.
        dialog->actionRow()->findChildren<QPushButton*>().first()->click();
        QVERIFY(QTest::qWaitFor([&] { return DialogPage::openPages(&w.window).isEmpty(); }, 2000));
    }

    void coreNoticesBecomeToasts_data() {
        // Both enums travel as int, a type the data table handles without registration, and the
        // kind is cast back before it is used.
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("toast");
        QTest::newRow("success") << int(NoticeKind::Success) << int(ToastKind::Success);
        QTest::newRow("error") << int(NoticeKind::Error) << int(ToastKind::Error);
        QTest::newRow("info") << int(NoticeKind::Info) << int(ToastKind::Info);
    }

    void coreNoticesBecomeToasts() {
        QFETCH(int, kind);
        QFETCH(int, toast);
        // The window has to exist before notify(), because its overlay is where the toast appears.
        // There is no wait, so the notice must arrive synchronously.
        Window w;
        notify(NoticeKind(kind), "Compte refusé");
        QVERIFY(w.overlay()->toastVisible());
        QCOMPARE(int(w.overlay()->toastKind()), toast);
        QCOMPARE(w.overlay()->toastText(), QString("Compte refusé"));
    }

private:
    // Members are destroyed in reverse order, so the host goes before the server.
    std::unique_ptr<MiniHttpServer> m_server;
    std::unique_ptr<FakeFrameHost> m_host;
    bool m_profileFails = false;
};

QTEST_MAIN(TestTopBar)
#include "tst_top_bar.moc"
