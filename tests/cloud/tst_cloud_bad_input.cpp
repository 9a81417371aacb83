// Bad input: malformed bodies, invalid keys, path tricks and oversized bodies get a
// clear error and store nothing.
#include "cloud_fixture.h"
#include "raw_http.h"

#include <QtTest>

namespace {
// Handed to the server as its body cap, and the sizes in the tests are derived from it. Changing
// it affects deepNesting too, whose largest body of 4001 bytes must stay below it.
constexpr int kMaxBody = 4096;
}

// The tests share one server and one account, whose uid is the root of its shop in the database.
// Most follow one pattern: dump the shop, send something bad, check the status, and compare the
// dump again. A test whose write is accepted there deletes it afterwards, and uploads are checked
// through objectSize because the dump covers the database alone.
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
    void oversizedUploadKeepsTheObject();
    void chunkedBodyIsStoppedAtTheCap_data();
    void chunkedBodyIsStoppedAtTheCap();
    void truncatedBodyStoresNothing_data();
    void truncatedBodyStoresNothing();
    void invalidUtf8ObjectName();
    void invalidUtf8EmailAtSignUp();
    void secretsStayOutOfTheLog_data();
    void secretsStayOutOfTheLog();

private:
    QByteArray shopDump();
    QUrl objectUrl(const QByteArray& encodedName) const;
    QMap<QByteArray, QByteArray> storageAuth() const;
    QByteArray objectSize(const QByteArray& encodedName);
    CloudFixture cloud_;
    CloudFixture::Account owner_;
};

void TestCloudBadInput::initTestCase() {
    QVERIFY2(cloud_.start({"--max-body", QString::number(kMaxBody)}), qPrintable(cloud_.errorString()));
    owner_ = cloud_.createAccount();
    QVERIFY(owner_.valid());
    // This record gives the dumps something to lose. With an empty shop, a bad request that wiped
    // it could leave the dump unchanged.
    QCOMPARE(cloud_.put(cloud_.dbUrl(owner_.uid + "/Products/p1", owner_.idToken), R"({"name":"Riz"})").status, 200);
}

void TestCloudBadInput::cleanupTestCase() {
    cloud_.stop();
}

QByteArray TestCloudBadInput::shopDump() {
    // The raw body is returned, so comparisons are byte for byte over the whole tree below the
    // uid.
    return cloud_.get(cloud_.dbUrl(owner_.uid, owner_.idToken)).body;
}

QUrl TestCloudBadInput::objectUrl(const QByteArray& encodedName) const {
    // The name must already be percent-encoded. In "Product%20Picture%2Fkept" the %2F has to stay
    // escaped so that the name remains one path segment instead of splitting in two.
    return QUrl::fromEncoded(cloud_.storageUrl().toEncoded() + "/v0/b/b/o/" + encodedName);
}

QMap<QByteArray, QByteArray> TestCloudBadInput::storageAuth() const {
    return {{"Authorization", "Bearer " + owner_.idToken.toLatin1()}};
}

// The stored size of an object, empty when there is none.
QByteArray TestCloudBadInput::objectSize(const QByteArray& encodedName) {
    const auto r = cloud_.request("GET", objectUrl(encodedName), {}, storageAuth());
    // The size is expected as a JSON string; toString() on a JSON number would yield an empty
    // string and look like a missing object.
    return r.status == 200 ? r.object().value("size").toString().toLatin1() : QByteArray();
}

void TestCloudBadInput::malformedBodies_data() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("unfinished object") << QByteArray("PUT") << QByteArray(R"({"a":1)");
    QTest::newRow("single quotes") << QByteArray("PUT") << QByteArray("{'a':1}");
    QTest::newRow("bare word") << QByteArray("POST") << QByteArray("undefined");
    QTest::newRow("NaN") << QByteArray("PUT") << QByteArray("NaN");
    QTest::newRow("trailing garbage") << QByteArray("PATCH") << QByteArray(R"({"a":1} x)");
    // The quotes are well formed, so the bytes FF and FE, which can't occur in UTF-8, are the sole
    // reason to refuse this body.
    QTest::newRow("invalid UTF-8") << QByteArray("PUT") << QByteArray("\"\xff\xfe\"");
    QTest::newRow("two values") << QByteArray("POST") << QByteArray("1 2");
    // The explicit length keeps the bytes after the NUL: 7 for the first object, 1 for the NUL and
    // 7 for the second. A parser that stopped at the NUL would see a valid object and accept it.
    QTest::newRow("NUL byte") << QByteArray("PUT") << QByteArray("{\"a\":1}\0{\"b\":2}", 15);
}

void TestCloudBadInput::deepNesting_data() {
    QTest::addColumn<int>("levels");
    QTest::addColumn<int>("status");
    // Paths reach 32 keys deep at most; the node is 3 keys down ("levels" counts the value's
    // own level, so levels - 1 keys are added below it).
    QTest::newRow("at the limit") << 30 << 200;
    // The value adds 30 keys to the 3 of the path, giving 33, while the row above adds 29 and
    // lands exactly on 32.
    QTest::newRow("one too deep") << 31 << 400;
    QTest::newRow("far too deep") << 2000 << 400; // still under the body cap
}

void TestCloudBadInput::deepNesting() {
    QFETCH(int, levels);
    QFETCH(int, status);
    QByteArray body;
    // With levels = 3 this builds {"a":{"a":1}}, two keys around the value.
    for (int i = 0; i < levels - 1; ++i)
        body += "{\"a\":";
    body += "1";
    for (int i = 0; i < levels - 1; ++i)
        body += "}";
    // Objects cost 6 bytes a level, so 2000 levels would take 11995 bytes and be refused for size
    // instead of depth. Arrays cost 2 bytes a level: 4001 bytes, below the cap of 4096.
    if (levels > 1000) { // arrays nest without keys
        body = QByteArray(levels, '[') + "1" + QByteArray(levels, ']');
    }
    const QUrl url = cloud_.dbUrl(owner_.uid + "/Products/deep", owner_.idToken);
    const auto r = cloud_.put(url, body);
    QCOMPARE(r.status, status);
    if (status == 200)
        QCOMPARE(cloud_.del(url).status, 200);
    // Deep input can exhaust the stack of a recursive parser, so the process itself is checked as
    // well as the answer.
    QVERIFY(cloud_.running());
}

void TestCloudBadInput::malformedBodies() {
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, body);
    const QByteArray before = shopDump();
    const auto r = cloud_.request(method, cloud_.dbUrl(owner_.uid + "/Products/p2", owner_.idToken), body);
    QCOMPARE(r.status, 400);
    // The whole body is compared, including its line breaks and the spaces around the colon, so a
    // change in how errors are formatted fails here too.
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
    // The escape keeps the body valid JSON, and the control character appears only once the key is
    // decoded. Sent raw, it would be a syntax error and get the other message.
    QTest::newRow("control character") << QByteArray("PUT") << QByteArray("{\"a\\u0001\":1}");
    // JSON allows a raw 0x7F inside a string, so the refusal has to come from the key check and
    // not from the parser.
    QTest::newRow("delete character") << QByteArray("PUT") << QByteArray("{\"a\x7f\":1}");
    QTest::newRow("empty key") << QByteArray("PUT") << QByteArray(R"({"":1})");
    QTest::newRow("deep inside a record") << QByteArray("PUT") << QByteArray(R"({"ok":{"fine":{"bad.key":1}}})");
    QTest::newRow("inside an array") << QByteArray("PUT") << QByteArray(R"({"lines":[{"x$":1}]})");
    QTest::newRow("patch value") << QByteArray("PATCH") << QByteArray(R"({"ok":{"a]":1}})");
    // In a PATCH the top-level keys are paths, so the slash is legal here and separates "ok" from
    // "a.b"; the dot in the second segment is what gets refused. In the PUT row named "slash" the
    // slash itself is the error.
    QTest::newRow("patch path segment") << QByteArray("PATCH") << QByteArray(R"({"ok/a.b":1})");
}

void TestCloudBadInput::invalidKeys() {
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, body);
    const QByteArray before = shopDump();
    const auto r = cloud_.request(method, cloud_.dbUrl(owner_.uid + "/Products/p3", owner_.idToken), body);
    QCOMPARE(r.status, 400);
    const QString error = r.object().value("error").toString();
    // Only the two ends are compared, because the text between them depends on the row's key.
    QVERIFY2(error.startsWith("Invalid data; couldn't parse key beginning at "), qPrintable(error));
    QVERIFY2(error.endsWith("Key value can't be empty or contain $ # [ ] / or ."), qPrintable(error));
    QCOMPARE(shopDump(), before);
}

void TestCloudBadInput::pathTricks_data() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path"); // as sent, after the shop key
    QTest::newRow("encoded slash") << QByteArray("PUT") << QByteArray("/Products/a%2Fb.json");
    // Decoding gives "a/b". Splitting into segments after decoding would turn this one key into
    // two levels.
    QTest::newRow("encoded dot-dot") << QByteArray("PUT") << QByteArray("/Products/%2E%2E/x.json");
    QTest::newRow("dot-dot") << QByteArray("PUT") << QByteArray("/Products/../../x.json");
    // The final ".json" is the suffix of the address, which leaves "a.b" as the key with the
    // forbidden dot. This row shows that reads are checked like writes.
    QTest::newRow("dot in a segment") << QByteArray("GET") << QByteArray("/Products/a.b.json");
    QTest::newRow("dollar") << QByteArray("PUT") << QByteArray("/Products/%24x.json");
    QTest::newRow("hash") << QByteArray("PUT") << QByteArray("/Products/a%23b.json");
    QTest::newRow("brackets") << QByteArray("PUT") << QByteArray("/Products/%5B0%5D.json");
    QTest::newRow("NUL") << QByteArray("PUT") << QByteArray("/Products/a%00b.json");
    QTest::newRow("line break") << QByteArray("PUT") << QByteArray("/Products/a%0Ab.json");
    QTest::newRow("broken escape") << QByteArray("PUT") << QByteArray("/Products/a%G1.json");
    QTest::newRow("invalid UTF-8") << QByteArray("PUT") << QByteArray("/Products/%FF.json");
    // C0 AF is an overlong form of the slash, which a lenient decoder would turn into a separator.
    QTest::newRow("overlong UTF-8") << QByteArray("PATCH") << QByteArray("/Products/a%C0%AF.json");
    // ED A0 80 would decode to U+D800, a surrogate, which is not allowed in UTF-8.
    QTest::newRow("UTF-16 surrogate") << QByteArray("PUT") << QByteArray("/Products/%ED%A0%80.json");
}

void TestCloudBadInput::pathTricks() {
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    const QByteArray before = shopDump();
    // The path is sent as raw bytes, since building a QUrl from it could tidy up the broken escape
    // or the dot segments before the server sees them.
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
    QTest::addColumn<int>("overBy");
    // The wrapper around the filler takes 10 bytes, so the bodies are 4206 and 1052682 bytes
    // against a cap of 4096.
    for (int overBy : {100, 1 << 20}) {
        // The suffix keeps the row names distinct between the two passes of the loop.
        const QByteArray size = overBy < 1000 ? " just over" : " far over";
        QTest::newRow("database put" + size) << "database" << QByteArray("PUT") << overBy;
        QTest::newRow("database patch" + size) << "database" << QByteArray("PATCH") << overBy;
        QTest::newRow("database post" + size) << "database" << QByteArray("POST") << overBy;
        QTest::newRow("storage upload" + size) << "storage" << QByteArray("POST") << overBy;
        QTest::newRow("auth" + size) << "auth" << QByteArray("POST") << overBy;
        QTest::newRow("accounts" + size) << "accounts" << QByteArray("POST") << overBy;
    }
}

void TestCloudBadInput::oversizedBodies() {
    QFETCH(QString, service);
    QFETCH(QByteArray, method);
    QFETCH(int, overBy);
    const QByteArray big = "{\"big\":\"" + QByteArray(kMaxBody + overBy, 'x') + "\"}";
    const QByteArray before = shopDump();
    QUrl url;
    QMap<QByteArray, QByteArray> headers;
    if (service == "database") {
        url = cloud_.dbUrl(owner_.uid + "/Products/huge", owner_.idToken);
    } else if (service == "storage") {
        url = QUrl::fromEncoded(cloud_.storageUrl().toEncoded() + "/v0/b/b/o/Product%20Picture%2Fhuge");
        // This uses the "Firebase" scheme where storageAuth() uses "Bearer", so the token is sent
        // in both forms across the tests.
        headers.insert("Authorization", "Firebase " + owner_.idToken.toLatin1());
    } else if (service == "auth") {
        url = cloud_.identityUrl("accounts:signUp");
    } else {
        // The accounts service takes its token in a header, and the path is set here because
        // accountsUrl() is used as a base.
        url = cloud_.accountsUrl();
        url.setPath("/create-user");
        headers.insert("Authorization", "Bearer " + owner_.idToken.toLatin1());
    }
    const auto r = cloud_.request(method, url, big, headers);
    QCOMPARE(r.status, 413);
    // The services shape their errors differently, so the check asks just for a JSON object with
    // an "error" member.
    QVERIFY2(r.object().contains("error"), r.body.constData());
    QCOMPARE(shopDump(), before);
    // Just under the cap is fine.
    if (service == "database") {
        // 3996 filler bytes plus the 10 of the wrapper make 4006, which is 90 below the cap.
        // Without this a server refusing every body would pass.
        const QByteArray fits = "{\"big\":\"" + QByteArray(kMaxBody - 100, 'x') + "\"}";
        QCOMPARE(cloud_.request(method, url, fits).status, 200);
        QCOMPARE(cloud_.del(cloud_.dbUrl(owner_.uid + "/Products/huge", owner_.idToken)).status, 200);
    }
}

void TestCloudBadInput::oversizedUploadKeepsTheObject() {
    const QByteArray name = "Product%20Picture%2Fkept";
    QCOMPARE(cloud_.request("POST", objectUrl(name), QByteArray(1000, 'p'), storageAuth()).status, 200);
    QCOMPARE(objectSize(name), QByteArray("1000"));
    for (int overBy : {100, 1 << 20}) {
        const auto r = cloud_.request("POST", objectUrl(name), QByteArray(kMaxBody + overBy, 'q'), storageAuth());
        QCOMPARE(r.status, 413);
        // An unchanged size of 1000 shows that the refused upload neither replaced the object, nor
        // emptied it, nor left the first 4096 bytes in its place.
        QCOMPARE(objectSize(name), QByteArray("1000"));
    }
}

void TestCloudBadInput::chunkedBodyIsStoppedAtTheCap_data() {
    QTest::addColumn<QString>("service");
    QTest::newRow("database") << "database";
    QTest::newRow("storage") << "storage";
}

void TestCloudBadInput::chunkedBodyIsStoppedAtTheCap() {
    QFETCH(QString, service);
    // A body of unknown size is counted as it comes: the refusal arrives long before
    // the client would have finished sending it.
    const QByteArray token = owner_.idToken.toLatin1();
    // The storage variant names the object in the query and carries the token in a header, while
    // the database takes its token in the query. Both heads stay open here, and the Host and
    // framing lines are added when sending.
    const QByteArray head =
        service == "database"
            ? "PUT /" + owner_.uid.toLatin1() + "/Products/chunky.json?auth=" + token + " HTTP/1.1\r\n"
            : "POST /v0/b/b/o?name=Product%20Picture%2Fchunky HTTP/1.1\r\nAuthorization: Bearer " + token + "\r\n";
    const QByteArray before = shopDump();
    const int fd = rawhttp::connectTo(service == "database" ? cloud_.databaseUrl() : cloud_.storageUrl());
    QVERIFY(fd >= 0);
    QVERIFY(rawhttp::sendAll(fd, head + "Host: x\r\nTransfer-Encoding: chunked\r\n\r\n"));
    // Chunk sizes are hexadecimal: 4000 means 16384 bytes, so the first chunk alone is four times
    // the cap. The text and the 0x4000 used for the filler and the count must agree, or the
    // framing breaks.
    const QByteArray chunk = "4000\r\n" + QByteArray(0x4000, '7') + "\r\n";
    constexpr qint64 kBodySize = qint64(64) << 20;
    qint64 sent = 0;
    // Sending stops as soon as anything can be read, which is normally the refusal, or when a send
    // fails because the server has closed its side. The closing zero-length chunk is never sent,
    // so the server can't have answered a complete body.
    while (sent < kBodySize && !rawhttp::readable(fd, 0) && rawhttp::sendAll(fd, chunk))
        sent += 0x4000;
    const QByteArray answer = rawhttp::readHead(fd, 10000);
    ::close(fd);
    QCOMPARE(rawhttp::statusOf(answer), 413);
    // What counts as sent includes bytes still sitting in socket buffers, so the bound is a loose
    // 32 MiB of the planned 64 and not the cap itself.
    QVERIFY2(sent < kBodySize / 2, qPrintable(QString::number(sent)));
    QCOMPARE(shopDump(), before);
    QCOMPARE(objectSize("Product%20Picture%2Fchunky"), QByteArray());
}

void TestCloudBadInput::truncatedBodyStoresNothing_data() {
    QTest::addColumn<QString>("service");
    QTest::newRow("database") << "database";
    QTest::newRow("storage") << "storage";
}

void TestCloudBadInput::truncatedBodyStoresNothing() {
    QFETCH(QString, service);
    // The client announces 1000 bytes, sends 500 and stops: nothing of it is kept.
    const QByteArray token = owner_.idToken.toLatin1();
    const QByteArray head =
        service == "database"
            ? "PUT /" + owner_.uid.toLatin1() + "/Products/cut.json?auth=" + token + " HTTP/1.1\r\n"
            : "POST /v0/b/b/o?name=Product%20Picture%2Fcut HTTP/1.1\r\nAuthorization: Bearer " + token + "\r\n";
    const QByteArray before = shopDump();
    const int fd = rawhttp::connectTo(service == "database" ? cloud_.databaseUrl() : cloud_.storageUrl());
    QVERIFY(fd >= 0);
    // The opening quote and 499 letters make the 500 bytes. Shutting down just the sending side
    // then tells the server no more will come, while an answer can still be read.
    QVERIFY(rawhttp::sendAll(fd, head + "Host: x\r\nContent-Length: 1000\r\n\r\n\"" + QByteArray(499, 'c')));
    ::shutdown(fd, SHUT_WR);
    const QByteArray answer = rawhttp::readHead(fd, 15000);
    ::close(fd);
    // A status of 0 is accepted beside 400, so a server may also end such a request without a
    // proper answer. What must hold in either case is checked by the two comparisons below.
    QVERIFY2(rawhttp::statusOf(answer) == 400 || rawhttp::statusOf(answer) == 0, answer.constData());
    QCOMPARE(shopDump(), before);
    QCOMPARE(objectSize("Product%20Picture%2Fcut"), QByteArray());
}

void TestCloudBadInput::invalidUtf8ObjectName() {
    // %FF%FE decodes to bytes that can't occur in UTF-8. The escaping itself is correct, so the
    // refusal has to come after decoding.
    const auto r = cloud_.request("POST", objectUrl("Product%20Picture%2F%FF%FE"), "bytes", storageAuth());
    QCOMPARE(r.status, 400);
    QCOMPARE(objectSize("Product%20Picture%2F%FF%FE"), QByteArray());
}

void TestCloudBadInput::invalidUtf8EmailAtSignUp() {
    // A form body carries raw bytes, unlike JSON whose parser checks them.
    const auto r = cloud_.request("POST", cloud_.identityUrl("accounts:signUp"),
                                  "email=caf%E9%FF%40tindrel.test&password=secret123",
                                  {{"Content-Type", "application/x-www-form-urlencoded"}});
    QCOMPARE(r.status, 400);
    // This service nests its error as an object with a "message", unlike the database, whose
    // "error" is a plain string. In the address %E9 and %FF are the invalid bytes and %40 is the @
    // sign.
    QCOMPARE(r.object().value("error").toObject().value("message").toString(), QString("INVALID_EMAIL"));
}

void TestCloudBadInput::secretsStayOutOfTheLog_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("auth") << QByteArray("auth");
    QTest::newRow("encoded auth") << QByteArray("%61uth");
    // %74 is "t", so the name decodes to "token". A filter that compared the raw text of the query
    // would miss it.
    QTest::newRow("encoded token") << QByteArray("%74oken");
    QTest::newRow("upper case") << QByteArray("AUTH");
    // %55 is "U", giving "aUTh": the name has to be decoded first and then compared without regard
    // to case.
    QTest::newRow("mixed") << QByteArray("a%55Th");
    QTest::newRow("encoded upper case") << QByteArray("%54OKEN");
}

void TestCloudBadInput::secretsStayOutOfTheLog() {
    QFETCH(QByteArray, name);
    // The log is emptied first so that the single entry expected below is the request of this row.
    QVERIFY(cloud_.clearLog());
    cloud_.rawRequest(cloud_.databaseUrl(), "GET", "/version.json?" + name + "=s3cr3t-value&print=pretty");
    const QJsonArray log = cloud_.requestLog();
    QCOMPARE(log.size(), 1);
    const QString path = log[0].toObject().value("path").toString();
    // Looking for the start of the value also catches a log that merely shortened it.
    QVERIFY2(!path.contains("s3cr3t"), qPrintable(path));
    // The harmless parameter must survive, so dropping the whole query from the log doesn't pass
    // either.
    QVERIFY2(path.contains("print=pretty"), qPrintable(path));
}

QTEST_GUILESS_MAIN(TestCloudBadInput)
#include "tst_cloud_bad_input.moc"
