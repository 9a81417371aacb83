#pragma once
// CloudFixture: runs a private tindrel-cloud for one test program.
//
// The server binary comes from the environment variable TINDREL_CLOUD_BIN (set by
// CTest). start() launches it with --test-mode, port 0 for all four services and
// a fresh temporary --data folder, reads the addresses it prints, and returns once
// it printed "ready". It passes --api-key test-key, the key identityUrl() and tokenUrl() send,
// unless the extra arguments name another. stop() sends SIGTERM and waits; kill() sends SIGKILL (for
// durability tests); restart() starts it again on the same data folder. The
// destructor always stops it, so no process outlives the test.
//
// Test-mode control endpoints (database port, only with --test-mode):
//   POST   /__control/faults   {"service": "database"|"auth"|"storage"|"accounts" (any if absent),
//                               "method": "GET"... (any if absent),
//                               "match": "text in the decoded request path" (any if absent),
//                               "nth": 1, "times": 1 (0 = every one from nth on),
//                               "action": "status"|"delay"|"drop"|"apply-then-drop"|"apply-then-delay",
//                               "status": 503, "body": "...", "delayMs": 0}      -> {"id": N}
//          Each rule counts the requests it matches; requests nth .. nth+times-1 are
//          hit. "status" answers that status (the body, or the service's usual error
//          shape), "delay" waits delayMs and then serves normally, "drop" resets the
//          connection without any answer. delayMs also delays a "status" answer.
//          Qt's network stack quietly re-sends a request whose connection dropped
//          before any answer, so a client sees a drop only when every attempt is
//          dropped: use "times": 0 (or a handful) for drops.
//          "apply-then-drop" serves the request as usual (a write is applied or refused)
//          and then resets the connection instead of answering; "apply-then-delay" serves
//          it and holds the answer back delayMs. Both act on any verb and path: the
//          "applied, answer lost" cases of a flaky network.
//   GET    /__control/faults   -> {"faults": [...]} with how many requests each has seen
//   DELETE /__control/faults   removes every rule
//   GET    /__control/log      -> {"requests": [{"seq", "service", "method", "path", "status"}]}
//          path is the request target with the values of "auth" and "token" replaced
//          by REDACTED; a dropped request has status 0. Control requests are not logged.
//   DELETE /__control/log      empties the log
//   POST   /__control/reset    removes faults, empties the log, resets the clock
//   POST   /__control/clock    {"offsetMs": N} shifts the server clock (token expiry)
//   POST   /__control/users/disable {"email" or "uid", "disabled": true|false}
//   PUT    /__control/data?path=/version   body: JSON   writes past the access rules
//   GET    /__control/data?path=/version   reads past the access rules
//
// The password-reset outbox is <dataDir>/outbox.jsonl: one JSON object per line with
// "email", "type" ("PASSWORD_RESET"), "time" (ms since the epoch) and "oobCode".
#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>
#include <memory>

class CloudFixture {
public:
    struct Reply {
        int status = 0; // 0 when no HTTP answer came (dropped, refused, timed out)
        QByteArray body;
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QNetworkReply::NetworkError error = QNetworkReply::NoError;
        bool timedOut = false;
        QJsonDocument json() const { return QJsonDocument::fromJson(body); }
        QJsonObject object() const { return json().object(); }
    };
    struct Account {
        QString uid;
        QString email;
        QString idToken;
        QString refreshToken;
        bool valid() const { return !uid.isEmpty(); }
    };

    CloudFixture();
    ~CloudFixture();
    CloudFixture(const CloudFixture&) = delete;
    CloudFixture& operator=(const CloudFixture&) = delete;

    // extraArgs are added to the command line (e.g. {"--max-body", "1024"}); testMode
    // false starts it as users run it, without the control endpoints.
    bool start(const QStringList& extraArgs = {}, bool testMode = true);
    bool restart(); // same data folder and extra arguments
    // As restart, on the ports it listened on: an app that kept the addresses
    // finds it back (a cloud stopped for a while, then up again).
    bool restartOnSamePorts();
    void stop(); // SIGTERM, then SIGKILL if it lingers
    void kill(); // SIGKILL at once
    bool running() const;
    QString errorString() const { return error_; }
    QString dataDir() const;

    QUrl databaseUrl() const { return database_; }
    QUrl authUrl() const { return auth_; }
    QUrl storageUrl() const { return storage_; }
    QUrl accountsUrl() const { return accounts_; }

    // Database URL of a path ("shop/Products" -> /shop/Products.json, segments encoded),
    // with the ID token as "auth" when given and extra query items.
    QUrl dbUrl(const QString& path, const QString& idToken = {}, const QUrlQuery& query = {}) const;
    // Identity-toolkit URL for "accounts:signUp" etc.
    QUrl identityUrl(const QString& method) const;
    QUrl tokenUrl() const;

    Reply request(const QByteArray& method, const QUrl& url, const QByteArray& body = {},
                  const QMap<QByteArray, QByteArray>& headers = {}, int timeoutMs = 15000);
    Reply get(const QUrl& url) { return request("GET", url); }
    Reply put(const QUrl& url, const QByteArray& body) { return request("PUT", url, body); }
    Reply patch(const QUrl& url, const QByteArray& body) { return request("PATCH", url, body); }
    Reply post(const QUrl& url, const QByteArray& body) { return request("POST", url, body); }
    Reply del(const QUrl& url) { return request("DELETE", url); }
    // Sends the request target exactly as given (no URL normalisation), over a plain
    // socket to the service at base; for path-trick tests.
    Reply rawRequest(const QUrl& base, const QByteArray& method, const QByteArray& target, const QByteArray& body = {},
                     int timeoutMs = 15000);
    Reply postJson(const QUrl& url, const QJsonObject& body, const QMap<QByteArray, QByteArray>& headers = {});

    Account signUp(const QString& email, const QString& password);
    Account signIn(const QString& email, const QString& password);
    // A fresh account with a unique e-mail.
    Account createAccount(const QString& password = QStringLiteral("secret123"));
    // A sub-user account made by owner through the account server, then signed in
    // (its ID token carries the owner's shop as "shopKey").
    Account createSubUser(const Account& owner, const QString& password = QStringLiteral("secret123"));

    // Test-mode control (see the comment above).
    int addFault(const QJsonObject& rule);
    int failNth(const QString& service, const QString& match, int nth, int status, int times = 1);
    int delayRequests(const QString& service, const QString& match, int delayMs, int times = 0);
    int dropNth(const QString& service, const QString& match, int nth, int times = 1);
    // The matching requests are served (a write is applied), then the answer is lost or late.
    int applyThenDrop(const QString& method, const QString& match, int nth = 1, int times = 1);
    int applyThenDelay(const QString& method, const QString& match, int delayMs, int nth = 1, int times = 1);
    bool clearFaults();
    bool resetControl();
    QJsonArray requestLog();
    bool clearLog();
    bool setClockOffset(qint64 offsetMs);
    bool setUserDisabled(const QString& email, bool disabled);
    // Database writes and reads past the access rules ("version", "config", other shops).
    bool adminPut(const QString& path, const QByteArray& json);
    QByteArray adminGet(const QString& path);
    QList<QJsonObject> outbox() const;

private:
    bool launch();
    QUrl controlUrl(const QString& what) const;

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<QProcess> process_;
    std::unique_ptr<QNetworkAccessManager> network_;
    QStringList extraArgs_;
    QStringList ports_; // for restartOnSamePorts: database, auth, storage, accounts
    bool testMode_ = true;
    QUrl database_, auth_, storage_, accounts_;
    QString error_;
    int accountCounter_ = 0;
};
