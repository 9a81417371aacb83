/*
 * In test mode this puts programmable failures in front of each service's HTTP server and keeps a
 * log of what the service was asked. install() hangs two hooks on a server: the first asks
 * decide() which faults apply and waits, answers or drops accordingly, and the second, which runs
 * after the handler, carries out the "apply-then" faults and logs the outcome. addRoutes() serves
 * the routes that add and clear faults, read the log, shift the clock and edit users and data. The
 * fault list, the log and their counters are shared by all hooked servers and guarded by mutex_.
 */
#include "test_control.h"

#include "clock.h"
#include "http_util.h"
#include "store.h"
#include "user_store.h"

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>

namespace tcloud {

namespace {

// At the 10001st entry the oldest one is discarded, so a long test run cannot grow the log without
// bound.
constexpr size_t kMaxLogEntries = 10000;
// Marks an answer whose request was already logged as dropped, so the post-routing hook does not
// log it a second time.
const char* kDroppedHeader = "X-Tindrel-Dropped";
// Carries an after-apply fault from the pre-routing hook to the post-routing one; never sent.
const char* kAfterHeader = "X-Tindrel-After";

// Resets this request's connection: the client sees it drop without any answer.
void dropConnection(const httplib::Request& req) {
    // The request does not expose its own descriptor, so the connection is found by its pair of
    // local and peer ports.
    forEachConnectedSocket([&](int fd, int localPort, int peerPort) {
        if (localPort == req.local_port && peerPort == req.remote_port) {
            // Lingering switched on with a zero timeout makes the close discard unsent data and
            // send a reset instead of an orderly end.
            linger lg{1, 0};
            setsockopt(fd, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
            shutdown(fd, SHUT_RDWR);
        }
    });
}

// Faults are matched against the decoded path, so a test can write "match" in plain text. A path
// with a malformed escape is matched in its raw form, replacing whatever the failed decoding left
// in out.
std::string decodedPath(const httplib::Request& req) {
    std::string out;
    if (!percentDecode(rawPath(req), out))
        out = rawPath(req);
    return out;
}

} // namespace

// Control requests pass both hooks untouched: they are neither failed nor logged, so a fault that
// matches everything can still be removed.
bool TestControl::isControl(const httplib::Request& req) {
    return rawPath(req).rfind("/__control/", 0) == 0;
}

// Every fault is visited even after one has fired, because each keeps its own count of matching
// requests. Delays add up over all faults that are due, while the action, status and body come
// from the first due fault that is not a plain "delay", in the order they were added.
TestControl::Decision TestControl::decide(const std::string& service, const std::string& method,
                                          const std::string& path) {
    std::lock_guard lock(mutex_);
    Decision d;
    for (auto& f : faults_) {
        // An empty match is found at position 0 of any path, so such a fault applies to all paths.
        if ((!f.service.empty() && f.service != service) || (!f.method.empty() && f.method != method) ||
            path.find(f.match) == std::string::npos)
            continue;
        // The count includes this request. With nth=2 and times=1, the first match gives n=1,
        // below nth, and is let through; the second fires; the third gives n=3, which reaches
        // nth+times=3, and is let through again. With times=0 the upper limit is not tested.
        int n = ++f.seen;
        if (n < f.nth || (f.times > 0 && n >= f.nth + f.times))
            continue;
        // A plain delay leaves fired unset, so the request is still served normally unless another
        // fault fires too.
        if (f.action == "delay") {
            d.delayMs += f.delayMs;
            continue;
        }
        if (d.fired)
            continue;
        d.fired = true;
        d.action = f.action;
        d.status = f.status;
        d.body = f.body;
        // Only this action waits after the handler; for the others delayMs is spent before the
        // request is acted on.
        if (f.action == "apply-then-delay")
            d.afterMs = f.delayMs;
        else
            d.delayMs += f.delayMs;
    }
    return d;
}

// A status of 0 stands for a request whose connection was dropped. Sequence numbers are handed out
// under the lock and go on rising after the log is cleared, so a test can order entries from
// several services.
void TestControl::record(const std::string& service, const std::string& method, const std::string& path, int status) {
    std::lock_guard lock(mutex_);
    log_.push_back({nextSeq_++, service, method, path, status});
    while (log_.size() > kMaxLogEntries)
        log_.pop_front();
}

void TestControl::install(httplib::Server& server, const std::string& service) {
    if (!enabled_)
        return;
    // The service name is captured by value because the hook outlives this call; this object must
    // outlive the server.
    server.set_pre_routing_handler([this, service](const httplib::Request& req, httplib::Response& res) {
        if (isControl(req))
            return httplib::Server::HandlerResponse::Unhandled;
        Decision d = decide(service, req.method, decodedPath(req));
        // The wait happens after decide() has released the mutex, so a delayed request does not
        // hold up other requests or the control routes.
        if (d.delayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(d.delayMs));
        if (!d.fired)
            return httplib::Server::HandlerResponse::Unhandled;
        if (d.action == "apply-then-drop" || d.action == "apply-then-delay") {
            // The request is served as usual; the hook after the handler acts on its answer.
            res.set_header(kAfterHeader, d.action + ":" + std::to_string(d.afterMs));
            return httplib::Server::HandlerResponse::Unhandled;
        }
        if (d.action == "drop") {
            // Logged before the connection is cut, so a client that notices the drop already finds
            // the entry.
            record(service, req.method, redactedTarget(req), 0);
            res.set_header(kDroppedHeader, "1");
            dropConnection(req);
            res.status = 500;
            return httplib::Server::HandlerResponse::Handled;
        }
        std::string body = d.body;
        // Without a body of its own, the fault answers in the error format of the service it hits,
        // so clients parse it like a real failure.
        if (body.empty())
            body = service == "database" ? databaseError("Injected fault")
                                         : googleError(d.status, "INJECTED_FAULT", "backendError");
        // No record() here: the post-routing hook also sees this answer and logs it with the
        // injected status.
        sendJson(res, d.status, body);
        return httplib::Server::HandlerResponse::Handled;
    });
    // Recorded just before the answer goes out, so a client that got its answer finds it logged.
    server.set_post_routing_handler([this, service](const httplib::Request& req, httplib::Response& res) {
        if (isControl(req) || res.has_header(kDroppedHeader))
            return;
        if (res.has_header(kAfterHeader)) {
            const std::string after = res.get_header_value(kAfterHeader);
            // Removed before anything is sent, so the marker does not reach the client.
            res.headers.erase(kAfterHeader);
            // Action names contain no colon, so the first one ends the name. In
            // "apply-then-delay:250" it is at index 16, and the number is read from index 17.
            const size_t colon = after.find(':');
            const std::string action = after.substr(0, colon);
            const int ms = std::atoi(after.c_str() + colon + 1);
            if (action == "apply-then-drop") {
                // Written (or refused) by the handler; the client never hears which.
                record(service, req.method, redactedTarget(req), 0);
                res.set_header(kDroppedHeader, "1");
                dropConnection(req);
                return;
            }
            // The handler has finished by now, so a write is already in effect while the client
            // still waits. The log entry follows the wait.
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        }
        record(service, req.method, redactedTarget(req), res.status);
    });
}

// The handlers keep references to clock, users and store, so all three must outlive the server.
// When test mode is off no route is registered at all.
void TestControl::addRoutes(httplib::Server& server, Clock& clock, UserStore& users, Store& store) {
    if (!enabled_)
        return;
    auto bad = [](httplib::Response& res, const std::string& why) { sendJson(res, 400, json{{"error", why}}.dump()); };
    route(server, "POST", "/__control/faults", [this, bad](const httplib::Request& req, httplib::Response& res) {
        // With exceptions turned off, malformed JSON yields a discarded value, which fails the
        // object test below and gets a 400.
        json b = json::parse(req.body, nullptr, false);
        if (!b.is_object())
            return bad(res, "body must be a JSON object");
        // Fields left out take defaults, so an empty object means: answer the next request to any
        // service with 503, once.
        Fault f;
        f.service = b.value("service", "");
        f.method = b.value("method", "");
        f.match = b.value("match", "");
        f.nth = b.value("nth", 1);
        f.times = b.value("times", 1);
        f.action = b.value("action", "status");
        f.status = b.value("status", 503);
        f.body = b.value("body", "");
        f.delayMs = b.value("delayMs", 0);
        if (f.action != "status" && f.action != "delay" && f.action != "drop" && f.action != "apply-then-drop" &&
            f.action != "apply-then-delay")
            return bad(res, "action must be status, delay, drop, apply-then-drop or apply-then-delay");
        if (!f.service.empty() && f.service != "database" && f.service != "auth" && f.service != "storage" &&
            f.service != "accounts")
            return bad(res, "service must be database, auth, storage or accounts");
        if (f.nth < 1 || f.times < 0 || f.delayMs < 0 || f.delayMs > 600000 || f.status < 100 || f.status > 599)
            return bad(res, "nth >= 1, times >= 0, 0 <= delayMs <= 600000, 100 <= status <= 599");
        // Locked only after validation, so a refused fault neither takes an id nor becomes visible
        // to decide().
        std::lock_guard lock(mutex_);
        f.id = nextId_++;
        faults_.push_back(f);
        sendJson(res, 200, json{{"id", f.id}}.dump());
    });
    route(server, "GET", "/__control/faults", [this](const httplib::Request&, httplib::Response& res) {
        std::lock_guard lock(mutex_);
        json out = json::array();
        for (const auto& f : faults_)
            out.push_back({{"id", f.id},
                           {"service", f.service},
                           {"method", f.method},
                           {"match", f.match},
                           {"nth", f.nth},
                           {"times", f.times},
                           {"action", f.action},
                           {"status", f.status},
                           {"delayMs", f.delayMs},
                           {"seen", f.seen}});
        sendJson(res, 200, json{{"faults", out}}.dump());
    });
    route(server, "DELETE", "/__control/faults", [this](const httplib::Request&, httplib::Response& res) {
        std::lock_guard lock(mutex_);
        faults_.clear();
        sendJson(res, 200, "{}");
    });
    route(server, "GET", "/__control/log", [this](const httplib::Request&, httplib::Response& res) {
        std::lock_guard lock(mutex_);
        json out = json::array();
        for (const auto& e : log_)
            out.push_back(
                {{"seq", e.seq}, {"service", e.service}, {"method", e.method}, {"path", e.path}, {"status", e.status}});
        sendJson(res, 200, json{{"requests", out}}.dump());
    });
    route(server, "DELETE", "/__control/log", [this](const httplib::Request&, httplib::Response& res) {
        std::lock_guard lock(mutex_);
        log_.clear();
        sendJson(res, 200, "{}");
    });
    // Returns faults, log and clock offset to their starting state, but not the id and sequence
    // counters, so numbers from before a reset are not reused. Users and stored data are left
    // alone.
    route(server, "POST", "/__control/reset", [this, &clock](const httplib::Request&, httplib::Response& res) {
        std::lock_guard lock(mutex_);
        faults_.clear();
        log_.clear();
        clock.setOffsetMs(0);
        sendJson(res, 200, "{}");
    });
    route(server, "POST", "/__control/clock", [&clock, bad](const httplib::Request& req, httplib::Response& res) {
        json b = json::parse(req.body, nullptr, false);
        // Indexing a missing key on a mutable object inserts null, which is not an integer, so a
        // body without offsetMs is refused here too.
        if (!b.is_object() || !b["offsetMs"].is_number_integer())
            return bad(res, "body must be {\"offsetMs\": <integer>}");
        clock.setOffsetMs(b["offsetMs"].get<int64_t>());
        sendJson(res, 200, json{{"offsetMs", clock.offsetMs()}}.dump());
    });
    route(server, "POST", "/__control/users/disable",
          [&users, bad](const httplib::Request& req, httplib::Response& res) {
              json b = json::parse(req.body, nullptr, false);
              if (!b.is_object())
                  return bad(res, "body must be a JSON object");
              std::string uid = b.value("uid", "");
              // The e-mail is looked up only when no uid is given; if both are sent, the uid
              // decides.
              if (uid.empty() && b.contains("email")) {
                  if (auto u = users.byEmail(b.value("email", "")))
                      uid = u->uid;
              }
              // An unknown e-mail leaves uid empty and an unknown uid makes setDisabled() return
              // false, so both end in a 404. Sending "disabled": false enables the account again.
              if (uid.empty() || !users.setDisabled(uid, b.value("disabled", true))) {
                  sendJson(res, 404, json{{"error", "no such user"}}.dump());
                  return;
              }
              sendJson(res, 200, json{{"uid", uid}}.dump());
          });
    // Writes and reads that bypass the access rules, for setting up shared nodes in tests.
    auto dataPath = [](const httplib::Request& req, Path& path) {
        std::string text = req.get_param_value("path");
        size_t start = 0;
        // Empty segments are skipped, so "/a//b/" gives [a, b], and a missing or empty parameter
        // gives the empty path. The bound is <= because after a trailing slash start equals the
        // size, and that last empty piece ends the loop.
        while (start <= text.size()) {
            size_t p = text.find('/', start);
            std::string seg = text.substr(start, p == std::string::npos ? std::string::npos : p - start);
            if (!seg.empty()) {
                if (!validKey(seg))
                    return false;
                path.push_back(seg);
            }
            if (p == std::string::npos)
                break;
            start = p + 1;
        }
        return true;
    };
    route(server, "GET", "/__control/data",
          [&store, dataPath, bad](const httplib::Request& req, httplib::Response& res) {
              Path path;
              if (!dataPath(req, path))
                  return bad(res, "bad path");
              // Reads from a snapshot, without taking the store's lock here; a path with nothing
              // in it answers null.
              sendJson(res, 200, store.snapshot().readText(path).value_or("null"));
          });
    route(server, "PUT", "/__control/data",
          [&store, &clock, dataPath, bad](const httplib::Request& req, httplib::Response& res) {
              Path path;
              if (!dataPath(req, path))
                  return bad(res, "bad path");
              json body = json::parse(req.body, nullptr, false);
              // The levels the path already uses are taken off the allowance, so the body and its
              // position together stay within kMaxDepth. The parse failure is tested first, so the
              // other two checks only see real JSON.
              if (body.is_discarded() || nestedDeeperThan(body, kMaxDepth - int(path.size())) ||
                  findInvalidKey(body, false))
                  return bad(res, "body must be JSON the database accepts");
              // Held until the answer is built, so the text read back is what this write left and
              // not a later writer's value.
              std::unique_lock lock(store.lock());
              store.apply({{path, normalize(std::move(body), clock.nowMs())}});
              sendJson(res, 200, store.readText(path).value_or("null"));
          });
}

} // namespace tcloud
