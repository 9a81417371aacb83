/*
 * Checks how CloudRequest and DbPath build, authorise and repeat HTTP calls, seen from both ends:
 * the response or error the caller gets and what reached the server. Database tests run against
 * the harness's cloud, whose injected faults and request log show the retries; token placement is
 * read from raw bytes kept by small loopback servers. initTestCase() must succeed first, since it
 * starts the cloud, signs in an owner and shortens the time-out and retry pause that the timing
 * checks depend on. init() then resets the cloud's controls before each test and data row.
 */
#include "app_harness.h"
#include "core/auth/cloud_auth.h"
#include "core/cloud_options.h"
#include "core/http/cloud_request.h"
#include "core/http/db_paths.h"
#include "core/session.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <qcoro/qcorotask.h>

using namespace tindrel;
using namespace std::chrono_literals;

namespace {

// A loopback server that records the raw request and answers 200.
class RecordingServer : public QTcpServer {
public:
    // A request may arrive in several pieces, so bytes pile up in raw and the answer goes out once
    // the blank line that ends the headers is in. The buffer is shared by all connections and is
    // not emptied here: a test that sends a second request must clear raw first, or the old blank
    // line would count for the new request.
    RecordingServer() {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = nextPendingConnection()) {
                // The socket is also the context object, so the handler goes away with it.
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    raw += s->readAll();
                    if (raw.contains("\r\n\r\n")) {
                        s->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
                        s->disconnectFromHost();
                    }
                });
            }
        });
        // No port is given, so the system picks a free one and two servers can run side by side.
        // base() reads that port back and is meaningful only after this call.
        listen(QHostAddress::LocalHost);
    }
    QString base() const { return QString("http://127.0.0.1:%1").arg(serverPort()); }
    QByteArray raw;
};

// run() fills one of the two: response for an HTTP answer, even a 500, and error when the call
// threw instead.
struct Outcome {
    std::optional<HttpResponse> response;
    std::optional<RequestError::Kind> error;
};

// Turns a thrown RequestError into a value the test can compare. Other exception types are not
// caught here.
template <typename F> Outcome run(F&& call) {
    Outcome o;
    try {
        o.response = awaitTask(call());
    } catch (const RequestError& e) {
        o.error = e.kind();
    }
    return o;
}

} // namespace

class TestRequestHelper : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY2(m_app.start(), qPrintable(m_app.errorString()));
        const auto account = m_app.signInNewOwner();
        QVERIFY2(account.valid(), qPrintable(m_app.errorString()));
        // These two values are tied to retryTable(): its 1200 ms delay must stay well above the
        // time-out, and its check of at least 300 ms elapsed is the pause set here. Change them
        // together.
        CloudRequest::config().timeout = 400ms;
        CloudRequest::config().connectionRetryPause = 300ms;
    }

    // QtTest calls this before each data row too. retryTable() relies on it: its rows share the
    // /Tests/ node, so log entries left by an earlier GET row would raise the next GET row's
    // count.
    void init() { QVERIFY(m_app.cloud().resetControl()); }

    void tokenGoesIntoTheQuery_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("expected");
        const QString db = cloudOptions().databaseUrl;
        QTest::newRow("no query") << db + "/a/B.json"
                                  << "t0k" << db + "/a/B.json?auth=t0k";
        QTest::newRow("with a query") << db + "/a/B.json?orderBy=%22type%22"
                                      << "t0k" << db + "/a/B.json?orderBy=%22type%22&auth=t0k";
        // An auth parameter already in the URL wins: it is neither replaced nor doubled.
        QTest::newRow("already has auth") << db + "/a.json?auth=old"
                                          << "t0k" << db + "/a.json?auth=old";
        // The token's own + / = & must become %2B %2F %3D %26; a bare & would cut the token short
        // and start another parameter.
        QTest::newRow("token is query-encoded") << db + "/a.json"
                                                << "a+b/c=d&e" << db + "/a.json?auth=a%2Bb%2Fc%3Dd%26e";
        QTest::newRow("no token") << db + "/a.json"
                                  << "" << db + "/a.json";
        // The host is not the database's, so the URL must come back without the token.
        QTest::newRow("other host") << "http://127.0.0.1:1/a.json"
                                    << "t0k"
                                    << "http://127.0.0.1:1/a.json";
    }

    void tokenGoesIntoTheQuery() {
        QFETCH(QString, url);
        QFETCH(QString, token);
        QFETCH(QString, expected);
        QCOMPARE(CloudRequest::withAuth(QUrl(url), token).toString(QUrl::FullyEncoded), expected);
    }

    // The token goes as the "Authorization" header to storage only; the account
    // server gets nothing from the helper.
    void tokenPlacementByHost() {
        RecordingServer storage;
        RecordingServer accounts;
        CloudOptions options = cloudOptions();
        const CloudOptions saved = options;
        // Only the two base URLs change, so the helper takes the recorders for the storage and
        // account servers and picks the token's place accordingly.
        options.storageUrl = storage.base();
        options.accountServerUrl = accounts.base();
        setCloudOptions(options);
        const QString token = awaitTask(CloudAuth::instance().idToken());
        QVERIFY(!token.isEmpty());

        QCOMPARE(awaitTask(CloudRequest::get(QUrl(storage.base() + "/v0/b/x/o/p"))).status, 200);
        // Matching up to the line end proves that the token is sent whole, with nothing after it.
        QVERIFY(storage.raw.contains("Authorization: Firebase " + token.toUtf8() + "\r\n"));
        QVERIFY(!storage.raw.contains("auth="));

        QCOMPARE(awaitTask(CloudRequest::post(QUrl(accounts.base() + "/create-user"), "{}")).status, 200);
        QVERIFY(!accounts.raw.contains("Firebase"));
        QVERIFY(!accounts.raw.contains(token.toUtf8()));

        // A caller's own Authorization replaces the helper's.
        storage.raw.clear();
        // The buffer was emptied first, otherwise the "Firebase" header of the earlier request
        // would still be found below.
        awaitTask(CloudRequest::get(QUrl(storage.base() + "/v0/b/x/o/q"), {{"Authorization", "Bearer mine"}}));
        QVERIFY(storage.raw.contains("Authorization: Bearer mine\r\n"));
        QVERIFY(!storage.raw.contains("Firebase"));
        setCloudOptions(saved);
    }

    void databaseRequestsCarryTheToken() {
        const QUrl url = DbPath::shop({"Products"});
        const HttpResponse r = awaitTask(CloudRequest::get(url));
        QCOMPARE(r.status, 200); // the rules let the owner in: the token went along
        const QJsonArray log = m_app.cloud().requestLog();
        QVERIFY(!log.isEmpty());
        // The log masks the token's value, so the test can look only for the parameter with its
        // mask.
        QVERIFY(log.last().toObject().value("path").toString().contains("auth=REDACTED"));
    }

    // Retry rules, one row per case: how many requests reached the server and
    // what the caller got.
    void retryTable_data() {
        QTest::addColumn<QByteArray>("verb");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("times");
        QTest::addColumn<int>("expectedStatus"); // 0: the call fails
        QTest::addColumn<int>("expectedError");  // RequestError::Kind when it fails
        QTest::addColumn<int>("requests");
        const int timeout = int(RequestError::Kind::Timeout);
        const int connection = int(RequestError::Kind::Connection);
        // Each row reads verb, fault, how many requests it hits, status, error, requests seen.
        // Here the first GET outlasts the time-out, the fault is then used up, and the second GET
        // gets 200: two requests in all.
        QTest::newRow("GET slow once: sent again at once") << QByteArray("GET") << "delay" << 1 << 200 << 0 << 2;
        QTest::newRow("GET slow twice: time-out") << QByteArray("GET") << "delay" << 2 << 0 << timeout << 2;
        QTest::newRow("PATCH dropped once: sent again") << QByteArray("PATCH") << "drop" << 1 << 200 << 0 << 2;
        QTest::newRow("PATCH dropped twice: failure") << QByteArray("PATCH") << "drop" << 2 << 0 << connection << 2;
        QTest::newRow("PUT dropped once: sent again") << QByteArray("PUT") << "drop" << 1 << 200 << 0 << 2;
        QTest::newRow("DELETE slow once: sent again") << QByteArray("DELETE") << "delay" << 1 << 200 << 0 << 2;
        // An HTTP error status is an answer, not a lost connection, so it goes to the caller after
        // a single request.
        QTest::newRow("GET 500 returned, not retried") << QByteArray("GET") << "500" << 1 << 500 << 0 << 1;
        QTest::newRow("PATCH 503 returned, not retried") << QByteArray("PATCH") << "503" << 1 << 503 << 0 << 1;
        // A POST whose answer is lost may already have been carried out, and sending it again
        // could create a second record. One failure is therefore final.
        QTest::newRow("POST dropped: never re-sent") << QByteArray("POST") << "drop" << 1 << 0 << connection << 1;
        QTest::newRow("POST slow: never re-sent") << QByteArray("POST") << "delay" << 1 << 0 << timeout << 1;
    }

    void retryTable() {
        QFETCH(QByteArray, verb);
        QFETCH(QString, fault);
        QFETCH(int, times);
        QFETCH(int, expectedStatus);
        QFETCH(int, expectedError);
        QFETCH(int, requests);

        // The hash of the row's name gives each row its own node, for example "Retry GET 123",
        // whose blanks become underscores below.
        const QString node =
            QString("Retry %1 %2")
                .arg(QString(verb),
                     QString::number(QTest::currentDataTag() ? qHash(QString(QTest::currentDataTag())) : 0));
        const QUrl url = DbPath::shop({"Tests", node.simplified().replace(' ', '_')});
        // The fault starts at the first matching request and covers the next `times` of them. With
        // 1 a resend gets through, with 2 both attempts fail.
        QJsonObject rule{
            {"service", "database"}, {"method", QString(verb)}, {"match", "/Tests/"}, {"nth", 1}, {"times", times}};
        if (fault == "delay") {
            rule["action"] = "delay";
            rule["delayMs"] = 1200;
        } else if (fault == "drop") {
            rule["action"] = "drop";
        } else {
            rule["action"] = "status";
            rule["status"] = fault.toInt();
        }
        QVERIFY(m_app.cloud().addFault(rule) > 0);

        QElapsedTimer clock;
        clock.start();
        const Outcome o = run([&]() -> QCoro::Task<HttpResponse> {
            if (verb == "GET")
                return CloudRequest::get(url);
            if (verb == "POST")
                return CloudRequest::post(url, R"({"a":1})");
            if (verb == "PATCH")
                return CloudRequest::patch(url, R"({"a":1})");
            if (verb == "PUT")
                return CloudRequest::put(url, R"({"a":1})");
            return CloudRequest::del(url);
        });
        const qint64 elapsed = clock.elapsed();

        if (expectedStatus == 0) {
            QVERIFY(!o.response);
            QVERIFY(o.error);
            QCOMPARE(int(*o.error), expectedError);
        } else {
            QVERIFY(o.response);
            QCOMPARE(o.response->status, expectedStatus);
        }
        // Only a lower bound is checked, as a slow machine may take longer. The pause belongs to
        // dropped connections; a timed-out request is repeated without it.
        if (fault == "drop" && requests == 2)
            QVERIFY2(elapsed >= 300, "the second attempt must wait for the pause");

        // Slow requests are still served after the client gave up: wait for them
        // so the log is complete.
        QTest::qWait(fault == "delay" ? 1500 : 50);
        // With two slow attempts the second starts at about 400 ms and is served at about 1600,
        // while the client gives up at about 800. Waiting 1500 ms more reaches 2300, past the last
        // one.
        int seen = 0;
        for (const auto& entry : m_app.cloud().requestLog()) {
            const QJsonObject e = entry.toObject();
            // Filtering by verb and node keeps unrelated requests of the signed-in session out of
            // the count.
            if (e.value("method").toString() == QString(verb) && e.value("path").toString().contains("/Tests/"))
                ++seen;
        }
        QCOMPARE(seen, requests);
    }

    void invalidKeysNeverReachTheServer_data() {
        QTest::addColumn<QString>("segment");
        QTest::newRow("dot dot") << "..";
        QTest::newRow("slash") << "a/b";
        QTest::newRow("dollar") << "$key";
        QTest::newRow("hash") << "a#b";
        QTest::newRow("brackets") << "a[0]";
        QTest::newRow("control") << QString("a\nb");
        QTest::newRow("empty") << "";
    }

    void invalidKeysNeverReachTheServer() {
        QFETCH(QString, segment);
        // The exception comes from building the path, before there is a URL that could be
        // requested.
        QVERIFY_THROWS_EXCEPTION(InvalidPathError, DbPath::shop({"Products", segment}));
    }

    void blanksAndAccentsAreEncoded() {
        const QUrl url = DbPath::shop({"Sales Transition", "clé é"});
        // FullyEncoded is needed because the default text form shows some characters decoded. A
        // blank becomes %20 and é its two UTF-8 bytes, %C3%A9.
        QVERIFY(url.toString(QUrl::FullyEncoded).endsWith("/Sales%20Transition/cl%C3%A9%20%C3%A9.json"));
    }

private:
    AppHarness m_app;
};

QTEST_MAIN(TestRequestHelper)
#include "tst_request_helper.moc"
