/*
 * Sends requests to the SQLite service over its method channel, from the app end of the registry's
 * pipe, and checks the answers and error codes. The tests go through call(), which waits for the
 * asynchronous answer and returns it as a plain result, and open(), which reduces an answer to a
 * handle. Tests that need a database share cache_test.db on disk, so none may count on what it
 * held before.
 */
#include "register_host_plugins.h"
#include "test_plugin_registry.h"

#include <QCborArray>
#include <QCborMap>
#include <QDir>
#include <QStandardPaths>
#include <QTest>
#include <tindrel/channels/channel_names.h>
#include <tindrel/channels/method_channel.h>

using namespace tindrel::host;
using namespace tindrel::channels;

// The picture cache's database service: confined to the support folder, one
// statement per call, values always bound.
class TestSqliteService : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // Standard folders move to their test locations before the plugins are registered, so the
        // database files stay out of the user's own data.
        QStandardPaths::setTestModeEnabled(true);
        registerHostPlugins(&m_registry);
    }

    void pathsOutsideTheSupportFolderAreRefused_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("absolute") << "/tmp/evil.db";
        QTest::newRow("parent") << "../x.db";
        // The first ".." only undoes "a"; the second steps above the folder. A check of the
        // leading segment alone would let this through.
        QTest::newRow("climbing") << "a/../../x.db";
        QTest::newRow("empty") << "";
    }

    void pathsOutsideTheSupportFolderAreRefused() {
        QFETCH(QString, name);
        const MethodResult r = call("open", QCborMap{{"name", name}});
        QVERIFY(!r.ok());
        QCOMPARE(r.code, QString("bad-path"));
    }

    void boundValuesStayValues() {
        const qint64 db = open("cache_test.db");
        QVERIFY(call("execute", QCborMap{{"handle", db}, {"sql", "CREATE TABLE IF NOT EXISTS t (url TEXT)"}}).ok());
        QVERIFY(call("execute", QCborMap{{"handle", db}, {"sql", "DELETE FROM t"}}).ok()); // left by an earlier run
        // If this text were spliced into the statement, its quote would end the literal and the
        // rest would run as SQL. Bound, it must come back unchanged.
        const QString nasty = "http://x/'; DROP TABLE t;--";
        QVERIFY(
            call("execute",
                 QCborMap{{"handle", db}, {"sql", "INSERT INTO t (url) VALUES (?)"}, {"arguments", QCborArray{nasty}}})
                .ok());
        const MethodResult q = call(
            "query",
            QCborMap{{"handle", db}, {"sql", "SELECT url FROM t WHERE url = ?"}, {"arguments", QCborArray{nasty}}});
        QVERIFY(q.ok());
        // Exactly one row is expected only because the table was emptied above.
        QCOMPARE(q.value.toMap().value("rows").toArray().size(), 1);
        QCOMPARE(q.value.toMap().value("rows").toArray().at(0).toArray().at(0).toString(), nasty);
    }

    void refusals_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QCborArray>("arguments");
        QTest::addColumn<QString>("code");
        QTest::newRow("two statements") << "SELECT 1; SELECT 2" << QCborArray{} << "one-statement";
        QTest::newRow("argument count") << "SELECT ?" << QCborArray{} << "bad-arguments";
        QTest::newRow("attach") << "ATTACH DATABASE '/tmp/tindrel-attach.db' AS x" << QCborArray{} << "";
        QTest::newRow("vacuum into") << "VACUUM INTO '/tmp/tindrel-vacuum.db'" << QCborArray{} << "";
    }

    void refusals() {
        QFETCH(QString, sql);
        QFETCH(QCborArray, arguments);
        QFETCH(QString, code);
        const qint64 db = open("cache_test.db");
        const MethodResult r = call("execute", QCborMap{{"handle", db}, {"sql", sql}, {"arguments", arguments}});
        QVERIFY(!r.ok());
        // Rows without a code accept any refusal; the file checks below then carry the weight.
        if (!code.isEmpty())
            QCOMPARE(r.code, code);
        // An error answer alone would not prove that the statement had no effect on disk.
        QVERIFY(!QFile::exists("/tmp/tindrel-attach.db"));
        QVERIFY(!QFile::exists("/tmp/tindrel-vacuum.db"));
    }

    void closedHandleIsRefused() {
        const qint64 db = open("cache_test.db");
        QVERIFY(call("close", QCborMap{{"handle", db}}).ok());
        // The SQL is valid, so only the closed handle can cause the refusal.
        QCOMPARE(call("query", QCborMap{{"handle", db}, {"sql", "SELECT 1"}}).code, QString("bad-handle"));
    }

private:
    MethodResult call(const QString& method, const QCborValue& args) {
        std::optional<MethodResult> result;
        // The channel is a temporary, gone before the wait below starts, so the answer has to
        // reach the lambda without it.
        MethodChannel(m_registry.pipe.appEnd(), names::kSqlite).invokeMethod(method, args, [&](const MethodResult& r) {
            result = r;
        });
        // Waiting here runs the event loop, which lets the answer arrive. A timeout becomes an
        // ordinary error result, so callers fail on their own checks.
        if (!QTest::qWaitFor([&] { return result.has_value(); }, 5000))
            return MethodResult::error("test-timeout", "no answer");
        return *result;
    }

    qint64 open(const QString& name) {
        const MethodResult r = call("open", QCborMap{{"name", name}});
        if (!r.ok())
            qWarning() << r.code << r.message;
        // Yields -1 when the answer holds no integer handle; the warning above then shows the
        // cause.
        return r.value.toMap().value("handle").toInteger(-1);
    }

    TestPluginRegistry m_registry;
};

Q_DECLARE_METATYPE(QCborArray)

QTEST_MAIN(TestSqliteService)
#include "tst_sqlite_service.moc"
