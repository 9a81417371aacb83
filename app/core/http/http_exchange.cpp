/*
 * Carries one HTTP/1.1 request over a TCP or TLS socket and parses the answer itself. start()
 * takes an idle connection from the pool or opens one, sendRequest() writes the request, and
 * onReadyRead() passes what arrives to parseHead() and then parseBody() until the body is whole.
 * Answers, failures and abort() all end in finish(), where the first outcome counts. A connection
 * fit for reuse goes back to the pool before finish() runs, since finish() closes the socket it
 * still finds. The steps are driven by socket signals, so an event loop must be running.
 */
#include "http_exchange.h"

#include <QDateTime>
#include <QHash>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

namespace tindrel {

namespace {

// Idle keep-alive connections, per scheme, host and port. A connection is only
// handed out while it is still open and quiet, and never for a POST: a POST
// always gets a fresh connection, so a stale one can never swallow it.
class ConnectionPool : public QObject {
public:
    // Never deleted, so no pooled socket is torn down during static destruction, after the
    // application object is gone.
    static ConnectionPool& instance() {
        static ConnectionPool* pool = new ConnectionPool();
        return *pool;
    }

    QTcpSocket* take(const QString& key) {
        auto& list = m_idle[key];
        while (!list.isEmpty()) {
            // The newest connection is tried first; unusable ones met on the way are closed and
            // dropped from the list.
            Idle idle = list.takeLast();
            QTcpSocket* s = idle.socket;
            // The socket deleted itself after the server closed it, which leaves the QPointer
            // null.
            if (!s)
                continue;
            const bool fresh = QDateTime::currentMSecsSinceEpoch() - idle.since < kMaxIdleMs;
            // Unread bytes would be taken for the start of the next answer.
            if (fresh && s->state() == QAbstractSocket::ConnectedState && s->bytesAvailable() == 0) {
                // Removes the idle handlers set in giveBack(); left in place, the readyRead one
                // would abort the socket as soon as the next answer arrived.
                disconnect(s, nullptr, this, nullptr);
                return s;
            }
            s->abort();
            s->deleteLater();
        }
        return nullptr;
    }

    void giveBack(const QString& key, QTcpSocket* s) {
        // The pool becomes the parent, otherwise the socket would be deleted together with the
        // exchange that used it.
        s->setParent(this);
        auto& list = m_idle[key];
        // A seventh entry for the same key is not kept: its connection is closed.
        if (list.size() >= kMaxPerHost) {
            s->abort();
            s->deleteLater();
            return;
        }
        connect(s, &QTcpSocket::disconnected, this, [s] { s->deleteLater(); });
        connect(s, &QTcpSocket::readyRead, this, [s] { s->abort(); }); // nothing should arrive while idle
        list.append({s, QDateTime::currentMSecsSinceEpoch()});
    }

private:
    static constexpr qint64 kMaxIdleMs = 4000;
    static constexpr int kMaxPerHost = 6;
    struct Idle {
        QPointer<QTcpSocket> socket;
        qint64 since;
    };
    QHash<QString, QList<Idle>> m_idle;
};

QString poolKey(const QUrl& url) {
    const bool tls = url.scheme() == QLatin1String("https");
    return url.scheme() + QLatin1Char('|') + url.host().toLower() + QLatin1Char('|') +
           QString::number(url.port(tls ? 443 : 80));
}

constexpr qsizetype kBodySlack = 64;

QByteArray headerValue(const QList<QPair<QByteArray, QByteArray>>& headers, const QByteArray& name) {
    for (const auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

} // namespace

HttpExchange::HttpExchange(QByteArray verb, QUrl url, QList<QPair<QByteArray, QByteArray>> headers, QByteArray body,
                           QObject* parent)
    : QObject(parent)
    , m_verb(std::move(verb))
    , m_url(std::move(url))
    , m_requestHeaders(std::move(headers))
    , m_requestBody(std::move(body)) {}

HttpExchange::~HttpExchange() {
    if (m_socket && !m_finished) {
        m_socket->abort();
        m_socket->deleteLater();
    }
}

void HttpExchange::start() {
    const QString scheme = m_url.scheme().toLower();
    if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) || m_url.host().isEmpty()) {
        // Reported from the event loop, so the caller still has time to wait for finished() after
        // start() returns.
        QTimer::singleShot(0, this, [this] { finish(Failure::Protocol); });
        return;
    }
    const bool tls = scheme == QLatin1String("https");
    if (m_verb != "POST") {
        if (QTcpSocket* s = ConnectionPool::instance().take(poolKey(m_url))) {
            m_socket = s;
            m_socket->setParent(this);
            m_reused = true;
        }
    }
    if (!m_socket) {
        if (tls) {
            auto* ssl = new QSslSocket(this);
            m_socket = ssl;
            // The request waits for the end of the TLS handshake, not just for the TCP connection,
            // so nothing is written before encryption is on.
            connect(ssl, &QSslSocket::encrypted, this, &HttpExchange::sendRequest);
            // No certificate error is ignored: the first report of one ends the exchange.
            connect(ssl, &QSslSocket::sslErrors, this, [this] { finish(Failure::Tls); });
            ssl->connectToHostEncrypted(m_url.host(), quint16(m_url.port(443)));
        } else {
            m_socket = new QTcpSocket(this);
            connect(m_socket, &QTcpSocket::connected, this, &HttpExchange::sendRequest);
            m_socket->connectToHost(m_url.host(), quint16(m_url.port(80)));
        }
    }
    connect(m_socket, &QTcpSocket::readyRead, this, &HttpExchange::onReadyRead);
    connect(m_socket, &QTcpSocket::disconnected, this, &HttpExchange::onDisconnected);
    connect(m_socket, &QAbstractSocket::errorOccurred, this, &HttpExchange::onError);
    // A pooled socket is already connected, so neither connected nor encrypted will fire to send
    // the request.
    if (m_reused)
        QTimer::singleShot(0, this, &HttpExchange::sendRequest);
}

void HttpExchange::sendRequest() {
    // The exchange may have ended before a queued call gets here, and the request must go out only
    // once.
    if (m_sent || m_finished || !m_socket)
        return;
    m_sent = true;
    // Requests are small and answered at once: none waits to fill a segment.
    if (!m_reused)
        m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    QByteArray target = m_url.path(QUrl::FullyEncoded).toUtf8();
    if (target.isEmpty())
        target = "/";
    if (m_url.hasQuery())
        target += '?' + m_url.query(QUrl::FullyEncoded).toUtf8();
    const bool tls = m_url.scheme() == QLatin1String("https");
    const int port = m_url.port(tls ? 443 : 80);
    // International names are sent in their ASCII form, and the port is added only when it is not
    // the scheme's default, as in "h:8080".
    QByteArray host = QUrl::toAce(m_url.host());
    if (port != (tls ? 443 : 80))
        host += ':' + QByteArray::number(port);

    QByteArray head;
    head.reserve(256 + target.size());
    head += m_verb + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
    // The body is handed on as it arrives, with no decompression, so the server is asked not to
    // compress it.
    head += "Accept-Encoding: identity\r\n";
    head += m_verb == "POST" ? "Connection: close\r\n" : "Connection: keep-alive\r\n";
    // These verbs announce even an empty body as length 0, so the server does not have to guess
    // whether one follows.
    if (!m_requestBody.isEmpty() || m_verb == "POST" || m_verb == "PUT" || m_verb == "PATCH")
        head += "Content-Length: " + QByteArray::number(m_requestBody.size()) + "\r\n";
    for (const auto& h : m_requestHeaders) {
        // Header names and values are ours or the caller's: refuse line breaks.
        if (h.first.contains('\r') || h.first.contains('\n') || h.second.contains('\r') || h.second.contains('\n'))
            continue;
        head += h.first + ": " + h.second + "\r\n";
    }
    head += "\r\n";
    // Head and body in one write: sent apart, the body would wait for the
    // peer's delayed acknowledgement of the head.
    head += m_requestBody;
    m_socket->write(head);
}

void HttpExchange::onReadyRead() {
    if (m_finished || !m_socket)
        return;
    // The direct path needs an empty m_buffer: bytes waiting there came before those in the socket
    // and must enter the body first.
    if (m_headDone && m_mode == BodyMode::Length && m_buffer.isEmpty())
        readIntoBody();
    else
        m_buffer += m_socket->readAll();
    if (!m_headDone && !parseHead())
        return;
    if (m_headDone && parseBody()) {
        // Bytes left in m_buffer lie beyond the answer, so the connection is out of step and must
        // not be reused.
        if (m_keepAlive && m_mode != BodyMode::UntilClose && m_socket->state() == QAbstractSocket::ConnectedState &&
            m_buffer.isEmpty()) {
            // The socket is detached and m_socket cleared before finish(), which would otherwise
            // abort the connection just given to the pool.
            QTcpSocket* s = m_socket;
            disconnect(s, nullptr, this, nullptr);
            m_socket = nullptr;
            ConnectionPool::instance().giveBack(poolKey(m_url), s);
        }
        finish(Failure::None);
    }
}

// A body of known length is read straight from the socket into its place:
// a big answer is then copied once on its way in, not three times.
void HttpExchange::readIntoBody() {
    // With 100 bytes missing and 150 waiting, 100 go into m_body and 50 into m_buffer; parseBody()
    // then finds the body whole, and the 50 keep the connection out of the pool.
    const qint64 take = qMin<qint64>(m_socket->bytesAvailable(), m_remaining);
    if (take > 0) {
        const qsizetype at = m_body.size();
        // Grown for the most that can come, then cut to what was read; a failed read returns -1
        // and adds nothing.
        m_body.resize(at + qsizetype(take));
        const qint64 got = m_socket->read(m_body.data() + at, take);
        m_body.resize(at + qsizetype(qMax<qint64>(got, 0)));
        m_remaining -= qMax<qint64>(got, 0);
    }
    if (m_socket->bytesAvailable() > 0)
        m_buffer += m_socket->readAll(); // more than the answer announced: parseBody leaves it
}

// Returns false both when more bytes are needed and when the head is bad; in the second case
// finish() has already run. What follows the empty line stays in m_buffer as the start of the
// body.
bool HttpExchange::parseHead() {
    for (;;) {
        const int end = m_buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            // A head still without its end after more than 65536 bytes is given up.
            if (m_buffer.size() > 64 * 1024)
                finish(Failure::Protocol);
            return false;
        }
        const QByteArray head = m_buffer.left(end);
        m_buffer.remove(0, end + 4);
        // Splitting at the line feed leaves a carriage return on each line, which trimmed() takes
        // off.
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> statusLine = lines.first().trimmed().split(' ');
        if (statusLine.size() < 2 || !statusLine[0].startsWith("HTTP/1.")) {
            finish(Failure::Protocol);
            return false;
        }
        bool ok = false;
        const int status = statusLine[1].toInt(&ok);
        if (!ok || status < 100 || status > 999) {
            finish(Failure::Protocol);
            return false;
        }
        if (status >= 100 && status < 200)
            continue; // interim answer: the real one follows
        m_status = status;
        m_responseHeaders.clear();
        for (int i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const int colon = line.indexOf(':');
            if (colon > 0)
                m_responseHeaders.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
        const QByteArray connection = headerValue(m_responseHeaders, "Connection").toLower();
        // HTTP/1.1 keeps the connection unless told "close"; any other version must ask for
        // "keep-alive".
        m_keepAlive = statusLine[0] == "HTTP/1.1" ? !connection.contains("close") : connection.contains("keep-alive");
        const QByteArray encoding = headerValue(m_responseHeaders, "Transfer-Encoding").toLower();
        const QByteArray length = headerValue(m_responseHeaders, "Content-Length");
        // Tested before the lengths: a 304 may announce the length of a body it does not send, and
        // waiting for that body would stall the exchange.
        if (m_verb == "HEAD" || status == 204 || status == 304) {
            m_mode = BodyMode::None;
        } else if (encoding.contains("chunked")) {
            m_mode = BodyMode::Chunked;
        } else if (!length.isEmpty()) {
            m_remaining = length.toLongLong(&ok);
            if (!ok || m_remaining < 0) {
                finish(Failure::Protocol);
                return false;
            }
            // The room reserved up front is capped: an announced 2 GiB reserves 512 MiB plus the
            // slack, and the body grows from there as bytes arrive.
            m_mode = BodyMode::Length;
            // With room after the bytes for the padding a fast JSON reader needs.
            m_body.reserve(qsizetype(qMin<qint64>(m_remaining, 512 * 1024 * 1024)) + kBodySlack);
        } else {
            // Only the close marks the end of such a body, so its connection cannot be used again.
            m_mode = BodyMode::UntilClose;
            m_keepAlive = false;
        }
        m_headDone = true;
        return true;
    }
}

// Returns true once the body is whole. False means that more must arrive or that finish() has
// already reported a bad chunk size.
bool HttpExchange::parseBody() {
    switch (m_mode) {
    case BodyMode::None:
        return true;
    case BodyMode::Length: {
        const qint64 take = qMin<qint64>(m_remaining, m_buffer.size());
        m_body += m_buffer.left(take);
        m_buffer.remove(0, take);
        m_remaining -= take;
        return m_remaining == 0;
    }
    case BodyMode::UntilClose:
        m_body += m_buffer;
        m_buffer.clear();
        // Never whole from here; onDisconnected() ends this mode.
        return false;
    case BodyMode::Chunked:
        for (;;) {
            // m_remaining holds the state between calls: above 0 it counts bytes missing from the
            // chunk, -2 awaits the line break after it, and 0 awaits a size line.
            // "5\r\nhello\r\n0\r\n\r\n" goes from 5 to -2 to 0, then ends at the size 0.
            if (m_remaining > 0) {
                const qint64 take = qMin<qint64>(m_remaining, m_buffer.size());
                m_body += m_buffer.left(take);
                m_buffer.remove(0, take);
                m_remaining -= take;
                if (m_remaining > 0)
                    return false;
                m_remaining = -2; // the CRLF after the chunk
            }
            if (m_remaining == -2) {
                if (m_buffer.size() < 2)
                    return false;
                m_buffer.remove(0, 2);
                m_remaining = 0;
            }
            const int eol = m_buffer.indexOf("\r\n");
            if (eol < 0)
                return false;
            bool ok = false;
            // The size is hexadecimal and anything after a ";" is ignored: "1A;x=y" means 26
            // bytes.
            const qint64 size = m_buffer.left(eol).split(';').first().trimmed().toLongLong(&ok, 16);
            if (!ok || size < 0) {
                finish(Failure::Protocol);
                return false;
            }
            // The search starts at the size line's own line break, so a bare "0\r\n\r\n" without
            // trailers already matches.
            if (size == 0) {
                // Trailers end with an empty line.
                if (m_buffer.indexOf("\r\n\r\n", eol) < 0)
                    return false;
                // Trailers are dropped, and the empty buffer lets onReadyRead() return the
                // connection to the pool.
                m_buffer.clear();
                return true;
            }
            m_buffer.remove(0, eol + 2);
            m_remaining = size;
        }
    }
    return false;
}

void HttpExchange::onDisconnected() {
    if (m_finished)
        return;
    // The last bytes may still be unread when the close is reported; reading them can complete the
    // answer, hence the second m_finished test.
    if (m_socket && m_socket->bytesAvailable())
        onReadyRead();
    if (m_finished)
        return;
    // Here the close is the regular end of the body, not a failure.
    if (m_headDone && m_mode == BodyMode::UntilClose) {
        finish(Failure::None);
        return;
    }
    // Closed before a whole answer arrived, whether or not part of it came.
    finish(Failure::Connection);
}

void HttpExchange::onError() {
    if (m_finished || !m_socket)
        return;
    // The server closing the connection may be the regular end of an answer, so onDisconnected()
    // decides.
    if (m_socket->error() == QAbstractSocket::RemoteHostClosedError) {
        onDisconnected();
        return;
    }
    // TLS errors are kept apart because CloudRequest treats Connection, and not Tls, as the cloud
    // being out of reach.
    switch (m_socket->error()) {
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        finish(Failure::Tls);
        break;
    default:
        finish(Failure::Connection);
    }
}

void HttpExchange::abort() {
    finish(Failure::Aborted);
}

void HttpExchange::finish(Failure failure) {
    if (m_finished)
        return;
    m_finished = true;
    m_failure = failure;
    if (m_socket) {
        // Signals are cut first, so that abort() cannot call back into this object.
        disconnect(m_socket, nullptr, this, nullptr);
        m_socket->abort();
        m_socket->deleteLater();
        m_socket = nullptr;
    }
    // A caller never sees part of a body after a failure.
    if (failure != Failure::None)
        m_body.clear();
    // Emitted last, when the failure, status and body are settled for the listener to read.
    emit finished();
}

} // namespace tindrel
