// tindrel-cloud: the local stand-in for the hosted database, authentication,
// storage and account server. One process, four loopback ports, one data folder.
#include "context.h"
#include "cors.h"
#include "data_safety.h"
#include "disk_space.h"
#include "http_server.h"
#include "http_util.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <malloc.h>
#include <memory>
#include <pthread.h>
#include <set>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

void printHelp() {
    std::puts("Usage: tindrel-cloud --data DIR [--host 127.0.0.1] [--db-port 9000] [--auth-port 9099]\n"
              "                     [--storage-port 9199] [--account-port 9300] [--seed FILE]\n"
              "                     [--test-mode] [--max-body BYTES] [--ignore-damage]\n"
              "                     [--snapshot-interval SECONDS] [--snapshots-kept N] [--api-key KEY]\n"
              "       tindrel-cloud --data DIR --restore SNAPSHOT\n"
              "\n"
              "Local stand-in for Tindrel's hosted database, authentication, storage and\n"
              "account server, all on loopback by default, with its data kept in DIR.\n"
              "A port of 0 picks a free one. On start one line per service gives its address\n"
              "(\"database http://HOST:PORT\", then auth, storage, accounts) and then \"ready\".\n"
              "\n"
              "  --seed FILE      write the top-level nodes of this JSON file that the database lacks\n"
              "  --test-mode      enable fault injection and the request log under /__control/\n"
              "                   on the database port (never in normal use)\n"
              "  --max-body N     largest request body accepted, in bytes (default 268435456)\n"
              "  --api-key KEY    the API key sign-in requests must carry: the apiKey of Tindrel's\n"
              "                   settings (default \"local\", as in the settings written at first start)\n"
              "  --ignore-damage  start even when the database is damaged, serving what can be read\n"
              "  --snapshot-interval S  seconds between snapshots of the data (default 3600); they are\n"
              "                   kept in DIR/snapshots, one folder each, named by their UTC time\n"
              "  --snapshots-kept N     how many snapshots to keep (default 24)\n"
              "  --restore SNAPSHOT     put a snapshot (a name in DIR/snapshots, or a folder) in place of\n"
              "                   the database and stored files, which are moved to DIR/replaced-TIME;\n"
              "                   the server must be stopped\n"
              "  --max-db-pages N with --test-mode: cap the database at N pages, as a full disk would\n"
              "  --disk-bytes N   with --test-mode: the database's files may take N bytes in all, as on\n"
              "                   a disk of that size (the room kept aside for deletions included)\n"
              "  --help           show this text");
}

bool parseCount(const char* text, unsigned long long& out) {
    char* end = nullptr;
    out = std::strtoull(text, &end, 10);
    return *text && !*end && *text != '-' && out > 0;
}

// Refuses to start on a damaged database, saying what is wrong and what to do.
int reportDamage(const std::string& dataDir, const std::vector<std::string>& problems, bool ignore) {
    std::cerr << "tindrel-cloud: the database " << dataDir << "/database.sqlite is damaged:\n";
    for (size_t i = 0; i < problems.size() && i < 10; ++i)
        std::cerr << "  - " << problems[i] << "\n";
    if (problems.size() > 10)
        std::cerr << "  - and " << problems.size() - 10 << " more\n";
    if (ignore) {
        std::cerr << "tindrel-cloud: starting anyway (--ignore-damage); damaged records are left out\n";
        return 0;
    }
    std::cerr << "Nothing was changed. Restore a snapshot from " << dataDir << "/snapshots with\n"
              << "  tindrel-cloud --data " << dataDir << " --restore SNAPSHOT\n"
              << "or start with what can still be read by adding --ignore-damage.\n";
    return 1;
}

bool parsePort(const char* text, int& port) {
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (!*text || *end || v < 0 || v > 65535)
        return false;
    port = int(v);
    return true;
}

int usage(const std::string& message) {
    std::cerr << "tindrel-cloud: " << message << "\n(try --help)\n";
    return 2;
}

struct Service {
    const char* name;
    int* port;
    void (*routes)(httplib::Server&, tcloud::Context&);
    std::unique_ptr<tcloud::HttpServer> server;
    int boundPort = 0;
    std::atomic<bool> ended{false};
};

} // namespace

int main(int argc, char** argv) {
    tcloud::Options opts;
    bool ignoreDamage = false;
    std::string restore;
    unsigned long long snapshotSeconds = 3600, snapshotsKept = 24, maxDbPages = 0, diskBytes = 0;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](const char* what) -> const char* {
            if (i + 1 >= argc)
                return nullptr;
            (void)what;
            return argv[++i];
        };
        if (a == "--help" || a == "-h") {
            printHelp();
            return 0;
        }
        if (a == "--test-mode") {
            opts.testMode = true;
            continue;
        }
        if (a == "--ignore-damage") {
            ignoreDamage = true;
            continue;
        }
        const char* v = value(a.c_str());
        if (!v)
            return usage("missing value after " + a);
        if (a == "--data")
            opts.dataDir = v;
        else if (a == "--host")
            opts.host = v;
        else if (a == "--seed")
            opts.seedFile = v;
        else if (a == "--restore")
            restore = v;
        else if (a == "--api-key" && !*v)
            return usage("--api-key needs a non-empty key");
        else if (a == "--api-key")
            opts.apiKey = v;
        else if (a == "--snapshot-interval" ? !parseCount(v, snapshotSeconds)
                 : a == "--snapshots-kept"  ? !parseCount(v, snapshotsKept)
                 : a == "--max-db-pages"    ? !parseCount(v, maxDbPages)
                 : a == "--disk-bytes"      ? !parseCount(v, diskBytes)
                                            : false)
            return usage("bad value for " + a + ": " + v);
        else if (a == "--db-port"        ? !parsePort(v, opts.databasePort)
                 : a == "--auth-port"    ? !parsePort(v, opts.authPort)
                 : a == "--storage-port" ? !parsePort(v, opts.storagePort)
                 : a == "--account-port" ? !parsePort(v, opts.accountPort)
                                         : false)
            return usage("bad port for " + a + ": " + v);
        else if (a == "--max-body") {
            char* end = nullptr;
            unsigned long long n = std::strtoull(v, &end, 10);
            if (!*v || *end || n == 0)
                return usage(std::string("bad --max-body: ") + v);
            opts.maxBody = size_t(n);
        } else if (a != "--db-port" && a != "--auth-port" && a != "--storage-port" && a != "--account-port" &&
                   a != "--snapshot-interval" && a != "--snapshots-kept" && a != "--max-db-pages" &&
                   a != "--disk-bytes")
            return usage("unknown option " + a);
    }
    if (opts.dataDir.empty())
        return usage("--data DIR is required");
    if (maxDbPages && !opts.testMode)
        return usage("--max-db-pages needs --test-mode");
    if (diskBytes && !opts.testMode)
        return usage("--disk-bytes needs --test-mode");
    if (diskBytes)
        tcloud::disk::limitForTests((long long)diskBytes);
    // Accounts, hashes and the signing key live here: keep every file to this user.
    ::umask(077);
    std::error_code ec;
    std::filesystem::create_directories(opts.dataDir, ec);
    struct stat st {};
    if (::stat(opts.dataDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return usage("cannot use data folder " + opts.dataDir);
    std::string why;
    if (!tcloud::lockDataFolder(opts.dataDir, why)) {
        std::cerr << "tindrel-cloud: " << why << "\n";
        return 1;
    }
    if (!restore.empty()) {
        try {
            std::cout << "tindrel-cloud: " << tcloud::restoreSnapshot(opts.dataDir, restore) << std::endl;
            return 0;
        } catch (const std::exception& e) {
            std::cerr << "tindrel-cloud: cannot restore " << restore << ": " << e.what() << "\n";
            return 1;
        }
    }
    // After a clean stop the database is as it was left, checked: a big one then starts
    // without reading every page and record twice. Any other start checks it whole.
    opts.recordsChecked = tcloud::takeCleanStop(opts.dataDir);
    bool damageLeft = false;
    if (!opts.recordsChecked) {
        auto problems = tcloud::checkDatabase(opts.dataDir);
        if (!problems.empty() && reportDamage(opts.dataDir, problems, ignoreDamage))
            return 1;
        damageLeft = !problems.empty();
        // Started anyway on damaged pages: what they still hold goes into a new file, which the
        // services can then use as any other.
        if (!problems.empty() && tcloud::pagesDamaged(opts.dataDir)) {
            try {
                std::cerr << "tindrel-cloud: " << tcloud::salvageDatabase(opts.dataDir) << "\n";
            } catch (const std::exception& e) {
                std::cerr << "tindrel-cloud: cannot read the damaged database back: " << e.what() << "\n";
                return 1;
            }
        }
    }

    // Signals go to the main thread only, which then stops the servers in order.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    if (opts.testMode) {
        // A test that crashes must not leave its server behind.
        const pid_t parent = getppid();
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            return 1;
    }
    std::signal(SIGPIPE, SIG_IGN);
    // Each connection holds a descriptor: a burst of clients must not run out of them.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    // Keep big answer buffers in the heap for reuse instead of mapping fresh pages each time.
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_ARENA_MAX, 1); // per-thread arenas would still map big blocks afresh

    std::unique_ptr<tcloud::Context> ctx;
    try {
        ctx = std::make_unique<tcloud::Context>(opts);
        std::vector<std::string> damaged;
        for (const auto& path : ctx->store.damagedRecords())
            damaged.push_back("the record at " + (path.empty() ? std::string("/") : path) + " does not parse");
        if (!damaged.empty() && reportDamage(opts.dataDir, damaged, ignoreDamage))
            return 1;
        damageLeft = damageLeft || !damaged.empty();
        if (maxDbPages)
            ctx->store.capPages((long long)maxDbPages);
        // Room for deletions on a full disk: a few megabytes, a quarter of a test's small disk.
        long long reserve = 8LL << 20;
        if (diskBytes)
            reserve = std::min(reserve, (long long)diskBytes / 4);
        ctx->store.keepReserve(opts.dataDir + "/database.reserve", reserve);
        if (!opts.seedFile.empty())
            tcloud::seedDatabase(*ctx, opts.seedFile);
    } catch (const std::exception& e) {
        std::cerr << "tindrel-cloud: " << e.what() << "\n";
        return 1;
    }

    Service services[] = {
        {"database", &opts.databasePort, tcloud::addDatabaseRoutes, nullptr},
        {"auth", &opts.authPort, tcloud::addAuthRoutes, nullptr},
        {"storage", &opts.storagePort, tcloud::addStorageRoutes, nullptr},
        {"accounts", &opts.accountPort, tcloud::addAccountRoutes, nullptr},
    };
    tcloud::ServerLimits limits;
    limits.maxBody = opts.maxBody;
    for (auto& s : services) {
        s.server = std::make_unique<tcloud::HttpServer>(limits);
        auto& server = *s.server;
        server.set_tcp_nodelay(true); // small answers must not wait for delayed ACKs
        std::string name = s.name;
        server.set_error_handler([name](const httplib::Request&, httplib::Response& res) {
            if (!res.body.empty())
                return;
            std::string message = !res.reason.empty() ? res.reason
                                  : res.status == 413 ? "Payload too large"
                                  : res.status == 404 ? "Not found"
                                                      : "Error";
            if (name == "database")
                tcloud::sendJson(res, res.status, tcloud::databaseError(message));
            else
                tcloud::sendJson(res, res.status, tcloud::googleError(res.status, message));
        });
        ctx->control.install(server, s.name);
        if (std::string(s.name) == "database")
            ctx->control.addRoutes(server, ctx->clock, ctx->users, ctx->store);
        s.routes(server, *ctx);
        tcloud::addCors(server, s.name);
        // Whatever the service does not serve is still read under the body rules, then
        // answered 404: httplib alone would take a chunked body whole.
        tcloud::routeAll(server, tcloud::kAnyPath,
                         [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
        s.boundPort = server.bindPort(opts.host, *s.port);
        if (s.boundPort <= 0) {
            const int err = errno;
            std::cerr << "tindrel-cloud: cannot listen on " << opts.host << ":" << *s.port << " (" << s.name
                      << "): " << std::strerror(err)
                      << (err == EADDRINUSE ? " - another program, perhaps another tindrel-cloud, uses this port" : "")
                      << "\n";
            return 1;
        }
    }

    std::vector<std::thread> threads;
    for (auto& s : services)
        threads.emplace_back([&s] {
            s.server->listen_after_bind();
            s.ended = true;
        });
    // A stop asked before a server runs would be lost (httplib ignores it) and the
    // process would never end: ready only once every one of them runs.
    for (auto& s : services)
        while (!s.server->is_running() && !s.ended)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (opts.host != "127.0.0.1" && opts.host != "::1" && opts.host != "localhost")
        std::cerr << "tindrel-cloud: warning: listening on " << opts.host
                  << ", beyond this machine; requests and tokens travel unencrypted\n";
    std::string shownHost = opts.host.find(':') != std::string::npos ? "[" + opts.host + "]" : opts.host;
    for (auto& s : services)
        std::cout << s.name << " http://" << shownHost << ":" << s.boundPort << "\n";
    std::cout << "ready" << std::endl;
    auto snapshots =
        std::make_unique<tcloud::Snapshots>(opts.dataDir, std::chrono::seconds(snapshotSeconds), size_t(snapshotsKept));
    snapshots->start();

    int sig = 0;
    sigwait(&stopSignals, &sig);
    for (auto& s : services)
        s.server->stop();
    // Idle keep-alive connections would hold the workers for seconds: end their reading
    // side (answers being written still go out).
    std::set<int> ports;
    for (auto& s : services)
        ports.insert(s.boundPort);
    tcloud::forEachConnectedSocket([&](int fd, int localPort, int) {
        if (ports.count(localPort))
            ::shutdown(fd, SHUT_RD);
    });
    for (auto& t : threads)
        t.join();
    // Everything that reads or writes the database ends first: closing it folds the
    // write-ahead log into the file, which the mark then names.
    snapshots.reset();
    for (auto& s : services)
        s.server.reset();
    ctx.reset();
    // Damage left in the file when started anyway must be found again at the next start.
    if (!damageLeft)
        tcloud::markCleanStop(opts.dataDir);
    return 0;
}
