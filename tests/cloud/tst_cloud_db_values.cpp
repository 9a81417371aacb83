// How the database keeps and answers values: empty updates, shallow paging, server
// values, numbers, key order, ETags and the string size limit, over real HTTP.
#include "cloud_fixture.h"

#include <QDateTime>
#include <QNetworkProxy>
#include <QtTest>

// Runs table-driven Qt tests that speak HTTP to a database started by the shared CloudFixture, and
// compares status codes and answer bodies, mostly byte for byte. initTestCase must succeed first,
// because the requests carry the token of the one account kept in owner_. Each test row takes a
// fresh node from nextNode(), usually writes to it through send(), and reads it back to see what
// was really stored. The _data slots hold the inputs and expected results, and the slots of the
// same name without that suffix carry them out. The fixture lives across all tests, so data
// written by one row is still there when the next one runs.
class TestCloudDbValues : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void requests_data();
    void requests();
    void serverTimestamp_data();
    void serverTimestamp();
    void concurrentIncrementsAllCount();
    void sameContentSameEtag_data();
    void sameContentSameEtag();
    void stringSizeLimit_data();
    void stringSizeLimit();
    void storedValuesSurviveRestart();

private:
    CloudFixture::Reply send(const QByteArray& method, const QString& path, const QString& query = {},
                             const QByteArray& body = {}, const QMap<QByteArray, QByteArray>& headers = {});
    // Counts up on every call, so a test must call it once and keep the result; a second call
    // names a different node. The fresh name is what isolates rows from each other, since nothing
    // is cleared between them. Paths lie below the owner's uid.
    QString nextNode() { return owner_.uid + QStringLiteral("/values/row%1").arg(++row_); }
    CloudFixture cloud_;
    CloudFixture::Account owner_;
    int row_ = 0;
};

void TestCloudDbValues::initTestCase() {
    // A failing check in initTestCase makes Qt Test skip the test functions, so none of them has
    // to check the server or the account again.
    QVERIFY2(cloud_.start(), qPrintable(cloud_.errorString()));
    owner_ = cloud_.createAccount();
    QVERIFY(owner_.valid());
}

void TestCloudDbValues::cleanupTestCase() {
    cloud_.stop();
}

CloudFixture::Reply TestCloudDbValues::send(const QByteArray& method, const QString& path, const QString& query,
                                            const QByteArray& body, const QMap<QByteArray, QByteArray>& headers) {
    QUrl url = cloud_.dbUrl(path, owner_.idToken);
    // The extra query is appended to the one dbUrl() built, since setQuery() alone would replace
    // it. Callers must pass it already percent-encoded, for example startAt=%22b%22 for the JSON
    // string "b": FullyEncoded and StrictMode carry such escapes through as they are.
    if (!query.isEmpty())
        url.setQuery(url.query(QUrl::FullyEncoded) + QLatin1Char('&') + query, QUrl::StrictMode);
    return cloud_.request(method, url, body, headers);
}

void TestCloudDbValues::requests_data() {
    QTest::addColumn<QByteArray>("setup"); // PUT at the row's node first (empty: nothing)
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("sub"); // path below the row's node
    QTest::addColumn<QString>("query");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("answer"); // exact answer text ("*" = not checked)
    QTest::addColumn<QByteArray>("after");  // the row's node afterwards

    // Also serves as an expected answer, compared byte for byte, so it must stay compact and with
    // its keys in database order.
    const QByteArray three = R"({"a":{"x":1},"b":5,"c":"t"})";
    // The values must be streamed in the order and with the types of the columns above. The method
    // is wrapped in QByteArray because streaming a plain char pointer would store a QString, which
    // does not match the column.
    auto row = [](const char* name, const QByteArray& setup, const char* method, const QString& sub,
                  const QString& query, const QByteArray& body, int status, const QByteArray& answer,
                  const QByteArray& after) {
        QTest::newRow(name) << setup << QByteArray(method) << sub << query << body << status << answer << after;
    };

    // An update to null removes the location, as a delete does: what a command-line client's
    // remove sends.
    row("patch null removes the node", three, "PATCH", "", "", "null", 200, "null", "null");
    // The request goes to the child a, but the read afterwards covers the whole row node, so it
    // also proves that the siblings b and c were left alone.
    row("patch null removes a child only", three, "PATCH", "a", "", "null", 200, "null", R"({"b":5,"c":"t"})");
    row("patch null removes a plain value", three, "PATCH", "b", "", "null", 200, "null", R"({"a":{"x":1},"c":"t"})");
    row("patch null at an absent node", "", "PATCH", "", "", "null", 200, "null", "null");
    // Silent printing changes only the reply, to 204 with an empty body; the removal still
    // happens.
    row("patch null silent", three, "PATCH", "", "print=silent", "null", 204, "", "null");
    // The answer echoes the nulls as sent, while the stored node simply lacks those keys.
    row("patch of null children removes them", three, "PATCH", "", "", R"({"a":null,"c":null})", 200,
        R"({"a":null,"c":null})", R"({"b":5})");
    row("delete removes the node", three, "DELETE", "", "", {}, 200, "null", "null");
    row("patch with nothing in it changes nothing", three, "PATCH", "", "", "{}", 200, "{}", three);
    // Of the bodies tried here that are not plain updates, only null is accepted by PATCH. A
    // server value or a bare number gives 400 and the old content stays.
    row("patch with a server value as body refused", R"({"a":1})", "PATCH", "", "", R"({".sv":"timestamp"})", 400, "*",
        R"({"a":1})");
    row("patch with a number refused", R"({"a":1})", "PATCH", "", "", "5", 400, "*", R"({"a":1})");

    // Priorities: accepted where the database accepts them, the value stored, the priority dropped.
    row("put with a priority", "", "PUT", "", "", R"({"a":1,".priority":3})", 200, R"({"a":1})", R"({"a":1})");
    row("put of a value with its priority", "", "PUT", "", "", R"({".value":"t",".priority":"p"})", 200, R"("t")",
        R"("t")");
    row("put of a bare .value", "", "PUT", "", "", R"({".value":12})", 200, "12", "12");
    // Unwrapping works at every depth: the outer .value gives an object whose x is itself wrapped,
    // and the result is {"x":2}.
    row("put of .value holding an object", "", "PUT", "", "", R"({".value":{"x":{".value":2,".priority":1}}})", 200,
        R"({"x":2})", R"({"x":2})");
    row("nested values and priorities", "", "PUT", "", "",
        R"({"a":{".value":5,".priority":1},"b":{"c":true,".priority":null},"d":[{".value":"z"}]})", 200,
        R"({"a":5,"b":{"c":true},"d":["z"]})", R"({"a":5,"b":{"c":true},"d":["z"]})");
    // A POST stores under a generated key, so neither the answer nor the node's content can be
    // written down in advance and both checks are skipped.
    row("post with priorities", "", "POST", "", "", R"({"n":{".value":1,".priority":1.5},".priority":"k"})", 200, "*",
        "*");
    row("patch of a value with its priority", three, "PATCH", "", "", R"({"b":{".value":6,".priority":2}})", 200,
        R"({"b":6})", R"({"a":{"x":1},"b":6,"c":"t"})");
    row("patch setting a location's priority", three, "PATCH", "", "", R"({".priority":4,"c":"u"})", 200,
        R"({"c":"u"})", R"({"a":{"x":1},"b":5,"c":"u"})");
    // A priority can also be addressed by path. The key a/.priority is accepted, then left out of
    // both the answer and the stored data, so only b changes.
    row("patch setting a child's priority", three, "PATCH", "", "", R"({"a/.priority":"p","b":7})", 200, R"({"b":7})",
        R"({"a":{"x":1},"b":7,"c":"t"})");
    row("patch of a priority alone changes nothing", three, "PATCH", "", "", R"({".priority":1})", 200, "{}", three);
    // The row has no setup, so null afterwards shows that the refused write left nothing behind.
    row(".value with a sibling refused", "", "PUT", "", "", R"({".value":1,"a":2})", 400, "*", "null");
    row("an object as priority refused", "", "PUT", "", "", R"({"a":1,".priority":{"x":1}})", 400, "*", "null");
    row("a boolean as priority refused", three, "PATCH", "", "", R"({".priority":true})", 400, "*", three);
    row(".value as an update key refused", three, "PATCH", "", "", R"({".value":1})", 400, "*", three);
    row("other dotted keys still refused", "", "PUT", "", "", R"({".info":1})", 400, "*", "null");

    // Shallow reads page their keys in key order without orderBy.
    row("shallow limitToFirst", three, "GET", "", "shallow=true&limitToFirst=2", {}, 200, R"({"a":true,"b":5})", "*");
    // startAt is inclusive, so b itself is in the answer. Children that are objects appear as true
    // in a shallow read, plain values as themselves.
    row("shallow startAt", three, "GET", "", "shallow=true&startAt=%22b%22", {}, 200, R"({"b":5,"c":"t"})", "*");
    row("shallow startAt and limitToFirst", three, "GET", "", "shallow=true&startAt=%22a%22&limitToFirst=1", {}, 200,
        R"({"a":true})", "*");
    // The limit applies after the range is cut: endAt leaves a and b, and the last one of these is
    // b.
    row("shallow endAt and limitToLast", three, "GET", "", "shallow=true&endAt=%22b%22&limitToLast=1", {}, 200,
        R"({"b":5})", "*");
    row("shallow paging of a plain value", "7", "GET", "", "shallow=true&limitToFirst=1", {}, 200, "7", "*");
    row("shallow with orderBy still refused", three, "GET", "", "shallow=true&orderBy=%22$key%22&limitToFirst=1", {},
        400, "*", "*");
    row("limitToFirst without shallow needs orderBy", three, "GET", "", "limitToFirst=1", {}, 400, "*", "*");

    // Increments.
    row("increment an integer", R"({"n":5})", "PUT", "n", "", R"({".sv":{"increment":2}})", 200, "7", R"({"n":7})");
    row("increment by a negative", R"({"n":5})", "PUT", "n", "", R"({".sv":{"increment":-8}})", 200, "-3",
        R"({"n":-3})");
    row("increment by a double", R"({"n":5})", "PATCH", "", "", R"({"n":{".sv":{"increment":0.5}}})", 200,
        R"({"n":5.5})", R"({"n":5.5})");
    row("double increments summing to an integer", R"({"n":1.5})", "PUT", "n", "", R"({".sv":{"increment":1.5}})", 200,
        "3", R"({"n":3})");
    // A missing value, a string and an object all count as 0 in this and the next two rows, so the
    // result is the increment itself and the old content is replaced.
    row("increment a missing value", "", "PUT", "n", "", R"({".sv":{"increment":3}})", 200, "3", R"({"n":3})");
    row("increment a string", R"({"n":"x"})", "PUT", "n", "", R"({".sv":{"increment":3}})", 200, "3", R"({"n":3})");
    row("increment an object", R"({"n":{"y":1}})", "PUT", "n", "", R"({".sv":{"increment":3}})", 200, "3",
        R"({"n":3})");
    // The increment reads the old value at its own path even though the PUT replaces the whole
    // node: n was 1, so 1 + 1 = 2 is written beside the new m.
    row("increment nested in a put", R"({"a":{"n":1}})", "PUT", "", "", R"({"a":{"m":2,"n":{".sv":{"increment":1}}}})",
        200, R"({"a":{"m":2,"n":2}})", R"({"a":{"m":2,"n":2}})");
    // Keys that are paths come back in the answer as sent, with the computed numbers: 1 + 10 = 11
    // and 4 + 1 = 5.
    row("increment in a multi-location patch", R"({"a":{"n":1},"b":4})", "PATCH", "", "",
        R"({"a/n":{".sv":{"increment":10}},"b":{".sv":{"increment":1}}})", 200, R"({"a/n":11,"b":5})",
        R"({"a":{"n":11},"b":5})");
    row("increment inside an array", R"({"l":[1,2]})", "PUT", "l", "", R"([{".sv":{"increment":1}},5])", 200, "[2,5]",
        R"({"l":[2,5]})");
    // 2^53 + 1 has no exact double and rounds to the even neighbour 2^53, so the stored number
    // does not move.
    row("increment past 2^53 becomes the double", R"({"n":9007199254740992})", "PUT", "n", "",
        R"({".sv":{"increment":1}})", 200, "9007199254740992", R"({"n":9007199254740992})");
    // The setup value is the largest signed 64-bit integer, so integer addition would overflow.
    // The sum has to be taken as a double, about 2^63, which is printed with its shortest
    // round-trip digits followed by zeros.
    row("increment past 2^63", R"({"n":9223372036854775807})", "PUT", "n", "", R"({".sv":{"increment":1}})", 200,
        "9223372036854776000", R"({"n":9223372036854776000})");
    row("increment by a string refused", R"({"n":5})", "PUT", "n", "", R"({".sv":{"increment":"1"}})", 400, "*",
        R"({"n":5})");
    row("increment with a sibling refused", R"({"n":5})", "PUT", "n", "", R"({".sv":{"increment":1},"x":1})", 400, "*",
        R"({"n":5})");
    row("unknown server value refused", R"({"n":5})", "PUT", "n", "", R"({".sv":"now"})", 400, "*", R"({"n":5})");

    // Numbers are doubles.
    row("1.0 answers 1", "", "PUT", "", "", "1.0", 200, "1", "1");
    row("-0.0 answers 0", "", "PUT", "", "", "-0.0", 200, "0", "0");
    row("2^53+1 becomes the double", "", "PUT", "", "", "9007199254740993", 200, "9007199254740992",
        "9007199254740992");
    row("exponent integral", "", "PUT", "", "", "1.5e3", 200, "1500", "1500");
    row("large double", "", "PUT", "", "", "123456789012345678901234", 200, "1.2345678901234569e+23",
        "1.2345678901234569e+23");
    // This and the next row fix where the notation switches: 1e20 is written with all its digits,
    // 1e21 with an exponent. The two fraction rows after them do the same between 0.000001 and
    // 1.5e-7.
    row("1e20 written out", "", "PUT", "", "", "1e20", 200, "100000000000000000000", "100000000000000000000");
    row("1e21 with an exponent", "", "PUT", "", "", "1e21", 200, "1e+21", "1e+21");
    row("small fraction", "", "PUT", "", "", "0.000001", 200, "0.000001", "0.000001");
    row("smaller fraction", "", "PUT", "", "", "1.5e-7", 200, "1.5e-7", "1.5e-7");
    // All 17 digits are needed here; printing 15 or 16 would give 0.3, which is a different
    // double.
    row("shortest round trip", "", "PUT", "", "", "0.30000000000000004", 200, "0.30000000000000004",
        "0.30000000000000004");
    row("negative double", "", "PUT", "", "", "-2.50", 200, "-2.5", "-2.5");
    row("nested numbers", "", "PUT", "", "", R"({"a":1.0,"b":[2.0,-0.0],"c":{"d":3.25}})", 200,
        R"({"a":1,"b":[2,0],"c":{"d":3.25}})", R"({"a":1,"b":[2,0],"c":{"d":3.25}})");
    row("patch echoes kept numbers", R"({"x":0})", "PATCH", "", "", R"({"x":1.0,"y":2.50})", 200, R"({"x":1,"y":2.5})",
        R"({"x":1,"y":2.5})");
    // The value of big is 2^53 - 1, still exact as a double. The answer lists the keys sorted, not
    // in the order they were sent.
    row("integers stay integers", "", "PUT", "", "", R"({"qty":-12,"total":1500000,"big":9007199254740991})", 200,
        R"({"big":9007199254740991,"qty":-12,"total":1500000})",
        R"({"big":9007199254740991,"qty":-12,"total":1500000})");
    // The largest finite double is about 1.8e308, so 1e400 cannot be held and is refused instead
    // of being stored as infinity.
    row("number too large refused", "", "PUT", "", "", "1e400", 400, "*", "null");
    row("a query answers kept numbers", R"({"k1":1.0,"k2":2})", "GET", "", "orderBy=%22$key%22&equalTo=%22k1%22", {},
        200, R"({"k1":1})", "*");

    // Key order: 32-bit integer keys first, numerically; then UTF-16 code units, so a
    // character past U+FFFF (a surrogate pair) sorts before U+E000..U+FFFF.
    const QByteArray keys = "{\"\xee\x80\x80\":1,\"\xf0\x9f\x98\x80\":2,\"b\":3,\"10\":4,\"9\":5,\"-1\":6,\"a\":7,"
                            "\"2147483648\":8,\"007\":9}";
    // -1, 9 and 10 sort as numbers, so 9 precedes 10. 2147483648 is one past the 32-bit maximum
    // and 007 has leading zeros, so both sort as text. The emoji starts with the code unit D83D,
    // below E000, although its UTF-8 bytes would compare higher.
    const QByteArray ordered = "{\"-1\":6,\"9\":5,\"10\":4,\"007\":9,\"2147483648\":8,\"a\":7,\"b\":3,"
                               "\"\xf0\x9f\x98\x80\":2,\"\xee\x80\x80\":1}";
    row("keys in database order", "", "PUT", "", "", keys, 200, ordered, ordered);
    row("key query in UTF-16 order", keys, "GET", "", "orderBy=%22$key%22&startAt=%22b%22&limitToFirst=2", {}, 200,
        "{\"b\":3,\"\xf0\x9f\x98\x80\":2}", "*");
    // %EE%80%80 is U+E000 in UTF-8. Only that key is at or after the start; an order by code point
    // or by UTF-8 bytes would return the emoji as well.
    row("key query past the surrogates", keys, "GET", "", "orderBy=%22$key%22&startAt=%22%EE%80%80%22", {}, 200,
        "{\"\xee\x80\x80\":1}", "*");
}

void TestCloudDbValues::requests() {
    QFETCH(QByteArray, setup);
    QFETCH(QByteArray, method);
    QFETCH(QString, sub);
    QFETCH(QString, query);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QByteArray, answer);
    QFETCH(QByteArray, after);

    const QString node = nextNode();
    // A setup that is not stored ends the row here, so a later mismatch can be blamed on the
    // tested request.
    if (!setup.isEmpty())
        QCOMPARE(send("PUT", node, {}, setup).status, 200);
    const auto r = send(method, sub.isEmpty() ? node : node + QLatin1Char('/') + sub, query, body);
    QVERIFY2(r.status == status, r.body.constData());
    if (answer != "*")
        QCOMPARE(r.body, answer);
    // Refusals must also carry a JSON object with an error member, whatever the answer column
    // says.
    if (status >= 400)
        QVERIFY2(QJsonDocument::fromJson(r.body).object().contains(QStringLiteral("error")), r.body.constData());
    // Reads the row's node and not the sub path, so unwanted changes to siblings show up too. An
    // absent node reads as null.
    if (after != "*")
        QCOMPARE(send("GET", node).body, after);
}

void TestCloudDbValues::serverTimestamp_data() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("field"); // where the time lands, below the written node

    QTest::newRow("put") << QByteArray("PUT") << QByteArray(R"({".sv":"timestamp"})") << QString();
    QTest::newRow("put nested") << QByteArray("PUT") << QByteArray(R"({"a":{"at":{".sv":"timestamp"}},"b":1})")
                                << QStringLiteral("a/at");
    // An array element is read back by its index as a child key, hence the field 1.
    QTest::newRow("put in an array") << QByteArray("PUT") << QByteArray(R"([1,{".sv":"timestamp"}])")
                                     << QStringLiteral("1");
    QTest::newRow("patch") << QByteArray("PATCH") << QByteArray(R"({"at":{".sv":"timestamp"}})")
                           << QStringLiteral("at");
    QTest::newRow("patch deep path") << QByteArray("PATCH") << QByteArray(R"({"x/at":{".sv":"timestamp"}})")
                                     << QStringLiteral("x/at");
    QTest::newRow("patch nested") << QByteArray("PATCH") << QByteArray(R"({"x":{"y":{"at":{".sv":"timestamp"}}}})")
                                  << QStringLiteral("x/y/at");
    QTest::newRow("post") << QByteArray("POST") << QByteArray(R"({"at":{".sv":"timestamp"}})") << QStringLiteral("at");
    // The time itself becomes the value of the generated child, so nothing is added below it.
    QTest::newRow("post plain") << QByteArray("POST") << QByteArray(R"({".sv":"timestamp"})") << QString();
}

void TestCloudDbValues::serverTimestamp() {
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, body);
    QFETCH(QString, field);

    QString node = nextNode();
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const auto r = send(method, node, {}, body);
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    QVERIFY2(r.status == 200, r.body.constData());
    // The written node is the child whose generated key the answer returns as name, so the read
    // has to go there.
    if (method == "POST")
        node += QLatin1Char('/') + r.object().value(QStringLiteral("name")).toString();
    const auto got = send("GET", field.isEmpty() ? node : node + QLatin1Char('/') + field);
    bool ok = false;
    // Parsing the raw body as an integer also checks the form: a quoted, fractional or exponent
    // number would fail.
    const qint64 at = got.body.toLongLong(&ok);
    QVERIFY2(ok, got.body.constData());
    // The time must fall between the two local readings, with five seconds of slack on each side.
    QVERIFY2(at >= before - 5000 && at <= after + 5000, got.body.constData());
}

void TestCloudDbValues::concurrentIncrementsAllCount() {
    const QString node = nextNode();
    QCOMPARE(send("PUT", node, {}, R"({"count":100,"total":0.5})").status, 200);
    // A separate manager lets all 40 requests be started before any answer is awaited, whereas
    // send() returns a finished reply each time. Qt itself limits how many run in parallel to one
    // host and queues the rest.
    QNetworkAccessManager nam;
    nam.setProxy(QNetworkProxy::NoProxy);
    QList<QNetworkReply*> replies;
    for (int i = 0; i < 40; ++i) {
        QNetworkRequest req(cloud_.dbUrl(node, owner_.idToken));
        req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        replies << nam.sendCustomRequest(req, "PATCH",
                                         R"({"count":{".sv":{"increment":1}},"total":{".sv":{"increment":0.25}}})");
    }
    for (auto* reply : replies) {
        // Waiting for one reply runs the event loop, so later ones may be finished by the time the
        // loop reaches them.
        if (!reply->isFinished())
            QVERIFY(QTest::qWaitFor([reply] { return reply->isFinished(); }, 20000));
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        reply->deleteLater();
    }
    // 100 + 40 × 1 = 140 and 0.5 + 40 × 0.25 = 10.5. Both steps are exact in binary, so the order
    // of arrival cannot change the sums, and a lost update would show as a smaller number.
    QCOMPARE(send("GET", node).body, QByteArray(R"({"count":140,"total":10.5})"));
}

void TestCloudDbValues::sameContentSameEtag_data() {
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<bool>("same");

    QTest::newRow("1.0 and 1") << QByteArray("1.0") << QByteArray("1") << true;
    QTest::newRow("-0.0 and 0") << QByteArray("-0.0") << QByteArray("0") << true;
    QTest::newRow("2^53+1 and 2^53") << QByteArray("9007199254740993") << QByteArray("9007199254740992") << true;
    QTest::newRow("exponent and plain") << QByteArray(R"({"a":2.5e0})") << QByteArray(R"({"a":2.50})") << true;
    QTest::newRow("key order") << QByteArray(R"({"b":1,"a":2})") << QByteArray(R"({"a":2.0,"b":1})") << true;
    // An array and an object with the keys 0 and 1 count as the same content.
    QTest::newRow("array and object") << QByteArray("[1,2]") << QByteArray(R"({"0":1,"1":2})") << true;
    QTest::newRow("1 and 2") << QByteArray("1") << QByteArray("2") << false;
    QTest::newRow("1 and \"1\"") << QByteArray("1") << QByteArray(R"("1")") << false;
}

void TestCloudDbValues::sameContentSameEtag() {
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QFETCH(bool, same);

    const QString node = nextNode();
    const QMap<QByteArray, QByteArray> wantEtag{{"X-Firebase-ETag", "true"}};
    QCOMPARE(send("PUT", node, {}, first).status, 200);
    const QByteArray a = send("GET", node, {}, {}, wantEtag).headers.value("etag");
    // The second form is written to the same node, so the two ETags can differ only through the
    // content and not the path.
    QCOMPARE(send("PUT", node, {}, second).status, 200);
    const QByteArray b = send("GET", node, {}, {}, wantEtag).headers.value("etag");
    // Without this check, two replies lacking the header would compare equal and pass the rows
    // that expect the same ETag.
    QVERIFY(!a.isEmpty() && !b.isEmpty());
    QCOMPARE(a == b, same);
    if (same) // the ETag of one form is accepted for the other
        QCOMPARE(send("PUT", node, {}, first, {{"if-match", b}}).status, 200);
}

void TestCloudDbValues::stringSizeLimit_data() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<int>("bytes"); // UTF-8 bytes of the string
    QTest::addColumn<bool>("multibyte");
    QTest::addColumn<int>("status");

    // This is 10485760, the number the refusal text must contain.
    const int limit = 10 * 1024 * 1024;
    QTest::newRow("exactly 10 MB kept") << QByteArray("PUT") << limit << false << 200;
    QTest::newRow("one byte over refused") << QByteArray("PUT") << limit + 1 << false << 400;
    // The size must be even, because the text is built from bytes / 2 two-byte characters; limit +
    // 1 would be rounded down to exactly the limit. Here 5242881 characters make 10485762 bytes,
    // so a limit counted in characters would let the string through.
    QTest::newRow("counted in UTF-8 bytes") << QByteArray("PUT") << limit + 2 << true << 400;
    QTest::newRow("over in a patch refused") << QByteArray("PATCH") << limit + 1 << false << 400;
    QTest::newRow("over in a post refused") << QByteArray("POST") << limit + 1 << false << 400;
}

void TestCloudDbValues::stringSizeLimit() {
    QFETCH(QByteArray, method);
    QFETCH(int, bytes);
    QFETCH(bool, multibyte);
    QFETCH(int, status);

    const QString node = nextNode();
    // Gives the node known content, so that a refused write can be shown to have left it
    // untouched.
    QCOMPARE(send("PUT", node, {}, R"({"keep":1})").status, 200);
    // "é" is two bytes: the string has fewer characters than bytes.
    const QByteArray text = multibyte ? QByteArray("\xc3\xa9").repeated(bytes / 2) : QByteArray(bytes, 'x');
    // The wrapping adds 8 bytes, so the row with exactly 10 MB sends a body larger than the limit:
    // the limit applies to the string, not to the request.
    const QByteArray body = "{\"s\":\"" + text + "\"}";
    const auto r = send(method, node, {}, body);
    QCOMPARE(r.status, status);
    if (status == 400) {
        QVERIFY2(r.object().value(QStringLiteral("error")).toString().contains(QStringLiteral("10485760")),
                 r.body.constData());
        QCOMPARE(send("GET", node).body, QByteArray(R"({"keep":1})"));
    } else {
        // The two extra bytes are the JSON quotes around the string; the x characters need no
        // escaping.
        QCOMPARE(send("GET", node + QStringLiteral("/s")).body.size(), bytes + 2);
    }
}

void TestCloudDbValues::storedValuesSurviveRestart() {
    const QString node = nextNode();
    // Written compactly and in key order, since the answer after the restart must match it byte
    // for byte. It mixes a negative number, a fraction, a non-ASCII character and a digit string
    // whose leading zeros must remain.
    const QByteArray value = R"({"balance":-250000,"count":42,"name":"Caisse n°1","rate":0.18,"ref":"00123"})";
    QCOMPARE(send("PUT", node, {}, value).status, 200);
    // The account is not created again, so the read below also needs the token from before the
    // restart to be accepted still.
    QVERIFY2(cloud_.restart(), qPrintable(cloud_.errorString()));
    QCOMPARE(send("GET", node).body, value);
}

// Runs the tests under a QCoreApplication, which supplies the event loop the network code needs
// without requiring a display.
QTEST_GUILESS_MAIN(TestCloudDbValues)
#include "tst_cloud_db_values.moc"
