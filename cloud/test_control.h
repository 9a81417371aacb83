#pragma once
// Test mode only: injected faults and a log of the requests each service saw.
#include "json_tree.h"

#include <deque>
#include <httplib.h>
#include <mutex>
#include <string>
#include <vector>

namespace tcloud {

class TestControl {
public:
    explicit TestControl(bool enabled)
        : enabled_(enabled) {}
    bool enabled() const { return enabled_; }

    // Hooks one service's server: faults before routing, the log after answering.
    void install(httplib::Server& server, const std::string& service);
    // The /__control/... routes, served on the database port.
    void addRoutes(httplib::Server& server, class Clock& clock, class UserStore& users, class Store& store);

private:
    struct Fault {
        int id = 0;
        std::string service; // empty: any
        std::string method;  // empty: any
        std::string match;   // substring of the decoded path
        int nth = 1;         // first matching request that fails
        int times = 1;       // how many in a row; 0 = all from nth on
        // "status", "delay", "drop" act before the request is served; "apply-then-drop" and
        // "apply-then-delay" serve it (a write is applied) and then lose or hold back the answer.
        std::string action;
        int status = 503;
        std::string body;
        int delayMs = 0;
        int seen = 0;
    };
    struct Decision {
        bool fired = false;
        std::string action;
        int status = 0;
        std::string body;
        int delayMs = 0;
        int afterMs = 0; // apply-then-delay: how long the answer is held back
    };
    struct LogEntry {
        int64_t seq;
        std::string service, method, path;
        int status;
    };

    Decision decide(const std::string& service, const std::string& method, const std::string& path);
    void record(const std::string& service, const std::string& method, const std::string& path, int status);
    static bool isControl(const httplib::Request& req);

    bool enabled_;
    std::mutex mutex_;
    std::vector<Fault> faults_;
    int nextId_ = 1;
    std::deque<LogEntry> log_;
    int64_t nextSeq_ = 1;
};

} // namespace tcloud
