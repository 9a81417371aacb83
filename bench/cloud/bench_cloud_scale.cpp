// bench_cloud_scale: a big shop on a private tindrel-cloud (loopback), side by side:
//   - an indexed query (orderBy a child, equalTo, limitToLast) against a GET of the same node;
//   - writes per second on one shop alone, then while another client repeats big queries and GETs
//     (from a process of its own, as other shops' apps are, and for comparison from threads of the
//     writers' own process), and beside threads that only use CPU (what the CPU they take costs,
//     locks apart);
//   - server memory (peak and kept) for four concurrent GETs of a big node;
//   - latency of 64 concurrent writers (p50, p99, max) and any request left unanswered.
//
//   bench_cloud_scale [--records 200000] [--seconds 3] [--server PATH]
#include "bench_server.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <httplib.h>
#include <iostream>
#include <nlohmann/json.hpp>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

using bench::seconds;
using bench::Server;
using bench::startServer;
using bench::stopServer;

// Resident and peak resident memory of a process, in MB.
double statusMb(pid_t pid, const char* field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0)
            return std::atof(line.c_str() + std::strlen(field) + 1) / 1024.0;
    return 0;
}

void resetPeak(pid_t pid) {
    std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5";
}

std::string customer(int i) {
    static const char* kTypes[] = {"Client", "Fournisseur", "Grossiste", "Revendeur"};
    return json{{"name", "Client " + std::to_string(i)},
                {"phone", "+22177" + std::to_string(1000000 + i)},
                {"type", kTypes[i % 4]},
                {"dueAmount", (i * 37) % 50000},
                {"address", "Quartier " + std::to_string(i % 300) + ", Dakar"}}
        .dump();
}

std::string sale(int i) {
    json lines = json::array();
    for (int l = 0; l < 3; ++l)
        lines.push_back({{"productName", "Produit " + std::to_string((i + l) % 500)},
                         {"productCode", "P" + std::to_string((i * 7 + l) % 10000)},
                         {"quantity", 1 + (i + l) % 5},
                         {"unitPrice", 500 + (i * 13 + l) % 20000},
                         {"subTotal", (1 + (i + l) % 5) * (500 + (i * 13 + l) % 20000)}});
    return json{{"invoiceNumber", "F" + std::to_string(100000 + i)},
                {"customerName", "Client " + std::to_string(i % 2000)},
                {"purchaseDate", "2026-12-" + std::to_string(1 + i % 28) + "T10:15:00.000"},
                {"totalAmount", 15000 + i % 90000},
                {"paymentType", i % 3 == 0 ? "Mobile Money" : "Espèces"},
                {"productList", lines},
                {"time", 1797400000000LL + i}}
        .dump();
}

std::string bigNode(int records, std::string (*record)(int)) {
    std::string text = "{";
    char key[32];
    for (int i = 0; i < records; ++i) {
        snprintf(key, sizeof key, "%s\"-Nbench%013d\":", i ? "," : "", i);
        text += key;
        text += record(i);
    }
    text += '}';
    return text;
}

struct Account {
    std::string uid, token;
};

Account signUp(const Server& s, const std::string& email) {
    httplib::Client auth(s.auth);
    auto res = auth.Post("/identitytoolkit.googleapis.com/v1/accounts:signUp?key=local",
                         json{{"email", email}, {"password", "bench-secret"}, {"returnSecureToken", true}}.dump(),
                         "application/json");
    if (!res || res->status != 200)
        throw std::runtime_error("sign-up failed");
    json a = json::parse(res->body);
    return {a["localId"], a["idToken"]};
}

std::unique_ptr<httplib::Client> client(const std::string& database) {
    auto c = std::make_unique<httplib::Client>(database);
    c->set_read_timeout(600, 0);
    c->set_write_timeout(600, 0);
    c->set_connection_timeout(30, 0);
    return c;
}

std::unique_ptr<httplib::Client> client(const Server& s) {
    return client(s.database);
}

double timeGet(httplib::Client& c, const std::string& path, size_t* bytes = nullptr) {
    auto t0 = Clock::now();
    auto res = c.Get(path.c_str());
    if (!res || res->status != 200)
        throw std::runtime_error("GET failed: " + path.substr(0, 80));
    if (bytes)
        *bytes = res->body.size();
    return seconds(t0);
}

// Writers on one shop for `secs` seconds; returns writes per second.
double writeRate(const Server& s, const Account& shop, int writers, double secs) {
    std::atomic<long> done{0};
    std::vector<std::thread> threads;
    auto until = Clock::now() + std::chrono::duration<double>(secs);
    for (int w = 0; w < writers; ++w)
        threads.emplace_back([&, w] {
            auto c = client(s);
            const std::string path = "/" + shop.uid + "/Products/p" + std::to_string(w) + ".json?auth=" + shop.token;
            for (long i = 0; Clock::now() < until; ++i) {
                auto res = c->Patch(path.c_str(), "{\"stock\":" + std::to_string(i) + "}", "application/json");
                if (res && res->status == 200)
                    ++done;
            }
        });
    auto t0 = Clock::now();
    for (auto& t : threads)
        t.join();
    return double(done) / seconds(t0);
}

// Repeats each of `paths` on a connection of its own until `stop`; returns the reads done.
long readUntil(const std::string& database, const std::vector<std::string>& paths, const std::atomic<bool>& stop) {
    std::atomic<long> done{0};
    std::vector<std::thread> readers;
    for (const auto& path : paths)
        readers.emplace_back([&, path] {
            auto c = client(database);
            while (!stop) {
                timeGet(*c, path);
                ++done;
            }
        });
    for (auto& t : readers)
        t.join();
    return done;
}

// Reader mode (--read): the server's address and the paths to repeat come on standard input,
// one a line (the paths carry tokens: kept out of the command line); reads until standard
// input ends, then prints the reads done.
int readerMain() {
    std::string database, line;
    std::vector<std::string> paths;
    if (!std::getline(std::cin, database))
        return 1;
    while (std::getline(std::cin, line) && !line.empty())
        paths.push_back(line);
    std::atomic<bool> stop{false};
    long done = 0;
    std::thread reading([&] { done = readUntil(database, paths, stop); });
    while (std::getline(std::cin, line)) {
    }
    stop = true;
    reading.join();
    std::printf("%ld\n", done);
    return 0;
}

// Readers in a process of their own: this program again, in reader mode.
class ReaderProcess {
public:
    ReaderProcess(const std::string& database, const std::vector<std::string>& paths) {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        char self[] = "/proc/self/exe", mode[] = "--read";
        char* args[] = {self, mode, nullptr};
        int failed = posix_spawn(&pid_, self, &actions, nullptr, args, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        toChild_ = in[1];
        fromChild_ = out[0];
        if (failed != 0)
            throw std::runtime_error("reader process did not start");
        std::string text = database + "\n";
        for (const auto& p : paths)
            text += p + "\n";
        text += "\n";
        if (::write(toChild_, text.data(), text.size()) != ssize_t(text.size()))
            throw std::runtime_error("reader process did not take its paths");
    }
    ~ReaderProcess() {
        if (pid_ > 0) {
            try {
                stop();
            } catch (const std::exception&) {
                // Already failing: the error under way is the one told.
            }
        }
    }
    // Ends the reads (each finishes the one under way) and returns how many were done.
    long stop() {
        close(toChild_);
        std::string text;
        char buf[64];
        for (ssize_t n; (n = ::read(fromChild_, buf, sizeof buf)) > 0;)
            text.append(buf, size_t(n));
        close(fromChild_);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            throw std::runtime_error("reader process failed");
        return std::atol(text.c_str());
    }

private:
    pid_t pid_ = -1;
    int toChild_ = -1, fromChild_ = -1;
};

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--read")
        return readerMain();
    int records = 200000;
    double secs = 3;
    std::string bin = TINDREL_CLOUD_BIN_DEFAULT;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--records")
            records = std::atoi(argv[i + 1]);
        else if (a == "--seconds")
            secs = std::atof(argv[i + 1]);
        else if (a == "--server")
            bin = argv[i + 1];
    }
    std::string dir = std::filesystem::temp_directory_path() / ("bench-cloud-scale-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    Server server;
    try {
        server = startServer(bin, dir + "/data");
        Account big = signUp(server, "big@tindrel.test"), other = signUp(server, "other@tindrel.test");
        auto db = client(server);
        const std::string customers = "/" + big.uid + "/Customers.json?auth=" + big.token;
        const std::string sales = "/" + big.uid + "/Sales%20Transition.json?auth=" + big.token;
        std::printf("tindrel-cloud scale benchmark: %d customers and %d sales in one shop\n", records, records);
        {
            std::string text = bigNode(records, customer);
            auto t0 = Clock::now();
            auto put = db->Put(customers.c_str(), text, "application/json");
            if (!put || put->status != 200)
                throw std::runtime_error("seeding customers failed");
            std::printf("  customers node %.1f MB, seeded in %.2f s\n", text.size() / 1e6, seconds(t0));
        }
        size_t salesBytes = 0;
        {
            std::string text = bigNode(records, sale);
            salesBytes = text.size();
            auto t0 = Clock::now();
            auto put = db->Put(sales.c_str(), text, "application/json");
            if (!put || put->status != 200)
                throw std::runtime_error("seeding sales failed");
            std::printf("  sales node %.1f MB, seeded in %.2f s\n", text.size() / 1e6, seconds(t0));
        }
        for (int w = 0; w < 64; ++w)
            db->Put(("/" + other.uid + "/Products/p" + std::to_string(w) + ".json?auth=" + other.token).c_str(),
                    R"({"name":"Produit","stock":0,"price":1500})", "application/json");

        // 1. Indexed query against a GET of the same node.
        const std::string query =
            "/" + big.uid +
            "/Customers.json?orderBy=%22type%22&equalTo=%22Grossiste%22&limitToLast=50&auth=" + big.token;
        double firstQuery = timeGet(*db, query);
        std::vector<double> q;
        for (int i = 0; i < 50; ++i)
            q.push_back(timeGet(*db, query));
        std::sort(q.begin(), q.end());
        double get = 1e9;
        size_t getBytes = 0;
        for (int i = 0; i < 3; ++i)
            get = std::min(get, timeGet(*db, customers, &getBytes));
        std::printf("\n1. ordered query over %d children (orderBy type, equalTo, limitToLast=50):\n", records);
        std::printf("  %-52s %10.2f ms\n", "GET of the whole node (best of 3)", get * 1e3);
        std::printf("  %-52s %10.2f ms\n", "indexed query, median of 50", q[q.size() / 2] * 1e3);
        std::printf("  %-52s %10.2f ms\n", "indexed query, first (builds the index)", firstQuery * 1e3);
        std::printf("  query / GET: %.4f (goal under 0.01)\n", q[q.size() / 2] / get);

        // 2. Writes on another shop, alone, beside big readers, and beside threads that only use
        // CPU (what taking CPU from the writers costs on this machine, locks apart). Readers are
        // other shops' apps, so they run in a process of their own; the same readers as threads
        // of the writers' process are measured too: their big answers' memory churn (page faults, big
        // buffers unmapped while the process's memory map is held) then falls on the writers as well.
        // Measured in alternating rounds, so a change in the machine's load falls on all alike.
        const int writers = 8, rounds = 3;
        const std::vector<std::string> readPaths = {query, sales};
        long reads = 0, readsInProcess = 0;
        auto besideCpu = [&](int threads) {
            std::atomic<bool> stop{false};
            std::vector<std::thread> others;
            for (int r = 0; r < threads; ++r)
                others.emplace_back([&] {
                    volatile unsigned long x = 0;
                    while (!stop)
                        x = x + 1;
                });
            double rate = writeRate(server, other, writers, secs / rounds);
            stop = true;
            for (auto& t : others)
                t.join();
            return rate;
        };
        auto besideReaderProcess = [&] {
            ReaderProcess readers(server.database, readPaths);
            double rate = writeRate(server, other, writers, secs / rounds);
            reads += readers.stop();
            return rate;
        };
        auto besideReaderThreads = [&] {
            std::atomic<bool> stop{false};
            long done = 0;
            std::thread reading([&] { done = readUntil(server.database, readPaths, stop); });
            double rate = writeRate(server, other, writers, secs / rounds);
            stop = true;
            reading.join();
            readsInProcess += done;
            return rate;
        };
        double alone = 0, withReaders = 0, withReaderThreads = 0, withCpu = 0;
        for (int round = 0; round < rounds; ++round) {
            alone += writeRate(server, other, writers, secs / rounds) / rounds;
            // The two kinds of readers take turns at going first.
            if (round % 2 == 0) {
                withReaders += besideReaderProcess() / rounds;
                withReaderThreads += besideReaderThreads() / rounds;
            } else {
                withReaderThreads += besideReaderThreads() / rounds;
                withReaders += besideReaderProcess() / rounds;
            }
            withCpu += besideCpu(4) / rounds;
        }
        std::printf("\n2. writes per second on another shop (%d writers, %d rounds of %.1f s each):\n", writers, rounds,
                    secs / rounds);
        std::printf("  %-52s %10.0f /s\n", "alone", alone);
        std::printf("  %-52s %10.0f /s  (%ld big reads done)\n", "while queries and big GETs repeat", withReaders,
                    reads);
        std::printf("  %-52s %10.0f /s  (%ld big reads done, %.2f of alone)\n",
                    "  the same readers as threads of the writers' process", withReaderThreads, readsInProcess,
                    withReaderThreads / alone);
        std::printf("  %-52s %10.0f /s  (%.2f of alone)\n", "beside four threads that only use CPU", withCpu,
                    withCpu / alone);
        std::printf("  beside readers / alone: %.2f (goal at least 0.80)\n", withReaders / alone);

        // 3. Memory for four concurrent GETs of the sales node.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        double before = statusMb(server.pid, "VmRSS:");
        resetPeak(server.pid);
        std::vector<std::thread> getters;
        for (int g = 0; g < 4; ++g)
            getters.emplace_back([&] {
                auto c = client(server);
                timeGet(*c, sales);
            });
        for (auto& t : getters)
            t.join();
        double peak = statusMb(server.pid, "VmHWM:");
        std::this_thread::sleep_for(std::chrono::seconds(1));
        double kept = statusMb(server.pid, "VmRSS:");
        double dbFile = 0;
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir + "/data"))
            if (e.is_regular_file())
                dbFile += double(e.file_size());
        std::printf("\n3. server memory, four concurrent GETs of the %.1f MB sales node:\n", salesBytes / 1e6);
        std::printf("  %-52s %10.1f MB\n", "database files on disk", dbFile / 1e6);
        std::printf("  %-52s %10.1f MB\n", "resident before", before);
        std::printf("  %-52s %10.1f MB\n", "peak during the GETs", peak);
        std::printf("  %-52s %10.1f MB\n", "resident one second after", kept);
        std::printf("  kept / database files: %.2f (goal under 1.2)\n", kept * 1e6 / dbFile);
        // The write-ahead log holds pages also in the database itself: the stricter figure.
        const double mainFile = double(std::filesystem::file_size(dir + "/data/database.sqlite"));
        std::printf("  kept / the database file alone (%.1f MB, no log): %.2f\n", mainFile / 1e6,
                    kept * 1e6 / mainFile);

        // 4. Latency under 64 concurrent writers.
        std::vector<std::vector<double>> lat(64);
        std::atomic<int> unanswered{0};
        std::vector<std::thread> threads;
        for (int w = 0; w < 64; ++w)
            threads.emplace_back([&, w] {
                auto c = client(server);
                const std::string path =
                    "/" + other.uid + "/Products/p" + std::to_string(w) + ".json?auth=" + other.token;
                for (int i = 0; i < 100; ++i) {
                    auto t0 = Clock::now();
                    auto res = c->Patch(path.c_str(), "{\"stock\":" + std::to_string(i) + "}", "application/json");
                    if (!res || res->status != 200)
                        ++unanswered;
                    lat[size_t(w)].push_back(seconds(t0));
                }
            });
        auto t0 = Clock::now();
        for (auto& t : threads)
            t.join();
        double total = seconds(t0);
        std::vector<double> all;
        for (auto& l : lat)
            all.insert(all.end(), l.begin(), l.end());
        std::sort(all.begin(), all.end());
        std::printf("\n4. 64 concurrent writers, 100 PATCHes each:\n");
        std::printf("  %-52s %10.0f /s\n", "writes per second", double(all.size()) / total);
        std::printf("  %-52s %10.2f ms\n", "p50 latency", all[all.size() / 2] * 1e3);
        std::printf("  %-52s %10.2f ms\n", "p99 latency", all[all.size() * 99 / 100] * 1e3);
        std::printf("  %-52s %10.2f ms\n", "max latency", all.back() * 1e3);
        std::printf("  %-52s %10d\n", "requests without a 200 answer", int(unanswered));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_cloud_scale: %s\n", e.what());
        stopServer(server);
        std::filesystem::remove_all(dir);
        return 1;
    }
    stopServer(server);
    std::filesystem::remove_all(dir);
    return 0;
}
