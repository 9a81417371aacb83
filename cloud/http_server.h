#pragma once
// The HTTP server each service runs on: httplib's request parsing and routing, with
// our own connection loop and workers that accept connections themselves, so that
// idle, slow or hostile clients cannot hold the others up, a listen queue sized for
// bursts, and a port that a second process cannot share.
#include <cstddef>
#include <httplib.h>
#include <string>

namespace tcloud {

struct ServerLimits {
    int headSeconds = 10;  // a request line and headers must arrive whole within this
    int readSeconds = 10;  // each read of a body may wait this long
    int idleSeconds = 5;   // a kept-alive connection waiting for its next request
    int writeSeconds = 60; // each write of an answer
    int lingerSeconds = 5; // reading and dropping a refused body before closing
    size_t maxWorkers = 512;
    int backlog = 4096; // the kernel caps it at net.core.somaxconn
    size_t maxBody = size_t(256) * 1024 * 1024;
};

class HttpServer : public httplib::Server {
public:
    explicit HttpServer(const ServerLimits& limits);

    // Binds host:port (0: any free port) and listens with the full backlog. Returns the
    // port, or -1 with errno telling why.
    int bindPort(const std::string& host, int port);
    const ServerLimits& limits() const { return limits_; }

    // For the handler of the request being served on this thread:
    // the head is read, so the body is read with per-read time-outs from now on.
    static void bodyStarts();
    // the body was read whole.
    static void bodyRead();
    // the body was left unread: close the connection once the answer is sent.
    static void closeAfterAnswer();

    // While one lives on this thread, an answer written from memory inside [base, base + span),
    // a read-only mapping of the file fd that nothing changes, is sent from the file itself:
    // the kernel hands its pages to the socket, no copy goes through this process.
    class FromFile {
    public:
        FromFile(const char* base, size_t span, int fd);
        ~FromFile();
        FromFile(const FromFile&) = delete;
        FromFile& operator=(const FromFile&) = delete;
    };

private:
    void serveAccepted(socket_t sock);
    bool process_and_close_socket(socket_t sock) override;
    void lingeringClose(socket_t sock);

    ServerLimits limits_;
};

} // namespace tcloud
