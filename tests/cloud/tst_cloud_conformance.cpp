// Answers other clients rely on, as the hosted services give them: the API key, the front
// end's payload errors, account updates, the database's auth-token errors.
#include "cloud_fixture.h"

#include <QThread>
#include <QtTest>

// Sends requests to the sign-in, database, storage and accounts services and compares status
// codes, error texts and headers with fixed expectations. The service is started once, with one
// known account that the tests use without changing it. The tests that take data rows hold one
// request each and do not depend on their order, while updateAccount is one long sequence in which
// each step needs the state left by those before it.
class TestCloudConformance : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void apiFrontEnd_data();
    void apiFrontEnd();
    void emailCodes_data();
    void emailCodes();
    void databaseAuthToken_data();
    void databaseAuthToken();
    void updateAccount();
    void crossOrigin_data();
    void crossOrigin();

private:
    // Takes the error object out of a reply, or an empty object when there is none. The database
    // sends its error as a plain string, for which this gives an empty object too, so
    // databaseAuthToken reads that string itself.
    static QJsonObject error(const CloudFixture::Reply& r) { return r.object().value("error").toObject(); }
    CloudFixture cloud_;
    // Signed up once and left as it is: apiFrontEnd signs in with its password, and updateAccount
    // needs its e-mail to be taken.
    CloudFixture::Account known_;
};

void TestCloudConformance::initTestCase() {
    QVERIFY2(cloud_.start(), qPrintable(cloud_.errorString()));
    known_ = cloud_.signUp("known@tindrel.test", "secret123");
    QVERIFY(known_.valid());
}

void TestCloudConformance::cleanupTestCase() {
    cloud_.stop();
}

void TestCloudConformance::apiFrontEnd_data() {
    QTest::addColumn<QString>("key"); // "-": none; "header:K": in X-Goog-Api-Key
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message"); // the start of error.message; empty: success
    QTest::addColumn<QString>("grpcStatus");
    // The rows about keys share this valid body, so the key alone decides their outcome.
    const QByteArray good = R"({"email":"known@tindrel.test","password":"secret123","returnSecureToken":true})";
    QTest::newRow("right key") << "test-key" << good << 200 << ""
                               << "";
    QTest::newRow("key in header") << "header:test-key" << good << 200 << ""
                                   << "";
    // Here the address has no query at all, while the next row sends a key parameter with an empty
    // value. Both count as a missing key and give 403, unlike a wrong key, which gives 400.
    QTest::newRow("no key") << "-" << good << 403 << "The request is missing a valid API key."
                            << "PERMISSION_DENIED";
    QTest::newRow("empty key") << "" << good << 403 << "The request is missing a valid API key."
                               << "PERMISSION_DENIED";
    QTest::newRow("wrong key") << "not-the-key" << good << 400 << "API key not valid. Please pass a valid API key."
                               << "INVALID_ARGUMENT";
    // The message repeats the payload and puts a caret under the character that broke it: ten
    // characters stand before the o of oops, so ten spaces stand before the caret.
    QTest::newRow("broken JSON") << "test-key" << QByteArray(R"({"email": oops})") << 400
                                 << "Invalid JSON payload received. Unexpected token.\n{\"email\": oops}\n          ^"
                                 << "INVALID_ARGUMENT";
    // This is valid JSON, but not an object, and is refused as a bad payload all the same.
    QTest::newRow("JSON array") << "test-key" << QByteArray("[1]") << 400 << "Invalid JSON payload received."
                                << "INVALID_ARGUMENT";
}

// Signs in with the row's key and body. The error is checked both in the HTTP status and in the
// body, which repeats the number and adds a status name.
void TestCloudConformance::apiFrontEnd() {
    QFETCH(QString, key);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QString, message);
    QFETCH(QString, grpcStatus);
    QUrl url = cloud_.identityUrl("accounts:signInWithPassword");
    QMap<QByteArray, QByteArray> headers{{"Content-Type", "application/json"}};
    // The query is cleared so that the header is the one place the key can come from. The prefix
    // is seven characters long, which mid(7) skips.
    if (key.startsWith("header:")) {
        url.setQuery(QString());
        headers.insert("X-Goog-Api-Key", key.mid(7).toLatin1());
    } else {
        // Replaces whatever query the address came with. An empty key gives the text key= and not
        // an absent parameter.
        url.setQuery(key == "-" ? QString() : "key=" + key);
    }
    const auto r = cloud_.request("POST", url, body, headers);
    QCOMPARE(r.status, status);
    // A success row has no error to compare, so it ends here once a token was given.
    if (message.isEmpty()) {
        QVERIFY(!r.object().value("idToken").toString().isEmpty());
        return;
    }
    // Compared by its start, as the rows may give just the first part of the message.
    QVERIFY2(error(r).value("message").toString().startsWith(message), r.body.constData());
    QCOMPARE(error(r).value("code").toInt(), status);
    QCOMPARE(error(r).value("status").toString(), grpcStatus);
}

// An absent e-mail and a badly formed one have different codes, and an empty string belongs to the
// second kind. The same distinction is checked for sign-in, sign-up and password reset, except
// that the empty string is tried at sign-in alone.
void TestCloudConformance::emailCodes_data() {
    QTest::addColumn<QString>("method");
    QTest::addColumn<QJsonObject>("body");
    QTest::addColumn<QString>("code");
    QTest::newRow("sign-in: no e-mail") << "accounts:signInWithPassword" << QJsonObject{{"password", "secret123"}}
                                        << "MISSING_EMAIL";
    QTest::newRow("sign-in: empty e-mail")
        << "accounts:signInWithPassword" << QJsonObject{{"email", ""}, {"password", "secret123"}} << "INVALID_EMAIL";
    QTest::newRow("sign-in: malformed e-mail")
        << "accounts:signInWithPassword" << QJsonObject{{"email", "known.tindrel.test"}, {"password", "secret123"}}
        << "INVALID_EMAIL";
    QTest::newRow("sign-up: no e-mail") << "accounts:signUp" << QJsonObject{{"password", "secret123"}}
                                        << "MISSING_EMAIL";
    // This one does contain an at sign, so looking for one would not be enough to refuse it.
    QTest::newRow("sign-up: malformed e-mail")
        << "accounts:signUp" << QJsonObject{{"email", "a@@b"}, {"password", "secret123"}} << "INVALID_EMAIL";
    QTest::newRow("reset: no e-mail") << "accounts:sendOobCode" << QJsonObject{{"requestType", "PASSWORD_RESET"}}
                                      << "MISSING_EMAIL";
    QTest::newRow("reset: malformed e-mail")
        << "accounts:sendOobCode" << QJsonObject{{"requestType", "PASSWORD_RESET"}, {"email", "nope"}}
        << "INVALID_EMAIL";
    QTest::newRow("update: no token") << "accounts:update" << QJsonObject{{"displayName", "x"}} << "MISSING_ID_TOKEN";
    // The token has three parts like a real one, but its parts are not valid.
    QTest::newRow("update: bad token") << "accounts:update" << QJsonObject{{"idToken", "a.b.c"}} << "INVALID_ID_TOKEN";
}

// The code must be the entire message here, with no text after it.
void TestCloudConformance::emailCodes() {
    QFETCH(QString, method);
    QFETCH(QJsonObject, body);
    QFETCH(QString, code);
    const auto r = cloud_.postJson(cloud_.identityUrl(method), body);
    QCOMPARE(r.status, 400);
    QCOMPARE(error(r).value("message").toString(), code);
}

// A token that cannot be parsed and one that parses but fails its signature are both 401; the
// message tells them apart.
void TestCloudConformance::databaseAuthToken_data() {
    QTest::addColumn<QString>("token");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::newRow("not a token") << "junk" << 401 << "Could not parse auth token.";
    QTest::newRow("three parts, not JSON") << "a.b.c" << 401 << "Could not parse auth token.";
    // Parsed, but not signed by this server.
    const QByteArray header = QByteArray(R"({"alg":"HS256","typ":"JWT"})")
                                  .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    // Base64url without padding is the form a JWT uses. With padding or the plain alphabet the row
    // might fail at parsing and so test the wrong message.
    const QByteArray payload = QByteArray(R"({"user_id":"x","sub":"x"})")
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    QTest::newRow("forged") << QString::fromLatin1(header + "." + payload + ".c2ln") << 401 << "Permission denied";
}

// The token argument of dbUrl is left empty, and the row's token goes in as the auth parameter
// instead.
void TestCloudConformance::databaseAuthToken() {
    QFETCH(QString, token);
    QFETCH(int, status);
    QFETCH(QString, message);
    QUrlQuery q;
    q.addQueryItem("auth", token);
    const auto r = cloud_.get(cloud_.dbUrl(known_.uid + "/Products", {}, q));
    QCOMPARE(r.status, status);
    QCOMPARE(r.object().value("error").toString(), message);
}

// Takes an account of its own through a change of name, e-mail and password, as these would spoil
// the known account for the other tests. The variable account is replaced after the e-mail change,
// and the later steps use the tokens of that second sign-in.
void TestCloudConformance::updateAccount() {
    auto account = cloud_.signUp("changing@tindrel.test", "first-pass");
    QVERIFY(account.valid());
    const QUrl update = cloud_.identityUrl("accounts:update");
    const QUrl lookup = cloud_.identityUrl("accounts:lookup");

    auto r = cloud_.postJson(update, {{"idToken", account.idToken}, {"displayName", "Awa Diop"}});
    QCOMPARE(r.status, 200);
    QCOMPARE(r.object().value("kind").toString(), QString("identitytoolkit#SetAccountInfoResponse"));
    QCOMPARE(r.object().value("displayName").toString(), QString("Awa Diop"));
    QVERIFY(!r.object().contains("idToken")); // nothing sensitive changed: the session goes on
    // The token from before the change is used again, which shows that it still works and that the
    // name was stored, not just echoed.
    auto user = cloud_.postJson(lookup, {{"idToken", account.idToken}}).object().value("users").toArray()[0].toObject();
    QCOMPARE(user.value("displayName").toString(), QString("Awa Diop"));
    // A name is removed by listing the attribute, and the answer then leaves the field out.
    r = cloud_.postJson(update, {{"idToken", account.idToken}, {"deleteAttribute", QJsonArray{"DISPLAY_NAME"}}});
    QCOMPARE(r.status, 200);
    QVERIFY(!r.object().contains("displayName"));

    // Another account's e-mail is refused; a free one is taken.
    r = cloud_.postJson(update, {{"idToken", account.idToken}, {"email", "KNOWN@tindrel.test"}});
    // The address differs from the known account's in letter case alone and still counts as taken.
    QCOMPARE(error(r).value("message").toString(), QString("EMAIL_EXISTS"));
    r = cloud_.postJson(update, {{"idToken", account.idToken}, {"email", "not-an-email"}});
    QCOMPARE(error(r).value("message").toString(), QString("INVALID_EMAIL"));
    r = cloud_.postJson(update, {{"idToken", account.idToken}, {"email", "Changed@tindrel.test"}});
    QCOMPARE(r.status, 200);
    // The e-mail was sent with a capital and comes back in lower case.
    QCOMPARE(r.object().value("email").toString(), QString("changed@tindrel.test"));
    // The old address must stop working at once, with the password unchanged.
    QVERIFY(!cloud_.signIn("changing@tindrel.test", "first-pass").valid());
    account = cloud_.signIn("changed@tindrel.test", "first-pass");
    QVERIFY(account.valid());

    // A new password ends the sessions before it (tokens count in whole seconds).
    r = cloud_.postJson(update, {{"idToken", account.idToken}, {"password", "12345"}});
    // Five characters are too few. The code is compared by its start, since further text may
    // follow it.
    QVERIFY(error(r).value("message").toString().startsWith("WEAK_PASSWORD"));
    // Waits until the clock is in a later second than the sign-in above. Without this, the old and
    // the new token could carry the same second and the old one could not be told from the new.
    QThread::msleep(1100);
    r = cloud_.postJson(update, {{"idToken", account.idToken}, {"password", "second-pass"}});
    QCOMPARE(r.status, 200);
    // Unlike the change of name, a new password brings new tokens in the answer, and the caller
    // needs them to go on.
    const QString fresh = r.object().value("idToken").toString();
    QVERIFY(!fresh.isEmpty() && !r.object().value("refreshToken").toString().isEmpty());
    // The old ID token must be refused by the account service and by the database alike, while the
    // fresh one is accepted.
    QCOMPARE(error(cloud_.postJson(lookup, {{"idToken", account.idToken}})).value("message").toString(),
             QString("TOKEN_EXPIRED"));
    QCOMPARE(cloud_.get(cloud_.dbUrl(account.uid + "/Products", account.idToken)).status, 401);
    QCOMPARE(cloud_.get(cloud_.dbUrl(account.uid + "/Products", fresh)).status, 200);
    // The old refresh token must fail too, or it could still be traded for a new session.
    QCOMPARE(
        cloud_.postJson(cloud_.tokenUrl(), {{"grant_type", "refresh_token"}, {"refresh_token", account.refreshToken}})
            .status,
        400);
    QVERIFY(!cloud_.signIn("changed@tindrel.test", "first-pass").valid());
    QVERIFY(cloud_.signIn("changed@tindrel.test", "second-pass").valid());
}

// Covers preflights, refusals and an unknown path, because a browser needs the cross-origin
// headers on failures as well: without them the page cannot read the status or the error.
void TestCloudConformance::crossOrigin_data() {
    QTest::addColumn<QString>("service");
    QTest::addColumn<QByteArray>("method"); // OPTIONS: a browser's preflight
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("exposed"); // a header the page may read, or empty
    QTest::newRow("database preflight") << "database" << QByteArray("OPTIONS") << "/shop/Products.json" << 200
                                        << QByteArray();
    QTest::newRow("auth preflight") << "auth" << QByteArray("OPTIONS")
                                    << "/identitytoolkit.googleapis.com/v1/accounts:signInWithPassword" << 200
                                    << QByteArray();
    QTest::newRow("storage preflight") << "storage" << QByteArray("OPTIONS") << "/v0/b/bucket/o?name=a" << 200
                                       << QByteArray();
    QTest::newRow("accounts preflight") << "accounts" << QByteArray("OPTIONS") << "/create-user" << 200 << QByteArray();
    QTest::newRow("database refusal") << "database" << QByteArray("GET") << "/shop/Products.json" << 401
                                      << QByteArray("ETag");
    // The address carries no API key, hence the 403, as in the row without a key in apiFrontEnd.
    QTest::newRow("auth refusal") << "auth" << QByteArray("POST")
                                  << "/identitytoolkit.googleapis.com/v1/accounts:lookup" << 403 << QByteArray();
    QTest::newRow("storage refusal") << "storage" << QByteArray("GET") << "/v0/b/bucket/o/a" << 403
                                     << QByteArray("X-Goog-Upload-URL");
    QTest::newRow("unknown path") << "storage" << QByteArray("GET") << "/nowhere" << 404 << QByteArray();
}

// Sends the row's request as a page of another origin would, then checks the headers a browser
// looks at.
void TestCloudConformance::crossOrigin() {
    QFETCH(QString, service);
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QByteArray, exposed);
    // A name other than the three compared here leads to the accounts service.
    const QUrl base = service == "database"  ? cloud_.databaseUrl()
                      : service == "auth"    ? cloud_.authUrl()
                      : service == "storage" ? cloud_.storageUrl()
                                             : cloud_.accountsUrl();
    QMap<QByteArray, QByteArray> headers{{"Origin", "http://shop.example"}};
    // A preflight announces the method and headers of the request to come.
    if (method == "OPTIONS") {
        headers.insert("Access-Control-Request-Method", "POST");
        headers.insert("Access-Control-Request-Headers", "authorization,content-type,x-goog-upload-protocol");
    }
    // The path is joined as encoded text because some rows carry a query, whose question mark
    // setPath would treat as part of the path.
    const auto r = cloud_.request(method, QUrl::fromEncoded(base.toEncoded() + path.toLatin1()),
                                  method == "POST" ? QByteArray("{}") : QByteArray(), headers);
    QCOMPARE(r.status, status);
    QCOMPARE(r.headers.value("access-control-allow-origin"), QByteArray("*"));
    if (method == "OPTIONS") {
        QVERIFY(r.headers.value("access-control-allow-methods").contains("POST"));
        // The preflight asked about POST, yet PATCH must be listed too, so the answer cannot just
        // repeat the method asked for.
        QVERIFY(r.headers.value("access-control-allow-methods").contains("PATCH"));
        // The list of allowed headers must come back exactly as it was asked for.
        QCOMPARE(r.headers.value("access-control-allow-headers"),
                 QByteArray("authorization,content-type,x-goog-upload-protocol"));
        QVERIFY(r.body.isEmpty());
    }
    // A page can read a header such as ETag from another origin only when it is named here. Rows
    // with an empty value skip this check.
    if (!exposed.isEmpty())
        QVERIFY2(r.headers.value("access-control-expose-headers").contains(exposed),
                 r.headers.value("access-control-expose-headers").constData());
}

QTEST_GUILESS_MAIN(TestCloudConformance)
#include "tst_cloud_conformance.moc"
