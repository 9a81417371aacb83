#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <stdexcept>

namespace tindrel {

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

struct HttpResponse {
    int status = 0;
    QByteArray body;
    HttpHeaders headers;

    bool ok() const { return status >= 200 && status < 300; }
    QString text() const { return QString::fromUtf8(body); }
    QByteArray header(const QByteArray& name) const;
};

// A request that got no answer. Its text never carries the URL (it holds the token).
class RequestError : public std::runtime_error {
public:
    enum class Kind { Timeout, Connection, Client };
    RequestError(Kind kind, const QString& message)
        : std::runtime_error(message.toStdString())
        , m_kind(kind) {}
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

// The one way the app talks to the cloud database, storage and account server:
// the signed-in user's token goes as "auth" to the database host and as the
// "Authorization" header to the storage host (a host is host and port), each
// attempt waits at most the time-out, and every verb but post is tried once
// more after a time-out or a connection failure (after a short pause). Any
// answer, whatever its status, is returned for the caller to test.
namespace CloudRequest {

struct Config {
    std::chrono::milliseconds timeout{30000};
    std::chrono::milliseconds connectionRetryPause{600};
    // Where the token comes from; empty text when nobody is signed in.
    std::function<QCoro::Task<QString>()> tokenProvider;
};

// Process-wide; tests shorten the delays and may replace the token source.
Config& config();

QCoro::Task<HttpResponse> get(QUrl url, HttpHeaders headers = {});
QCoro::Task<HttpResponse> post(QUrl url, QByteArray body, HttpHeaders headers = {});
// A post allowed longer than the usual time-out (an upload); like every post, sent once.
QCoro::Task<HttpResponse> post(QUrl url, QByteArray body, HttpHeaders headers, std::chrono::milliseconds timeout);
QCoro::Task<HttpResponse> patch(QUrl url, QByteArray body, HttpHeaders headers = {});
QCoro::Task<HttpResponse> put(QUrl url, QByteArray body, HttpHeaders headers = {});
QCoro::Task<HttpResponse> del(QUrl url, QByteArray body = {}, HttpHeaders headers = {});

// The URL with the token as its "auth" query parameter, when the URL is on the
// database host, has no "auth" yet and a token is given.
QUrl withAuth(const QUrl& url, const QString& token);

// `hook` runs (from the event loop, never inside a request) each time a
// request is answered after one found the cloud out of reach.
void onReachableAgain(std::function<void()> hook);

bool isDatabaseHost(const QUrl& url);
bool isStorageHost(const QUrl& url);

} // namespace CloudRequest

} // namespace tindrel
