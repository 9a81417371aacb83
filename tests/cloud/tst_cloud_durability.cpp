// Every acknowledged write survives kill -9 of the server.
#include "cloud_fixture.h"

#include <QNetworkProxy>
#include <QtTest>

class TestCloudDurability : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void acknowledgedWritesSurviveKill();
    void writesInFlightDuringKill();

private:
    CloudFixture cloud_;
    CloudFixture::Account owner_;
};

void TestCloudDurability::initTestCase() {
    QVERIFY2(cloud_.start(), qPrintable(cloud_.errorString()));
    owner_ = cloud_.createAccount();
    QVERIFY(owner_.valid());
}

void TestCloudDurability::cleanupTestCase() {
    cloud_.stop();
}

void TestCloudDurability::acknowledgedWritesSurviveKill() {
    const QString shop = owner_.uid;
    QMap<QString, QByteArray> expected; // path -> value
    for (int i = 0; i < 60; ++i) {
        const QByteArray value =
            QStringLiteral(R"({"name":"Produit %1","stock":%1,"price":%2.5})").arg(i).arg(i * 100).toUtf8();
        const auto r = cloud_.post(cloud_.dbUrl(shop + "/Products", owner_.idToken), value);
        QCOMPARE(r.status, 200);
        expected.insert(shop + "/Products/" + r.object().value("name").toString(), value);
    }
    const QString first = expected.firstKey();
    QCOMPARE(cloud_.patch(cloud_.dbUrl(first, owner_.idToken), R"({"stock":999})").status, 200);
    QCOMPARE(
        cloud_.put(cloud_.dbUrl(shop + "/Personal Information", owner_.idToken), R"({"saleInvoiceCounter":42})").status,
        200);
    const QString removed = expected.lastKey();
    QCOMPARE(cloud_.del(cloud_.dbUrl(removed, owner_.idToken)).status, 200);
    expected.remove(removed);
    const auto before = cloud_.get(cloud_.dbUrl(shop, owner_.idToken));
    QCOMPARE(before.status, 200);

    cloud_.kill();
    QVERIFY2(cloud_.restart(), qPrintable(cloud_.errorString()));

    // The same account, the same token (the signing key lives in the data folder), the same data.
    QVERIFY(cloud_.signIn(owner_.email, "secret123").valid());
    const auto after = cloud_.get(cloud_.dbUrl(shop, owner_.idToken));
    QCOMPARE(after.status, 200);
    QCOMPARE(after.body, before.body);
    QCOMPARE(cloud_.get(cloud_.dbUrl(first + "/stock", owner_.idToken)).body, QByteArray("999"));
    QCOMPARE(cloud_.get(cloud_.dbUrl(removed, owner_.idToken)).body, QByteArray("null"));
    QCOMPARE(cloud_.get(cloud_.dbUrl(shop + "/Personal Information/saleInvoiceCounter", owner_.idToken)).body,
             QByteArray("42"));
}

void TestCloudDurability::writesInFlightDuringKill() {
    const QString node = owner_.uid + "/Sales Transition";
    QNetworkAccessManager nam;
    nam.setProxy(QNetworkProxy::NoProxy);
    QList<QNetworkReply*> replies;
    for (int i = 0; i < 300; ++i) {
        QNetworkRequest req(cloud_.dbUrl(node, owner_.idToken));
        req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        replies << nam.post(req, QByteArray("{\"n\":") + QByteArray::number(i) + "}");
    }
    auto finished = [&] {
        int n = 0;
        for (auto* r : replies)
            n += r->isFinished() ? 1 : 0;
        return n;
    };
    QVERIFY(QTest::qWaitFor([&] { return finished() >= 40; }, 30000));
    cloud_.kill();
    QVERIFY(QTest::qWaitFor([&] { return finished() == replies.size(); }, 30000));
    QStringList acknowledged;
    for (auto* r : replies) {
        if (r->error() == QNetworkReply::NoError &&
            r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200)
            acknowledged << QJsonDocument::fromJson(r->readAll()).object().value("name").toString();
        r->deleteLater();
    }
    QVERIFY(acknowledged.size() >= 40);
    QVERIFY2(cloud_.restart(), qPrintable(cloud_.errorString()));
    const QJsonObject stored = cloud_.get(cloud_.dbUrl(node, owner_.idToken)).object();
    for (const QString& key : acknowledged)
        QVERIFY2(stored.contains(key), qPrintable("lost acknowledged write " + key));
}

QTEST_GUILESS_MAIN(TestCloudDurability)
#include "tst_cloud_durability.moc"
