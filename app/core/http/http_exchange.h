#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QUrl>

class QTcpSocket;

namespace tindrel {

// One HTTP/1.1 request and its answer on a socket of our own. The request
// helper needs exact control over how often a request goes out: a write that
// may already have reached the server must never be sent again behind the
// caller's back, which the platform's HTTP client does on a dropped connection.
class HttpExchange : public QObject {
    Q_OBJECT
public:
    enum class Failure { None, Connection, Protocol, Tls, Aborted };

    HttpExchange(QByteArray verb, QUrl url, QList<QPair<QByteArray, QByteArray>> headers, QByteArray body,
                 QObject* parent = nullptr);
    ~HttpExchange() override;

    void start();
    // Stops waiting; the request may still reach the server.
    void abort();

    bool isFinished() const { return m_finished; }
    Failure failure() const { return m_failure; }
    int status() const { return m_status; }
    const QByteArray& body() const { return m_body; }
    const QList<QPair<QByteArray, QByteArray>>& headers() const { return m_responseHeaders; }

signals:
    void finished();

private:
    void sendRequest();
    void onReadyRead();
    void readIntoBody();
    void onDisconnected();
    void onError();
    bool parseHead();
    bool parseBody();
    void finish(Failure failure);

    QByteArray m_verb;
    QUrl m_url;
    QList<QPair<QByteArray, QByteArray>> m_requestHeaders;
    QByteArray m_requestBody;

    QPointer<QTcpSocket> m_socket;
    bool m_reused = false;
    bool m_sent = false;
    bool m_finished = false;
    Failure m_failure = Failure::None;

    QByteArray m_buffer;
    bool m_headDone = false;
    int m_status = 0;
    QList<QPair<QByteArray, QByteArray>> m_responseHeaders;
    enum class BodyMode { None, Length, Chunked, UntilClose } m_mode = BodyMode::None;
    qint64 m_remaining = 0;
    bool m_keepAlive = true;
    QByteArray m_body;
};

} // namespace tindrel
