// Data safety: a damaged database is refused at start unless told otherwise, rolling
// snapshots are kept and one can be put back, and a full disk is told apart from a fault.
#include "cloud_fixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>
#include <sqlite3.h>

namespace {

QString bin() {
    return qEnvironmentVariable("TINDREL_CLOUD_BIN");
}

// A tindrel-cloud run by hand on a given data folder, for starts the fixture does not
// offer (other options on the same folder).
struct Run {
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    QUrl database, storage;
    bool ready = false;
    QByteArray errors;

    Run(const QString& dataDir, const QStringList& extra) {
        process->start(bin(), QStringList{"--data", dataDir, "--db-port", "0", "--auth-port", "0", "--storage-port",
                                          "0", "--account-port", "0", "--test-mode"} +
                                  extra);
        if (!process->waitForStarted(10000))
            return;
        QDeadlineTimer deadline(20000);
        while (!ready && !deadline.hasExpired() && process->state() == QProcess::Running) {
            process->waitForReadyRead(100);
            while (process->canReadLine()) {
                const QByteArray line = process->readLine().trimmed();
                ready |= line == "ready";
                if (line.startsWith("database "))
                    database = QUrl(QString::fromLatin1(line.mid(9)));
                if (line.startsWith("storage "))
                    storage = QUrl(QString::fromLatin1(line.mid(8)));
            }
        }
        if (!ready) {
            process->waitForFinished(10000);
            errors = process->readAllStandardError();
        }
    }
    ~Run() {
        if (process->state() != QProcess::NotRunning) {
            process->terminate();
            process->waitForFinished(10000);
        }
    }
    QUrl url(const QString& path) const {
        QUrl u = database;
        u.setPath("/" + path + ".json");
        return u;
    }
};

// Runs tindrel-cloud to its end (a restore); its exit code and output.
int runToEnd(const QStringList& args, QByteArray* out = nullptr) {
    QProcess p;
    p.start(bin(), args);
    if (!p.waitForFinished(30000))
        return -1;
    if (out)
        *out = p.readAllStandardOutput() + p.readAllStandardError();
    return p.exitCode();
}

// Flips the record holding `marker` in the stopped server's database file into text
// that does not parse; the file itself stays sound.
bool damageRecord(const QString& file, const QByteArray& marker) {
    QFile f(file);
    if (!f.open(QIODevice::ReadWrite))
        return false;
    const qsizetype at = f.readAll().indexOf(marker);
    return at > 0 && f.seek(at) && f.write("[") == 1;
}

QStringList snapshotNames(const QString& dataDir) {
    return QDir(dataDir + "/snapshots").entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class TestCloudDataSafety : public QObject {
    Q_OBJECT

private slots:
    void damagedDatabaseIsRefused_data();
    void damagedDatabaseIsRefused();
    void damageFoundAfterCleanStop_data();
    void damageFoundAfterCleanStop();
    void snapshotsRollAndRestore();
    void damagedSnapshotIsNotRestored_data();
    void damagedSnapshotIsNotRestored();
    void fullDiskAnswers507();
    void fullDiskStillDeletes_data();
    void fullDiskStillDeletes();
    void missingTableIsDamage_data();
    void missingTableIsDamage();
};

void TestCloudDataSafety::damagedDatabaseIsRefused_data() {
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("reported");
    QTest::newRow("overwritten pages") << "pages"
                                       << "integrity check";
    QTest::newRow("damaged record") << "record"
                                    << "does not parse";
    QTest::newRow("emptied file") << "empty"
                                  << "the file is empty";
    QTest::newRow("missing file") << "missing"
                                  << "the file is missing";
    QTest::newRow("truncated file") << "truncated"
                                    << "malformed";
}

void TestCloudDataSafety::damagedDatabaseIsRefused() {
    QFETCH(QString, damage);
    QFETCH(QString, reported);
    CloudFixture cloud;
    QVERIFY2(cloud.start(), qPrintable(cloud.errorString()));
    const auto owner = cloud.createAccount();
    QVERIFY(owner.valid());
    QByteArray products = "{";
    for (int i = 0; i < 300; ++i)
        products += (i ? "," : "") + QByteArray("\"p") + QByteArray::number(i) + "\":{\"name\":\"" +
                    QByteArray(400, char('a' + i % 26)) + "\"}";
    products += "}";
    QCOMPARE(cloud.put(cloud.dbUrl(owner.uid + "/Products", owner.idToken), products).status, 200);
    QCOMPARE(cloud.put(cloud.dbUrl(owner.uid + "/Products/marked", owner.idToken), R"({"tag":"MARKER-7Q"})").status,
             200);
    cloud.stop();

    const QString file = cloud.dataDir() + "/database.sqlite";
    QVERIFY(!QFile::exists(file + "-wal")); // a clean stop leaves one file
    QFile f(file);
    if (damage == "pages") {
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.seek(f.size() / 2 / 4096 * 4096));
        f.write(QByteArray(4 * 4096, char(0xA5)));
    } else if (damage == "record") {
        // One flipped byte inside a stored record: the file is sound, the record is not.
        QVERIFY(f.open(QIODevice::ReadWrite));
        QByteArray bytes = f.readAll();
        const qsizetype at = bytes.indexOf("\"MARKER-7Q\"");
        QVERIFY(at > 0);
        QVERIFY(f.seek(at));
        f.write("[");
    } else if (damage == "empty") {
        QVERIFY(f.resize(0));
    } else if (damage == "truncated") {
        // Cut short as by a copy that did not finish: the last part of the records is gone.
        QVERIFY(f.resize(f.size() * 2 / 3 / 4096 * 4096));
    } else {
        QVERIFY(f.remove());
    }
    f.close();

    QVERIFY(!cloud.restart());
    const QString error = cloud.errorString();
    QVERIFY2(error.contains(file) && error.contains("damaged") && error.contains(reported), qPrintable(error));
    QVERIFY2(error.contains("--restore") && error.contains("--ignore-damage"), qPrintable(error));

    // Told to start anyway, it serves what can still be read.
    Run anyway(cloud.dataDir(), {"--ignore-damage"});
    QVERIFY2(anyway.ready, anyway.errors.constData());
    if (damage == "record") {
        CloudFixture client;
        QUrl url = anyway.url(owner.uid + "/Products");
        url.setQuery("auth=" + owner.idToken);
        const auto read = client.get(url);
        QCOMPARE(read.status, 200);
        const QJsonObject all = read.object();
        QCOMPARE(all.size(), 300); // the damaged record is left out, the rest is whole
        QVERIFY(!all.contains("marked"));
    }
    if (damage == "truncated" || damage == "pages") {
        // What can be read is served; the owner still signs in and reads it.
        CloudFixture client;
        QUrl url = anyway.url(owner.uid + "/Products");
        url.setQuery("auth=" + owner.idToken);
        const auto read = client.get(url);
        QVERIFY2(read.status == 200, read.body.constData());
        const int kept = int(read.object().size());
        QVERIFY2(kept > 0 && kept <= 301, qPrintable(QString::number(kept)));
        if (damage == "truncated")
            QVERIFY2(kept < 301, qPrintable(QString::number(kept)));
        // And it takes new writes.
        QUrl fresh = anyway.url(owner.uid + "/Products/after");
        fresh.setQuery("auth=" + owner.idToken);
        QCOMPARE(client.put(fresh, R"({"name":"new"})").status, 200);
    }
}

// A start after a clean stop does not parse the records again: what it relies on (the
// file as that stop left it, with no damage left in it) must hold whatever happened since.
void TestCloudDataSafety::damageFoundAfterCleanStop_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("file time put back") << "time";
    QTest::newRow("after a start with damage ignored") << "ignored";
}

void TestCloudDataSafety::damageFoundAfterCleanStop() {
    QFETCH(QString, how);
    CloudFixture cloud;
    QVERIFY2(cloud.start(), qPrintable(cloud.errorString()));
    const auto owner = cloud.createAccount();
    QVERIFY(owner.valid());
    QCOMPARE(cloud.put(cloud.dbUrl(owner.uid + "/Products/kept", owner.idToken), R"({"name":"KEPT-3"})").status, 200);
    QCOMPARE(cloud.put(cloud.dbUrl(owner.uid + "/Products/marked", owner.idToken), R"({"tag":"MARKER-9Z"})").status,
             200);
    cloud.stop();
    // A clean start and stop in between: the damage comes after a stop that vouched for the file.
    QVERIFY2(cloud.restart(), qPrintable(cloud.errorString()));
    cloud.stop();
    const QString file = cloud.dataDir() + "/database.sqlite";
    const QDateTime changed = QFileInfo(file).lastModified();
    QVERIFY(damageRecord(file, "\"MARKER-9Z\""));
    if (how == "time") {
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(changed, QFileDevice::FileModificationTime));
    } else {
        Run anyway(cloud.dataDir(), {"--ignore-damage"});
        QVERIFY2(anyway.ready, anyway.errors.constData());
        anyway.process->terminate();
        QVERIFY(anyway.process->waitForFinished(10000));
        QCOMPARE(anyway.process->exitCode(), 0);
    }

    QVERIFY(!cloud.restart());
    QVERIFY2(cloud.errorString().contains("does not parse"), qPrintable(cloud.errorString()));
    // And again: a refused start vouches for nothing.
    QVERIFY(!cloud.restart());
    QVERIFY2(cloud.errorString().contains("does not parse"), qPrintable(cloud.errorString()));
}

void TestCloudDataSafety::snapshotsRollAndRestore() {
    CloudFixture cloud;
    QVERIFY2(cloud.start({"--snapshot-interval", "1", "--snapshots-kept", "3"}), qPrintable(cloud.errorString()));
    const auto owner = cloud.createAccount();
    QVERIFY(owner.valid());
    const QString dir = cloud.dataDir();
    // An object and a first record, then a snapshot of them.
    const QUrl object = QUrl::fromEncoded(cloud.storageUrl().toEncoded() + "/v0/b/b/o/Product%20Picture%2Fkept");
    const auto uploaded =
        cloud.request("POST", object, "picture bytes", {{"Authorization", "Bearer " + owner.idToken.toLatin1()}});
    QCOMPARE(uploaded.status, 200);
    const QString downloadToken = uploaded.object().value("downloadTokens").toString();
    QStringList names;
    for (int round = 0; round < 5; ++round) {
        QCOMPARE(cloud.put(cloud.dbUrl(owner.uid + "/Rounds/r" + QString::number(round), owner.idToken), "1").status,
                 200);
        const QStringList before = snapshotNames(dir);
        QVERIFY(QTest::qWaitFor([&] { return snapshotNames(dir) != before && !snapshotNames(dir).isEmpty(); }, 15000));
        // The oldest goes just after the newest is in place.
        QVERIFY(QTest::qWaitFor([&] { return snapshotNames(dir).size() <= 3; }, 2000));
        names = snapshotNames(dir);
    }
    QCOMPARE(names.size(), 3); // the oldest were removed
    // Written after the newest snapshot: lost when it is restored.
    QCOMPARE(cloud.put(cloud.dbUrl(owner.uid + "/Rounds/late", owner.idToken), "1").status, 200);
    QTest::qWait(200);
    const QString newest = snapshotNames(dir).constLast();
    cloud.stop();
    QFile(dir + "/database.sqlite").resize(0);
    QVERIFY(!cloud.restart());

    QByteArray output;
    QCOMPARE(runToEnd({"--data", dir, "--restore", newest}, &output), 0);
    QVERIFY2(output.contains("restored"), output.constData());
    QVERIFY2(cloud.restart(), qPrintable(cloud.errorString()));
    const auto rounds = cloud.get(cloud.dbUrl(owner.uid + "/Rounds", owner.idToken)).object();
    QVERIFY(rounds.contains("r4") || rounds.contains("late")); // whichever the newest snapshot saw
    QVERIFY(rounds.contains("r0") && rounds.contains("r3"));
    QUrl media = QUrl::fromEncoded(cloud.storageUrl().toEncoded() + "/v0/b/b/o/Product%20Picture%2Fkept"); // new port
    media.setQuery("alt=media&token=" + downloadToken);
    const auto got = cloud.get(media);
    QVERIFY2(got.status == 200, got.body.constData());
    QCOMPARE(got.body, QByteArray("picture bytes"));
    // What was replaced is kept aside, not deleted.
    const QStringList aside = QDir(dir).entryList({"replaced-*"}, QDir::Dirs);
    QCOMPARE(aside.size(), 1);
    QCOMPARE(QFileInfo(dir + "/" + aside[0] + "/database.sqlite").size(), 0);

    // A running server's folder cannot be restored under it.
    QVERIFY(runToEnd({"--data", dir, "--restore", newest}, &output) != 0);
    QVERIFY2(output.contains("in use"), output.constData());
}

void TestCloudDataSafety::fullDiskAnswers507() {
    CloudFixture cloud;
    QVERIFY2(cloud.start({"--max-db-pages", "60"}), qPrintable(cloud.errorString()));
    const auto owner = cloud.createAccount();
    QVERIFY(owner.valid());
    const QByteArray record = "{\"note\":\"" + QByteArray(8000, 'n') + "\"}";
    int written = 0;
    CloudFixture::Reply full;
    for (; written < 100; ++written) {
        full = cloud.put(cloud.dbUrl(owner.uid + "/Notes/n" + QString::number(written), owner.idToken), record);
        if (full.status != 200)
            break;
    }
    QVERIFY(written > 0 && written < 100);
    QCOMPARE(full.status, 507);
    QVERIFY2(full.object().value("error").toString().contains("disk is full"), full.body.constData());
    // The refused write left nothing; what was there is whole.
    QCOMPARE(cloud.get(cloud.dbUrl(owner.uid + "/Notes/n" + QString::number(written), owner.idToken)).body,
             QByteArray("null"));
    QCOMPARE(cloud.get(cloud.dbUrl(owner.uid + "/Notes", owner.idToken)).object().size(), written);
    // Deleting makes room, and the write goes through then.
    QCOMPARE(cloud.del(cloud.dbUrl(owner.uid + "/Notes/n0", owner.idToken)).status, 200);
    QCOMPARE(cloud.del(cloud.dbUrl(owner.uid + "/Notes/n1", owner.idToken)).status, 200);
    QCOMPARE(cloud.put(cloud.dbUrl(owner.uid + "/Notes/again", owner.idToken), record).status, 200);
}

// Snapshots keep the database compressed, with a checksum: one damaged on disk is
// refused, and the database in place is left as it is.
void TestCloudDataSafety::damagedSnapshotIsNotRestored_data() {
    QTest::addColumn<QString>("damage");
    QTest::newRow("cut short") << "cut";
    QTest::newRow("overwritten bytes") << "bytes";
}

void TestCloudDataSafety::damagedSnapshotIsNotRestored() {
    QFETCH(QString, damage);
    CloudFixture cloud;
    QVERIFY2(cloud.start({"--snapshot-interval", "1"}), qPrintable(cloud.errorString()));
    const auto owner = cloud.createAccount();
    QVERIFY(owner.valid());
    QByteArray products = "{";
    for (int i = 0; i < 400; ++i)
        products += (i ? "," : "") + QByteArray("\"p") + QByteArray::number(i) + "\":{\"name\":\"Produit " +
                    QByteArray::number(i) + "\",\"price\":" + QByteArray::number(100 * i) + "}";
    products += "}";
    QCOMPARE(cloud.put(cloud.dbUrl(owner.uid + "/Products", owner.idToken), products).status, 200);
    const QString dir = cloud.dataDir();
    QVERIFY(QTest::qWaitFor([&] { return !snapshotNames(dir).isEmpty(); }, 15000));
    cloud.stop();
    const QString snapshot = dir + "/snapshots/" + snapshotNames(dir).constFirst();
    // Kept compressed, well under the database it copies.
    QVERIFY(!QFile::exists(snapshot + "/database.sqlite"));
    const qint64 packed = QFileInfo(snapshot + "/database.sqlite.zst").size();
    QVERIFY2(packed > 0 && packed * 4 < QFileInfo(dir + "/database.sqlite").size(),
             qPrintable(QString::number(packed)));

    QFile f(snapshot + "/database.sqlite.zst");
    if (damage == "cut") {
        QVERIFY(f.resize(packed / 2));
    } else {
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.seek(packed / 2));
        f.write(QByteArray(64, char(0x5A)));
        f.close();
    }
    QByteArray output;
    QVERIFY(runToEnd({"--data", dir, "--restore", snapshotNames(dir).constFirst()}, &output) != 0);
    QVERIFY2(output.contains("damaged"), output.constData());
    QVERIFY(QDir(dir).entryList({"replaced-*"}, QDir::Dirs).isEmpty());
    QVERIFY(QDir(dir).entryList({".restoring-*"}, QDir::Files | QDir::Hidden).isEmpty());
    // What was in place is untouched and still served.
    QVERIFY2(cloud.restart(), qPrintable(cloud.errorString()));
    QCOMPARE(cloud.get(cloud.dbUrl(owner.uid + "/Products", owner.idToken)).object().size(), 400);
}

void TestCloudDataSafety::fullDiskStillDeletes_data() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("wholeNode");
    QTest::newRow("delete a record") << QByteArray("DELETE") << QByteArray() << false;
    QTest::newRow("remove a record by a null update") << QByteArray("PATCH") << QByteArray("null") << false;
    QTest::newRow("remove a record by an update of null") << QByteArray("PATCH") << QByteArray("{}") << false;
    QTest::newRow("delete a list") << QByteArray("DELETE") << QByteArray() << true;
}

// A small disk (24 MB), really full (the write-ahead log cannot grow): a deletion still
// goes through, and the room it makes takes writes again.
void TestCloudDataSafety::fullDiskStillDeletes() {
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, body);
    QFETCH(bool, wholeNode);
    CloudFixture cloud;
    QVERIFY2(cloud.start({"--disk-bytes", QString::number(24 << 20)}), qPrintable(cloud.errorString()));
    const auto owner = cloud.createAccount();
    QVERIFY(owner.valid());
    const QByteArray record = "{\"note\":\"" + QByteArray(200000, 'n') + "\"}";
    // A list of a few records, kept before the disk fills.
    QByteArray old = "{";
    for (int i = 0; i < 5; ++i)
        old += (i ? ",\"o" : "\"o") + QByteArray::number(i) + "\":" + record;
    old += "}";
    QCOMPARE(cloud.put(cloud.dbUrl(owner.uid + "/Old", owner.idToken), old).status, 200);
    int written = 0;
    CloudFixture::Reply full;
    for (; written < 1000; ++written) {
        full = cloud.put(cloud.dbUrl(owner.uid + "/Notes/n" + QString::number(written), owner.idToken), record);
        if (full.status != 200)
            break;
    }
    QVERIFY(written > 10 && written < 1000);
    QCOMPARE(full.status, 507);

    const QString removed = owner.uid + (wholeNode ? QString("/Old") : QString("/Notes/n3"));
    const QByteArray sent = body == "{}" ? QByteArray(R"({"n3":null})") : body;
    const QString at = body == "{}" ? owner.uid + "/Notes" : removed;
    const auto gone = cloud.request(method, cloud.dbUrl(at, owner.idToken), sent);
    QVERIFY2(gone.status == 200, gone.body.constData());
    QCOMPARE(cloud.get(cloud.dbUrl(removed, owner.idToken)).body, QByteArray("null"));
    if (!wholeNode)
        QCOMPARE(cloud.get(cloud.dbUrl(owner.uid + "/Notes", owner.idToken)).object().size(), written - 1);
    // The room made takes a write again, and the deletion was kept across a restart.
    QCOMPARE(cloud.put(cloud.dbUrl(owner.uid + "/Notes/again", owner.idToken), record).status, 200);
    QVERIFY(cloud.restart());
    QCOMPARE(cloud.get(cloud.dbUrl(removed, owner.idToken)).body, QByteArray("null"));
}

void TestCloudDataSafety::missingTableIsDamage_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("reported");
    QTest::newRow("accounts") << "users"
                              << "the table users (the sign-in accounts) is missing";
    QTest::newRow("records") << "units"
                             << "the table units (the database's records) is missing";
    QTest::newRow("stored files") << "objects"
                                  << "the table objects (the index of stored files) is missing";
    QTest::newRow("sessions") << "refresh_tokens"
                              << "the table refresh_tokens (the sign-in sessions) is missing";
}

// A dropped table is damage like any other: told at start, never made again empty.
void TestCloudDataSafety::missingTableIsDamage() {
    QFETCH(QString, table);
    QFETCH(QString, reported);
    CloudFixture cloud;
    QVERIFY2(cloud.start(), qPrintable(cloud.errorString()));
    const auto owner = cloud.createAccount();
    QVERIFY(owner.valid());
    QCOMPARE(cloud.put(cloud.dbUrl(owner.uid + "/Products/p1", owner.idToken), R"({"name":"Riz"})").status, 200);
    cloud.stop();

    const QString file = cloud.dataDir() + "/database.sqlite";
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
    const QByteArray drop = "DROP TABLE " + table.toUtf8();
    QCOMPARE(sqlite3_exec(db, drop.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    QCOMPARE(sqlite3_exec(db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);

    QVERIFY(!cloud.restart());
    const QString error = cloud.errorString();
    QVERIFY2(error.contains("damaged") && error.contains(reported), qPrintable(error));
    QVERIFY2(error.contains("--restore") && error.contains("--ignore-damage"), qPrintable(error));
    // Nothing was changed by the check: the table is still missing.
    QCOMPARE(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    QCOMPARE(sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master WHERE name = ?1", -1, &stmt, nullptr),
             SQLITE_OK);
    const QByteArray name = table.toUtf8();
    sqlite3_bind_text(stmt, 1, name.constData(), -1, SQLITE_TRANSIENT);
    QCOMPARE(sqlite3_step(stmt), SQLITE_ROW);
    QCOMPARE(sqlite3_column_int(stmt, 0), 0);
    sqlite3_finalize(stmt);
    sqlite3_close(db);

    // Told to start anyway, it does, with that table made again empty.
    Run anyway(cloud.dataDir(), {"--ignore-damage"});
    QVERIFY2(anyway.ready, anyway.errors.constData());
}

QTEST_GUILESS_MAIN(TestCloudDataSafety)
#include "tst_cloud_data_safety.moc"
