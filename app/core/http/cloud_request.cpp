/*
 * Sends every verb through send(), which adds the token the host calls for, merges the headers and
 * runs attempt() once or twice. attempt() drives one HttpExchange under a timer and turns its end
 * into a response or a RequestError. The attempts share g_unreachable: a time-out or a connection
 * failure sets it, and the next answer clears it and queues the hooks. Flag and hook list have no
 * lock, so requests and hook registration belong on one thread.
 */
#include "cloud_request.h"

#include "core/auth/cloud_auth.h"
#include "core/cloud_options.h"
#include "http_exchange.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QUrlQuery>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>
#include <vector>

namespace tindrel {

// The first match wins; an absent header and an empty one both give empty bytes.
QByteArray HttpResponse::header(const QByteArray& name) const {
    for (const auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

namespace CloudRequest {

namespace {

enum class Verb { Get, Post, Patch, Put, Delete };

QByteArray verbName(Verb v) {
    switch (v) {
    case Verb::Get:
        return "GET";
    case Verb::Post:
        return "POST";
    case Verb::Patch:
        return "PATCH";
    case Verb::Put:
        return "PUT";
    case Verb::Delete:
        return "DELETE";
    }
    return "GET";
}

bool sameHost(const QUrl& a, const QString& base) {
    if (base.isEmpty())
        return false;
    const QUrl b(base);
    return !a.host().isEmpty() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(a.scheme() == QLatin1String("https") ? 443 : 80) ==
               b.port(b.scheme() == QLatin1String("https") ? 443 : 80);
}

// Whether the last request found the cloud out of reach (no answer).
bool g_unreachable = false;

std::vector<std::function<void()>>& reachableAgainHooks() {
    static std::vector<std::function<void()>> hooks;
    return hooks;
}

// Only the change from unreachable to answered runs the hooks, once each; further answers return
// at the first test.
void noteAnswered() {
    if (!g_unreachable)
        return;
    g_unreachable = false;
    for (const std::function<void()>& hook : reachableAgainHooks())
        QMetaObject::invokeMethod(QCoreApplication::instance(), hook, Qt::QueuedConnection);
}

QCoro::Task<HttpResponse> attempt(Verb verb, QUrl url, QByteArray body, HttpHeaders headers,
                                  std::chrono::milliseconds timeout) {
    // Owned by the coroutine frame, as is the flag the timer's lambda refers to, so both last
    // until the attempt ends.
    auto exchange = std::make_unique<HttpExchange>(verbName(verb), url, headers, body);
    HttpExchange* raw = exchange.get();
    bool timedOut = false;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, raw, [&timedOut, raw] {
        timedOut = true;
        raw->abort();
    });
    timer.start(timeout);
    raw->start();
    // Waiting for a signal that has already been emitted would never resume.
    if (!raw->isFinished())
        co_await qCoro(raw, &HttpExchange::finished);
    timer.stop();

    // Tested before the failure: the timer's abort() ends the exchange as Aborted, which the
    // switch would report as Kind::Client without setting g_unreachable.
    if (timedOut) {
        g_unreachable = true;
        throw RequestError(RequestError::Kind::Timeout, QString::fromLatin1("The server did not answer in time"));
    }
    switch (raw->failure()) {
    // Any status counts as an answer, a 404 or 500 too.
    case HttpExchange::Failure::None: {
        noteAnswered();
        HttpResponse response;
        response.status = raw->status();
        response.body = raw->body();
        response.headers = raw->headers();
        co_return response;
    }
    case HttpExchange::Failure::Connection:
        g_unreachable = true;
        throw RequestError(RequestError::Kind::Connection, QString::fromLatin1("The server cannot be reached"));
    // TLS and protocol failures land here and leave g_unreachable as it was.
    default:
        throw RequestError(RequestError::Kind::Client, QString::fromLatin1("The exchange with the server failed"));
    }
}

QCoro::Task<QString> currentToken() {
    if (config().tokenProvider)
        co_return co_await config().tokenProvider();
    co_return co_await CloudAuth::instance().idToken(false);
}

// Arguments come by value because the coroutine can outlive the caller's own. With the default
// limit of 30 s, two time-outs keep the caller waiting about 60 s, besides the time the token
// takes.
QCoro::Task<HttpResponse> send(Verb verb, QUrl url, QByteArray body, HttpHeaders extra,
                               std::optional<std::chrono::milliseconds> timeout = std::nullopt) {
    const std::chrono::milliseconds limit = timeout.value_or(config().timeout);
    const bool toDatabase = isDatabaseHost(url);
    const bool toStorage = isStorageHost(url);
    QString token;
    if (toDatabase || toStorage) {
        try {
            token = co_await currentToken();
        } catch (...) {
            token.clear(); // goes out without a token
        }
    }
    if (toDatabase)
        url = withAuth(url, token);
    HttpHeaders headers;
    if (toStorage && !token.isEmpty())
        headers.append({QByteArray("Authorization"), QByteArray("Firebase ") + token.toUtf8()});
    // A caller's header replaces one of the same name, whatever its case, so a given
    // "Authorization" takes the place of the token's.
    for (const auto& h : extra) {
        headers.erase(
            std::remove_if(headers.begin(), headers.end(),
                           [&h](const auto& mine) { return mine.first.compare(h.first, Qt::CaseInsensitive) == 0; }),
            headers.end());
        headers.append(h);
    }

    // A post whose answer was lost may have been carried out already; sending it again could store
    // the data twice.
    const bool mayRetry = verb != Verb::Post;
    std::optional<RequestError> first;
    try {
        co_return co_await attempt(verb, url, body, headers, limit);
    } catch (const RequestError& e) {
        if (!mayRetry)
            throw;
        // Kept for later because co_await is not allowed inside a catch block.
        first = e;
    }
    // Only a connection failure is followed by the pause; after a time-out the second attempt
    // starts at once.
    if (first->kind() == RequestError::Kind::Connection) {
        QTimer pause;
        pause.setSingleShot(true);
        pause.setTimerType(Qt::PreciseTimer); // a coarse timer may end the pause early
        pause.start(config().connectionRetryPause);
        co_await pause;
    }
    co_return co_await attempt(verb, url, body, headers, limit);
}

} // namespace

Config& config() {
    static Config c;
    return c;
}

void onReachableAgain(std::function<void()> hook) {
    // Hooks are never removed, so whatever one captures must stay valid as long as requests are
    // made.
    reachableAgainHooks().push_back(std::move(hook));
}

bool isDatabaseHost(const QUrl& url) {
    return sameHost(url, cloudOptions().databaseUrl);
}
bool isStorageHost(const QUrl& url) {
    return sameHost(url, cloudOptions().storageUrl);
}

QUrl withAuth(const QUrl& url, const QString& token) {
    if (token.isEmpty() || !isDatabaseHost(url))
        return url;
    QUrlQuery query(url);
    if (query.hasQueryItem(QString::fromLatin1("auth")))
        return url;
    QUrl result = url;
    // Appended to the encoded query, so its existing escapes stay as they are: "a=1" becomes
    // "a=1&auth=...". Percent-encoding the token keeps a "&" or "+" in it from changing the query.
    QString q = url.query(QUrl::FullyEncoded);
    q += (q.isEmpty() ? QString() : QString::fromLatin1("&")) + QString::fromLatin1("auth=") +
         QString::fromLatin1(QUrl::toPercentEncoding(token));
    result.setQuery(q, QUrl::StrictMode);
    return result;
}

QCoro::Task<HttpResponse> get(QUrl url, HttpHeaders headers) {
    return send(Verb::Get, url, {}, headers);
}
QCoro::Task<HttpResponse> post(QUrl url, QByteArray body, HttpHeaders headers) {
    return send(Verb::Post, url, body, headers);
}
QCoro::Task<HttpResponse> post(QUrl url, QByteArray body, HttpHeaders headers, std::chrono::milliseconds timeout) {
    return send(Verb::Post, url, body, headers, timeout);
}
QCoro::Task<HttpResponse> patch(QUrl url, QByteArray body, HttpHeaders headers) {
    return send(Verb::Patch, url, body, headers);
}
QCoro::Task<HttpResponse> put(QUrl url, QByteArray body, HttpHeaders headers) {
    return send(Verb::Put, url, body, headers);
}
QCoro::Task<HttpResponse> del(QUrl url, QByteArray body, HttpHeaders headers) {
    return send(Verb::Delete, url, body, headers);
}

} // namespace CloudRequest
} // namespace tindrel
