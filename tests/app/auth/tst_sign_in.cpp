/*
 * Runs sign-ins through LogInRepo and through the sign-in screen, and checks the session,
 * preferences, notices and moves they leave behind. Most tests first seed accounts and role
 * entries or add a fault, then set the repo's email and password and await signIn(). The role
 * index decides the outcome: a usable entry opens the owner's shop, an entry with a different uid
 * is passed over, and an entry that names the account but cannot be honoured ends with nobody
 * signed in. The session, preferences, busy flag and provided repo outlive a single test, so
 * init() has to run before each one.
 */
#include "auth_test_support.h"
#include "core/http/cloud_request.h"
#include "core/http/db_paths.h"
#include "screens/auth/auth_widgets.h"
#include "screens/auth/login_repo.h"
#include "screens/auth/new_login_screen.h"

#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>

using namespace tindrel;
using namespace authtest;

namespace {

// Builds a role entry as stored in the index and in the owner's shop. The databaseId field holds
// the uid of the shop the entry opens, and userUid names the account it is meant for. An empty
// userUid leaves the field out altogether, which is how the "no userUid" row gets its incomplete
// entry.
QByteArray roleJson(const QString& email, const QString& userUid, const QString& ownerUid, const QString& title) {
    QJsonObject o;
    o.insert("email", email);
    if (!userUid.isEmpty())
        o.insert("userUid", userUid);
    o.insert("userTitle", title);
    o.insert("databaseId", ownerUid);
    const char* flags[] = {"salePermission",      "partiesPermission",     "purchasePermission",
                           "productPermission",   "profileEditPermission", "lossProfitPermission",
                           "dueListPermission",   "stockPermission",       "reportsPermission",
                           "salesListPermission", "purchaseListPermission"};
    for (const char* f : flags)
        o.insert(QString::fromLatin1(f), false);
    // Inserting an existing key replaces its value, so these two lines must come after the loop.
    // The result grants sales and the sales list and refuses the other nine flags, which gives
    // tests both a granted and a refused right to look at.
    o.insert("salePermission", true);
    o.insert("salesListPermission", true);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Wraps a message in the error body of the auth service. The text goes in unescaped, so it must
// not contain quotes or backslashes.
QByteArray authError(const QString& message) {
    return QString("{\"error\":{\"code\":400,\"message\":\"%1\"}}").arg(message).toUtf8();
}

} // namespace

// Sign-in against tindrel-cloud: the owner, sub-users found through the role
// index, failures that must leave nobody signed in, and the sign-in screen.
class TestSignIn : public QObject {
    Q_OBJECT
private slots:
    // Starts the harness once for the whole class; if it fails, its error string is printed and
    // the tests are skipped.
    void initTestCase() { QVERIFY2(m_app.start(), qPrintable(m_app.errorString())); }

    // Runs before every test function and every data row. The moves have to be emptied because the
    // tests compare the whole list, and an old notice could satisfy a toast check meant for the
    // new sign-in.
    void init() {
        resetAll(m_app);
        m_ui.moves.clear();
        m_ui.clearNotices();
    }

    void ownerSignInSetsSessionAndPreferences() {
        const CloudFixture::Account owner = m_app.cloud().createAccount();
        session().finalUserRoleModel.salePermission = false; // a stale role must not survive
        LogInRepo& repo = logInProvider();
        // Upper case and surrounding spaces stand for careless typing; the repo is expected to end
        // up with the trimmed, lower-cased address.
        repo.email = "  " + owner.email.toUpper() + " ";
        repo.password = "secret123";
        QVERIFY(awaitTask(repo.signIn(&m_ui.window)));

        QCOMPARE(CloudAuth::instance().currentUser()->uid, owner.uid);
        QCOMPARE(session().userKey, owner.uid);
        QCOMPARE(session().isSubUser, false);
        QCOMPARE(session().subUserTitle, QString());
        QVERIFY(session().finalUserRoleModel.salePermission);
        QVERIFY(session().finalUserRoleModel.ledgerPermission);
        QCOMPARE(pref(PrefKeys::userId).toString(), owner.uid);
        // The default is true, so a preference that was never written fails the check instead of
        // passing for false.
        QCOMPARE(pref(PrefKeys::isSubUser).toBool(true), false);
        QCOMPARE(pref(PrefKeys::subUserTitle).toString(), QString());
        QCOMPARE(pref(PrefKeys::loginOrNot).toBool(), true);
        QCOMPARE(repo.email, owner.email.toLower());
        // The password must not stay in the repo after the sign-in; the failure test for the role
        // index expects the same.
        QVERIFY(repo.password.isEmpty());
        QCOMPARE(m_ui.moves, QList<AuthDestination>{AuthDestination::Dashboard});
        QCOMPARE(authRouteName(AuthDestination::Dashboard), QString("/dashBoard"));
        QCOMPARE(m_ui.toast(), LogInRepo::kWelcome);
        QVERIFY(!appStore().isLoading());

        // The index was asked by e-mail only (the lower-cased form, then the form as typed),
        // with JSON strings, never read whole.
        const QStringList reads = loggedPaths(m_app, "database", "GET");
        // One lookup is made for each form of the address, and here the two forms differ. An owner
        // has no entry, so neither lookup finds one and the account opens its own shop.
        QCOMPARE(reads.size(), 2);
        const QString forms[] = {owner.email.toLower(), owner.email.toUpper()};
        for (int i = 0; i < 2; ++i) {
            // The space in the path may be logged encoded or plain, so both are accepted.
            QVERIFY2(reads[i].startsWith("/Admin%20Panel/User%20Role.json?") ||
                         reads[i].startsWith("/Admin Panel/User Role.json?"),
                     qPrintable(reads[i]));
            QVERIFY2(reads[i].contains("orderBy=%22email%22"), qPrintable(reads[i]));
            // The %22 on each side are the quotes of the JSON string, and the address between them
            // is percent-encoded, so its @ appears as %40.
            QVERIFY2(reads[i].contains("equalTo=%22" + QUrl::toPercentEncoding(forms[i]) + "%22"),
                     qPrintable(reads[i]));
        }
    }

    void subUserSignsInOnOwnersShop() {
        const CloudFixture::Account owner = m_app.cloud().createAccount();
        const CloudFixture::Account seller = m_app.cloud().createSubUser(owner);
        const QByteArray role = roleJson(seller.email, seller.uid, owner.uid, "Caissier");
        QVERIFY(m_app.cloud().adminPut("Admin Panel/User Role/r1", role));
        // The entry is stored twice under the same key: in the shared index, where it is searched
        // by e-mail, and in the owner's own shop.
        QVERIFY(m_app.cloud().adminPut(owner.uid + "/User Role/r1", role));
        QVERIFY(m_app.cloud().adminPut(owner.uid + "/Products/p1", "{\"productName\":\"Savon\"}"));

        LogInRepo& repo = logInProvider();
        repo.email = " " + seller.email.toUpper() + " "; // found whatever the letter case typed
        repo.password = "secret123";
        QVERIFY(awaitTask(repo.signIn(&m_ui.window)));

        // For a sub-user the session key is the owner's uid, not the account's own; DbPath::shop()
        // relies on it below to reach the owner's products.
        QCOMPARE(session().userKey, owner.uid);
        QCOMPARE(session().isSubUser, true);
        QCOMPARE(session().subUserTitle, QString("Caissier"));
        QVERIFY(session().finalUserRoleModel.salePermission);
        QVERIFY(session().finalUserRoleModel.salesListPermission);
        // The entry sets this flag to false, so a true here would mean that the owner's full
        // rights were kept.
        QVERIFY(!session().finalUserRoleModel.productPermission);
        QVERIFY(!session().finalUserRoleModel.reportsPermission);
        // The id is the name of the node that held the entry, not a field inside it.
        QCOMPARE(session().finalUserRoleModel.keyId.value_or(QString()), QString("r1"));
        QCOMPARE(pref(PrefKeys::userId).toString(), owner.uid);
        QCOMPARE(pref(PrefKeys::isSubUser).toBool(), true);
        QCOMPARE(pref(PrefKeys::subUserTitle).toString(), QString("Caissier"));

        // The shop key opens the owner's data to the sub-user.
        const HttpResponse products = awaitTask(CloudRequest::get(DbPath::shop({"Products"})));
        QCOMPARE(products.status, 200);
        QVERIFY(products.text().contains("Savon"));
    }

    // The two rows differ in what B already is: an owner with its own shop, or a sub-user who
    // belongs to C. A's entry must not capture either of them.
    void foreignRoleEntryDoesNotBindTheAccount_data() {
        QTest::addColumn<bool>("madeByAnotherOwner");
        QTest::newRow("owner of a shop") << false;
        QTest::newRow("sub-user of another shop") << true;
    }

    void foreignRoleEntryDoesNotBindTheAccount() {
        // A writes a complete role entry naming B, in its shop and in the shared index; B's
        // sales must never land in A's shop.
        QFETCH(bool, madeByAnotherOwner);
        CloudFixture& cloud = m_app.cloud();
        const CloudFixture::Account a = cloud.createAccount();
        const CloudFixture::Account c = cloud.createAccount();
        // C is created in both rows but matters only when B is made as its sub-user.
        const CloudFixture::Account b = madeByAnotherOwner ? cloud.createSubUser(c) : cloud.createAccount();
        QVERIFY(a.valid() && b.valid());
        const QByteArray role = roleJson(b.email, b.uid, a.uid, "Caissier");
        // The database refuses it from A...
        QCOMPARE(cloud.put(cloud.dbUrl(a.uid + "/User Role/r1", a.idToken), role).status, 401);
        // A can write neither copy with its own token, not even the one inside its own shop.
        QCOMPARE(cloud.put(cloud.dbUrl("Admin Panel/User Role/r1", a.idToken), role).status, 401);
        // ...and the sign-in ignores it even when it is there.
        QVERIFY(cloud.adminPut(a.uid + "/User Role/r1", role));
        // The admin write gets past the refusals above and puts the entry in place, so the sign-in
        // has to reject it on its own account.
        QVERIFY(cloud.adminPut("Admin Panel/User Role/r1", role));
        QVERIFY(cloud.adminPut(a.uid + "/Products/p1", "{\"productName\":\"Savon\"}"));

        // An entry for this account that cannot be honoured stops the sign-in: no empty shop either.
        LogInRepo& repo = logInProvider();
        repo.email = b.email;
        repo.password = "secret123";
        // The password is right, so the refusal can only come from the role entry.
        QVERIFY(!awaitTask(repo.signIn(&m_ui.window)));
        QVERIFY(!CloudAuth::instance().currentUser().has_value());
        QVERIFY(session().userKey.isEmpty());
        QVERIFY(m_ui.moves.isEmpty());
        QCOMPARE(m_ui.toast(), LogInRepo::kRoleUnusable);
        // Signing in through the fixture alone works, which confirms that B's credentials are
        // valid and were not the reason for the failure.
        QVERIFY(cloud.signIn(b.email, "secret123").valid());
        // DbPath::root() addresses A's shop explicitly instead of going through the session key,
        // which is empty by now. The read must be refused with 401.
        QStringList foreign{a.uid, "Products"};
        QCOMPARE(awaitTask(CloudRequest::get(DbPath::root(foreign))).status, 401);
    }

    // A role entry kept with the address as it was typed still finds its account.
    void mixedCaseRoleEmailIsFound() {
        const CloudFixture::Account owner = m_app.cloud().createAccount();
        const CloudFixture::Account seller = m_app.cloud().createSubUser(owner);
        QVERIFY(seller.valid());
        const QString stored = seller.email.left(1).toUpper() + seller.email.mid(1, 4).toUpper() + seller.email.mid(5);
        // If the first five characters held no letters, the stored form would equal the
        // lower-cased one and the test would prove nothing.
        QVERIFY(stored != seller.email.toLower());
        const QByteArray role = roleJson(stored, seller.uid, owner.uid, "Caissier");
        QVERIFY(m_app.cloud().adminPut("Admin Panel/User Role/r1", role));
        QVERIFY(m_app.cloud().adminPut(owner.uid + "/User Role/r1", role));
        QVERIFY(m_app.cloud().adminPut(owner.uid + "/Products/p1", "{\"productName\":\"Savon\"}"));

        LogInRepo& repo = logInProvider();
        // The address is typed just as it is stored. The lower-cased lookup cannot match this
        // entry, so it has to be found by the second lookup, which uses the form as typed.
        repo.email = " " + stored;
        repo.password = "secret123";
        QVERIFY(awaitTask(repo.signIn(&m_ui.window)));
        QCOMPARE(session().userKey, owner.uid);
        QCOMPARE(session().isSubUser, true);
        QCOMPARE(session().subUserTitle, QString("Caissier"));
        QCOMPARE(session().finalUserRoleModel.keyId.value_or(QString()), QString("r1"));
        const HttpResponse products = awaitTask(CloudRequest::get(DbPath::shop({"Products"})));
        QCOMPARE(products.status, 200);
        QVERIFY(products.text().contains("Savon"));
    }

    // A sub-user whose role cannot be used is told so and stays on the sign-in, signed out.
    void unusableRoleStopsTheSignIn_data() {
        // The "none" row writes no entry. The account was created as a sub-user, so it must be
        // refused, whereas an owner without an entry signs in to its own shop.
        QTest::addColumn<QString>("entry");
        QTest::newRow("no userUid") << "noUid";
        QTest::newRow("no entry at all") << "none";
        QTest::newRow("another shop") << "otherShop";
    }

    void unusableRoleStopsTheSignIn() {
        QFETCH(QString, entry);
        const CloudFixture::Account owner = m_app.cloud().createAccount();
        const CloudFixture::Account other = m_app.cloud().createAccount();
        const CloudFixture::Account seller = m_app.cloud().createSubUser(owner);
        QVERIFY(seller.valid());
        // The third case, "none", matches neither branch and leaves the index as init() left it.
        if (entry == "noUid")
            QVERIFY(m_app.cloud().adminPut("Admin Panel/User Role/r1",
                                           roleJson(seller.email.toUpper(), "", owner.uid, "Caissier")));
        else if (entry == "otherShop")
            QVERIFY(m_app.cloud().adminPut("Admin Panel/User Role/r1",
                                           roleJson(seller.email, seller.uid, other.uid, "Caissier")));

        LogInRepo& repo = logInProvider();
        repo.email = seller.email;
        repo.password = "secret123";
        QVERIFY(!awaitTask(repo.signIn(&m_ui.window)));
        QVERIFY(!CloudAuth::instance().currentUser().has_value());
        QVERIFY(session().userKey.isEmpty());
        QVERIFY(!session().isSubUser);
        // A preference that was never stored may read as undefined or as null; either one means
        // that nothing was saved.
        QVERIFY(pref(PrefKeys::userId).isUndefined() || pref(PrefKeys::userId).isNull());
        QVERIFY(pref(PrefKeys::loginOrNot).isUndefined() || pref(PrefKeys::loginOrNot).isNull());
        QVERIFY(m_ui.moves.isEmpty());
        QVERIFY(!appStore().isLoading());
        QCOMPARE(m_ui.toast(), LogInRepo::kRoleUnusable);
        QCOMPARE(m_ui.snack(), LogInRepo::kRoleUnusable);
        // Nothing was written under the account's own key.
        QCOMPARE(m_app.cloud().adminGet(seller.uid).trimmed(), QByteArray("null"));
    }

    void roleOfAnotherAccountIsIgnored_data() {
        QTest::addColumn<QString>("userUid");
        QTest::newRow("another uid") << "someoneElse";
    }

    // The entry has the right e-mail but another account's uid, so it does not concern this user.
    // Unlike an entry that names the account and cannot be honoured, it does not stop the sign-in:
    // the user becomes the owner of their own shop.
    void roleOfAnotherAccountIsIgnored() {
        QFETCH(QString, userUid);
        const CloudFixture::Account owner = m_app.cloud().createAccount();
        const CloudFixture::Account user = m_app.cloud().createAccount();
        const QByteArray role = roleJson(user.email, userUid, owner.uid, "Intrus");
        QVERIFY(m_app.cloud().adminPut("Admin Panel/User Role/stale", role));

        LogInRepo& repo = logInProvider();
        repo.email = user.email;
        repo.password = "secret123";
        QVERIFY(awaitTask(repo.signIn(&m_ui.window)));
        QCOMPARE(session().userKey, user.uid);
        QCOMPARE(session().isSubUser, false);
        QCOMPARE(session().subUserTitle, QString());
        // The entry has this flag set to false, so a true value shows that none of its rights were
        // taken over.
        QVERIFY(session().finalUserRoleModel.productPermission);
    }

    // The broken entry has a number where the title should be a string and carries no permission
    // flags. Its key sorts before the good one, so the search has to go on past it; the title
    // "Vendeur" shows which entry was used.
    void malformedRoleEntryIsSkipped() {
        const CloudFixture::Account owner = m_app.cloud().createAccount();
        const CloudFixture::Account seller = m_app.cloud().createSubUser(owner);
        const QByteArray broken = QString("{\"email\":\"%1\",\"userUid\":\"%2\",\"databaseId\":\"%3\",\"userTitle\":7}")
                                      .arg(seller.email, seller.uid, owner.uid)
                                      .toUtf8();
        QVERIFY(m_app.cloud().adminPut("Admin Panel/User Role/a-broken", broken));
        QVERIFY(m_app.cloud().adminPut("Admin Panel/User Role/b-good",
                                       roleJson(seller.email, seller.uid, owner.uid, "Vendeur")));

        LogInRepo& repo = logInProvider();
        repo.email = seller.email;
        repo.password = "secret123";
        QVERIFY(awaitTask(repo.signIn(&m_ui.window)));
        QCOMPARE(session().userKey, owner.uid);
        QCOMPARE(session().subUserTitle, QString("Vendeur"));
    }

    // A 200 status is not enough: the body must also be a JSON object, so a proxy's HTML page and
    // an array count as unreadable. Treating them as "no entry" would sign a sub-user in as an
    // owner.
    void unreadableRoleIndexFailsTheSignIn_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("400, no whole-node read instead") << 400 << QByteArray("{\"error\":\"Index not defined\"}");
        QTest::newRow("401") << 401 << QByteArray("{\"error\":\"Permission denied\"}");
        QTest::newRow("503") << 503 << QByteArray("{\"error\":\"unavailable\"}");
        QTest::newRow("200, not JSON") << 200 << QByteArray("<html>proxy</html>");
        QTest::newRow("200, an array") << 200 << QByteArray("[1,2]");
    }

    // Only the database is made to fail, so the password is accepted first and the sign-in has to
    // be undone when the role cannot be read.
    void unreadableRoleIndexFailsTheSignIn() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        const CloudFixture::Account user = m_app.cloud().createAccount();
        QJsonObject fault;
        fault.insert("service", "database");
        fault.insert("match", "User Role");
        fault.insert("nth", 1);
        fault.insert("times", 0);
        fault.insert("action", "status");
        fault.insert("status", status);
        fault.insert("body", QString::fromUtf8(body));
        QVERIFY(m_app.cloud().addFault(fault) > 0);

        LogInRepo& repo = logInProvider();
        repo.email = user.email;
        repo.password = "secret123";
        QVERIFY(!awaitTask(repo.signIn(&m_ui.window)));

        QVERIFY(!CloudAuth::instance().currentUser().has_value());
        QVERIFY(session().userKey.isEmpty());
        QVERIFY(!session().isSubUser);
        QVERIFY(pref(PrefKeys::userId).isUndefined() || pref(PrefKeys::userId).isNull());
        QVERIFY(pref(PrefKeys::loginOrNot).isUndefined() || pref(PrefKeys::loginOrNot).isNull());
        QVERIFY(repo.password.isEmpty());
        QVERIFY(m_ui.moves.isEmpty());
        QVERIFY(!appStore().isLoading());
        QCOMPARE(m_ui.toast(), LogInRepo::kRoleUnreadable);
        QCOMPARE(m_ui.snack(), LogInRepo::kRoleUnreadable);
        // A normal owner sign-in makes two lookups. Here the first one fails, and the lookup for
        // the second form is given up as well.
        QCOMPARE(loggedPaths(m_app, "database", "GET").size(), 1); // never a second, whole read
    }

    // Each row gives the raw message of the service and the text shown for it. A wrong password
    // and an unknown account share one text, so the notice does not tell whether the address has
    // an account.
    void authErrorShowsItsFrenchText_data() {
        QTest::addColumn<QString>("restMessage"); // empty: no fault, the real answer
        QTest::addColumn<bool>("knownAccount");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("text");
        const QString wrong = "E-mail ou mot de passe incorrect.";
        QTest::newRow("wrong password") << "" << true << "not-the-one" << wrong;
        QTest::newRow("unknown account") << "" << false << "secret123" << wrong;
        QTest::newRow("INVALID_LOGIN_CREDENTIALS") << "INVALID_LOGIN_CREDENTIALS" << true << "secret123" << wrong;
        QTest::newRow("user-disabled") << "USER_DISABLED" << true << "secret123"
                                       << "Ce compte a été désactivé. Contactez le support.";
        // The code is followed by " : Too many"; the part after the code must not prevent it from
        // being recognised.
        QTest::newRow("too-many-requests") << "TOO_MANY_ATTEMPTS_TRY_LATER : Too many" << true << "secret123"
                                           << "Trop de tentatives. Réessayez dans quelques minutes.";
        QTest::newRow("invalid-email") << "INVALID_EMAIL" << true << "secret123"
                                       << "L'adresse e-mail n'est pas valide.";
        QTest::newRow("operation-not-allowed") << "OPERATION_NOT_ALLOWED" << true << "secret123"
                                               << "Cette méthode de connexion est désactivée.";
        // A code without a text of its own falls back to the general message, with the code in
        // lower case and hyphens for underscores: QUOTA_EXCEEDED becomes quota-exceeded.
        QTest::newRow("other code") << "QUOTA_EXCEEDED" << true << "secret123"
                                    << "Une erreur est survenue (quota-exceeded).";
        QTest::newRow("no answer") << "drop" << true << "secret123"
                                   << "Vérifiez votre connexion internet.";
    }

    void authErrorShowsItsFrenchText() {
        QFETCH(QString, restMessage);
        QFETCH(bool, knownAccount);
        QFETCH(QString, password);
        QFETCH(QString, text);
        const CloudFixture::Account user = m_app.cloud().createAccount();
        if (!restMessage.isEmpty()) {
            QJsonObject fault;
            fault.insert("service", "auth");
            fault.insert("match", "accounts:signInWithPassword");
            fault.insert("nth", 1);
            fault.insert("times", 0);
            // "drop" is not a service message but selects the fault that gives no answer, which
            // has to be reported as a connection problem.
            if (restMessage == "drop") {
                fault.insert("action", "drop");
            } else {
                fault.insert("action", "status");
                fault.insert("status", 400);
                fault.insert("body", QString::fromUtf8(authError(restMessage)));
            }
            QVERIFY(m_app.cloud().addFault(fault) > 0);
        }
        LogInRepo& repo = logInProvider();
        // The prefix turns a real address into one that no account was created for.
        repo.email = knownAccount ? user.email : "nobody-" + user.email;
        repo.password = password;
        QVERIFY(!awaitTask(repo.signIn(&m_ui.window)));
        QCOMPARE(m_ui.toast(), text);
        QCOMPARE(m_ui.snack(), text);
        QCOMPARE(m_ui.overlay()->toastKind(), shell::ToastKind::Error);
        QVERIFY(!CloudAuth::instance().currentUser().has_value());
        QVERIFY(session().userKey.isEmpty());
        QVERIFY(!appStore().isLoading());
        QVERIFY(m_ui.moves.isEmpty());
    }

    // The screen reads the saved address when it is created, so the preference has to be set
    // before the screen is placed.
    void screenFillsTheLastEmail() {
        awaitTask(Preferences::set(PrefKeys::lastLoginEmail, QCborValue(QString("saved@shop.test"))));
        auto* screen = m_ui.place(new NewLoginScreen);
        QTRY_COMPARE(screen->emailField()->text(), QString("saved@shop.test"));

        awaitTask(Preferences::clear());
        auto* fresh = m_ui.place(new NewLoginScreen);
        // A fixed wait is needed because the field starts out empty: polling for an empty text
        // would succeed at once, before a late value could arrive.
        QTest::qWait(100);
        QCOMPARE(fresh->emailField()->text(), QString());
    }

    void screenSubmitsAndRemembersTheEmail() {
        const CloudFixture::Account owner = m_app.cloud().createAccount();
        auto* screen = m_ui.place(new NewLoginScreen);
        screen->emailField()->setText("  " + owner.email.toUpper() + "  ");
        screen->passwordField()->setText("secret123");
        QTest::mouseClick(screen->submitButton(), Qt::LeftButton);
        // The click only starts the sign-in, so the move to the dashboard is polled for; the
        // checks after it rely on the sign-in being over.
        QTRY_COMPARE(m_ui.moves, QList<AuthDestination>{AuthDestination::Dashboard});
        QCOMPARE(session().userKey, owner.uid);
        QCOMPARE(pref(PrefKeys::lastLoginEmail).toString(), owner.email.toLower());
        QVERIFY(!screen->submitButton()->loading());
    }

    // The address is remembered whatever the outcome, so a user who mistypes the password does not
    // have to enter the address again.
    void failedSignInStillRemembersTheEmail() {
        const CloudFixture::Account owner = m_app.cloud().createAccount();
        auto* screen = m_ui.place(new NewLoginScreen);
        screen->emailField()->setText(owner.email);
        screen->passwordField()->setText("wrong-one");
        awaitTask(screen->submit());
        QCOMPARE(pref(PrefKeys::lastLoginEmail).toString(), owner.email);
        QCOMPARE(m_ui.toast(), QString("E-mail ou mot de passe incorrect."));
        QVERIFY(m_ui.moves.isEmpty());
        QCOMPARE(screen->passwordField()->text(), QString("wrong-one")); // left as typed for a retry
    }

    void refusedFieldsSendNothing() {
        auto* screen = m_ui.place(new NewLoginScreen);
        screen->emailField()->setText("not-an-address");
        // With its spaces this text has four characters, which would meet the minimum of 4. It is
        // refused because only the two characters of "ab" count.
        screen->passwordField()->setText(" ab ");
        awaitTask(screen->submit());
        QCOMPARE(screen->emailField()->errorText(), QString("Email invalide"));
        QCOMPARE(screen->passwordField()->errorText(), QString("Longueur minimale du mot de passe: 4"));
        QVERIFY(loggedPaths(m_app, "auth").isEmpty());
        // Refused input is not remembered either, unlike a well-formed address whose sign-in
        // fails.
        QVERIFY(pref(PrefKeys::lastLoginEmail).isUndefined() || pref(PrefKeys::lastLoginEmail).isNull());
    }

    // The busy flag belongs to the whole application, so work started elsewhere also blocks this
    // screen.
    void busyFlagBlocksTheButton() {
        auto* screen = m_ui.place(new NewLoginScreen);
        appStore().setIsLoading(true);
        QVERIFY(screen->submitButton()->loading());
        QVERIFY(!screen->submitButton()->isEnabled());
        screen->emailField()->setText("a@b.co");
        screen->passwordField()->setText("secret123");
        // Calling submit() directly goes round the disabled button, so submit() itself has to look
        // at the flag. Both fields hold acceptable values, which leaves the flag as the only
        // reason to send nothing.
        awaitTask(screen->submit());
        QVERIFY(loggedPaths(m_app, "auth").isEmpty());
        appStore().setIsLoading(false);
        QVERIFY(screen->submitButton()->isEnabled());
    }

    // Leaving for the sign-up empties the password but keeps the address.
    void createAccountEmptiesThePassword() {
        auto* screen = m_ui.place(new NewLoginScreen);
        screen->emailField()->setText("keep@shop.test");
        screen->passwordField()->setText("secret123");
        QTest::mouseClick(screen->createAccountButton(), Qt::LeftButton);
        QCOMPARE(screen->passwordField()->text(), QString());
        QCOMPARE(screen->emailField()->text(), QString("keep@shop.test"));
        QCOMPARE(m_ui.moves, QList<AuthDestination>{AuthDestination::SignUpRoute});
        QCOMPARE(authRouteName(AuthDestination::SignUpRoute), QString("/signup"));
    }

    void passwordToggleAndEnterKeys() {
        auto* screen = m_ui.place(new NewLoginScreen);
        QVERIFY(screen->passwordField()->obscureText());
        QCOMPARE(screen->showPasswordButton()->toolTip(), QString("Afficher"));
        QTest::mouseClick(screen->showPasswordButton(), Qt::LeftButton);
        QVERIFY(!screen->passwordField()->obscureText());
        QCOMPARE(screen->showPasswordButton()->toolTip(), QString("Masquer"));
        // The toggle concerns the password field alone; the address stays readable throughout.
        QVERIFY(!screen->emailField()->obscureText());

        // Keyboard focus is only given in an active window, so without this wait the hasFocus()
        // check could fail for reasons unrelated to the screen.
        QVERIFY(QTest::qWaitForWindowActive(&m_ui.window));
        screen->emailField()->lineEdit()->setFocus();
        QTest::keyClick(screen->emailField()->lineEdit(), Qt::Key_Return);
        // Enter in the address field moves on to the password instead of submitting.
        QTRY_VERIFY(screen->passwordField()->lineEdit()->hasFocus());
        // Enter in the password field submits: with empty fields the checks answer.
        QTest::keyClick(screen->passwordField()->lineEdit(), Qt::Key_Return);
        QTRY_COMPARE(screen->emailField()->errorText(), QString("Ce champ est requis"));
    }

private:
    // One harness and one window serve all the tests of the class, so whatever a test changes in
    // them lasts until init() resets it.
    AppHarness m_app;
    AuthTestWindow m_ui;
};

QTEST_MAIN(TestSignIn)
#include "tst_sign_in.moc"
