// Bad input: malformed bodies, invalid keys, path tricks and oversized bodies get a
// clear error and store nothing.
#include "cloud_fixture.h"

#include <QtTest>

namespace {
constexpr int kMaxBody = 4096;
}

class TestCloudBadInput : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void malformedBodies_data();
    void malformedBodies();
    void deepNesting_data();
    void deepNesting();
    void invalidKeys_data();
    void invalidKeys();
    void pathTricks_data();
    void pathTricks();
    void oversizedBodies_data();
    void oversizedBodies();

private:
    QByteArray shopDump();
    CloudFixture cloud_;
    CloudFixture::Account owner_;
};

void TestCloudBadInput::initTestCase() {
    QVERIFY2(cloud_.start({"--max-body", QString::number(kMaxBody)}), qPrintable(cloud_.errorString()));
    owner_ = cloud_.createAccount();
    QVERIFY(owner_.valid());
    QCOMPARE(cloud_.put(cloud_.dbUrl(owner_.uid + "/Products/p1", owner_.idToken), R"({"name":"Riz"})").status, 200);
}

void TestCloudBadInput::cleanupTestCase() {
    cloud_.stop();
}

QByteArray TestCloudBadInput::shopDump() {
    return cloud_.get(cloud_.dbUrl(owner_.uid, owner_.idToken)).body;
}

void TestCloudBadInput::malformedBodies_data() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("unfinished object") << QByteArray("PUT") << QByteArray(R"({"a":1)");
    QTest::newRow("single quotes") << QByteArray("PUT") << QByteArray("{'a':1}");
    QTest::newRow("bare word") << QByteArray("POST") << QByteArray("undefined");
    QTest::newRow("NaN") << QByteArray("PUT") << QByteArray("NaN");
    QTest::newRow("trailing garbage") << QByteArray("PATCH") << QByteArray(R"({"a":1} x)");
    QTest::newRow("invalid UTF-8") << QByteArray("PUT") << QByteArray("\"\xff\xfe\"");
    QTest::newRow("two values") << QByteArray("POST") << QByteArray("1 2");
}

void TestCloudBadInput::deepNesting_data() {
    QTest::addColumn<int>("levels");
    QTest::addColumn<int>("status");
    // Paths reach 32 keys deep at most; the node is 3 keys down ("levels" counts the value's
    // own level, so levels - 1 keys are added below it).
    QTest::newRow("at the limit") << 30 << 200;
    QTest::newRow("one too deep") << 31 << 400;
    QTest::newRow("far too deep") << 2000 << 400; // still under the body cap
}

void TestCloudBadInput::deepNesting() {
    QFETCH(int, levels);
    QFETCH(int, status);
    QByteArray body;
    for (int i = 0; i < levels - 1; ++i)
        body += "{\"a\":";
    body += "1";
    for (int i = 0; i < levels - 1; ++i)
        body += "}";
    if (levels > 1000) { // arrays nest without keys
        body = QByteArray(levels, '[') + "1" + QByteArray(levels, ']');
    }
    const QUrl url = cloud_.dbUrl(owner_.uid + "/Products/deep", owner_.idToken);
    const auto r = cloud_.put(url, body);
    QCOMPARE(r.status, status);
    if (status == 200)
        QCOMPARE(cloud_.del(url).status, 200);
    QVERIFY(cloud_.running());
}

void TestCloudBadInput::malformedBodies() {
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, body);
    const QByteArray before = shopDump();
    const auto r = cloud_.request(method, cloud_.dbUrl(owner_.uid + "/Products/p2", owner_.idToken), body);
    QCOMPARE(r.status, 400);
    QCOMPARE(r.body,
             QByteArray("{\n  \"error\" : \"Invalid data; couldn't parse JSON object, array, or value.\"\n}\n"));
    QCOMPARE(shopDump(), before);
}

void TestCloudBadInput::invalidKeys_data() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("dot") << QByteArray("PUT") << QByteArray(R"({"a.b":1})");
    QTest::newRow("dollar") << QByteArray("PUT") << QByteArray(R"({"$a":1})");
    QTest::newRow("hash") << QByteArray("POST") << QByteArray(R"({"a#":1})");
    QTest::newRow("brackets") << QByteArray("PUT") << QByteArray(R"({"a[0]":1})");
    QTest::newRow("slash") << QByteArray("PUT") << QByteArray(R"({"a/b":1})");
    QTest::newRow("control character") << QByteArray("PUT") << QByteArray("{\"a\\u0001\":1}");
    QTest::newRow("delete character") << QByteArray("PUT") << QByteArray("{\"a\x7f\":1}");
    QTest::newRow("empty key") << QByteArray("PUT") << QByteArray(R"({"":1})");
    QTest::newRow("deep inside a record") << QByteArray("PUT") << QByteArray(R"({"ok":{"fine":{"bad.key":1}}})");
    QTest::newRow("inside an array") << QByteArray("PUT") << QByteArray(R"({"lines":[{"x$":1}]})");
    QTest::newRow("patch value") << QByteArray("PATCH") << QByteArray(R"({"ok":{"a]":1}})");
    QTest::newRow("patch path segment") << QByteArray("PATCH") << QByteArray(R"({"ok/a.b":1})");
}

void TestCloudBadInput::invalidKeys() {
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, body);
    const QByteArray before = shopDump();
    const auto r = cloud_.request(method, cloud_.dbUrl(owner_.uid + "/Products/p3", owner_.idToken), body);
    QCOMPARE(r.status, 400);
    const QString error = r.object().value("error").toString();
    QVERIFY2(error.startsWith("Invalid data; couldn't parse key beginning at "), qPrintable(error));
    QVERIFY2(error.endsWith("Key value can't be empty or contain $ # [ ] / or ."), qPrintable(error));
    QCOMPARE(shopDump(), before);
}

void TestCloudBadInput::pathTricks_data() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path"); // as sent, after the shop key
    QTest::newRow("encoded slash") << QByteArray("PUT") << QByteArray("/Products/a%2Fb.json");
    QTest::newRow("encoded dot-dot") << QByteArray("PUT") << QByteArray("/Products/%2E%2E/x.json");
    QTest::newRow("dot-dot") << QByteArray("PUT") << QByteArray("/Products/../../x.json");
    QTest::newRow("dot in a segment") << QByteArray("GET") << QByteArray("/Products/a.b.json");
    QTest::newRow("dollar") << QByteArray("PUT") << QByteArray("/Products/%24x.json");
    QTest::newRow("hash") << QByteArray("PUT") << QByteArray("/Products/a%23b.json");
    QTest::newRow("brackets") << QByteArray("PUT") << QByteArray("/Products/%5B0%5D.json");
    QTest::newRow("NUL") << QByteArray("PUT") << QByteArray("/Products/a%00b.json");
    QTest::newRow("line break") << QByteArray("PUT") << QByteArray("/Products/a%0Ab.json");
    QTest::newRow("broken escape") << QByteArray("PUT") << QByteArray("/Products/a%G1.json");
}

void TestCloudBadInput::pathTricks() {
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    const QByteArray before = shopDump();
    const auto r = cloud_.rawRequest(cloud_.databaseUrl(), method,
                                     "/" + owner_.uid.toLatin1() + path + "?auth=" + owner_.idToken.toLatin1(), "1");
    QCOMPARE(r.status, 400);
    QCOMPARE(r.object().value("error").toString(), QString("Invalid path: Invalid token in path"));
    QCOMPARE(shopDump(), before);
    QCOMPARE(cloud_.get(cloud_.dbUrl("x", owner_.idToken)).status, 401); // nothing escaped to the root either
}

void TestCloudBadInput::oversizedBodies_data() {
    QTest::addColumn<QString>("service");
    QTest::addColumn<QByteArray>("method");
    QTest::newRow("database put") << "database" << QByteArray("PUT");
    QTest::newRow("database patch") << "database" << QByteArray("PATCH");
    QTest::newRow("database post") << "database" << QByteArray("POST");
    QTest::newRow("storage upload") << "storage" << QByteArray("POST");
    QTest::newRow("auth") << "auth" << QByteArray("POST");
    QTest::newRow("accounts") << "accounts" << QByteArray("POST");
}

void TestCloudBadInput::oversizedBodies() {
    QFETCH(QString, service);
    QFETCH(QByteArray, method);
    const QByteArray big = "{\"big\":\"" + QByteArray(kMaxBody + 100, 'x') + "\"}";
    const QByteArray before = shopDump();
    QUrl url;
    QMap<QByteArray, QByteArray> headers;
    if (service == "database") {
        url = cloud_.dbUrl(owner_.uid + "/Products/huge", owner_.idToken);
    } else if (service == "storage") {
        url = QUrl::fromEncoded(cloud_.storageUrl().toEncoded() + "/v0/b/b/o/Product%20Picture%2Fhuge");
        headers.insert("Authorization", "Firebase " + owner_.idToken.toLatin1());
    } else if (service == "auth") {
        url = cloud_.identityUrl("accounts:signUp");
    } else {
        url = cloud_.accountsUrl();
        url.setPath("/create-user");
        headers.insert("Authorization", "Bearer " + owner_.idToken.toLatin1());
    }
    const auto r = cloud_.request(method, url, big, headers);
    QCOMPARE(r.status, 413);
    QVERIFY2(r.object().contains("error"), r.body.constData());
    QCOMPARE(shopDump(), before);
    // Just under the cap is fine.
    if (service == "database") {
        const QByteArray fits = "{\"big\":\"" + QByteArray(kMaxBody - 100, 'x') + "\"}";
        QCOMPARE(cloud_.request(method, url, fits).status, 200);
        QCOMPARE(cloud_.del(cloud_.dbUrl(owner_.uid + "/Products/huge", owner_.idToken)).status, 200);
    }
}

QTEST_GUILESS_MAIN(TestCloudBadInput)
#include "tst_cloud_bad_input.moc"
