/*
 * Forks the server binary and reads its standard output through a pipe until a line saying ready,
 * keeping the database and auth values printed before it. The child's pid goes into the Server
 * that startServer returns, and stopServer later uses it to terminate and reap the process.
 */
#pragma once
// Starts and stops a private tindrel-cloud for the cloud benchmarks (loopback, free ports).
#include <chrono>
#include <cstdio>
#include <signal.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

struct Server {
    pid_t pid = -1;
    std::string database, auth;
};

inline Server startServer(const std::string& bin, const std::string& dataDir) {
    int out[2];
    if (pipe(out) != 0)
        throw std::runtime_error("pipe");
    Server s;
    s.pid = fork();
    if (s.pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        execl(bin.c_str(), bin.c_str(), "--data", dataDir.c_str(), "--db-port", "0", "--auth-port", "0",
              "--storage-port", "0", "--account-port", "0", static_cast<char*>(nullptr));
        // Reached when execl fails; the pipe then closes and the parent, having read no values,
        // throws.
        _exit(127);
    }
    // With the parent's write end left open, fgets would never see end of file from a dead child.
    close(out[1]);
    FILE* f = fdopen(out[0], "r");
    char line[512];
    while (fgets(line, sizeof line, f)) {
        std::string l(line);
        while (!l.empty() && (l.back() == '\n' || l.back() == '\r'))
            l.pop_back();
        if (l == "ready")
            break;
        auto space = l.find(' ');
        if (l.substr(0, space) == "database")
            s.database = l.substr(space + 1);
        else if (l.substr(0, space) == "auth")
            s.auth = l.substr(space + 1);
    }
    fclose(f);
    if (s.database.empty() || s.auth.empty())
        throw std::runtime_error("tindrel-cloud did not start: " + bin);
    return s;
}

inline void stopServer(Server& s) {
    if (s.pid > 0) {
        kill(s.pid, SIGTERM);
        waitpid(s.pid, nullptr, 0);
        // Makes a second stop do nothing.
        s.pid = -1;
    }
}

} // namespace bench
