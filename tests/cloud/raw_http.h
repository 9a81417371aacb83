#pragma once
// Plain-socket helpers for tests that must behave as broken or hostile HTTP clients do:
// bodies cut short, heads never finished, connections left silent.
#include <QByteArray>
#include <QDeadlineTimer>
#include <QUrl>
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace rawhttp {

// A blocking TCP connection to the loopback service at base; -1 on failure.
inline int connectTo(const QUrl& base) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(quint16(base.port()));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

inline bool sendAll(int fd, const QByteArray& data) {
    qsizetype done = 0;
    while (done < data.size()) {
        ssize_t n = ::send(fd, data.constData() + done, size_t(data.size() - done), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// True when something (data or the end) can be read within ms.
inline bool readable(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, ms) > 0;
}

// What arrives within ms, stopping at the end of the stream.
inline QByteArray readFor(int fd, int ms) {
    QByteArray out;
    QDeadlineTimer deadline(ms);
    char buf[16384];
    while (!deadline.hasExpired()) {
        if (!readable(fd, int(qMax<qint64>(1, deadline.remainingTime()))))
            break;
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        out.append(buf, n);
    }
    return out;
}

// Reads until a whole answer head has arrived (or ms passed).
inline QByteArray readHead(int fd, int ms) {
    QByteArray out;
    QDeadlineTimer deadline(ms);
    char buf[4096];
    while (!deadline.hasExpired() && !out.contains("\r\n\r\n")) {
        if (!readable(fd, int(qMax<qint64>(1, deadline.remainingTime()))))
            break;
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        out.append(buf, n);
    }
    return out;
}

// The status code of an answer's first line, 0 when there is none.
inline int statusOf(const QByteArray& answer) {
    if (!answer.startsWith("HTTP/1."))
        return 0;
    return answer.mid(9, 3).toInt();
}

// True when the peer has closed the connection (end of stream or reset) by now.
inline bool closedByPeer(int fd) {
    if (!readable(fd, 0))
        return false;
    char c;
    ssize_t n = ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

} // namespace rawhttp
