// Many writers at once: every request is answered, and every acknowledged write is
// on disk (kept through kill -9), whether it was committed alone or with others.
#include "cloud_fixture.h"
#include "raw_http.h"

#include <QtTest>
#include <atomic>
#include <thread>
#include <vector>

// Runs many threads that write to the database at the same moment, counts the answers, then kills
// the service, restarts it and reads the values back. Each thread has its own product and sends
// its writes one after the other, so the value expected at the end is known. The threads share two
// atomic counters and make no test checks themselves; these follow on the main thread after the
// joins.
class TestCloudConcurrentWrites : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY2(cloud_.start(), qPrintable(cloud_.errorString()));
        owner_ = cloud_.createAccount();
        QVERIFY(owner_.valid());
    }
    void cleanupTestCase() { cloud_.stop(); }

    void everyWriterAnsweredAndKept_data() {
        QTest::addColumn<int>("writers");
        QTest::addColumn<QByteArray>("method");
        QTest::newRow("64 writers, PATCH") << 64 << QByteArray("PATCH");
        QTest::newRow("64 writers, PUT") << 64 << QByteArray("PUT");
        QTest::newRow("8 writers, PATCH") << 8 << QByteArray("PATCH");
    }

    void everyWriterAnsweredAndKept() {
        QFETCH(int, writers);
        QFETCH(QByteArray, method);
        const int rounds = 5;
        const QString shop = owner_.uid;
        const QByteArray tag = QTest::currentDataTag();
        std::atomic<int> ok{0}, other{0};
        std::vector<std::thread> threads;
        // w is captured by value because the loop goes on changing it while the threads run; the
        // rest is captured by reference and outlives them.
        for (int w = 0; w < writers; ++w)
            threads.emplace_back([&, w] {
                for (int i = 0; i < rounds; ++i) {
                    const QUrl url = cloud_.dbUrl(shop + "/Products/w" + QString::number(w), owner_.idToken);
                    // PATCH changes the stock alone, while PUT replaces the whole product and so
                    // sends its other field too.
                    const QByteArray body = method == "PATCH"
                                                ? "{\"stock\":" + QByteArray::number(i) + "}"
                                                : "{\"stock\":" + QByteArray::number(i) + ",\"by\":\"" + tag + "\"}";
                    const QByteArray request = method + " " +
                                               url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority) +
                                               " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                                               "Content-Type: application/json\r\nContent-Length: " +
                                               QByteArray::number(body.size()) + "\r\n\r\n" + body;
                    int fd = rawhttp::connectTo(cloud_.databaseUrl());
                    // A failed connection or send stops the chain, and whatever is not a 200
                    // counts in other.
                    bool answered = fd >= 0 && rawhttp::sendAll(fd, request) &&
                                    rawhttp::statusOf(rawhttp::readFor(fd, 20000)) == 200;
                    if (fd >= 0)
                        ::close(fd);
                    ++(answered ? ok : other);
                }
            });
        // The counters are complete, and the locals the threads refer to may go, once all have
        // joined.
        for (auto& t : threads)
            t.join();
        QCOMPARE(other.load(), 0);
        // With 64 writers and 5 rounds, 320 writes must be acknowledged.
        QCOMPARE(ok.load(), writers * rounds);

        // Killed after the last answer, so every write checked below had been acknowledged.
        cloud_.kill();
        QVERIFY2(cloud_.restart(), qPrintable(cloud_.errorString()));
        for (int w = 0; w < writers; ++w) {
            const auto r =
                cloud_.get(cloud_.dbUrl(shop + "/Products/w" + QString::number(w) + "/stock", owner_.idToken));
            QCOMPARE(r.status, 200);
            // Rounds count from 0 and a writer waits for one answer before its next write, so the
            // last stock is 4.
            QCOMPARE(r.body, QByteArray::number(rounds - 1));
        }
    }

private:
    CloudFixture cloud_;
    CloudFixture::Account owner_;
};

QTEST_GUILESS_MAIN(TestCloudConcurrentWrites)
#include "tst_cloud_concurrent_writes.moc"
