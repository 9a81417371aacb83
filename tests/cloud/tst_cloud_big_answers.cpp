// Big answers are sent piece by piece from the stored records: byte for byte the text
// the database answers whole (the ETag path still builds it whole), with the same headers.
#include "cloud_fixture.h"

#include <QtTest>

// Starts the cloud service with one account, stores over a mebibyte of JSON under that account's
// node and reads it back twice, once plainly and once with the ETag request header. The two bodies
// and the headers compared must agree. The data rows choose where the value is written and where
// it is read. Service and account last from initTestCase to cleanupTestCase, so what one row
// stored is still there for the next.
class TestCloudBigAnswers : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY2(cloud_.start(), qPrintable(cloud_.errorString()));
        owner_ = cloud_.createAccount();
        QVERIFY(owner_.valid());
    }
    void cleanupTestCase() { cloud_.stop(); }

    void sameTextAsWhole_data() {
        QTest::addColumn<QString>("node");
        QTest::addColumn<QString>("read");
        QTest::addColumn<QByteArray>("value");
        QByteArray records = "{";
        QByteArray list = "[";
        for (int i = 0; i < 16000; ++i) {
            // With five-digit numbers a record takes 74 bytes, which brings 16000 of them past the
            // size check below. The é is two bytes in UTF-8, so a length counted in characters
            // would come out too small.
            const QByteArray rec = QStringLiteral(R"({"name":"Produit é %1","stock":%1,"price":%2.5,"tags":["a","b"]})")
                                       .arg(i)
                                       .arg(i * 3)
                                       .toUtf8();
            records += (i ? "," : "") + QByteArray("\"-Nk") + QByteArray::number(100000 + i) + "\":" + rec;
            list += (i ? "," : "") + rec;
        }
        records += "}";
        list += "]";
        QTest::newRow("records") << "Sales Transition"
                                 << "Sales Transition" << records;
        QTest::newRow("index keys: an array") << "Products"
                                              << "Products" << list;
        QTest::newRow("the shop above its lists") << "Customers"
                                                  << "" << records;
    }

    void sameTextAsWhole() {
        QFETCH(QString, node);
        QFETCH(QString, read);
        QFETCH(QByteArray, value);
        const QString shop = owner_.uid;
        QCOMPARE(cloud_.put(cloud_.dbUrl(shop + "/" + node, owner_.idToken), value).status, 200);
        // An empty read means the account's own node, whose answer also holds what earlier rows
        // left beside this one.
        const QString at = read.isEmpty() ? shop : shop + "/" + read;
        const auto streamed = cloud_.get(cloud_.dbUrl(at, owner_.idToken));
        const auto whole = cloud_.request("GET", cloud_.dbUrl(at, owner_.idToken), {}, {{"X-Firebase-ETag", "true"}});
        QCOMPARE(streamed.status, 200);
        QCOMPARE(whole.status, 200);
        QVERIFY(streamed.body.size() > (1 << 20));
        QVERIFY(streamed.body == whole.body);
        QCOMPARE(streamed.headers.value("content-type"), whole.headers.value("content-type"));
        QCOMPARE(streamed.headers.value("cache-control"), whole.headers.value("cache-control"));
        QCOMPARE(streamed.headers.value("content-length"), QByteArray::number(streamed.body.size()));
        // A text cut short or joined wrongly would not parse, and fromJson then gives a null
        // document.
        QVERIFY(!QJsonDocument::fromJson(streamed.body).isNull());
    }

private:
    CloudFixture cloud_;
    CloudFixture::Account owner_;
};

QTEST_GUILESS_MAIN(TestCloudBigAnswers)
#include "tst_cloud_big_answers.moc"
