/*
 * Takes one sub-user through its whole life in a single process: created by the owner, signed in,
 * given one more right, then removed and refused. The one session changes hands between owner and
 * sub-user along the way, and each step builds on the shop and role left by the step before.
 * Rights are checked through the navigation table, and reads through the app's own provider and
 * requests.
 */
#include "app_harness.h"
#include "core/auth/cloud_auth.h"
#include "core/http/cloud_request.h"
#include "core/http/db_paths.h"
#include "core/session.h"
#include "provider/providers.h"
#include "repository/user_role_repo.h"
#include "screens/auth/login_repo.h"
#include "screens/user_role/user_role_service.h"
#include "shell/frame/nav_table.h"

#include <QTest>
#include <QWidget>

using namespace tindrel;

// An owner's sub-user from creation to removal, through the app's own code,
// against tindrel-cloud: what the sub-user may open and read follows its flags.
class TestSubUserFlow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY2(m_app.start(), qPrintable(m_app.errorString())); }

    void fromCreationToRemoval() {
        const auto owner = m_app.signInNewOwner();
        QVERIFY2(owner.valid(), qPrintable(m_app.errorString()));
        QCOMPARE(m_app.cloud()
                     .put(m_app.cloud().dbUrl(owner.uid + "/Products/p1", owner.idToken),
                          "{\"productName\":\"Savon\",\"productCode\":\"S1\",\"productStock\":\"4\"}")
                     .status,
                 200);

        // Two rights only, so the checks below can show both sides: products and sales open,
        // reports and the sales list closed.
        UserRoleModel flags;
        flags.salePermission = true;
        flags.productPermission = true;
        flags.userTitle = "Caisse";
        QVERIFY(awaitTask(createSubUser("caisse@example.com", "motdepasse", flags)).ok());

        // The sub-user signs in on the owner's shop with its own flags.
        QVERIFY(signInThroughTheApp("caisse@example.com", "motdepasse"));
        // The session points at the owner's uid and not the sub-user's own, so the shop it works
        // on is the owner's.
        QCOMPARE(session().userKey, owner.uid);
        QVERIFY(session().isSubUser);
        QCOMPARE(session().subUserTitle, QString("Caisse"));
        QCOMPARE(sellerName(), QString("Caisse"));
        QVERIFY(shell::checkPermission("Produits"));
        QVERIFY(shell::checkPermission("Point de vente"));
        QVERIFY(!shell::checkPermission("Rapports"));
        QVERIFY(!shell::checkPermission("Liste de vente"));

        // It reads the owner's products, and nobody else's.
        const QList<ProductModel> products = awaitTask(productProvider().future());
        QCOMPARE(products.size(), 1);
        QCOMPARE(products.first().productName, QString("Savon"));
        const auto stranger = m_app.cloud().createAccount();
        QStringList foreign{stranger.uid, "Products"};
        QCOMPARE(awaitTask(CloudRequest::get(DbPath::root(foreign))).status, 401);

        // The owner grants the reports; the sub-user has them at its next sign-in.
        m_app.signOut();
        QCOMPARE(m_app.signIn(owner.email, "secret123"), owner.uid);
        // Set by hand after the harness's sign-in; the app's own sign-in, used for the sub-user,
        // is checked above to set it itself.
        session().userKey = owner.uid;
        UserRoleModel role = flags;
        role.email = "caisse@example.com";
        // A role is kept in two places under separate keys, and the update takes both, so both are
        // looked up and tested before they are dereferenced.
        const auto sharedKey = awaitTask(findSharedRoleKey(role));
        const auto shopKey = awaitTask(findShopRoleKey(role));
        QVERIFY(sharedKey && shopKey);
        role.reportsPermission = true;
        QVERIFY(awaitTask(updateSubUser(*shopKey, *sharedKey, role)).ok());
        m_app.signOut();
        QVERIFY(signInThroughTheApp("caisse@example.com", "motdepasse"));
        QVERIFY(shell::checkPermission("Rapports"));

        // The owner removes the sub-user, who can no longer sign in.
        m_app.signOut();
        QCOMPARE(m_app.signIn(owner.email, "secret123"), owner.uid);
        session().userKey = owner.uid;
        const QList<UserRoleModel> roles = awaitTask(userRoleRepo().getAllUserRole());
        QCOMPARE(roles.size(), 1);
        // The shared key found before the update is used again here, so granting a right must not
        // have moved the role to another key.
        QVERIFY(awaitTask(deleteSubUser(*sharedKey, roles.first())).ok());
        m_app.signOut();
        QVERIFY(!signInThroughTheApp("caisse@example.com", "motdepasse"));
        QVERIFY(!CloudAuth::instance().currentUser());
    }

private:
    bool signInThroughTheApp(const QString& email, const QString& password) {
        // The address and password travel in the repo's fields and not as arguments, so both are
        // set before each signIn().
        LogInRepo& repo = logInProvider();
        repo.email = email;
        repo.password = password;
        return awaitTask(repo.signIn(QPointer<QWidget>(&m_screen)));
    }

    AppHarness m_app;
    QWidget m_screen;
};

QTEST_MAIN(TestSubUserFlow)
#include "tst_sub_user_flow.moc"
