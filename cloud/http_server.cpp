#include "http_server.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <strings.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>

namespace tcloud {

namespace {

using Clock = std::chrono::steady_clock;

// Waits until fd is ready for events, at most ms milliseconds. False on time-out or error.
bool waitFor(int fd, short events, int ms) {
    pollfd p{fd, events, 0};
    for (;;) {
        int n = ::poll(&p, 1, ms < 0 ? 0 : ms);
        if (n < 0 && errno == EINTR)
            continue;
        return n > 0;
    }
}

void addressOf(const sockaddr_storage& a, std::string& ip, int& port) {
    char host[NI_MAXHOST] = {};
    socklen_t len = a.ss_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&a), len, host, sizeof host, nullptr, 0, NI_NUMERICHOST) == 0)
        ip = host;
    if (a.ss_family == AF_INET)
        port = ntohs(reinterpret_cast<const sockaddr_in&>(a).sin_port);
    else if (a.ss_family == AF_INET6)
        port = ntohs(reinterpret_cast<const sockaddr_in6&>(a).sin6_port);
}

// The file mapped where an answer being written on this thread comes from, if any.
struct FileSource {
    const char* base = nullptr;
    size_t span = 0;
    int fd = -1;
};
thread_local FileSource t_file;

// At most this much per send: a client that stops reading holds a worker no longer than
// its write time-out per part.
constexpr size_t kMostPerSend = size_t(4) << 20;

// One accepted connection. Reads wait at most the read time-out, and while a request
// head is due, no later than its deadline: a client trickling bytes cannot keep a
// worker for ever.
class ConnectionStream : public httplib::Stream {
public:
    ConnectionStream(int fd, const ServerLimits& limits)
        : fd_(fd)
        , limits_(limits) {}

    void headDue() { deadline_ = Clock::now() + std::chrono::seconds(limits_.headSeconds); }
    void headRead() { deadline_.reset(); }

    bool is_readable() const override { return waitFor(fd_, POLLIN, readWaitMs()); }
    bool is_writable() const override { return waitFor(fd_, POLLOUT, limits_.writeSeconds * 1000); }

    ssize_t read(char* ptr, size_t size) override {
        if (offset_ < filled_) {
            size_t n = std::min(size, filled_ - offset_);
            std::memcpy(ptr, buffer_ + offset_, n);
            offset_ += n;
            return ssize_t(n);
        }
        if (!is_readable())
            return -1;
        if (size >= sizeof buffer_)
            return recvSome(ptr, size);
        ssize_t n = recvSome(buffer_, sizeof buffer_);
        if (n <= 0)
            return n;
        filled_ = size_t(n);
        offset_ = std::min(size, filled_);
        std::memcpy(ptr, buffer_, offset_);
        return ssize_t(offset_);
    }

    ssize_t write(const char* ptr, size_t size) override {
        if (!is_writable())
            return -1;
        const auto at = reinterpret_cast<uintptr_t>(ptr), base = reinterpret_cast<uintptr_t>(t_file.base);
        if (t_file.fd >= 0 && at >= base && at - base < t_file.span && size <= t_file.span - (at - base)) {
            off_t offset = off_t(at - base);
            for (;;) {
                ssize_t n = ::sendfile(fd_, t_file.fd, &offset, std::min(size, kMostPerSend));
                if (n < 0 && errno == EINTR)
                    continue;
                return n;
            }
        }
        for (;;) {
            ssize_t n = ::send(fd_, ptr, size, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            return n;
        }
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage a{};
        socklen_t len = sizeof a;
        if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            addressOf(a, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage a{};
        socklen_t len = sizeof a;
        if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            addressOf(a, ip, port);
    }
    socket_t socket() const override { return fd_; }

private:
    int readWaitMs() const {
        int ms = limits_.readSeconds * 1000;
        if (deadline_) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline_ - Clock::now()).count();
            ms = int(std::min<long long>(ms, std::max<long long>(left, 0)));
        }
        return ms;
    }
    ssize_t recvSome(char* into, size_t size) {
        for (;;) {
            ssize_t n = ::recv(fd_, into, size, 0);
            if (n < 0 && errno == EINTR)
                continue;
            return n;
        }
    }

    int fd_;
    const ServerLimits& limits_;
    std::optional<Clock::time_point> deadline_;
    char buffer_[4096];
    size_t offset_ = 0, filled_ = 0;
};

// What the handler running on this thread tells the connection loop.
thread_local ConnectionStream* t_stream = nullptr;
thread_local bool t_closeAfterAnswer = false;
thread_local bool t_bodyPending = false; // the request declared a body nobody has read yet

// Workers take connections from the listening socket themselves and serve them on the
// thread that took them: a connection costs one wake-up, not one for a listening thread
// and another for the worker it is handed to. Idle workers all wait in accept(), where
// the kernel wakes one per connection. A worker that takes one while none is left
// waiting starts another first, up to the cap, so a worker held by a slow or idle client
// never keeps the next connection from being taken. httplib's own listening thread takes
// its share and serves it the same way. Workers above a few end after a while without
// a connection; the listening socket's shutdown (the server's stop) ends them all.
class WorkerPool : public httplib::TaskQueue {
public:
    WorkerPool(int listening, bool owned, size_t maxWorkers, std::function<void(int)> serve)
        : listening_(listening)
        , owned_(owned)
        , max_(std::max<size_t>(maxWorkers, 1))
        , serve_(std::move(serve)) {
        // accept() gives up after this long: an idle worker above the kept ones may end.
        timeval idle{kIdleSeconds, 0};
        ::setsockopt(listening_, SOL_SOCKET, SO_RCVTIMEO, &idle, sizeof idle);
        std::lock_guard lock(mutex_);
        startOne();
    }
    ~WorkerPool() override { shutdown(); }

    // A connection httplib's listening thread took: served on that thread, once another
    // waits for the next one.
    void enqueue(std::function<void()> fn) override {
        {
            std::lock_guard lock(mutex_);
            if (waiting_ == 0)
                startOne();
        }
        fn();
    }

    void shutdown() override {
        std::unique_lock lock(mutex_);
        if (stopped_)
            return;
        stopping_ = true;
        // Wakes the workers waiting in accept(), whatever ended the listening.
        if (owned_)
            ::shutdown(listening_, SHUT_RDWR);
        done_.wait(lock, [this] { return workers_ == 0; });
        stopped_ = true;
        if (owned_)
            ::close(listening_);
    }

private:
    static constexpr size_t kKeptIdle = 8;
    static constexpr int kIdleSeconds = 30;

    // With the lock held. A new worker counts as waiting from its start.
    void startOne() {
        if (stopping_ || workers_ >= max_)
            return;
        try {
            std::thread([this] { work(); }).detach();
            ++workers_;
            ++waiting_;
        } catch (const std::system_error&) {
            // No thread to spare: the connection waits in the listen queue for a running worker.
        }
    }

    void work() {
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            lock.unlock();
            const int fd = ::accept4(listening_, nullptr, nullptr, SOCK_CLOEXEC);
            const int err = errno;
            lock.lock();
            --waiting_;
            if (fd >= 0) {
                if (waiting_ == 0)
                    startOne();
                lock.unlock();
                serve_(fd);
                lock.lock();
                ++waiting_;
                continue;
            }
            if (err == EAGAIN || err == EWOULDBLOCK) {
                // A while without connections: end, if others are kept and one still waits.
                if (workers_ > kKeptIdle && waiting_ > 0)
                    break;
            } else if (err == EMFILE || err == ENFILE || err == ENOBUFS || err == ENOMEM) {
                // Out of descriptors or memory: try again shortly rather than spin.
                lock.unlock();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                lock.lock();
            } else if (err != EINTR && err != ECONNABORTED && err != EPROTO) {
                break; // the socket no longer listens: the server stops
            }
            ++waiting_;
        }
        if (--workers_ == 0)
            done_.notify_all();
    }

    const int listening_;
    const bool owned_;
    const size_t max_;
    const std::function<void(int)> serve_;
    std::mutex mutex_;
    std::condition_variable done_;
    size_t workers_ = 0, waiting_ = 0;
    bool stopping_ = false, stopped_ = false;
};

} // namespace

HttpServer::HttpServer(const ServerLimits& limits)
    : limits_(limits) {
    // SO_REUSEADDR only: with SO_REUSEPORT a second server on the same port would
    // quietly take half the connections.
    set_socket_options([](socket_t sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    set_read_timeout(limits.readSeconds, 0);
    set_write_timeout(limits.writeSeconds, 0);
    set_keep_alive_timeout(limits.idleSeconds);
    // Room above the cap so a body declared too large reaches our reader and gets a clear 413.
    set_payload_max_length(limits.maxBody + 64 * 1024);
    // Called by httplib as it starts listening. The workers accept on a socket of their
    // own for the same listening socket: its number stays theirs after stop() closes the
    // server's one.
    new_task_queue = [this] {
        const int listening = svr_sock_;
        const int own = ::fcntl(listening, F_DUPFD_CLOEXEC, 0);
        return new WorkerPool(own >= 0 ? own : listening, own >= 0, limits_.maxWorkers,
                              [this](int fd) { serveAccepted(fd); });
    };
}

int HttpServer::bindPort(const std::string& host, int port) {
    errno = 0;
    int bound = port == 0 ? bind_to_any_port(host) : (bind_to_port(host, port) ? port : -1);
    if (bound <= 0) {
        if (errno == 0)
            errno = EADDRNOTAVAIL;
        return -1;
    }
    // httplib listens with a queue of 5: a burst of connections would be reset.
    if (::listen(svr_sock_, limits_.backlog) != 0)
        return -1;
    return bound;
}

void HttpServer::bodyStarts() {
    if (t_stream)
        t_stream->headRead();
}

void HttpServer::bodyRead() {
    t_bodyPending = false;
}

void HttpServer::closeAfterAnswer() {
    t_closeAfterAnswer = true;
}

HttpServer::FromFile::FromFile(const char* base, size_t span, int fd) {
    t_file = {base, span, fd};
}

HttpServer::FromFile::~FromFile() {
    t_file = {};
}

void HttpServer::serveAccepted(socket_t sock) {
    // The time-outs httplib sets on the connections it accepts itself.
    timeval read{time_t(read_timeout_sec_), suseconds_t(read_timeout_usec_)};
    timeval write{time_t(write_timeout_sec_), suseconds_t(write_timeout_usec_)};
    ::setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &read, sizeof read);
    ::setsockopt(sock, SOL_SOCKET, SO_SNDTIMEO, &write, sizeof write);
    process_and_close_socket(sock);
}

bool HttpServer::process_and_close_socket(socket_t sock) {
    ConnectionStream stream(sock, limits_);
    bool ok = true;
    for (size_t served = 0; svr_sock_ != INVALID_SOCKET; ++served) {
        // A kept-alive connection may wait for its next request, then it is closed.
        bool ready = false;
        for (auto end = Clock::now() + std::chrono::seconds(limits_.idleSeconds);
             !ready && svr_sock_ != INVALID_SOCKET && Clock::now() < end;)
            ready = waitFor(sock, POLLIN, 200);
        if (!ready)
            break;
        stream.headDue();
        t_stream = &stream;
        t_closeAfterAnswer = false;
        t_bodyPending = false;
        bool closed = false;
        const bool last = served + 1 >= keep_alive_max_count_;
        ok = process_request(stream, last, closed, [](httplib::Request& req) {
            const std::string length = req.get_header_value("Content-Length");
            t_bodyPending = strcasecmp(req.get_header_value("Transfer-Encoding").c_str(), "chunked") == 0 ||
                            (!length.empty() && length != "0");
        });
        t_stream = nullptr;
        // An answer given without reading the body (a fault injected in tests, a GET
        // with a body): what is left of it must not be read as the next request.
        if (t_closeAfterAnswer || t_bodyPending) {
            t_closeAfterAnswer = false;
            lingeringClose(sock);
            return ok;
        }
        if (!ok || closed || last)
            break;
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return ok;
}

void HttpServer::lingeringClose(socket_t sock) {
    // The answer is sent; the client may still be sending the body we refused. Closing
    // now would reset the connection and could destroy the answer before it is read, so
    // read and drop what comes for a short while first.
    ::shutdown(sock, SHUT_WR);
    char sink[16384];
    const auto end = Clock::now() + std::chrono::seconds(limits_.lingerSeconds);
    while (Clock::now() < end) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (!waitFor(sock, POLLIN, int(std::min<long long>(left, 200))))
            continue;
        ssize_t n = ::recv(sock, sink, sizeof sink, 0);
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN))
            break;
    }
    ::close(sock);
}

} // namespace tcloud
