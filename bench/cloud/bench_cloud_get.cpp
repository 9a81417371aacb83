// bench_cloud_get: a GET of a big shop's sales node from a private tindrel-cloud, side by side
// with nginx serving the very same bytes from a file on loopback (the floor for sending them);
// then key-ordered pages of that node (limitToFirst, limitToLast) against the whole GET; then
// writes on another shop alone and beside readers of the big node, in alternating rounds.
// Each figure is the median of the runs; server CPU is read from /proc for the server's
// process (nginx: its master and workers).
//
//   bench_cloud_get [--records 200000] [--runs 3] [--gets 3] [--seconds 2] [--server PATH] [--nginx PATH]
#include "bench_server.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <nlohmann/json.hpp>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

using bench::seconds;
using bench::Server;
using bench::startServer;
using bench::stopServer;

// A sale as the point of sale stores it: each cart line its own JSON text inside the sale.
std::string sale(int i) {
    json lines = json::array();
    for (int l = 0; l < 3; ++l) {
        // The multipliers spread neighbouring sales and cart lines over product numbers 0 to
        // 19999, and the same i gives the same sale in any run. For i = 1, l = 1 it is (7919 +
        // 104729) % 20000 = 12648, hence productId "-Nprod1012648".
        const int p = (i * 7919 + l * 104729) % 20000;
        json line = {{"uuid", std::to_string(i) + "-" + std::to_string(l)},
                     {"productId", "-Nprod" + std::to_string(1000000 + p)},
                     {"productName", "Produit de la boutique numero " + std::to_string(p)},
                     {"productCode", "P" + std::to_string(100000 + p)},
                     {"category", "Categorie " + std::to_string(p % 40)},
                     {"brand", "Marque " + std::to_string(p % 90)},
                     {"unit", "piece"},
                     {"quantity", 1 + (i + l) % 3},
                     {"unitPrice", 500 + p % 20000},
                     {"purchasePrice", 400 + p % 15000},
                     {"discount", 0},
                     {"vat", 0},
                     {"subTotal", (1 + (i + l) % 3) * (500 + p % 20000)},
                     {"warranty", ""},
                     {"stockBefore", 100 + p % 50}};
        // dump() turns the line into a string before it joins the array, so the outer dump()
        // escapes its quotes. Pushing the object itself would nest plain JSON and change both the
        // size and the shape of the stored sale.
        lines.push_back(line.dump());
    }
    return json{{"invoiceNumber", "F" + std::to_string(100000 + i)},
                {"customerName", "Client " + std::to_string(i % 2000)},
                {"customerPhone", "+22177" + std::to_string(1000000 + i % 9000000)},
                {"customerType", "Client"},
                {"purchaseDate", "2026-12-" + std::to_string(1 + i % 28) + "T10:15:00.000"},
                {"totalAmount", 15000 + i % 90000},
                {"discountAmount", i % 7 == 0 ? 500 : 0},
                {"paidAmount", 15000 + i % 90000},
                {"dueAmount", 0},
                {"returnAmount", 0},
                {"paymentType", i % 3 == 0 ? "Mobile Money" : "Espèces"},
                {"sellerName", "Caisse 1"},
                {"sellerId", "-Nseller0000000001"},
                {"note", ""},
                {"deliveryAddress", "Quartier " + std::to_string(i % 300) + ", Dakar"},
                {"isPaid", true},
                {"productList", lines},
                {"time", 1797400000000LL + i}}
        .dump();
}

// Builds the body of one seeding PATCH: a JSON object holding sales first to first + count - 1.
// batch(10000, 10000) covers 10000 to 19999, so successive batches neither overlap nor leave a
// gap. A count of 0 gives "{}".
std::string batch(int first, int count) {
    std::string text = "{";
    char key[40];
    for (int i = first; i < first + count; ++i) {
        // Padding to 13 digits makes text order equal number order, which the key-ordered pages
        // rely on. The comma goes before every entry but the first. The longest result is 24
        // characters and its terminator, well within the 40 bytes.
        snprintf(key, sizeof key, "%s\"-Nbench%013d\":", i > first ? "," : "", i);
        text += key;
        text += sale(i);
    }
    text += '}';
    return text;
}

// CPU time (user + system) of a process and its threads, in seconds.
double cpuOf(pid_t pid) {
    // If the process is gone the file cannot be read, the string stays empty and the function
    // returns 0 through the check below.
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The second field is the program's name in parentheses, and it may itself contain spaces or a
    // closing parenthesis. Counting fields from the last ')' keeps such a name from shifting them.
    auto close = stat.rfind(')');
    if (close == std::string::npos)
        return 0;
    // Skipping ") " puts the stream at field 3, the process state, which is why the loop below
    // counts from 3.
    std::istringstream rest(stat.substr(close + 2));
    std::string field;
    double ticks = 0;
    // Fields 14 and 15 are user and system time, counted in clock ticks for the whole thread
    // group.
    for (int i = 3; rest >> field; ++i)
        if (i == 14 || i == 15)
            ticks += std::atof(field.c_str());
    // At 100 ticks per second, 250 ticks become 2.5 s, and nothing shorter than 10 ms can be seen.
    // Callers therefore take the difference over several GETs where they can.
    return ticks / double(sysconf(_SC_CLK_TCK));
}

double cpuOf(const std::vector<pid_t>& pids) {
    double sum = 0;
    for (pid_t p : pids)
        sum += cpuOf(p);
    return sum;
}

// One plain HTTP/1.1 GET on a new loopback connection; the body is read and counted, or
// kept when `keep` is given. Returns the body's length.
size_t rawGet(int port, const std::string& target, std::string* keep = nullptr) {
    // A bare socket rather than an HTTP library keeps the client's own work small and equal for
    // both servers, since the wall time measured includes it.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
        throw std::runtime_error("connect failed");
    const std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    // MSG_NOSIGNAL turns a connection closed by the peer into an error return instead of a
    // SIGPIPE. The request is short, so a partial send is treated as a failure rather than
    // continued.
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size()))
        throw std::runtime_error("send failed");
    std::vector<char> buf(size_t(1) << 20);
    std::string head;
    // A length of npos means that the header has not been read in full yet; got counts body bytes
    // and leaves the header out.
    size_t length = std::string::npos, got = 0;
    for (;;) {
        ssize_t n = ::recv(fd, buf.data(), buf.size(), 0);
        // End of stream and a receive error both leave the loop here; the comparison of got with
        // length after it decides whether the body was complete.
        if (n <= 0)
            break;
        size_t from = 0;
        if (length == std::string::npos) {
            // The header may arrive split over several reads, so it is gathered in head until the
            // blank line that ends it shows up.
            head.append(buf.data(), size_t(n));
            auto end = head.find("\r\n\r\n");
            if (end == std::string::npos)
                continue;
            if (head.compare(0, 12, "HTTP/1.1 200") != 0)
                throw std::runtime_error("GET answered " + head.substr(0, 12) + ": " + target.substr(0, 60));
            // Header names are case-insensitive, so the search runs on a lowered copy that stops
            // before the body.
            std::string lower = head.substr(0, end);
            for (char& c : lower)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            auto cl = lower.find("content-length:");
            if (cl == std::string::npos)
                throw std::runtime_error("no Content-Length");
            // 15 is the length of "content-length:"; strtoull skips the blank after it and stops
            // at the line's end.
            length = std::strtoull(lower.c_str() + cl + 15, nullptr, 10);
            // The read that completes the header usually carries the first body bytes too. With n
            // = 1000, head.size() = 1000 and end = 196, the body part is 1000 - 196 - 4 = 800
            // bytes, so from = 200.
            from = size_t(n) - (head.size() - end - 4);
            if (keep)
                keep->reserve(length);
        }
        if (keep)
            keep->append(buf.data() + from, size_t(n) - from);
        got += size_t(n) - from;
        // Stopping at the announced length keeps the time the server takes to close the connection
        // out of the measurement.
        if (got >= length)
            break;
    }
    ::close(fd);
    // Catches a connection that ended early as well as one that sent more than it announced. If no
    // full header came, length is still npos and this check fails too.
    if (got != length)
        throw std::runtime_error("short body");
    return got;
}

int portOf(const std::string& url) {
    return std::atoi(url.substr(url.rfind(':') + 1).c_str());
}

// Binding with port 0, left by the zeroed address, makes the kernel choose an unused port, which
// getsockname then reads back. The socket is closed before returning because nginx has to bind
// that port itself.
int freePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// Both values are seconds per GET; the tables multiply them by 1e3 to print milliseconds.
struct Figure {
    double wall, cpu;
};

// `gets` GETs in a row, `runs` times: the median per GET of wall and server CPU.
template <class Get> Figure measure(int runs, int gets, const std::vector<pid_t>& server, Get get) {
    // Wall and CPU are sorted apart, so the two medians may come from different runs. Index size /
    // 2 is the middle of an odd count (1 of 3) and the upper middle of an even one (2 of 4). Both
    // runs and gets must be at least 1.
    std::vector<double> walls, cpus;
    for (int r = 0; r < runs; ++r) {
        // CPU is read just outside the wall clock's span, so parsing /proc before the run is not
        // counted as GET time.
        const double cpu0 = cpuOf(server);
        auto t0 = Clock::now();
        for (int g = 0; g < gets; ++g)
            get();
        walls.push_back(seconds(t0) / gets);
        // Dividing by gets also refines the coarse tick: one 10 ms tick spread over 20 GETs is 0.5
        // ms per GET.
        cpus.push_back((cpuOf(server) - cpu0) / gets);
    }
    std::sort(walls.begin(), walls.end());
    std::sort(cpus.begin(), cpus.end());
    return {walls[walls.size() / 2], cpus[cpus.size() / 2]};
}

// The first three fields of /proc/loadavg are the averages over 1, 5 and 15 minutes. They are
// printed at both ends so that a run on a busy machine can be recognised.
std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

} // namespace

int main(int argc, char** argv) {
    int records = 200000, runs = 3, gets = 3;
    double roundSeconds = 2;
    std::string bin = TINDREL_CLOUD_BIN_DEFAULT, nginx = "/usr/sbin/nginx";
    // Options are read in pairs. A last option without a value is ignored, and an unknown one is
    // skipped together with its value.
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--records")
            records = std::atoi(argv[i + 1]);
        else if (a == "--runs")
            runs = std::atoi(argv[i + 1]);
        else if (a == "--gets")
            gets = std::atoi(argv[i + 1]);
        else if (a == "--seconds")
            roundSeconds = std::atof(argv[i + 1]);
        else if (a == "--server")
            bin = argv[i + 1];
        else if (a == "--nginx")
            nginx = argv[i + 1];
    }
    // A write to a connection the server has closed then fails with an error that can be reported,
    // instead of ending the benchmark before it cleans up.
    signal(SIGPIPE, SIG_IGN);
    // The process id in the name keeps two benchmarks running at once out of each other's files.
    std::string dir = std::filesystem::temp_directory_path() / ("bench-cloud-get-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir + "/www");
    std::filesystem::create_directories(dir + "/nginx");
    Server server;
    pid_t nginxPid = -1;
    // Shared by the normal end and the error path. nginxPid stays -1 until the fork, so a failure
    // before that skips the kill. Both servers are stopped before the directory is removed because
    // their files live in it.
    auto stopAll = [&] {
        stopServer(server);
        if (nginxPid > 0) {
            kill(nginxPid, SIGTERM);
            waitpid(nginxPid, nullptr, 0);
        }
        std::filesystem::remove_all(dir);
    };
    try {
        std::printf("load average at start: %s\n", loadAverage().c_str());
        server = startServer(bin, dir + "/data");
        httplib::Client auth(server.auth);
        auto signUp = auth.Post("/identitytoolkit.googleapis.com/v1/accounts:signUp?key=local",
                                R"({"email":"big@tindrel.test","password":"bench-secret","returnSecureToken":true})",
                                "application/json");
        if (!signUp || signUp->status != 200)
            throw std::runtime_error("sign-up failed");
        json account = json::parse(signUp->body);
        const std::string uid = account["localId"], token = account["idToken"];
        const std::string base = "/" + uid + "/Sales%20Transition", node = base + ".json";
        const std::string target = node + "?auth=" + token;
        httplib::Client db(server.database);
        // Ten minutes, because one request here can carry 10000 sales or return the whole node.
        db.set_read_timeout(600, 0);
        db.set_write_timeout(600, 0);
        auto t0 = Clock::now();
        // PATCH adds the children of each batch beside the earlier ones, where a PUT would replace
        // the node. With 25000 records the batches hold 10000, 10000 and 5000 sales.
        for (int first = 0; first < records; first += 10000) {
            auto res = db.Patch(target.c_str(), batch(first, std::min(10000, records - first)), "application/json");
            if (!res || res->status != 200)
                throw std::runtime_error("seeding failed");
        }
        std::printf("seeded %d sales in %.1f s\n", records, seconds(t0));

        // The bytes tindrel-cloud answers, as a file nginx serves.
        const int dbPort = portOf(server.database);
        std::string body;
        rawGet(dbPort, target, &body);
        std::printf("sales node: %.1f MB\n", body.size() / 1e6);
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before nginx serves it.
        std::ofstream(dir + "/www/sales.json", std::ios::binary) << body;
        const int nginxPort = freePort();
        // With "daemon off" and "master_process off", the forked child itself serves the requests,
        // so nginxPid alone accounts for nginx's CPU. The pid, log and temporary paths point into
        // the private directory, so no system directory has to be writable.
        std::ofstream(dir + "/nginx/nginx.conf")
            << "daemon off;\nmaster_process off;\nworker_processes 1;\npid " << dir << "/nginx/nginx.pid;\n"
            << "error_log " << dir << "/nginx/error.log;\nevents { worker_connections 64; }\n"
            << "http {\n  access_log off;\n  sendfile on;\n  tcp_nopush on;\n  default_type application/json;\n"
            << "  client_body_temp_path " << dir << "/nginx/body;\n  proxy_temp_path " << dir << "/nginx/proxy;\n"
            << "  fastcgi_temp_path " << dir << "/nginx/fcgi;\n  uwsgi_temp_path " << dir << "/nginx/uwsgi;\n"
            << "  scgi_temp_path " << dir << "/nginx/scgi;\n"
            << "  server {\n    listen 127.0.0.1:" << nginxPort << ";\n    root " << dir << "/www;\n  }\n}\n";
        nginxPid = fork();
        if (nginxPid == 0) {
            execl(nginx.c_str(), nginx.c_str(), "-p", (dir + "/nginx").c_str(), "-c",
                  (dir + "/nginx/nginx.conf").c_str(), static_cast<char*>(nullptr));
            // Reached if execl fails. _exit leaves the child at once, so it never goes on into the
            // parent's code, whose cleanup would stop the server and delete the directory.
            _exit(127);
        }
        // Up to 100 tries 50 ms apart, about 5 s in all. Until nginx listens, connect fails and
        // rawGet throws; the last failure becomes the error reported.
        for (int i = 0; i < 100; ++i) {
            try {
                rawGet(nginxPort, "/sales.json");
                break;
            } catch (const std::exception&) {
                if (i == 99)
                    throw std::runtime_error("nginx did not start");
                usleep(50000);
            }
        }
        std::string again;
        rawGet(dbPort, target, &again);
        // Asked with an ETag, the node is answered as it is written for any small read.
        auto tagged = db.Get(target.c_str(), {{"X-Firebase-ETag", "true"}});
        // The comparison holds only if both servers send identical bytes, so a difference between
        // two GETs, or between them and the ETag answer, ends the benchmark before anything is
        // timed.
        if (again != body || !tagged || tagged->body != body)
            throw std::runtime_error("GETs of the node answered different bytes");

        std::printf("\nGET of the sales node, %d runs of %d GETs, median per GET:\n", runs, gets);
        std::printf("  %-36s %10s %12s\n", "", "wall ms", "server CPU ms");
        std::vector<Figure> cloud, file;
        // Alternated, so that a change in the machine's load falls on both alike.
        for (int r = 0; r < runs; ++r) {
            // measure is asked for a single run, so it returns that run's own figure, and the
            // median over the runs is taken below.
            cloud.push_back(measure(1, gets, {server.pid}, [&] { rawGet(dbPort, target); }));
            file.push_back(measure(1, gets, {nginxPid}, [&] { rawGet(nginxPort, "/sales.json"); }));
        }
        // The vector is taken by value because it is sorted once by wall and once by CPU, and the
        // caller's order stays as it was.
        auto median = [](std::vector<Figure> v, double Figure::*f) {
            std::sort(v.begin(), v.end(), [f](const Figure& a, const Figure& b) { return a.*f < b.*f; });
            return v[v.size() / 2].*f;
        };
        const Figure c{median(cloud, &Figure::wall), median(cloud, &Figure::cpu)};
        const Figure n{median(file, &Figure::wall), median(file, &Figure::cpu)};
        std::printf("  %-36s %10.1f %12.1f\n", "tindrel-cloud", c.wall * 1e3, c.cpu * 1e3);
        std::printf("  %-36s %10.1f %12.1f\n", "nginx, the same bytes from a file", n.wall * 1e3, n.cpu * 1e3);
        // A ratio of 1 means as cheap as nginx sending a file: 12 ms against 10 ms prints 1.20,
        // just at the goal.
        std::printf("  tindrel-cloud / nginx: wall %.2f, server CPU %.2f (goal at most 1.2)\n", c.wall / n.wall,
                    c.cpu / n.cpu);

        // The first GET after a write under the node: what a write costs the next reader.
        std::vector<double> afterWrite, afterWriteCpu;
        // The key is rebuilt by hand in batch()'s format: r = 7 gives twelve zeros and "7", 13
        // digits. The PATCH thus changes a seeded sale instead of adding one, as long as there are
        // more records than runs.
        for (int r = 0; r < runs; ++r) {
            auto res = db.Patch((base + "/-Nbench" + std::string(13 - std::to_string(r).size(), '0') +
                                 std::to_string(r) + ".json?auth=" + token)
                                    .c_str(),
                                "{\"note\":\"revu " + std::to_string(r) + "\"}", "application/json");
            if (!res || res->status != 200)
                throw std::runtime_error("PATCH failed");
            // One GET per write, because a second would no longer be the first after it. The PATCH
            // has finished before the clock starts, so its own cost is left out.
            Figure f = measure(1, 1, {server.pid}, [&] { rawGet(dbPort, target); });
            afterWrite.push_back(f.wall);
            afterWriteCpu.push_back(f.cpu);
        }
        std::sort(afterWrite.begin(), afterWrite.end());
        std::sort(afterWriteCpu.begin(), afterWriteCpu.end());
        std::printf("  %-36s %10.1f %12.1f\n", "tindrel-cloud, first GET after a write", afterWrite[runs / 2] * 1e3,
                    afterWriteCpu[runs / 2] * 1e3);

        // Pages in key order: the newest and the oldest 50.
        const int pageGets = 20;
        auto page = [&](const char* limit) {
            // %22%24key%22 is "$key" with its quotes, percent-encoded.
            const std::string q = node + "?orderBy=%22%24key%22&" + limit + "=50&auth=" + token;
            std::string text;
            rawGet(dbPort, q, &text);
            // The page is checked once, outside the timing. It must hold exactly 50 children, so
            // the benchmark needs at least 50 records.
            if (json::parse(text).size() != 50)
                throw std::runtime_error(std::string("a page of 50 expected: ") + limit);
            return measure(runs, pageGets, {server.pid}, [&] { rawGet(dbPort, q); });
        };
        const Figure first = page("limitToFirst"), last = page("limitToLast");
        std::printf("\npages of 50 in key order, %d runs of %d, median per page:\n", runs, pageGets);
        std::printf("  %-36s %10.2f %12.2f\n", "orderBy $key, limitToFirst=50", first.wall * 1e3, first.cpu * 1e3);
        std::printf("  %-36s %10.2f %12.2f\n", "orderBy $key, limitToLast=50", last.wall * 1e3, last.cpu * 1e3);
        std::printf("  limitToLast page / whole GET: wall %.4f\n", last.wall / c.wall);

        // Writes on another shop: alone, and while one reader repeats GETs of the big node and
        // another its newest page. Rounds alternate, so the machine's load falls on both alike.
        auto otherUp = auth.Post("/identitytoolkit.googleapis.com/v1/accounts:signUp?key=local",
                                 R"({"email":"other@tindrel.test","password":"bench-secret","returnSecureToken":true})",
                                 "application/json");
        if (!otherUp || otherUp->status != 200)
            throw std::runtime_error("sign-up failed");
        json other = json::parse(otherUp->body);
        // The path ends in "p" so that a writer's number can be appended: writer 3 uses
        // ".../Products/p3.json?auth=...". Each writer has a record of its own, so no two of them
        // write the same one.
        const std::string otherShop = "/" + other["localId"].get<std::string>() + "/Products/p",
                          otherAuth = ".json?auth=" + other["idToken"].get<std::string>();
        const int writers = 8;
        for (int w = 0; w < writers; ++w)
            db.Put((otherShop + std::to_string(w) + otherAuth).c_str(), R"({"name":"Produit","stock":0})",
                   "application/json");
        const std::string newest = node + "?orderBy=%22%24key%22&limitToLast=50&auth=" + token;
        // Beside: 0 nothing, 1 the readers, 2 as many threads that only use CPU (what taking CPU
        // from the writers costs on this machine, locks apart).
        auto writeRate = [&](int besideWhat) {
            // The function starts the load, runs the writers until the deadline, then stops the
            // load, so nothing it started is still running when the next round begins.
            std::atomic<bool> stop{false};
            std::atomic<long> done{0}, reads{0};
            std::vector<std::thread> readers, threads;
            // With besideWhat 0 the condition is false at once and no thread starts; otherwise
            // there are two, so modes 1 and 2 differ in what the threads do and not in their
            // number.
            for (int r = 0; besideWhat && r < 2; ++r)
                readers.emplace_back([&, r] {
                    if (besideWhat == 2) {
                        // volatile keeps the compiler from dropping the additions, so the thread
                        // really occupies a core until stop is set.
                        volatile unsigned long x = 0;
                        while (!stop)
                            x = x + 1;
                        return;
                    }
                    while (!stop) {
                        // The token is the big shop's, so the readers and the writers share the
                        // server but no data.
                        rawGet(dbPort, r == 0 ? target : newest);
                        ++reads;
                    }
                });
            // One deadline fixed before the writers start makes them all end together. A PATCH
            // under way at that moment is still finished and counted.
            const auto until = Clock::now() + std::chrono::duration<double>(roundSeconds);
            auto t0 = Clock::now();
            for (int w = 0; w < writers; ++w)
                threads.emplace_back([&, w] {
                    httplib::Client c(server.database);
                    const std::string path = otherShop + std::to_string(w) + otherAuth;
                    for (long i = 0; Clock::now() < until; ++i) {
                        auto res = c.Patch(path.c_str(), "{\"stock\":" + std::to_string(i) + "}", "application/json");
                        // Failed writes are left out of the count, so errors lower the rate
                        // instead of passing for fast answers.
                        if (res && res->status == 200)
                            ++done;
                    }
                });
            for (auto& t : threads)
                t.join();
            // The writers are joined while the load is still on, and the rate is taken before the
            // readers are, so waiting for a last big GET does not dilute it. The time is the
            // elapsed one: 10000 writes in 2.5 s are 4000 per second.
            const double rate = double(done) / seconds(t0);
            stop = true;
            for (auto& t : readers)
                t.join();
            return std::make_pair(rate, long(reads));
        };
        std::vector<double> alone, beside, cpu;
        long bigReads = 0;
        for (int r = 0; r < runs; ++r) {
            alone.push_back(writeRate(0).first);
            auto [rate, reads] = writeRate(1);
            beside.push_back(rate);
            // Reads are summed over the rounds, unlike the rates, which are reported as medians.
            bigReads += reads;
            cpu.push_back(writeRate(2).first);
        }
        std::sort(alone.begin(), alone.end());
        std::sort(beside.begin(), beside.end());
        std::sort(cpu.begin(), cpu.end());
        std::printf("\nwrites per second on another shop, %d writers, %d rounds of %.1f s, median:\n", writers, runs,
                    roundSeconds);
        std::printf("  %-36s %10.0f /s\n", "alone", alone[alone.size() / 2]);
        std::printf("  %-36s %10.0f /s  (%ld reads done)\n", "beside readers of the big node",
                    beside[beside.size() / 2], bigReads);
        std::printf("  %-36s %10.0f /s  (%.2f of alone)\n", "beside two threads that only use CPU", cpu[cpu.size() / 2],
                    cpu[cpu.size() / 2] / alone[alone.size() / 2]);
        // This ratio is best read beside the CPU-only one above: a similar drop in both points to
        // the processor time taken, a much larger one here to something else the reads cost the
        // writers.
        std::printf("  beside readers / alone: %.2f (goal at least 0.80)\n",
                    beside[beside.size() / 2] / alone[alone.size() / 2]);
        std::printf("\nload average at the end: %s\n", loadAverage().c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_cloud_get: %s\n", e.what());
        stopAll();
        return 1;
    }
    stopAll();
    // The goals are printed for the reader and not enforced: a missed one still exits with 0, and
    // 1 is returned when a step throws.
    return 0;
}
