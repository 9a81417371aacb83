// Access rules: who may read and write which part of the database.
#include "cloud_fixture.h"

#include <QtTest>

class TestCloudRules : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void access_data();
    void access();
    void refusedMultiLocationWriteStoresNothing();
    void expiredTokenRefused();
    void tamperedTokens_data();
    void tamperedTokens();

private:
    QString token(const QString& who) const;
    QString expand(QString text) const;
    CloudFixture cloud_;
    CloudFixture::Account ownerA_, ownerB_, subA_;
};

void TestCloudRules::initTestCase() {
    QVERIFY2(cloud_.start(), qPrintable(cloud_.errorString()));
    ownerA_ = cloud_.createAccount();
    ownerB_ = cloud_.createAccount();
    subA_ = cloud_.createAccount();
    QVERIFY(ownerA_.valid() && ownerB_.valid() && subA_.valid());
    auto put = [&](const CloudFixture::Account& who, const QString& path, const QByteArray& body) {
        return cloud_.put(cloud_.dbUrl(path, who.idToken), body).status;
    };
    QCOMPARE(put(ownerA_, ownerA_.uid + "/Products/p1", R"({"name":"Riz","stock":4})"), 200);
    QCOMPARE(put(ownerB_, ownerB_.uid + "/Products/q1", R"({"name":"Mil"})"), 200);
    const QByteArray role = QStringLiteral(R"({"email":"%1","userUid":"%2","databaseId":"%3","userTitle":"Caisse"})")
                                .arg(subA_.email, subA_.uid, ownerA_.uid)
                                .toUtf8();
    QCOMPARE(put(ownerA_, ownerA_.uid + "/User Role/r1", role), 200);
    QCOMPARE(put(ownerA_, "Admin Panel/User Role/r1", role), 200);
    QVERIFY(cloud_.restart()); // tokens stay valid: the key belongs to the data folder
}

void TestCloudRules::cleanupTestCase() {
    cloud_.stop();
}

QString TestCloudRules::token(const QString& who) const {
    if (who == "A")
        return ownerA_.idToken;
    if (who == "B")
        return ownerB_.idToken;
    if (who == "S")
        return subA_.idToken;
    return {};
}

QString TestCloudRules::expand(QString text) const {
    return text.replace("{A}", ownerA_.uid)
        .replace("{B}", ownerB_.uid)
        .replace("{S}", subA_.uid)
        .replace("{SemailUpper}", subA_.email.toUpper())
        .replace("{Semail}", subA_.email)
        .replace("{Aemail}", ownerA_.email);
}

void TestCloudRules::access_data() {
    QTest::addColumn<QString>("who"); // A, B: shop owners; S: sub-user of A; "": no token
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("query"); // unencoded JSON values, encoded by the test
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");

    QTest::newRow("owner reads own shop") << "A" << QByteArray("GET") << "{A}/Products"
                                          << "" << QByteArray() << 200;
    QTest::newRow("owner writes own shop") << "A" << QByteArray("PATCH") << "{A}/Products/p1"
                                           << "" << QByteArray(R"({"stock":5})") << 200;
    QTest::newRow("other owner cannot read") << "B" << QByteArray("GET") << "{A}/Products"
                                             << "" << QByteArray() << 401;
    QTest::newRow("other owner cannot write") << "B" << QByteArray("PUT") << "{A}/Products/x"
                                              << "" << QByteArray("1") << 401;
    QTest::newRow("other owner cannot delete") << "B" << QByteArray("DELETE") << "{A}/Products/p1"
                                               << "" << QByteArray() << 401;
    QTest::newRow("sub-user reads owner's shop") << "S" << QByteArray("GET") << "{A}/Products/p1"
                                                 << "" << QByteArray() << 200;
    QTest::newRow("sub-user writes owner's lists") << "S" << QByteArray("POST") << "{A}/Sales Transition"
                                                   << "" << QByteArray(R"({"total":5})") << 200;
    QTest::newRow("sub-user cannot reach another shop") << "S" << QByteArray("GET") << "{B}/Products"
                                                        << "" << QByteArray() << 401;
    QTest::newRow("sub-user has no shop of its own data") << "S" << QByteArray("GET") << "{S}/Products"
                                                          << "" << QByteArray() << 200;
    QTest::newRow("sub-user cannot manage roles") << "S" << QByteArray("PUT") << "{A}/User Role/r2"
                                                  << "" << QByteArray(R"({"userUid":"x"})") << 401;
    QTest::newRow("sub-user cannot replace the shop") << "S" << QByteArray("PUT") << "{A}"
                                                      << "" << QByteArray(R"({"a":1})") << 401;
    QTest::newRow("no token: shop refused") << "" << QByteArray("GET") << "{A}/Products"
                                            << "" << QByteArray() << 401;
    QTest::newRow("no token: write refused") << "" << QByteArray("PUT") << "{A}/Products/x"
                                             << "" << QByteArray("1") << 401;
    QTest::newRow("root read refused") << "A" << QByteArray("GET") << ""
                                       << "" << QByteArray() << 401;
    QTest::newRow("version readable by anyone") << "" << QByteArray("GET") << "version"
                                                << "" << QByteArray() << 200;
    QTest::newRow("config readable by anyone") << "" << QByteArray("GET") << "config"
                                               << "" << QByteArray() << 200;
    QTest::newRow("version not writable") << "A" << QByteArray("PUT") << "version"
                                          << "" << QByteArray(R"({"versionName":"9"})") << 401;
    QTest::newRow("role index not listed whole") << "A" << QByteArray("GET") << "Admin Panel/User Role"
                                                 << "" << QByteArray() << 401;
    QTest::newRow("role index: own e-mail") << "S" << QByteArray("GET") << "Admin Panel/User Role"
                                            << "orderBy=\"email\"&equalTo=\"{Semail}\"" << QByteArray() << 200;
    QTest::newRow("role index: own e-mail, other letter case")
        << "S" << QByteArray("GET") << "Admin Panel/User Role"
        << "orderBy=\"email\"&equalTo=\"{SemailUpper}\"" << QByteArray() << 200;
    QTest::newRow("role index: someone else's e-mail")
        << "B" << QByteArray("GET") << "Admin Panel/User Role"
        << "orderBy=\"email\"&equalTo=\"{Semail}\"" << QByteArray() << 401;
    QTest::newRow("role index: own shop's roles") << "A" << QByteArray("GET") << "Admin Panel/User Role"
                                                  << "orderBy=\"databaseId\"&equalTo=\"{A}\"" << QByteArray() << 200;
    QTest::newRow("role index: another shop's roles")
        << "B" << QByteArray("GET") << "Admin Panel/User Role"
        << "orderBy=\"databaseId\"&equalTo=\"{A}\"" << QByteArray() << 401;
    QTest::newRow("role index: no token") << "" << QByteArray("GET") << "Admin Panel/User Role"
                                          << "orderBy=\"email\"&equalTo=\"{Semail}\"" << QByteArray() << 401;
    QTest::newRow("role index: one entry not readable") << "A" << QByteArray("GET") << "Admin Panel/User Role/r1"
                                                        << "" << QByteArray() << 401;
    QTest::newRow("role entry: owner adds own")
        << "A" << QByteArray("POST") << "Admin Panel/User Role"
        << "" << QByteArray(R"({"email":"n@x.test","databaseId":"{A}"})") << 200;
    QTest::newRow("role entry: naming another owner")
        << "B" << QByteArray("POST") << "Admin Panel/User Role"
        << "" << QByteArray(R"({"email":"n@x.test","databaseId":"{A}"})") << 401;
    QTest::newRow("role entry: owner edits own") << "A" << QByteArray("PATCH") << "Admin Panel/User Role/r1"
                                                 << "" << QByteArray(R"({"userTitle":"Chef"})") << 200;
    QTest::newRow("role entry: other owner edits") << "B" << QByteArray("PATCH") << "Admin Panel/User Role/r1"
                                                   << "" << QByteArray(R"({"userTitle":"X"})") << 401;
    QTest::newRow("role entry: other owner takes it over") << "B" << QByteArray("PATCH") << "Admin Panel/User Role/r1"
                                                           << "" << QByteArray(R"({"databaseId":"{B}"})") << 401;
    QTest::newRow("role entry: other owner deletes") << "B" << QByteArray("DELETE") << "Admin Panel/User Role/r1"
                                                     << "" << QByteArray() << 401;
    QTest::newRow("role entry: owner gives it away") << "A" << QByteArray("PATCH") << "Admin Panel/User Role/r1"
                                                     << "" << QByteArray(R"({"databaseId":"{B}"})") << 401;
    QTest::newRow("seller list: new entry") << "A" << QByteArray("POST") << "Admin Panel/Seller List"
                                            << "" << QByteArray(R"({"userId":"{A}"})") << 200;
    QTest::newRow("seller list: new entry by field") << "B" << QByteArray("PUT") << "Admin Panel/Seller List/byfield/userId" << "" << QByteArray(R"("{B}")") << 200;
    QTest::newRow("seller list: existing entry not changed") << "B" << QByteArray("PUT") << "Admin Panel/Seller List/byfield/userId" << "" << QByteArray(R"("x")") << 401;
    QTest::newRow("seller list: existing entry not removed") << "B" << QByteArray("DELETE") << "Admin Panel/Seller List/byfield" << "" << QByteArray() << 401;
    QTest::newRow("seller list: no token") << "" << QByteArray("POST") << "Admin Panel/Seller List"
                                           << "" << QByteArray(R"({"userId":"x"})") << 401;
    QTest::newRow("seller list: not readable") << "A" << QByteArray("GET") << "Admin Panel/Seller List"
                                               << "" << QByteArray() << 401;
    QTest::newRow("seller list: not replaced whole") << "A" << QByteArray("PUT") << "Admin Panel/Seller List"
                                                     << "" << QByteArray(R"({"k":{"a":1}})") << 401;
}

void TestCloudRules::access() {
    QFETCH(QString, who);
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QString, query);
    QFETCH(QByteArray, body);
    QFETCH(int, status);

    QUrl url = cloud_.dbUrl(expand(path), token(who));
    if (!query.isEmpty()) {
        QString q = url.query(QUrl::FullyEncoded);
        for (const QString& item : expand(query).split('&')) {
            const int eq = item.indexOf('=');
            q += (q.isEmpty() ? "" : "&") + item.left(eq) + '=' +
                 QString::fromLatin1(QUrl::toPercentEncoding(item.mid(eq + 1)));
        }
        url.setQuery(q, QUrl::StrictMode);
    }
    const auto r = cloud_.request(method, url, expand(QString::fromUtf8(body)).toUtf8());
    QCOMPARE(r.status, status);
    if (status == 401)
        QCOMPARE(r.body, QByteArray("{\n  \"error\" : \"Permission denied\"\n}\n"));
}

void TestCloudRules::refusedMultiLocationWriteStoresNothing() {
    // One refused location refuses the whole update.
    const QByteArray body = expand(R"({"{A}/Products/new1":{"n":1},"{B}/Products/new2":{"n":2}})").toUtf8();
    QCOMPARE(cloud_.patch(cloud_.dbUrl("", ownerA_.idToken), body).status, 401);
    QCOMPARE(cloud_.get(cloud_.dbUrl(ownerA_.uid + "/Products/new1", ownerA_.idToken)).body, QByteArray("null"));
    QCOMPARE(cloud_.get(cloud_.dbUrl(ownerB_.uid + "/Products/new2", ownerB_.idToken)).body, QByteArray("null"));
    // The same update within one's own shop goes through.
    const QByteArray own = expand(R"({"{A}/Products/new1":{"n":1},"{A}/Customers/c9":{"n":2}})").toUtf8();
    QCOMPARE(cloud_.patch(cloud_.dbUrl("", ownerA_.idToken), own).status, 200);
}

void TestCloudRules::expiredTokenRefused() {
    const QUrl url = cloud_.dbUrl(ownerA_.uid + "/Products", ownerA_.idToken);
    QCOMPARE(cloud_.get(url).status, 200);
    QVERIFY(cloud_.setClockOffset(3601 * 1000));
    const auto r = cloud_.get(url);
    QVERIFY(cloud_.setClockOffset(0));
    QCOMPARE(r.status, 401);
    QCOMPARE(cloud_.get(url).status, 200);
}

void TestCloudRules::tamperedTokens_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("signature changed") << "signature";
    QTest::newRow("claims swapped to another user") << "claims";
    QTest::newRow("unsigned") << "none";
    QTest::newRow("garbage") << "garbage";
}

void TestCloudRules::tamperedTokens() {
    QFETCH(QString, kind);
    const QStringList a = ownerA_.idToken.split('.');
    const QStringList b = ownerB_.idToken.split('.');
    QCOMPARE(a.size(), 3);
    QString forged;
    if (kind == "signature") {
        QString sig = a[2];
        sig[5] = sig[5] == 'A' ? 'B' : 'A';
        forged = a[0] + '.' + a[1] + '.' + sig;
    } else if (kind == "claims") {
        forged = a[0] + '.' + b[1] + '.' + a[2]; // B's claims under A's signature
    } else if (kind == "none") {
        const QByteArray header = QByteArray(R"({"alg":"none","typ":"JWT"})")
                                      .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
        forged = QString::fromLatin1(header) + '.' + a[1] + '.';
    } else {
        forged = "not-a-token";
    }
    const auto own = cloud_.get(cloud_.dbUrl(ownerA_.uid + "/Products", forged));
    QCOMPARE(own.status, 401);
    const auto other = cloud_.get(cloud_.dbUrl(ownerB_.uid + "/Products", forged));
    QCOMPARE(other.status, 401);
}

QTEST_GUILESS_MAIN(TestCloudRules)
#include "tst_cloud_rules.moc"
