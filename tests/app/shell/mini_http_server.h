#pragma once

// A loopback HTTP server for widget tests: answers each GET from a handler
// given the decoded path, and counts the requests per path.

#include <QByteArray>
#include <QHash>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <functional>
#include <utility>

class MiniHttpServer : public QTcpServer {
public:
    using Handler = std::function<std::pair<int, QByteArray>(const QString& path)>;

    explicit MiniHttpServer(Handler handler)
        : m_handler(std::move(handler)) {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                auto buffer = std::make_shared<QByteArray>();
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    buffer->append(socket->readAll());
                    if (!buffer->contains("\r\n\r\n"))
                        return;
                    const QByteArray line = buffer->left(buffer->indexOf("\r\n"));
                    const QString target = QString::fromUtf8(line.split(' ').value(1));
                    const QString path = QUrl::fromPercentEncoding(target.section('?', 0, 0).toUtf8());
                    ++m_counts[path];
                    const auto [status, body] = m_handler(path);
                    QByteArray reply = "HTTP/1.1 " + QByteArray::number(status) +
                                       " X\r\n"
                                       "Content-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                                       QByteArray::number(body.size()) + "\r\n\r\n" + body;
                    socket->write(reply);
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }
    int count(const QString& path) const { return m_counts.value(path); }

private:
    Handler m_handler;
    QHash<QString, int> m_counts;
};
