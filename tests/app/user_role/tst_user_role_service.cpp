#include "app_harness.h"
#include "core/notices.h"
#include "core/session.h"
#include "screens/user_role/user_role_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace tindrel;

namespace {

UserRoleModel salesOnly(const QString& title) {
    UserRoleModel r;
    r.userTitle = title;
    r.userRoleName = QString("Vendeur");
    r.salePermission = true;
    r.salesListPermission = true;
    return r;
}

} // namespace

// Sub-user accounts and their two role copies, against tindrel-cloud.
class TestUserRoleService : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY2(m_app.start(), qPrintable(m_app.errorString()));
        setNoticeHandler([this](NoticeKind, const QString& text) { m_notices << text; });
    }

    void init() {
        QVERIFY(m_app.cloud().resetControl());
        m_owner = m_app.signInNewOwner();
        QVERIFY2(m_owner.valid(), qPrintable(m_app.errorString()));
    }

    void cardPermissionsInOrder() {
        UserRoleModel r;
        setAllPermissions(r, true, false);
        const auto pairs = userPermissions(r);
        QCOMPARE(pairs.size(), 15);
        QCOMPARE(pairs.first().first, QString("Ventes"));
        QCOMPARE(pairs.last().first, QString("Profil"));
        for (const auto& p : pairs)
            QVERIFY(p.second);

        UserRoleModel articlesOnly;
        articlesOnly.articlePermission = true;
        articlesOnly.purchaseArticleListPermission = true;
        for (const auto& p : userPermissions(articlesOnly))
            QVERIFY(!p.second);
    }

    void allThenOneOff() {
        UserRoleModel r;
        setAllPermissions(r, true, false);
        r.salePermission = false;
        QVERIFY(!r.purchaseArticleListPermission);
        QVERIFY(r.articlePermission && r.purchaseArticlePermission);
        QVERIFY(grantsAnyPermission(r));

        UserRoleModel onlyArticleList;
        onlyArticleList.purchaseArticleListPermission = true;
        QVERIFY(!grantsAnyPermission(onlyArticleList));
    }

    void fieldChecks_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("other");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty e-mail") << "email"
                                      << ""
                                      << "" << QString::fromUtf8("L'e-mail ne peut pas être vide");
        QTest::newRow("no at sign") << "email"
                                    << "abc"
                                    << ""
                                    << "Veuillez entrer un email valide";
        QTest::newRow("any at sign") << "email"
                                     << "a@b"
                                     << ""
                                     << "";
        QTest::newRow("three characters") << "password"
                                          << "abc"
                                          << ""
                                          << "Veuillez entrer un mot de passe plus grand";
        QTest::newRow("four characters") << "password"
                                         << "abcd"
                                         << ""
                                         << QString::fromUtf8(
                                                "Le mot de passe est trop faible (6 caractères minimum).");
        QTest::newRow("five characters") << "password"
                                         << "abcde"
                                         << ""
                                         << QString::fromUtf8(
                                                "Le mot de passe est trop faible (6 caractères minimum).");
        QTest::newRow("six characters") << "password"
                                        << "abcdef"
                                        << ""
                                        << "";
        QTest::newRow("confirmation case differs") << "confirm"
                                                   << "Abcd"
                                                   << "abcd"
                                                   << "Mot de passe and confirm password does not match";
        QTest::newRow("empty title") << "title"
                                     << "  "
                                     << ""
                                     << QString::fromUtf8("Le titre ou nom de l'utilisateur ne peut pas être vide");
    }

    void fieldChecks() {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, other);
        QFETCH(QString, message);
        QString got;
        if (field == "email")
            got = checkRoleEmail(value);
        else if (field == "password")
            got = checkRolePassword(value);
        else if (field == "confirm")
            got = checkRolePasswordConfirmation(other, value);
        else
            got = checkRoleTitle(value);
        QCOMPARE(got, message);
    }

    void createStoresBothCopiesWithoutThePassword() {
        QVERIFY(awaitTask(createSubUser("  Vendeur.Un@Example.com ", "motdepasse", salesOnly("Awa"))).ok());
        const QJsonObject own = node(m_owner.uid + "/User Role", m_owner.idToken);
        QCOMPARE(own.size(), 1);
        const QJsonObject role = own.begin().value().toObject();
        QCOMPARE(role.value("email").toString(), QString("vendeur.un@example.com"));
        QCOMPARE(role.value("databaseId").toString(), m_owner.uid);
        QVERIFY(!role.value("userUid").toString().isEmpty());
        QVERIFY(!QJsonDocument(own).toJson().contains("motdepasse"));
        const QByteArray shared = m_app.cloud().adminGet("Admin Panel/User Role");
        QVERIFY(shared.contains("vendeur.un@example.com"));
        QVERIFY(!shared.contains("motdepasse"));
        QVERIFY(m_app.cloud().signIn("vendeur.un@example.com", "motdepasse").valid());
    }

    // The shop's copy is stored but its answer is lost: the create finds its own entry and stores no second one.
    void lostAnswerStoresTheShopCopyOnce() {
        QVERIFY(m_app.cloud().applyThenDrop("PUT", "/User Role/") > 0);
        QVERIFY(awaitTask(createSubUser("perdu@example.com", "motdepasse", salesOnly("Perdu"))).ok());
        QVERIFY(m_app.cloud().clearFaults());
        QCOMPARE(node(m_owner.uid + "/User Role", m_owner.idToken).size(), 1);
        const QJsonObject shared = QJsonDocument::fromJson(m_app.cloud().adminGet("Admin Panel/User Role")).object();
        int copies = 0;
        for (auto it = shared.begin(); it != shared.end(); ++it)
            copies += it.value().toObject().value("email").toString() == "perdu@example.com";
        QCOMPARE(copies, 1);
    }

    void failedRoleWriteRemovesTheAccount() {
        QVERIFY(m_app.cloud().addFault(QJsonObject{{"service", "database"},
                                                   {"method", "POST"},
                                                   {"match", "Admin Panel"},
                                                   {"action", "status"},
                                                   {"status", 500}}) > 0);
        const RoleChange change = awaitTask(createSubUser("orphan@example.com", "motdepasse", salesOnly("X")));
        QCOMPARE(change.failure, RoleChange::Failure::RoleNotStored);
        QVERIFY(m_app.cloud().clearFaults());
        QVERIFY(!m_app.cloud().signIn("orphan@example.com", "motdepasse").valid());
        QVERIFY(node(m_owner.uid + "/User Role", m_owner.idToken).isEmpty());
    }

    void emailInUseIsRefusedWithItsText() {
        m_app.cloud().signUp("busy@example.com", "secret123");
        m_notices.clear();
        const RoleChange change = awaitTask(createSubUser("busy@example.com", "motdepasse", salesOnly("X")));
        QCOMPARE(change.failure, RoleChange::Failure::EmailInUse);
        QCOMPARE(roleChangeText(change), QString::fromUtf8("L'adresse e-mail est déjà utilisée par un autre compte."));
        QVERIFY(m_notices.isEmpty()); // the screen shows it, never the write
        QVERIFY(node(m_owner.uid + "/User Role", m_owner.idToken).isEmpty());
    }

    // A refusal of the account server reaches the dialog as a French text, whatever its cause.
    void accountServerRefusalIsInFrench_data() {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        QTest::newRow("short password") << "short@example.com"
                                        << "abcd"
                                        << QString::fromUtf8("Le mot de passe est trop faible (6 caractères minimum).");
        QTest::newRow("malformed address") << "a@b@c"
                                           << "motdepasse" << QString::fromUtf8("L'adresse e-mail n'est pas valide.");
    }

    void accountServerRefusalIsInFrench() {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, message);
        const RoleChange change = awaitTask(createSubUser(email, password, salesOnly("X")));
        QCOMPARE(change.failure, RoleChange::Failure::AccountRefused);
        QCOMPARE(roleChangeText(change), message);
        QVERIFY(node(m_owner.uid + "/User Role", m_owner.idToken).isEmpty());
    }

    void updateWritesBothCopies() {
        QVERIFY(awaitTask(createSubUser("edit.me@example.com", "motdepasse", salesOnly("Awa"))).ok());
        UserRoleModel role = salesOnly("Awa");
        role.email = "edit.me@example.com";
        const auto sharedKey = awaitTask(findSharedRoleKey(role));
        const auto shopKey = awaitTask(findShopRoleKey(role));
        QVERIFY(sharedKey && shopKey);

        role.userTitle = "Awa K.";
        role.userRoleName = QString("");
        role.stockPermission = true;
        QVERIFY(awaitTask(updateSubUser(*shopKey, *sharedKey, role)).ok());
        const QJsonObject own = node(m_owner.uid + "/User Role/" + *shopKey, m_owner.idToken);
        QCOMPARE(own.value("userTitle").toString(), QString("Awa K."));
        QCOMPARE(own.value("stockPermission").toBool(), true);
        QCOMPARE(own.value("userRoleName").toString(), QString(""));
        QCOMPARE(own.value("email").toString(), QString("edit.me@example.com")); // left as it was
        const QJsonObject shared =
            QJsonDocument::fromJson(m_app.cloud().adminGet("Admin Panel/User Role/" + *sharedKey)).object();
        QCOMPARE(shared.value("userTitle").toString(), QString("Awa K."));

        role.userTitle = " ";
        QCOMPARE(awaitTask(updateSubUser(*shopKey, *sharedKey, role)).failure, RoleChange::Failure::EmptyTitle);
    }

    void sharedKeyNeedsTheSameShop() {
        // Another owner's role with the same e-mail is never this shop's.
        const auto other = m_app.cloud().createAccount();
        const QByteArray foreign = "{\"email\":\"same@example.com\",\"databaseId\":\"" + other.uid.toUtf8() + "\"}";
        QVERIFY(m_app.cloud().adminPut("Admin Panel/User Role/foreignKey", foreign));
        UserRoleModel role;
        role.email = "same@example.com";
        QVERIFY(!awaitTask(findSharedRoleKey(role)));
    }

    void deleteRemovesAccountAndBothCopies() {
        QVERIFY(awaitTask(createSubUser("leaving@example.com", "motdepasse", salesOnly("Leaving"))).ok());
        UserRoleModel role;
        role.email = "leaving@example.com";
        const auto sharedKey = awaitTask(findSharedRoleKey(role));
        QVERIFY(sharedKey);
        const QJsonObject own = node(m_owner.uid + "/User Role", m_owner.idToken);
        role.keyId = own.begin().key();
        role.userUid = own.begin().value().toObject().value("userUid").toString();

        QVERIFY(awaitTask(deleteSubUser(*sharedKey, role)).ok());
        QVERIFY(!m_app.cloud().signIn("leaving@example.com", "motdepasse").valid());
        QVERIFY(node(m_owner.uid + "/User Role", m_owner.idToken).isEmpty());
        QVERIFY(!m_app.cloud().adminGet("Admin Panel/User Role").contains("leaving@example.com"));

        UserRoleModel unknown;
        unknown.keyId = QString("k");
        QCOMPARE(awaitTask(deleteSubUser(*sharedKey, unknown)).failure, RoleChange::Failure::NoAccountId);
    }

private:
    QJsonObject node(const QString& path, const QString& token) {
        return m_app.cloud().get(m_app.cloud().dbUrl(path, token)).object();
    }

    AppHarness m_app;
    CloudFixture::Account m_owner;
    QStringList m_notices;
};

QTEST_MAIN(TestUserRoleService)
#include "tst_user_role_service.moc"
