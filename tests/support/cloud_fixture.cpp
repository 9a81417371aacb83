/*
 * Starts a server process, learns its addresses from its output and talks to it over HTTP. The
 * three ways to start all call stop() first and then launch(), which fills the four base URLs that
 * the URL builders copy. Apart from rawRequest(), HTTP calls pass through request(), which blocks
 * the caller until an answer or a timeout. Account and control helpers report failure as an
 * invalid account, 0, false or empty data; error_ is set only while starting.
 */
#include "cloud_fixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QNetworkProxy>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTimer>

CloudFixture::CloudFixture()
    : network_(std::make_unique<QNetworkAccessManager>()) {
    network_->setProxy(QNetworkProxy::NoProxy); // loopback only, whatever the environment says
}

CloudFixture::~CloudFixture() {
    // Has to end the process while dir_ still exists: the folder is deleted when the members are
    // destroyed.
    stop();
}

// Empty before the first start. It stays the same after stop() and kill(), so the files can be
// read or reused then.
QString CloudFixture::dataDir() const {
    return dir_ ? dir_->path() + QStringLiteral("/data") : QString();
}

bool CloudFixture::start(const QStringList& extraArgs, bool testMode) {
    // The old server must be gone before dir_ is replaced below, because that deletes the folder
    // it works in.
    stop();
    // Kept as members so that a restart repeats the same command line.
    extraArgs_ = extraArgs;
    testMode_ = testMode;
    dir_ = std::make_unique<QTemporaryDir>();
    if (!dir_->isValid()) {
        error_ = QStringLiteral("no temporary folder");
        return false;
    }
    return launch();
}

// Works after kill() too, since stop() does nothing without a process. The server picks its ports
// anew, so URLs built before the restart no longer fit.
bool CloudFixture::restart() {
    stop();
    if (!dir_) {
        error_ = QStringLiteral("never started");
        return false;
    }
    return launch();
}

bool CloudFixture::restartOnSamePorts() {
    // Copied before launch() clears the members, in the order in which launch() numbers its ports.
    // stop() leaves the URLs alone, so this also works on a server that was already stopped.
    const QList<QUrl> urls{database_, auth_, storage_, accounts_};
    stop();
    if (!dir_) {
        error_ = QStringLiteral("never started");
        return false;
    }
    ports_.clear();
    for (const QUrl& url : urls)
        ports_ << QString::number(url.port());
    const bool ok = launch();
    // Cleared whether or not the launch worked, so that a later start() or restart() asks for free
    // ports again.
    ports_.clear();
    return ok;
}

bool CloudFixture::launch() {
    const QString bin = qEnvironmentVariable("TINDREL_CLOUD_BIN");
    if (bin.isEmpty()) {
        error_ = QStringLiteral("TINDREL_CLOUD_BIN is not set");
        return false;
    }
    // Either all four remembered ports are used or none: with an empty list each service gets 0.
    const auto port = [this](int i) { return ports_.size() == 4 ? ports_[i] : QStringLiteral("0"); };
    QStringList args{
        QStringLiteral("--data"),         dataDir(), QStringLiteral("--host"),         QStringLiteral("127.0.0.1"),
        QStringLiteral("--db-port"),      port(0),   QStringLiteral("--auth-port"),    port(1),
        QStringLiteral("--storage-port"), port(2),   QStringLiteral("--account-port"), port(3)};
    if (testMode_)
        args << QStringLiteral("--test-mode");
    // The key identityUrl() and tokenUrl() send, unless a test names its own.
    if (!extraArgs_.contains(QStringLiteral("--api-key")))
        args << QStringLiteral("--api-key") << QStringLiteral("test-key");
    // The check above looks for a list element equal to --api-key, so a test passes the name and
    // its value as two elements.
    args += extraArgs_;
    process_ = std::make_unique<QProcess>();
    // Standard output is parsed line by line below; error output is kept apart and serves only for
    // the failure message.
    process_->setProcessChannelMode(QProcess::SeparateChannels);
    process_->start(bin, args);
    if (!process_->waitForStarted(10000)) {
        // The message needs process_, so it is built before the reset.
        error_ = QStringLiteral("cannot start %1: %2").arg(bin, process_->errorString());
        process_.reset();
        return false;
    }
    // Without this, addresses of the previous process could satisfy the check at "ready".
    database_ = auth_ = storage_ = accounts_ = QUrl();
    QByteArray pending;
    QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        if (process_->state() != QProcess::Running) {
            error_ = QStringLiteral("tindrel-cloud exited: ") + QString::fromUtf8(process_->readAllStandardError());
            process_.reset();
            return false;
        }
        // Waits in short slices so that an early exit is noticed soon. With 5000 ms left it waits
        // 200, with 50 left 50, and never less than 1.
        if (!process_->canReadLine())
            process_->waitForReadyRead(int(qMax<qint64>(1, qMin<qint64>(200, deadline.remainingTime()))));
        while (process_->canReadLine()) {
            const QByteArray line = process_->readLine().trimmed();
            const int space = line.indexOf(' ');
            const QByteArray name = line.left(space);
            const QUrl url(QString::fromUtf8(line.mid(space + 1)));
            if (line == "ready") {
                if (database_.isValid() && auth_.isValid() && storage_.isValid() && accounts_.isValid())
                    return true;
                error_ = QStringLiteral("ready before all addresses were given");
                // This also clears process_, so the loop must not go round again.
                stop();
                return false;
            }
            if (name == "database")
                database_ = url;
            else if (name == "auth")
                auth_ = url;
            else if (name == "storage")
                storage_ = url;
            else if (name == "accounts")
                accounts_ = url;
        }
    }
    error_ = QStringLiteral("tindrel-cloud did not get ready in time");
    // The time is already used up; stop() could add ten more seconds of waiting for a polite exit.
    kill();
    return false;
}

// May be called at any time and more than once. It can block for up to 15 seconds: 10 after the
// request to end, 5 after the forced kill.
void CloudFixture::stop() {
    if (!process_)
        return;
    if (process_->state() != QProcess::NotRunning) {
        process_->terminate();
        if (!process_->waitForFinished(10000)) {
            process_->kill();
            process_->waitForFinished(5000);
        }
    }
    process_.reset();
}

// The server gets no chance to write anything more. The folder stays, so restart() shows what had
// really reached the disk.
void CloudFixture::kill() {
    if (!process_)
        return;
    if (process_->state() != QProcess::NotRunning) {
        process_->kill();
        process_->waitForFinished(5000);
    }
    process_.reset();
}

bool CloudFixture::running() const {
    return process_ && process_->state() == QProcess::Running;
}

// Empty segments are dropped and each remaining one is encoded by itself: "/a b//50%/" becomes
// "/a%20b/50%25.json". An empty path gives "/.json", the root.
QUrl CloudFixture::dbUrl(const QString& path, const QString& idToken, const QUrlQuery& query) const {
    QString encoded;
    for (const QString& segment : path.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        encoded += QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(segment));
    QUrl url = database_;
    // Tolerant mode keeps the escapes made above. The default mode would take the text as decoded
    // and turn "%20" into "%2520".
    url.setPath((encoded.isEmpty() ? QStringLiteral("/") : encoded) + QStringLiteral(".json"), QUrl::TolerantMode);
    QUrlQuery q = query;
    if (!idToken.isEmpty())
        q.addQueryItem(QStringLiteral("auth"), idToken); // base64url and dots: nothing to encode
    url.setQuery(q);
    return url;
}

QUrl CloudFixture::identityUrl(const QString& method) const {
    QUrl url = auth_;
    // The API's host name is the first path segment, as one auth address serves both this API and
    // the token API.
    url.setPath(QStringLiteral("/identitytoolkit.googleapis.com/v1/") + method);
    // A test that starts the server with another key has to replace this query itself.
    url.setQuery(QStringLiteral("key=test-key"));
    return url;
}

QUrl CloudFixture::tokenUrl() const {
    QUrl url = auth_;
    url.setPath(QStringLiteral("/securetoken.googleapis.com/v1/token"));
    url.setQuery(QStringLiteral("key=test-key"));
    return url;
}

CloudFixture::Reply CloudFixture::request(const QByteArray& method, const QUrl& url, const QByteArray& body,
                                          const QMap<QByteArray, QByteArray>& headers, int timeoutMs) {
    QNetworkRequest req(url);
    // A redirect is returned as its own 3xx status instead of being followed.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    for (auto it = headers.begin(); it != headers.end(); ++it)
        req.setRawHeader(it.key(), it.value());
    // The lookup is case sensitive, so a caller who sets another type must spell the name
    // "Content-Type".
    if (!body.isEmpty() && !headers.contains("Content-Type"))
        req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    QNetworkReply* reply = network_->sendCustomRequest(req, method, body);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    // Whichever comes first, the answer or the timeout, ends the loop. Other events of the test
    // program are handled meanwhile, so slots may run during a request.
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(timeoutMs);
    loop.exec();
    Reply out;
    // Tells which of the two ended the loop. Aborting also gives the reply an error, which is read
    // below.
    if (!reply->isFinished()) {
        out.timedOut = true;
        reply->abort();
    }
    // A missing status converts to 0, the mark for no HTTP answer.
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.body = reply->readAll();
    out.error = reply->error();
    for (const auto& pair : reply->rawHeaderPairs())
        out.headers.insert(pair.first.toLower(), pair.second);
    reply->deleteLater();
    return out;
}

CloudFixture::Reply CloudFixture::rawRequest(const QUrl& base, const QByteArray& method, const QByteArray& target,
                                             const QByteArray& body, int timeoutMs) {
    Reply out;
    QTcpSocket socket;
    socket.setProxy(QNetworkProxy::NoProxy);
    // Only the host and port of base count; its path is ignored in favour of target.
    socket.connectToHost(base.host(), quint16(base.port()));
    if (!socket.waitForConnected(timeoutMs)) {
        // Stands for any failed connection, a connect timeout included; timedOut stays false in
        // that case.
        out.error = QNetworkReply::ConnectionRefusedError;
        return out;
    }
    // "Connection: close" matters: the loop below reads until the server hangs up and does not
    // look at the answer's Content-Length.
    QByteArray request = method + ' ' + target + " HTTP/1.1\r\nHost: " + base.host().toLatin1() +
                         "\r\nConnection: close\r\nContent-Type: application/json\r\nContent-Length: " +
                         QByteArray::number(body.size()) + "\r\n\r\n" + body;
    socket.write(request);
    QByteArray data;
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired() && socket.state() == QAbstractSocket::ConnectedState) {
        socket.waitForReadyRead(int(qMax<qint64>(1, qMin<qint64>(200, deadline.remainingTime()))));
        data += socket.readAll();
    }
    // Collects bytes that arrived together with the close, after the loop had ended.
    data += socket.readAll();
    out.timedOut = deadline.hasExpired();
    const int headerEnd = data.indexOf("\r\n\r\n");
    if (headerEnd < 0) {
        out.error = QNetworkReply::RemoteHostClosedError;
        return out;
    }
    const QList<QByteArray> lines = data.left(headerEnd).split('\n');
    // "HTTP/1.1 404 Not Found" gives "404" at index 1. A malformed line gives an empty value and
    // so status 0.
    const QList<QByteArray> statusLine = lines.value(0).trimmed().split(' ');
    out.status = statusLine.value(1).toInt();
    for (int i = 1; i < lines.size(); ++i) {
        // Only the first colon separates, so values may hold colons themselves. Trimming removes
        // the carriage return left by the split, and a repeated header keeps its last value.
        const int colon = lines[i].indexOf(':');
        if (colon > 0)
            out.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    // Skips the four bytes of the blank line. The body is kept as received, with no transfer
    // encoding undone.
    out.body = data.mid(headerEnd + 4);
    return out;
}

CloudFixture::Reply CloudFixture::postJson(const QUrl& url, const QJsonObject& body,
                                           const QMap<QByteArray, QByteArray>& headers) {
    return request("POST", url, QJsonDocument(body).toJson(QJsonDocument::Compact), headers);
}

// Any status but 200 gives an account whose valid() is false, and the reason is lost. A test that
// needs the error answer posts to identityUrl() itself.
static CloudFixture::Account accountFrom(const CloudFixture::Reply& r) {
    CloudFixture::Account a;
    if (r.status != 200)
        return a;
    const QJsonObject o = r.object();
    a.uid = o.value(QStringLiteral("localId")).toString();
    a.email = o.value(QStringLiteral("email")).toString();
    a.idToken = o.value(QStringLiteral("idToken")).toString();
    a.refreshToken = o.value(QStringLiteral("refreshToken")).toString();
    return a;
}

CloudFixture::Account CloudFixture::signUp(const QString& email, const QString& password) {
    return accountFrom(
        postJson(identityUrl(QStringLiteral("accounts:signUp")), {{QStringLiteral("email"), email},
                                                                  {QStringLiteral("password"), password},
                                                                  {QStringLiteral("returnSecureToken"), true}}));
}

CloudFixture::Account CloudFixture::signIn(const QString& email, const QString& password) {
    return accountFrom(postJson(identityUrl(QStringLiteral("accounts:signInWithPassword")),
                                {{QStringLiteral("email"), email},
                                 {QStringLiteral("password"), password},
                                 {QStringLiteral("returnSecureToken"), true}}));
}

CloudFixture::Account CloudFixture::createAccount(const QString& password) {
    const QString email = QStringLiteral("user%1-%2@tindrel.test")
                              .arg(++accountCounter_)
                              .arg(QRandomGenerator::global()->generate() % 1000000);
    return signUp(email, password);
}

CloudFixture::Account CloudFixture::createSubUser(const Account& owner, const QString& password) {
    const QString email = QStringLiteral("seller%1-%2@tindrel.test")
                              .arg(++accountCounter_)
                              .arg(QRandomGenerator::global()->generate() % 1000000);
    QUrl url = accounts_;
    url.setPath(QStringLiteral("/create-user"));
    const Reply r = postJson(url, {{QStringLiteral("email"), email}, {QStringLiteral("password"), password}},
                             {{"Authorization", "Bearer " + owner.idToken.toLatin1()}});
    // The answer to the creation is used only for its status; the tokens come from signing in as
    // the new user.
    if (r.status != 200)
        return {};
    return signIn(email, password);
}

// The argument is taken as a path only: a "?" in it would be encoded, so queries are set
// afterwards, as adminPut() does.
QUrl CloudFixture::controlUrl(const QString& what) const {
    QUrl url = database_;
    url.setPath(QStringLiteral("/__control/") + what);
    return url;
}

// Tests should check for 0, which means the rule was not accepted; otherwise they would go on
// without the fault they rely on.
int CloudFixture::addFault(const QJsonObject& rule) {
    const Reply r = postJson(controlUrl(QStringLiteral("faults")), rule);
    return r.status == 200 ? r.object().value(QStringLiteral("id")).toInt() : 0;
}

// With nth 2 and times 3 the second, third and fourth matching requests fail. The verb is not part
// of the rule, so reads and writes of a path count together.
int CloudFixture::failNth(const QString& service, const QString& match, int nth, int status, int times) {
    return addFault({{QStringLiteral("service"), service},
                     {QStringLiteral("match"), match},
                     {QStringLiteral("nth"), nth},
                     {QStringLiteral("times"), times},
                     {QStringLiteral("action"), QStringLiteral("status")},
                     {QStringLiteral("status"), status}});
}

int CloudFixture::delayRequests(const QString& service, const QString& match, int delayMs, int times) {
    return addFault({{QStringLiteral("service"), service},
                     {QStringLiteral("match"), match},
                     {QStringLiteral("times"), times},
                     {QStringLiteral("action"), QStringLiteral("delay")},
                     {QStringLiteral("delayMs"), delayMs}});
}

// A single drop is visible through rawRequest(), whose plain socket never sends again.
int CloudFixture::dropNth(const QString& service, const QString& match, int nth, int times) {
    return addFault({{QStringLiteral("service"), service},
                     {QStringLiteral("match"), match},
                     {QStringLiteral("nth"), nth},
                     {QStringLiteral("times"), times},
                     {QStringLiteral("action"), QStringLiteral("drop")}});
}

// Limited to the database service, and to one verb, so that reads of the same path do not use up
// the count meant for a write.
int CloudFixture::applyThenDrop(const QString& method, const QString& match, int nth, int times) {
    return addFault({{QStringLiteral("service"), QStringLiteral("database")},
                     {QStringLiteral("method"), method},
                     {QStringLiteral("match"), match},
                     {QStringLiteral("nth"), nth},
                     {QStringLiteral("times"), times},
                     {QStringLiteral("action"), QStringLiteral("apply-then-drop")}});
}

// The delay decides what the client sees: 20000 ms outlasts the default 15000 ms of request(),
// which reports a timeout although the write was applied. A shorter delay is just a late answer.
int CloudFixture::applyThenDelay(const QString& method, const QString& match, int delayMs, int nth, int times) {
    return addFault({{QStringLiteral("service"), QStringLiteral("database")},
                     {QStringLiteral("method"), method},
                     {QStringLiteral("match"), match},
                     {QStringLiteral("nth"), nth},
                     {QStringLiteral("times"), times},
                     {QStringLiteral("action"), QStringLiteral("apply-then-delay")},
                     {QStringLiteral("delayMs"), delayMs}});
}

bool CloudFixture::clearFaults() {
    return request("DELETE", controlUrl(QStringLiteral("faults"))).status == 200;
}

bool CloudFixture::resetControl() {
    return request("POST", controlUrl(QStringLiteral("reset"))).status == 200;
}

// Also empty when the log could not be fetched, so an empty result alone does not prove that no
// requests were made.
QJsonArray CloudFixture::requestLog() {
    return get(controlUrl(QStringLiteral("log"))).object().value(QStringLiteral("requests")).toArray();
}

bool CloudFixture::clearLog() {
    return request("DELETE", controlUrl(QStringLiteral("log"))).status == 200;
}

// Moves only the server's clock; the test program keeps its own time.
bool CloudFixture::setClockOffset(qint64 offsetMs) {
    return postJson(controlUrl(QStringLiteral("clock")), {{QStringLiteral("offsetMs"), offsetMs}}).status == 200;
}

bool CloudFixture::setUserDisabled(const QString& email, bool disabled) {
    return postJson(controlUrl(QStringLiteral("users/disable")),
                    {{QStringLiteral("email"), email}, {QStringLiteral("disabled"), disabled}})
               .status == 200;
}

// The body must already be JSON: a text value needs its own quotes, as in "\"abc\"".
bool CloudFixture::adminPut(const QString& path, const QByteArray& json) {
    QUrl url = controlUrl(QStringLiteral("data"));
    url.setQuery(QUrlQuery{{QStringLiteral("path"), path}});
    return request("PUT", url, json).status == 200;
}

QByteArray CloudFixture::adminGet(const QString& path) {
    QUrl url = controlUrl(QStringLiteral("data"));
    url.setQuery(QUrlQuery{{QStringLiteral("path"), path}});
    // The status is not checked, so after a failure this is the error answer's body, or empty.
    return get(url).body;
}

// Reads the file afresh on each call, in file order, and needs no running server. A missing file
// gives an empty list.
QList<QJsonObject> CloudFixture::outbox() const {
    QList<QJsonObject> out;
    QFile file(dataDir() + QStringLiteral("/outbox.jsonl"));
    if (!file.open(QIODevice::ReadOnly))
        return out;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        // Blank lines are skipped, but a line that is not a JSON object still adds an empty
        // object.
        if (!line.isEmpty())
            out.append(QJsonDocument::fromJson(line).object());
    }
    return out;
}
