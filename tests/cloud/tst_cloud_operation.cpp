// Running tindrel-cloud: command line, printed addresses, seed file, clean stop.
#include "cloud_fixture.h"
#include "raw_http.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <vector>

class TestCloudOperation : public QObject {
    Q_OBJECT

private slots:
    void badCommandLines_data();
    void badCommandLines();
    void help();
    void printsAddressesAndStopsCleanly_data();
    void printsAddressesAndStopsCleanly();
    void stopsWhileClientsHoldConnections();
    void seedFillsOnlyMissingNodes();
    void secondServerOnTheSamePortsIsRefused();
    void secondServerOnTheSameDataFolderIsRefused();

private:
    static QString bin() { return qEnvironmentVariable("TINDREL_CLOUD_BIN"); }
    static QStringList startOnFreePorts(QProcess& p, const QString& data);
};

// Starts the server on free ports and returns the lines it printed up to "ready" (none if it
// did not get there).
QStringList TestCloudOperation::startOnFreePorts(QProcess& p, const QString& data) {
    p.start(bin(),
            {"--data", data, "--db-port", "0", "--auth-port", "0", "--storage-port", "0", "--account-port", "0"});
    if (!p.waitForStarted(10000))
        return {};
    QStringList lines;
    const bool ready = QTest::qWaitFor(
        [&] {
            p.waitForReadyRead(50);
            while (p.canReadLine())
                lines << QString::fromUtf8(p.readLine()).trimmed();
            return lines.contains("ready");
        },
        20000);
    return ready ? lines : QStringList();
}

void TestCloudOperation::badCommandLines_data() {
    QTest::addColumn<QStringList>("args");
    QTest::newRow("no data folder") << QStringList{"--db-port", "0"};
    QTest::newRow("unknown option") << QStringList{"--data", "x", "--frobnicate"};
    QTest::newRow("port out of range") << QStringList{"--data", "x", "--db-port", "70000"};
    QTest::newRow("port not a number") << QStringList{"--data", "x", "--auth-port", "abc"};
    QTest::newRow("missing value") << QStringList{"--data"};
    QTest::newRow("zero body cap") << QStringList{"--data", "x", "--max-body", "0"};
}

void TestCloudOperation::badCommandLines() {
    QFETCH(QStringList, args);
    QTemporaryDir dir;
    QProcess p;
    p.setWorkingDirectory(dir.path());
    p.start(bin(), args);
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 2);
    QVERIFY(!p.readAllStandardError().isEmpty());
    QVERIFY(!p.readAllStandardOutput().contains("ready"));
}

void TestCloudOperation::help() {
    QProcess p;
    p.start(bin(), {"--help"});
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitCode(), 0);
    const QByteArray out = p.readAllStandardOutput();
    for (const char* option : {"--data", "--host", "--db-port", "--auth-port", "--storage-port", "--account-port",
                               "--seed", "--test-mode", "--max-body"})
        QVERIFY2(out.contains(option), option);
}

void TestCloudOperation::printsAddressesAndStopsCleanly_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void TestCloudOperation::printsAddressesAndStopsCleanly() {
    QFETCH(int, signal);
    QTemporaryDir dir;
    QProcess p;
    const QStringList lines = startOnFreePorts(p, dir.path() + "/data");
    QCOMPARE(lines.size(), 5);
    const QStringList names{"database", "auth", "storage", "accounts"};
    const QRegularExpression address("^(\\w+) http://127\\.0\\.0\\.1:(\\d+)$");
    for (int i = 0; i < 4; ++i) {
        const auto m = address.match(lines[i]);
        QVERIFY2(m.hasMatch(), qPrintable(lines[i]));
        QCOMPARE(m.captured(1), names[i]);
        QVERIFY(m.captured(2).toInt() > 0);
    }
    QCOMPARE(lines[4], QString("ready"));
    // Open a kept-alive connection first: the stop must not wait for it.
    CloudFixture client;
    const QUrl version(QString(lines[0]).section(' ', 1) + "/version.json");
    QCOMPARE(client.get(version).status, 200);
    ::kill(pid_t(p.processId()), signal);
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
}

void TestCloudOperation::stopsWhileClientsHoldConnections() {
    QTemporaryDir dir;
    QProcess p;
    const QStringList lines = startOnFreePorts(p, dir.path() + "/data");
    QCOMPARE(lines.size(), 5);
    const QUrl database(lines[0].section(' ', 1)), auth(lines[1].section(' ', 1));
    // Clients holding connections without a whole request: each keeps a worker until its
    // time-out, and the stop must not wait for them.
    struct Held {
        std::vector<int> fds;
        ~Held() {
            for (int fd : fds)
                ::close(fd);
        }
    } held;
    const QByteArray unfinishedHead = "GET /version.json HTTP/1.1\r\nHost: x\r\n";
    const QByteArray unfinishedBody = "PUT /x.json HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n{\"a\"";
    for (int i = 0; i < 60; ++i) {
        const int silent = rawhttp::connectTo(i % 2 ? database : auth);
        const int head = rawhttp::connectTo(database);
        const int body = rawhttp::connectTo(database);
        for (int fd : {silent, head, body}) {
            QVERIFY(fd >= 0);
            held.fds.push_back(fd);
        }
        QVERIFY(rawhttp::sendAll(head, unfinishedHead));
        QVERIFY(rawhttp::sendAll(body, unfinishedBody));
    }
    // Meanwhile another client is served.
    CloudFixture client;
    QCOMPARE(client.get(QUrl(database.toString() + "/version.json")).status, 200);
    ::kill(pid_t(p.processId()), SIGTERM);
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
}

void TestCloudOperation::seedFillsOnlyMissingNodes() {
    QTemporaryDir seedDir;
    const QString seed = seedDir.filePath("seed.json");
    QFile f(seed);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("{\"version\":{\"versionName\":\"1.2.0\",\"url\":\"https://example.test/"
            "dl\"},\"config\":{\"poweredBy\":\"Tindrel\"}}");
    f.close();
    CloudFixture cloud;
    QVERIFY2(cloud.start({"--seed", seed}), qPrintable(cloud.errorString()));
    QCOMPARE(cloud.get(cloud.dbUrl("config/poweredBy")).body, QByteArray("\"Tindrel\""));
    QCOMPARE(cloud.get(cloud.dbUrl("version")).body,
             QByteArray("{\"url\":\"https://example.test/dl\",\"versionName\":\"1.2.0\"}"));
    // Data written since is kept when the same seed is given again.
    cloud.stop();
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("{\"version\":{\"versionName\":\"9.9.9\"},\"config\":{\"poweredBy\":\"Other\"}}");
    f.close();
    QVERIFY(cloud.restart());
    QCOMPARE(cloud.get(cloud.dbUrl("config/poweredBy")).body, QByteArray("\"Tindrel\""));
    cloud.stop();
    // A broken seed file stops the start with an error.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("{not json");
    f.close();
    QVERIFY(!cloud.restart());
}

void TestCloudOperation::secondServerOnTheSamePortsIsRefused() {
    CloudFixture first;
    QVERIFY2(first.start(), qPrintable(first.errorString()));
    QVERIFY(first.adminPut("version", R"({"versionName":"1.0.0"})"));
    QTemporaryDir dir;
    QProcess second;
    second.start(bin(), {"--data", dir.path() + "/data", "--db-port", QString::number(first.databaseUrl().port()),
                         "--auth-port", QString::number(first.authUrl().port()), "--storage-port",
                         QString::number(first.storageUrl().port()), "--account-port",
                         QString::number(first.accountsUrl().port())});
    QVERIFY(second.waitForStarted(10000));
    const bool ended = second.waitForFinished(10000);
    if (!ended) {
        second.kill();
        second.waitForFinished(5000);
    }
    QVERIFY2(ended, "a second server ran on ports in use");
    QCOMPARE(second.exitCode(), 1);
    const QString error = QString::fromUtf8(second.readAllStandardError());
    QVERIFY2(error.contains(QString::number(first.databaseUrl().port())) && error.contains("in use"),
             qPrintable(error));
    QVERIFY(!second.readAllStandardOutput().contains("ready"));
    // The first one still answers every request.
    for (int i = 0; i < 20; ++i)
        QCOMPARE(first.get(first.dbUrl("version/versionName")).body, QByteArray("\"1.0.0\""));
}

void TestCloudOperation::secondServerOnTheSameDataFolderIsRefused() {
    // Each server keeps the tree in memory: a second one on the same files would
    // answer from a copy that the first one's writes never reach.
    CloudFixture first;
    QVERIFY2(first.start(), qPrintable(first.errorString()));
    QProcess second;
    second.start(bin(), {"--data", first.dataDir(), "--db-port", "0", "--auth-port", "0", "--storage-port", "0",
                         "--account-port", "0"});
    QVERIFY(second.waitForStarted(10000));
    const bool ended = second.waitForFinished(10000);
    if (!ended) {
        second.kill();
        second.waitForFinished(5000);
    }
    QVERIFY2(ended, "a second server ran on a data folder in use");
    QCOMPARE(second.exitCode(), 1);
    const QString error = QString::fromUtf8(second.readAllStandardError());
    QVERIFY2(error.contains(first.dataDir()) && error.contains("in use"), qPrintable(error));
    // Once the first one is stopped, the folder is free again.
    first.stop();
    QVERIFY2(first.restart(), qPrintable(first.errorString()));
}

QTEST_GUILESS_MAIN(TestCloudOperation)
#include "tst_cloud_operation.moc"
