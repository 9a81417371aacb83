// Conformance of the database REST interface, over real HTTP against tindrel-cloud.
#include "cloud_fixture.h"

#include <QNetworkProxy>
#include <QSet>
#include <QtTest>

class TestCloudDatabase : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void verbs_data();
    void verbs();
    void queries_data();
    void queries();
    void pushKeysAreChronological();
    void etagAndConditionalWrites();
    void concurrentPostsAllLand();
    void methodOverride();
    void bodyLabelledAsFormIsStillJson();
    void bulkMultiLocationPatch();

private:
    CloudFixture::Reply send(const QByteArray& method, const QString& path, const QString& query = {},
                             const QByteArray& body = {}, const QMap<QByteArray, QByteArray>& headers = {});
    CloudFixture cloud_;
    CloudFixture::Account owner_;
    int row_ = 0;
};

void TestCloudDatabase::initTestCase() {
    QVERIFY2(cloud_.start(), qPrintable(cloud_.errorString()));
    owner_ = cloud_.createAccount();
    QVERIFY(owner_.valid());
}

void TestCloudDatabase::cleanupTestCase() {
    cloud_.stop();
}

CloudFixture::Reply TestCloudDatabase::send(const QByteArray& method, const QString& path, const QString& query,
                                            const QByteArray& body, const QMap<QByteArray, QByteArray>& headers) {
    QUrl url = cloud_.dbUrl(path, owner_.idToken);
    if (!query.isEmpty())
        url.setQuery(url.query(QUrl::FullyEncoded) + QLatin1Char('&') + query, QUrl::StrictMode);
    return cloud_.request(method, url, body, headers);
}

void TestCloudDatabase::verbs_data() {
    QTest::addColumn<QByteArray>("setup"); // PUT at the row's node first (empty: nothing)
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("sub"); // path below the row's node
    QTest::addColumn<QString>("query");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("answer"); // exact answer text ("*" = not checked)
    QTest::addColumn<QByteArray>("after");  // the row's node afterwards

    QTest::newRow("get absent") << QByteArray() << QByteArray("GET") << ""
                                << "" << QByteArray() << 200 << QByteArray("null") << QByteArray("null");
    QTest::newRow("put object orders keys") << QByteArray() << QByteArray("PUT") << ""
                                            << "" << QByteArray(R"({"b":1,"a":2})") << 200
                                            << QByteArray(R"({"a":2,"b":1})") << QByteArray(R"({"a":2,"b":1})");
    QTest::newRow("put string") << QByteArray() << QByteArray("PUT") << ""
                                << "" << QByteArray(R"("héllo")") << 200 << QByteArray(R"("héllo")")
                                << QByteArray(R"("héllo")");
    QTest::newRow("integers stay integers")
        << QByteArray() << QByteArray("PUT") << ""
        << "" << QByteArray("{\"n\":1500000,\"f\":2.5}") << 200 << QByteArray("{\"f\":2.5,\"n\":1500000}")
        << QByteArray("{\"f\":2.5,\"n\":1500000}");
    QTest::newRow("array reads back as array")
        << QByteArray() << QByteArray("PUT") << ""
        << "" << QByteArray("[1,2,3]") << 200 << QByteArray("[1,2,3]") << QByteArray("[1,2,3]");
    QTest::newRow("sparse integer keys stay an object")
        << QByteArray() << QByteArray("PUT") << ""
        << "" << QByteArray(R"({"0":"a","5":"b"})") << 200 << QByteArray(R"({"0":"a","5":"b"})")
        << QByteArray(R"({"0":"a","5":"b"})");
    QTest::newRow("integer keys sort before text keys")
        << QByteArray(R"({"b":1,"10":2,"9":3,"a":4,"-x":5,"A":6})") << QByteArray("GET") << ""
        << "" << QByteArray() << 200 << QByteArray(R"({"9":3,"10":2,"-x":5,"A":6,"a":4,"b":1})") << QByteArray("*");
    QTest::newRow("put replaces") << QByteArray(R"({"a":1})") << QByteArray("PUT") << ""
                                  << "" << QByteArray(R"({"b":2})") << 200 << QByteArray(R"({"b":2})")
                                  << QByteArray(R"({"b":2})");
    QTest::newRow("put null removes") << QByteArray(R"({"x":1})") << QByteArray("PUT") << "x"
                                      << "" << QByteArray("null") << 200 << QByteArray("null") << QByteArray("null");
    QTest::newRow("nulls inside a value are dropped") << QByteArray() << QByteArray("PUT") << ""
                                                      << "" << QByteArray(R"({"a":null,"b":{"c":null},"d":1})") << 200
                                                      << QByteArray(R"({"d":1})") << QByteArray(R"({"d":1})");
    QTest::newRow("patch merges") << QByteArray(R"({"a":1,"b":2})") << QByteArray("PATCH") << ""
                                  << "" << QByteArray(R"({"b":3,"c":4})") << 200 << QByteArray(R"({"b":3,"c":4})")
                                  << QByteArray(R"({"a":1,"b":3,"c":4})");
    QTest::newRow("patch null removes a child")
        << QByteArray(R"({"a":1,"b":2})") << QByteArray("PATCH") << ""
        << "" << QByteArray(R"({"a":null})") << 200 << QByteArray("*") << QByteArray(R"({"b":2})");
    QTest::newRow("patch of a field inside a record")
        << QByteArray(R"({"k":{"due":5,"name":"x"}})") << QByteArray("PATCH") << "k"
        << "" << QByteArray(R"({"due":7})") << 200 << QByteArray(R"({"due":7})")
        << QByteArray(R"({"k":{"due":7,"name":"x"}})");
    QTest::newRow("multi-location patch") << QByteArray(R"({"x":{"p":1},"y":{"q":2}})") << QByteArray("PATCH") << ""
                                          << "" << QByteArray(R"({"x/p":5,"y/r/s":6})") << 200 << QByteArray("*")
                                          << QByteArray(R"({"x":{"p":5},"y":{"q":2,"r":{"s":6}}})");
    QTest::newRow("overlapping multi-location patch refused")
        << QByteArray(R"({"x":1})") << QByteArray("PATCH") << ""
        << "" << QByteArray(R"({"x":2,"x/y":3})") << 400 << QByteArray("*") << QByteArray(R"({"x":1})");
    QTest::newRow("patch with a non-object refused")
        << QByteArray(R"({"x":1})") << QByteArray("PATCH") << ""
        << "" << QByteArray("5") << 400 << QByteArray("*") << QByteArray(R"({"x":1})");
    QTest::newRow("deep put below a record")
        << QByteArray(R"({"k":{"f":{"g":1}}})") << QByteArray("PUT") << "k/f/h"
        << "" << QByteArray("2") << 200 << QByteArray("2") << QByteArray(R"({"k":{"f":{"g":1,"h":2}}})");
    QTest::newRow("put over a plain value")
        << QByteArray(R"({"k":5})") << QByteArray("PUT") << "k/a/b"
        << "" << QByteArray("1") << 200 << QByteArray("1") << QByteArray(R"({"k":{"a":{"b":1}}})");
    QTest::newRow("delete") << QByteArray(R"({"a":1,"b":2})") << QByteArray("DELETE") << "a"
                            << "" << QByteArray() << 200 << QByteArray("null") << QByteArray(R"({"b":2})");
    QTest::newRow("delete of the last child removes the parent")
        << QByteArray(R"({"k":{"only":1}})") << QByteArray("DELETE") << "k/only"
        << "" << QByteArray() << 200 << QByteArray("null") << QByteArray("null");
    QTest::newRow("get one field") << QByteArray(R"({"k":{"due":5}})") << QByteArray("GET") << "k/due"
                                   << "" << QByteArray() << 200 << QByteArray("5") << QByteArray("*");
    QTest::newRow("get below a plain value") << QByteArray(R"({"k":5})") << QByteArray("GET") << "k/x"
                                             << "" << QByteArray() << 200 << QByteArray("null") << QByteArray("*");
    QTest::newRow("blank in a node name")
        << QByteArray() << QByteArray("PUT") << "Sales Transition/a"
        << "" << QByteArray("1") << 200 << QByteArray("1") << QByteArray(R"({"Sales Transition":{"a":1}})");
    QTest::newRow("shallow") << QByteArray(R"({"a":{"x":1},"b":5,"c":"t"})") << QByteArray("GET") << ""
                             << "shallow=true" << QByteArray() << 200 << QByteArray(R"({"a":true,"b":5,"c":"t"})")
                             << QByteArray("*");
    QTest::newRow("shallow mixed with a query refused")
        << QByteArray(R"({"a":1})") << QByteArray("GET") << ""
        << "shallow=true&orderBy=%22$key%22" << QByteArray() << 400
        << QByteArray("{\n  \"error\" : \"Mixing 'shallow' and querying parameters is not supported\"\n}\n")
        << QByteArray("*");
    QTest::newRow("print silent") << QByteArray() << QByteArray("PUT") << ""
                                  << "print=silent" << QByteArray("3") << 204 << QByteArray("") << QByteArray("3");
    QTest::newRow("print pretty") << QByteArray(R"({"a":1})") << QByteArray("GET") << ""
                                  << "print=pretty" << QByteArray() << 200 << QByteArray("{\n  \"a\": 1\n}\n")
                                  << QByteArray("*");
    QTest::newRow("server timestamp") << QByteArray() << QByteArray("PUT") << "t"
                                      << "" << QByteArray(R"({".sv":"timestamp"})") << 200 << QByteArray("*")
                                      << QByteArray("*");
    QTest::newRow("malformed JSON")
        << QByteArray(R"({"a":1})") << QByteArray("PUT") << ""
        << "" << QByteArray(R"({"a":)") << 400
        << QByteArray("{\n  \"error\" : \"Invalid data; couldn't parse JSON object, array, or value.\"\n}\n")
        << QByteArray(R"({"a":1})");
    QTest::newRow("empty body") << QByteArray() << QByteArray("PUT") << ""
                                << "" << QByteArray() << 400 << QByteArray("*") << QByteArray("null");
    QTest::newRow("key with a dot") << QByteArray() << QByteArray("PUT") << ""
                                    << "" << QByteArray(R"({"a.b":1})") << 400
                                    << QByteArray("{\n  \"error\" : \"Invalid data; couldn't parse key beginning at "
                                                  "1:3. Key value can't be empty or contain $ # [ ] / or .\"\n}\n")
                                    << QByteArray("null");
    QTest::newRow("post answers a name") << QByteArray() << QByteArray("POST") << ""
                                         << "" << QByteArray(R"({"v":1})") << 200 << QByteArray("*") << QByteArray("*");
}

void TestCloudDatabase::verbs() {
    QFETCH(QByteArray, setup);
    QFETCH(QByteArray, method);
    QFETCH(QString, sub);
    QFETCH(QString, query);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QByteArray, answer);
    QFETCH(QByteArray, after);

    const QString node = owner_.uid + QStringLiteral("/conformance/row%1").arg(++row_);
    if (!setup.isEmpty())
        QCOMPARE(send("PUT", node, {}, setup).status, 200);
    const auto r = send(method, sub.isEmpty() ? node : node + QLatin1Char('/') + sub, query, body);
    QCOMPARE(r.status, status);
    if (answer != "*")
        QCOMPARE(r.body, answer);
    if (status >= 400)
        QVERIFY2(QJsonDocument::fromJson(r.body).object().contains(QStringLiteral("error")), r.body.constData());
    if (method == "POST" && status == 200) {
        const QString name = r.object().value(QStringLiteral("name")).toString();
        QCOMPARE(name.size(), 20);
        QCOMPARE(send("GET", node + QLatin1Char('/') + name).body, QByteArray(R"({"v":1})"));
    }
    if (after != "*")
        QCOMPARE(send("GET", node).body, after);
}

void TestCloudDatabase::queries_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("answer");

    // Customers: c1 {type:"Client"}, c2 {type:"Fournisseur"}, c3 {type:"Fournisseur"}, c4 {name only}
    QTest::newRow("equalTo on an indexed child")
        << "orderBy=%22type%22&equalTo=%22Fournisseur%22" << 200
        << QByteArray(R"({"c2":{"due":20,"type":"Fournisseur"},"c3":{"due":5,"type":"Fournisseur"}})");
    QTest::newRow("equalTo with no match") << "orderBy=%22type%22&equalTo=%22Nobody%22" << 200 << QByteArray("{}");
    QTest::newRow("key order, first two")
        << "orderBy=%22$key%22&limitToFirst=2" << 200
        << QByteArray(R"({"c1":{"due":10,"type":"Client"},"c2":{"due":20,"type":"Fournisseur"}})");
    QTest::newRow("key order, last one") << "orderBy=%22$key%22&limitToLast=1" << 200
                                         << QByteArray(R"({"c4":{"name":"n"}})");
    QTest::newRow("key range") << "orderBy=%22$key%22&startAt=%22c2%22&endAt=%22c3%22" << 200
                               << QByteArray(
                                      R"({"c2":{"due":20,"type":"Fournisseur"},"c3":{"due":5,"type":"Fournisseur"}})");
    QTest::newRow("child order with limit: missing child sorts first")
        << "orderBy=%22type%22&limitToFirst=1" << 200 << QByteArray(R"({"c4":{"name":"n"}})");
    QTest::newRow("child order, startAt")
        << "orderBy=%22type%22&startAt=%22F%22" << 200
        << QByteArray(R"({"c2":{"due":20,"type":"Fournisseur"},"c3":{"due":5,"type":"Fournisseur"}})");
    QTest::newRow("child not indexed") << "orderBy=%22due%22&equalTo=5" << 400
                                       << QByteArray(
                                              "{\n  \"error\" : \"Index not defined, add \\\".indexOn\\\": "
                                              "\\\"due\\\", for path \\\"/OWNER/Customers\\\", to the rules\"\n}\n");
    QTest::newRow("value order not indexed") << "orderBy=%22$value%22" << 400 << QByteArray("*");
    QTest::newRow("limit without orderBy")
        << "limitToFirst=1" << 400
        << QByteArray("{\n  \"error\" : \"orderBy must be defined when other query parameters are defined\"\n}\n");
    QTest::newRow("orderBy not JSON") << "orderBy=type" << 400 << QByteArray("*");
    QTest::newRow("bad limit") << "orderBy=%22$key%22&limitToFirst=-2" << 400 << QByteArray("*");
}

void TestCloudDatabase::queries() {
    QFETCH(QString, query);
    QFETCH(int, status);
    QFETCH(QByteArray, answer);
    const QString node = owner_.uid + QStringLiteral("/Customers");
    QCOMPARE(send("PUT", node, {},
                  R"({"c1":{"type":"Client","due":10},"c2":{"type":"Fournisseur","due":20},)"
                  R"("c3":{"type":"Fournisseur","due":5},"c4":{"name":"n"}})")
                 .status,
             200);
    const auto r = send("GET", node, query);
    QCOMPARE(r.status, status);
    if (answer != "*")
        QCOMPARE(r.body, QByteArray(answer).replace("OWNER", owner_.uid.toUtf8()));
}

void TestCloudDatabase::pushKeysAreChronological() {
    const QString node = owner_.uid + QStringLiteral("/Sales Transition");
    QStringList names;
    for (int i = 0; i < 150; ++i) { // many land in the same millisecond
        const auto r = send("POST", node, {}, QByteArray("{\"i\":") + QByteArray::number(i) + "}");
        QCOMPARE(r.status, 200);
        names << r.object().value(QStringLiteral("name")).toString();
    }
    for (int i = 1; i < names.size(); ++i)
        QVERIFY2(names[i - 1].toLatin1() < names[i].toLatin1(), qPrintable(names[i - 1] + " !< " + names[i]));
    QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), names.size());
    const auto all = send("GET", node);
    QCOMPARE(all.status, 200);
    // The answer lists them in the order they were pushed.
    QStringList keys;
    const QByteArray text = all.body;
    int pos = 0;
    while ((pos = text.indexOf("\"-", pos)) >= 0) {
        keys << QString::fromLatin1(text.mid(pos + 1, 20));
        pos += 21;
    }
    QCOMPARE(keys, names);
}

void TestCloudDatabase::etagAndConditionalWrites() {
    const QString node = owner_.uid + QStringLiteral("/Personal Information/counter");
    const QMap<QByteArray, QByteArray> wantEtag{{"X-Firebase-ETag", "true"}};
    auto absent = send("GET", node, {}, {}, wantEtag);
    QCOMPARE(absent.body, QByteArray("null"));
    const QByteArray nullEtag = absent.headers.value("etag");
    QVERIFY(!nullEtag.isEmpty());

    // Create only if still absent.
    QCOMPARE(send("PUT", node, {}, "10", {{"if-match", nullEtag}}).status, 200);
    auto first = send("GET", node, {}, {}, wantEtag);
    QCOMPARE(first.body, QByteArray("10"));
    const QByteArray etag10 = first.headers.value("etag");
    QVERIFY(!etag10.isEmpty());
    QVERIFY(etag10 != nullEtag);

    QCOMPARE(send("PUT", node, {}, "11", {{"if-match", etag10}}).status, 200);
    // A stale ETag: refused, with the current value and its ETag, nothing written.
    auto stale = send("PUT", node, {}, "12", {{"if-match", etag10}});
    QCOMPARE(stale.status, 412);
    QCOMPARE(stale.body, QByteArray("11"));
    const QByteArray etag11 = stale.headers.value("etag");
    QVERIFY(!etag11.isEmpty() && etag11 != etag10);
    QCOMPARE(send("GET", node).body, QByteArray("11"));
    QCOMPARE(send("DELETE", node, {}, {}, {{"if-match", etag10}}).status, 412);
    QCOMPARE(send("DELETE", node, {}, {}, {{"if-match", etag11}}).status, 200);
    QCOMPARE(send("GET", node).body, QByteArray("null"));
    // Same value, same ETag.
    QCOMPARE(send("PUT", node, {}, "10").status, 200);
    QCOMPARE(send("GET", node, {}, {}, wantEtag).headers.value("etag"), etag10);
}

void TestCloudDatabase::concurrentPostsAllLand() {
    const QString node = owner_.uid + QStringLiteral("/Daily Transaction");
    QNetworkAccessManager nam;
    nam.setProxy(QNetworkProxy::NoProxy);
    QList<QNetworkReply*> replies;
    for (int i = 0; i < 40; ++i) {
        QNetworkRequest req(cloud_.dbUrl(node, owner_.idToken));
        req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        replies << nam.post(req, QByteArray("{\"n\":") + QByteArray::number(i) + "}");
    }
    for (auto* reply : replies) {
        if (!reply->isFinished())
            QVERIFY(QTest::qWaitFor([reply] { return reply->isFinished(); }, 20000));
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        reply->deleteLater();
    }
    const auto all = send("GET", node, QStringLiteral("shallow=true"));
    QCOMPARE(all.object().size(), 40);
}

void TestCloudDatabase::methodOverride() {
    const QString node = owner_.uid + QStringLiteral("/override");
    QCOMPARE(send("POST", node, {}, R"({"a":1})", {{"X-HTTP-Method-Override", "PUT"}}).status, 200);
    QCOMPARE(send("GET", node).body, QByteArray(R"({"a":1})"));
    QCOMPARE(send("POST", node, {}, {}, {{"X-HTTP-Method-Override", "DELETE"}}).status, 200);
    QCOMPARE(send("GET", node).body, QByteArray("null"));
}

void TestCloudDatabase::bodyLabelledAsFormIsStillJson() {
    // HTTP clients label a body without a content type as a form; it is JSON all the same,
    // whatever its size, and its text never counts as query parameters.
    const QString node = owner_.uid + QStringLiteral("/Products/big");
    const QByteArray big = "{\"note\":\"" + QByteArray(50000, 'x') + "\"}";
    const QMap<QByteArray, QByteArray> form{{"Content-Type", "application/x-www-form-urlencoded"}};
    QCOMPARE(cloud_.request("PUT", cloud_.dbUrl(node, owner_.idToken), big, form).status, 200);
    QCOMPARE(send("GET", node).body, big);
    const QByteArray smuggled = "[\"&auth=" + owner_.idToken.toLatin1() + "&\"]";
    QCOMPARE(cloud_.request("PUT", cloud_.dbUrl(node), smuggled, form).status, 401);
    QCOMPARE(send("GET", node).body, big);
}

void TestCloudDatabase::bulkMultiLocationPatch() {
    // An import writes thousands of records in one update.
    QJsonObject update;
    for (int i = 0; i < 5000; ++i)
        update.insert(QStringLiteral("Products/imp%1/stock").arg(i, 5, 10, QLatin1Char('0')), i);
    const auto r = cloud_.patch(cloud_.dbUrl(owner_.uid, owner_.idToken), QJsonDocument(update).toJson());
    QCOMPARE(r.status, 200);
    QCOMPARE(r.object().size(), 5000);
    QCOMPARE(send("GET", owner_.uid + "/Products/imp04999/stock").body, QByteArray("4999"));
    QCOMPARE(
        send("GET", owner_.uid + "/Products", "orderBy=%22$key%22&startAt=%22imp%22&endAt=%22imp~%22&limitToLast=1")
            .body,
        QByteArray("{\"imp04999\":{\"stock\":4999}}"));
    // Locations deeper than 32 keys are refused, in the update as in the address.
    QJsonObject deep;
    deep.insert(QString("a/").repeated(31) + "b", 1);
    QCOMPARE(cloud_.patch(cloud_.dbUrl(owner_.uid, owner_.idToken), QJsonDocument(deep).toJson()).status, 400);
    QCOMPARE(send("PUT", owner_.uid + QString("/a").repeated(32), {}, "1").status, 400);
}

QTEST_GUILESS_MAIN(TestCloudDatabase)
#include "tst_cloud_database.moc"
