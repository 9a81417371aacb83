// Test mode: injected faults and the request log.
#include "cloud_fixture.h"

#include <QtTest>

class TestCloudFaults : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void failNthMatchingRequest_data();
    void failNthMatchingRequest();
    void faultOnAuth();
    void droppedConnection();
    void delay();
    void appliedThenDropped_data();
    void appliedThenDropped();
    void appliedThenLate();
    void logRedactsSecrets();
    void resetClearsEverything();
    void badRulesRefused_data();
    void badRulesRefused();
    void adminDataPastTheRules();
    void noControlWithoutTestMode();

private:
    CloudFixture cloud_;
    CloudFixture::Account owner_;
};

void TestCloudFaults::initTestCase() {
    QVERIFY2(cloud_.start(), qPrintable(cloud_.errorString()));
    owner_ = cloud_.createAccount();
    QVERIFY(owner_.valid());
}

void TestCloudFaults::cleanupTestCase() {
    cloud_.stop();
}

void TestCloudFaults::init() {
    QVERIFY(cloud_.resetControl());
}

void TestCloudFaults::failNthMatchingRequest_data() {
    QTest::addColumn<int>("nth");
    QTest::addColumn<int>("times");
    QTest::addColumn<QList<int>>("statuses"); // of five GETs in a row
    QTest::newRow("second only") << 2 << 1 << QList<int>{200, 503, 200, 200, 200};
    QTest::newRow("first two") << 1 << 2 << QList<int>{503, 503, 200, 200, 200};
    QTest::newRow("from the fourth on") << 4 << 0 << QList<int>{200, 200, 200, 503, 503};
}

void TestCloudFaults::failNthMatchingRequest() {
    QFETCH(int, nth);
    QFETCH(int, times);
    QFETCH(QList<int>, statuses);
    QVERIFY(cloud_.failNth("database", "/Products", nth, 503, times) > 0);
    const QUrl other = cloud_.dbUrl(owner_.uid + "/Customers", owner_.idToken);
    QList<int> seen;
    for (int i = 0; i < statuses.size(); ++i) {
        QCOMPARE(cloud_.get(other).status, 200); // not matching: never counted, never failed
        const auto r = cloud_.get(cloud_.dbUrl(owner_.uid + "/Products", owner_.idToken));
        seen << r.status;
        if (r.status == 503)
            QCOMPARE(r.object().value("error").toString(), QString("Injected fault"));
    }
    QCOMPARE(seen, statuses);
    // The log holds them in order, with their statuses.
    QList<int> logged;
    for (const auto& v : cloud_.requestLog()) {
        const QJsonObject e = v.toObject();
        if (e.value("path").toString().contains("/Products.json"))
            logged << e.value("status").toInt();
        QCOMPARE(e.value("service").toString(), QString("database"));
        QCOMPARE(e.value("method").toString(), QString("GET"));
    }
    QCOMPARE(logged, statuses);
}

void TestCloudFaults::faultOnAuth() {
    QVERIFY(cloud_.failNth("auth", "accounts:signInWithPassword", 1, 500) > 0);
    const auto failed = cloud_.postJson(cloud_.identityUrl("accounts:signInWithPassword"),
                                        {{"email", owner_.email}, {"password", "secret123"}});
    QCOMPARE(failed.status, 500);
    QCOMPARE(failed.object().value("error").toObject().value("code").toInt(), 500);
    QVERIFY(cloud_.signIn(owner_.email, "secret123").valid());
}

void TestCloudFaults::droppedConnection() {
    // Every matching request is dropped: an HTTP client may re-send once or twice by itself.
    QVERIFY(cloud_.dropNth("database", "/Expense", 1, 0) > 0);
    const QUrl url = cloud_.dbUrl(owner_.uid + "/Expense", owner_.idToken);
    const auto r = cloud_.put(url, "{\"a\":1}");
    QCOMPARE(r.status, 0);
    QVERIFY(r.error != QNetworkReply::NoError);
    bool droppedLogged = false;
    for (const auto& v : cloud_.requestLog())
        droppedLogged |= v.toObject().value("status").toInt() == 0;
    QVERIFY(droppedLogged);
    // Nothing was written, and once the fault is gone the same write goes through.
    QVERIFY(cloud_.clearFaults());
    QCOMPARE(cloud_.get(url).body, QByteArray("null"));
    QCOMPARE(cloud_.put(url, "{\"a\":1}").status, 200);
}

void TestCloudFaults::delay() {
    QVERIFY(cloud_.delayRequests("storage", "", 1500) > 0);
    QUrl url = cloud_.storageUrl();
    url.setPath("/v0/b/b/o/x");
    const auto slow = cloud_.request("GET", url, {}, {}, 300);
    QVERIFY(slow.timedOut);
    QVERIFY(cloud_.clearFaults());
    const auto fast = cloud_.request("GET", url, {}, {}, 10000);
    QVERIFY(!fast.timedOut);
    QCOMPARE(fast.status, 403);
}

void TestCloudFaults::appliedThenDropped_data() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("stored"); // the node afterwards
    QTest::newRow("put") << QByteArray("PUT") << QByteArray("{\"a\":1}") << QByteArray("{\"a\":1}");
    QTest::newRow("patch") << QByteArray("PATCH") << QByteArray("{\"b\":2}") << QByteArray("{\"a\":0,\"b\":2}");
    QTest::newRow("delete") << QByteArray("DELETE") << QByteArray() << QByteArray("null");
}

void TestCloudFaults::appliedThenDropped() {
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, stored);
    const QUrl url = cloud_.dbUrl(owner_.uid + "/Expense", owner_.idToken);
    QCOMPARE(cloud_.put(url, "{\"a\":0}").status, 200);
    // Every attempt: the client may re-send by itself after a drop.
    QVERIFY(cloud_.applyThenDrop(QString::fromLatin1(method), "/Expense", 1, 0) > 0);
    const auto r = cloud_.request(method, url, body);
    QCOMPARE(r.status, 0);
    QVERIFY(r.error != QNetworkReply::NoError);
    QVERIFY(cloud_.clearFaults());
    QCOMPARE(cloud_.get(url).body, stored);
    bool droppedLogged = false;
    for (const auto& v : cloud_.requestLog()) {
        const QJsonObject e = v.toObject();
        droppedLogged |= e.value("method").toString() == QString::fromLatin1(method) && e.value("status").toInt() == 0;
    }
    QVERIFY(droppedLogged);
}

void TestCloudFaults::appliedThenLate() {
    const QUrl url = cloud_.dbUrl(owner_.uid + "/Expense", owner_.idToken);
    QVERIFY(cloud_.applyThenDelay("POST", "/Expense", 1500) > 0);
    QCOMPARE(cloud_.del(url).status, 200);
    const auto slow = cloud_.request("POST", url, "{\"n\":1}", {}, 300);
    QVERIFY(slow.timedOut);
    // The client gave up, yet the record is there: one entry, the one sent.
    const QJsonObject node = cloud_.get(url).object();
    QCOMPARE(node.size(), 1);
    QCOMPARE(node.begin().value().toObject().value("n").toInt(), 1);
}

void TestCloudFaults::logRedactsSecrets() {
    QCOMPARE(cloud_.get(cloud_.dbUrl(owner_.uid + "/Products", owner_.idToken)).status, 200);
    QUrl media = QUrl::fromEncoded(cloud_.storageUrl().toEncoded() +
                                   "/v0/b/b/o/Product%20Picture%2Fx?alt=media&token=secret-download-token");
    cloud_.get(media);
    const QJsonArray log = cloud_.requestLog();
    QCOMPARE(log.size(), 2);
    const QByteArray text = QJsonDocument(log).toJson();
    QVERIFY(!text.contains(owner_.idToken.toLatin1()));
    QVERIFY(!text.contains("secret-download-token"));
    QVERIFY(log[0].toObject().value("path").toString().contains("auth=REDACTED"));
    QCOMPARE(log[1].toObject().value("service").toString(), QString("storage"));
    QVERIFY(log[1].toObject().value("path").toString().contains("token=REDACTED"));
}

void TestCloudFaults::resetClearsEverything() {
    QVERIFY(cloud_.failNth("", "", 1, 500, 0) > 0);
    QCOMPARE(cloud_.get(cloud_.dbUrl("version")).status, 500);
    QVERIFY(cloud_.resetControl());
    QCOMPARE(cloud_.requestLog().size(), 0);
    QCOMPARE(cloud_.get(cloud_.dbUrl("version")).status, 200);
}

void TestCloudFaults::badRulesRefused_data() {
    QTest::addColumn<QJsonObject>("rule");
    QTest::newRow("unknown action") << QJsonObject{{"action", "explode"}};
    QTest::newRow("unknown service") << QJsonObject{{"service", "mail"}};
    QTest::newRow("nth zero") << QJsonObject{{"nth", 0}};
    QTest::newRow("status out of range") << QJsonObject{{"status", 42}};
}

void TestCloudFaults::badRulesRefused() {
    QFETCH(QJsonObject, rule);
    QCOMPARE(cloud_.addFault(rule), 0);
}

void TestCloudFaults::adminDataPastTheRules() {
    QVERIFY(cloud_.adminPut("version", "{\"versionName\":\"2.0.0\",\"url\":\"https://example.test\"}"));
    QCOMPARE(cloud_.get(cloud_.dbUrl("version/versionName")).body, QByteArray("\"2.0.0\""));
    QVERIFY(cloud_.adminPut("Admin Panel/Seller List/s1", "{\"userId\":\"x\"}"));
    QCOMPARE(cloud_.adminGet("Admin Panel/Seller List"), QByteArray("{\"s1\":{\"userId\":\"x\"}}"));
    QVERIFY(!cloud_.adminPut("config", "{\"bad.key\":1}"));
    QVERIFY(!cloud_.adminPut("a.b", "1"));
    QCOMPARE(cloud_.adminGet("config"), QByteArray("null"));
}

void TestCloudFaults::noControlWithoutTestMode() {
    CloudFixture plain;
    QVERIFY2(plain.start({}, false), qPrintable(plain.errorString()));
    QUrl url = plain.databaseUrl();
    url.setPath("/__control/log");
    QVERIFY(plain.get(url).status >= 400);
    QCOMPARE(plain.addFault({{"action", "drop"}}), 0);
    QVERIFY(!plain.adminPut("version", "1"));
    QCOMPARE(plain.get(plain.dbUrl("version")).status, 200);
    plain.stop();
}

QTEST_GUILESS_MAIN(TestCloudFaults)
#include "tst_cloud_faults.moc"
