// The account-administration server: owners create and delete their sub-users' accounts.
#include "cloud_fixture.h"

#include <QtTest>

// One running service and three accounts are shared by the tests: two owners, and a sub-user of
// the first. The refusal tests check the effect as well as the status: a refused create must leave
// no account that can sign in, and a refused delete must leave its target able to. Role entries
// are written through the admin route to show that being listed gives nobody the right to delete
// an account.
class TestCloudAccounts : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void createUser();
    void createRefusals_data();
    void createRefusals();
    void deleteOwnSubUser();
    void deleteRefusals_data();
    void deleteRefusals();

private:
    CloudFixture::Reply call(const QByteArray& method, const QString& path, const QJsonObject& body,
                             const QString& token);
    void addRole(const QString& uid);
    CloudFixture cloud_;
    CloudFixture::Account owner_, otherOwner_, sub_;
    // Numbers the role entries written by addRole and deleteRefusals, so that no two of them share
    // a key however many rows have run.
    int roles_ = 0;
};

void TestCloudAccounts::initTestCase() {
    QVERIFY2(cloud_.start(), qPrintable(cloud_.errorString()));
    owner_ = cloud_.createAccount();
    otherOwner_ = cloud_.createAccount();
    sub_ = cloud_.createSubUser(owner_);
    QVERIFY(owner_.valid() && otherOwner_.valid() && sub_.valid());
}

void TestCloudAccounts::cleanupTestCase() {
    cloud_.stop();
}

// Sends the body as compact JSON to the given path of the accounts service. An empty token leaves
// the Authorization header out altogether, which is how the "no token" rows are made.
CloudFixture::Reply TestCloudAccounts::call(const QByteArray& method, const QString& path, const QJsonObject& body,
                                            const QString& token) {
    QUrl url = cloud_.accountsUrl();
    url.setPath(path);
    QMap<QByteArray, QByteArray> headers{{"Content-Type", "application/json; charset=UTF-8"}};
    if (!token.isEmpty())
        headers.insert("Authorization", "Bearer " + token.toLatin1());
    return cloud_.request(method, url, QJsonDocument(body).toJson(QJsonDocument::Compact), headers);
}

// Puts an entry naming uid into owner_'s role list, whoever the test's caller is. deleteRefusals
// writes its forged entries itself because those belong in the caller's list.
void TestCloudAccounts::addRole(const QString& uid) {
    const QByteArray role = QStringLiteral(R"({"userUid":"%1","databaseId":"%2","email":"x","userTitle":"t"})")
                                .arg(uid, owner_.uid)
                                .toUtf8();
    // Stored past the rules: an entry the owner could write, or one the rules would refuse
    // (naming an account the owner never made), which must decide nothing either way.
    QVERIFY(cloud_.adminPut(owner_.uid + "/User Role/r" + QString::number(++roles_), role));
}

void TestCloudAccounts::createUser() {
    const auto r =
        call("POST", "/create-user", {{"email", "cashier@tindrel.test"}, {"password", "caisse-1"}}, owner_.idToken);
    QCOMPARE(r.status, 200);
    const QJsonObject record = r.object().value("userRecord").toObject();
    QCOMPARE(record.value("email").toString(), QString("cashier@tindrel.test"));
    QVERIFY(!record.value("uid").toString().isEmpty());
    // The default of true makes a missing field fail; a plain toBool() would give false for it and
    // pass.
    QCOMPARE(record.value("emailVerified").toBool(true), false);
    QCOMPARE(record.value("disabled").toBool(true), false);
    QVERIFY(record.value("metadata").toObject().value("creationTime").isString());
    QVERIFY(record.value("tokensValidAfterTime").isString());
    const QJsonObject provider = record.value("providerData").toArray().first().toObject();
    QCOMPARE(provider.value("providerId").toString(), QString("password"));
    QCOMPARE(provider.value("email").toString(), QString("cashier@tindrel.test"));
    // The new account signs in with that password.
    const auto account = cloud_.signIn("cashier@tindrel.test", "caisse-1");
    // Ties the returned record to the account that was really created, not just to one with the
    // same address.
    QCOMPARE(account.uid, record.value("uid").toString());
}

void TestCloudAccounts::createRefusals_data() {
    QTest::addColumn<QString>("who"); // "owner", "", "bad"
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("status");
    // A piece of text the answer's body must contain; when empty, the body is not checked.
    QTest::addColumn<QString>("text");
    QTest::newRow("e-mail in use") << "owner"
                                   << "taken@tindrel.test"
                                   << "secret123" << 400 << "The email address is already in use by another account.";
    QTest::newRow("no token") << ""
                              << "fresh1@tindrel.test"
                              << "secret123" << 401 << "";
    QTest::newRow("forged token") << "bad"
                                  << "fresh2@tindrel.test"
                                  << "secret123" << 401 << "";
    QTest::newRow("short password") << "owner"
                                    << "fresh3@tindrel.test"
                                    << "123" << 400 << "";
    QTest::newRow("bad e-mail") << "owner"
                                << "fresh4"
                                << "secret123" << 400 << "";
    QTest::newRow("sub-user") << "sub"
                              << "fresh5@tindrel.test"
                              << "secret123" << 403 << "Only the owner of a shop may create accounts.";
}

void TestCloudAccounts::createRefusals() {
    QFETCH(QString, who);
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(int, status);
    QFETCH(QString, text);
    // Creates the taken account on the first row and finds it by signing in on later ones, so that
    // a row also works when it is run alone.
    if (!cloud_.signIn("taken@tindrel.test", "secret123").valid())
        QVERIFY(cloud_.signUp("taken@tindrel.test", "secret123").valid());
    // "bad" is the owner's real token without its last two characters: still shaped like a token,
    // but no longer the one that was issued. A name not listed here gives an empty token.
    const QString token = who == "owner" ? owner_.idToken
                          : who == "sub" ? sub_.idToken
                          : who == "bad" ? owner_.idToken.chopped(2)
                                         : QString();
    const auto r = call("POST", "/create-user", {{"email", email}, {"password", password}}, token);
    QCOMPARE(r.status, status);
    if (!text.isEmpty())
        QVERIFY2(r.body.contains(text.toUtf8()), r.body.constData());
    // A refusal must not leave an account behind. The taken address is left out because it does
    // exist, with this same password.
    if (email != "taken@tindrel.test")
        QVERIFY(!cloud_.signIn(email, password).valid());
}

void TestCloudAccounts::deleteOwnSubUser() {
    // Uses a sub-user of its own, since sub_ is still needed as a caller by deleteRefusals, which
    // runs later.
    const auto sub = cloud_.createSubUser(owner_);
    QVERIFY(sub.valid());
    addRole(sub.uid);
    QCOMPARE(call("DELETE", "/delete-user", {{"uid", sub.uid}}, owner_.idToken).status, 200);
    // Accounts made by createSubUser sign in with secret123, as deleteRefusals confirms, so a
    // failure here means that the account is gone.
    QVERIFY(!cloud_.signIn(sub.email, "secret123").valid());
    // Also without a role entry: a half-done set-up is undone so.
    const auto bare = cloud_.createSubUser(owner_);
    QCOMPARE(call("DELETE", "/delete-user", {{"uid", bare.uid}}, owner_.idToken).status, 200);
    QVERIFY(!cloud_.signIn(bare.email, "secret123").valid());
}

void TestCloudAccounts::deleteRefusals_data() {
    // stranger: a self-made account; sub: one with a role in the owner's list; "+role": the
    // target is also named in a role entry of the caller's own shop
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("who");
    QTest::addColumn<int>("status");
    QTest::newRow("stranger named in own role list") << "stranger+role"
                                                     << "owner" << 403;
    QTest::newRow("another owner named in own role list") << "otherOwner+role"
                                                          << "owner" << 403;
    // The target really is a sub-user of this shop, so the refusal is about the caller, who is not
    // its owner.
    QTest::newRow("fellow sub-user, by a sub-user") << "made"
                                                    << "sub" << 403;
    // owner_ made this account. An entry in otherOwner_'s own list must not give otherOwner_ a
    // claim to it.
    QTest::newRow("another shop's sub-user named in own role list") << "made+role"
                                                                    << "otherOwner" << 403;
    QTest::newRow("someone else's account") << "stranger"
                                            << "owner" << 403;
    QTest::newRow("another owner") << "otherOwner"
                                   << "owner" << 403;
    QTest::newRow("own account") << "self"
                                 << "owner" << 403;
    QTest::newRow("sub-user of another shop") << "sub"
                                              << "otherOwner" << 403;
    QTest::newRow("no token") << "sub"
                              << "" << 401;
    QTest::newRow("unknown uid") << "unknown"
                                 << "owner" << 404;
}

// Sets up the target and the caller's token from the row, tries the delete, then checks that the
// accounts concerned still work. For example, "made+role" with "otherOwner" creates a sub-user of
// owner_, lists it among otherOwner_'s roles, and expects 403 with the sub-user still able to sign
// in.
void TestCloudAccounts::deleteRefusals() {
    QFETCH(QString, target);
    QFETCH(QString, who);
    QFETCH(int, status);
    const QString email =
        QStringLiteral("keep-%1@tindrel.test").arg(QTest::currentDataTag()).replace(' ', '-').replace("'", "");
    const bool withRole = target.endsWith("+role");
    // The suffix is remembered first and then cut off, so that the comparisons below see
    // "stranger" for "stranger+role".
    target.remove("+role");
    CloudFixture::Account victim;
    // Both kinds sign up by themselves and are not made by an owner; "sub" only adds a role entry
    // in owner_'s list.
    if (target == "stranger" || target == "sub") {
        victim = cloud_.signUp(email, "secret123");
        QVERIFY(victim.valid());
        if (target == "sub")
            addRole(victim.uid);
    } else if (target == "made") {
        victim = cloud_.createSubUser(owner_);
        QVERIFY(victim.valid());
    }
    // victim stays empty for the three targets named here, which is why they need a uid from
    // elsewhere.
    const QString uid = target == "otherOwner" ? otherOwner_.uid
                        : target == "self"     ? owner_.uid
                        : target == "unknown"  ? QStringLiteral("nosuchuid0000000000000000000")
                                               : victim.uid;
    // Even when the owner's list names the uid, the answer must be 404, because no such account
    // exists.
    if (target == "unknown")
        addRole(uid);
    const QString token = who == "owner"        ? owner_.idToken
                          : who == "otherOwner" ? otherOwner_.idToken
                          : who == "sub"        ? sub_.idToken
                                                : QString();
    if (withRole) {
        // The forged entry goes into the caller's own list, where it would help the caller if the
        // server went by it. The rows with "+role" are called by one of the two owners.
        const CloudFixture::Account& caller = who == "otherOwner" ? otherOwner_ : owner_;
        QVERIFY(cloud_.adminPut(caller.uid + "/User Role/forged-" + QString::number(++roles_),
                                QStringLiteral(R"({"userUid":"%1","databaseId":"%2"})").arg(uid, caller.uid).toUtf8()));
    }
    QCOMPARE(call("DELETE", "/delete-user", {{"uid", uid}}, token).status, status);
    if (victim.valid())
        QVERIFY(cloud_.signIn(victim.email, "secret123").valid());
    if (target == "otherOwner")
        QVERIFY(cloud_.signIn(otherOwner_.email, "secret123").valid());
    // In the "self" row this is the check on the target itself.
    QVERIFY(cloud_.signIn(owner_.email, "secret123").valid());
}

QTEST_GUILESS_MAIN(TestCloudAccounts)
#include "tst_cloud_accounts.moc"
