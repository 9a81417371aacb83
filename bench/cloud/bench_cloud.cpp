// bench_cloud: GET of a node of N sale-sized records and M sequential small PATCHes
// against a private tindrel-cloud on loopback, each next to a local-file baseline.
//
//   bench_cloud [--records 100000] [--patches 1000] [--runs 3] [--server PATH]
#include "bench_server.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <httplib.h>
#include <iostream>
#include <nlohmann/json.hpp>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

using bench::seconds;
using bench::Server;
using bench::startServer;
using bench::stopServer;

// Everything follows from i, so each run stores the same sales. For i = 7 the first line is
// product 7 with code P49, quantity 1 + 7 % 5 = 3 and price 500 + 91 = 591, which makes a subtotal
// of 1773.
json saleRecord(int i) {
    json lines = json::array();
    for (int l = 0; l < 3; ++l)
        lines.push_back({{"productName", "Produit " + std::to_string((i + l) % 500)},
                         {"productCode", "P" + std::to_string((i * 7 + l) % 10000)},
                         {"quantity", 1 + (i + l) % 5},
                         {"unitPrice", 500 + (i * 13 + l) % 20000},
                         {"subTotal", (1 + (i + l) % 5) * (500 + (i * 13 + l) % 20000)}});
    // nlohmann turns a brace list into an object when each item is a pair that starts with a
    // string; otherwise it would become an array.
    return {{"invoiceNumber", "F" + std::to_string(100000 + i)},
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
            {"isPaid", true},
            {"productList", lines},
            {"time", 1797400000000LL + i}};
}

// Zero padding gives keys of equal length, so their text order is their number order: 7 becomes
// -Nbench0000000000007, and 10 sorts after it.
std::string pushLikeKey(int i) {
    char buf[32];
    snprintf(buf, sizeof buf, "-Nbench%013d", i);
    return buf;
}

// Units and bytes are totals for the whole timed span: 100000 records in 2 s print as 50000
// records/s. A megabyte is a million bytes here, and passing 0 bytes prints 0.0 MB/s.
void report(const char* what, double secs, double units, const char* unit, double bytes) {
    std::printf("  %-44s %9.3f s  %12.0f %s/s  %9.1f MB/s\n", what, secs, units / secs, unit, bytes / secs / 1e6);
}

} // namespace

int main(int argc, char** argv) {
    int records = 100000, patches = 1000, runs = 3;
    std::string bin = TINDREL_CLOUD_BIN_DEFAULT;
    // Options are read in pairs of name and value. An unknown name is skipped with its value, and
    // a last name without a value is ignored. atoi turns text that is not a number into 0.
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--records")
            records = std::atoi(argv[i + 1]);
        else if (a == "--patches")
            patches = std::atoi(argv[i + 1]);
        else if (a == "--runs")
            runs = std::atoi(argv[i + 1]);
        else if (a == "--server")
            bin = argv[i + 1];
    }
    // The process id keeps runs at the same time apart. The server's data and the baseline files
    // both live in this folder, so they are on the same disk and one remove_all clears them.
    std::string dir = std::filesystem::temp_directory_path() / ("bench-cloud-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    // Declared outside the try block so that the catch can still stop it.
    Server server;
    try {
        server = startServer(bin, dir + "/data");
        httplib::Client auth(server.auth), db(server.database);
        // The whole node travels in one request, so a single wait on the socket may last up to 300
        // seconds.
        db.set_read_timeout(300, 0);
        db.set_write_timeout(300, 0);
        auto signUp = auth.Post("/identitytoolkit.googleapis.com/v1/accounts:signUp?key=local",
                                R"({"email":"bench@tindrel.test","password":"bench-secret","returnSecureToken":true})",
                                "application/json");
        // An httplib result is false when no answer came at all, so it must be tested before its
        // status is read.
        if (!signUp || signUp->status != 200)
            throw std::runtime_error("sign-up failed");
        json account = json::parse(signUp->body);
        // A field absent from the answer reads as null, and turning null into a string throws,
        // which leads to the catch below.
        const std::string uid = account["localId"], token = account["idToken"];
        const std::string node = "/" + uid + "/Sales%20Transition.json?auth=" + token;

        std::printf("tindrel-cloud benchmark: %d sale records, %d sequential PATCHes, best of %d runs\n", records,
                    patches, runs);
        // The records are built and dumped before the clock starts, so the seeding time covers
        // only the PUT.
        json all = json::object();
        for (int i = 0; i < records; ++i)
            all[pushLikeKey(i)] = saleRecord(i);
        const std::string text = all.dump();
        std::printf("  node size: %.1f MB\n", text.size() / 1e6);
        auto t0 = Clock::now();
        auto put = db.Put(node.c_str(), text, "application/json");
        if (!put || put->status != 200)
            throw std::runtime_error("seeding PUT failed");
        std::printf("  (seeded with one PUT in %.2f s)\n", seconds(t0));
        const std::string file = dir + "/sales.json";
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the runs read it.
        std::ofstream(file, std::ios::binary) << text;

        // Starting from a huge value lets the first run replace each one. Each best is kept on its
        // own, so the four may come from different runs.
        double bestGet = 1e9, bestGetParse = 1e9, bestFile = 1e9, bestFileParse = 1e9;
        size_t got = 0;
        for (int r = 0; r < runs; ++r) {
            t0 = Clock::now();
            auto res = db.Get(node.c_str());
            if (!res || res->status != 200)
                throw std::runtime_error("GET failed");
            bestGet = std::min(bestGet, seconds(t0));
            got = res->body.size();
            json parsed = json::parse(res->body);
            // The clock was not restarted after the transfer, so this figure holds transfer and
            // parsing together.
            bestGetParse = std::min(bestGetParse, seconds(t0));
            // Counts the parsed entries, so an answer that lacks records ends the benchmark and
            // its time is never reported.
            if (int(parsed.size()) != records)
                throw std::runtime_error("GET returned the wrong number of records");

            // The file is timed in the same two steps as the GET: bytes in memory first, then
            // bytes plus parsing. It was written by this same process, so the system may serve it
            // from its cache.
            t0 = Clock::now();
            std::ifstream in(file, std::ios::binary);
            std::stringstream ss;
            ss << in.rdbuf();
            std::string local = ss.str();
            bestFile = std::min(bestFile, seconds(t0));
            json parsedLocal = json::parse(local);
            bestFileParse = std::min(bestFileParse, seconds(t0));
        }
        std::printf("\nGET of the node (%zu bytes):\n", got);
        report("tindrel-cloud GET, bytes received", bestGet, records, "records", double(got));
        report("local file read, bytes", bestFile, records, "records", double(text.size()));
        report("tindrel-cloud GET + JSON parse", bestGetParse, records, "records", double(got));
        report("local file read + JSON parse", bestFileParse, records, "records", double(text.size()));

        // Small PATCHes of one product's stock, one after the other (each durable before its answer).
        for (int i = 0; i < 100; ++i)
            db.Put(("/" + uid + "/Products/p" + std::to_string(i) + ".json?auth=" + token).c_str(),
                   R"({"name":"Produit","stock":0,"price":1500})", "application/json");
        // Started after the 100 products are stored, so only the PATCHes count.
        t0 = Clock::now();
        for (int i = 0; i < patches; ++i) {
            // The products are taken in turn: with 1000 patches each of the 100 gets ten. The body
            // names only the stock, so the PATCH leaves the name and price in place.
            const std::string path = "/" + uid + "/Products/p" + std::to_string(i % 100) + ".json?auth=" + token;
            auto res = db.Patch(path.c_str(), "{\"stock\":" + std::to_string(i) + "}", "application/json");
            if (!res || res->status != 200)
                throw std::runtime_error("PATCH failed");
        }
        const double patchSecs = seconds(t0);
        // Baseline: the same read-modify-write of a small local JSON file, synced each time.
        const std::string small = dir + "/product.json";
        // The file must exist before the loop, which opens it without O_CREAT.
        std::ofstream(small) << R"({"name":"Produit","stock":0,"price":1500})";
        t0 = Clock::now();
        for (int i = 0; i < patches; ++i) {
            std::ifstream in(small);
            json product = json::parse(in);
            product["stock"] = i;
            std::string out = product.dump();
            // O_TRUNC empties the old text first, so no tail of it is left when the new text is
            // shorter.
            int fd = ::open(small.c_str(), O_WRONLY | O_TRUNC);
            // A failed open is caught before write() is called, and a write of fewer bytes than
            // asked counts as a failure too.
            if (fd < 0 || ::write(fd, out.data(), out.size()) != ssize_t(out.size()))
                throw std::runtime_error("local write failed");
            ::fsync(fd);
            ::close(fd);
        }
        const double fileSecs = seconds(t0);
        std::printf("\n%d sequential small PATCHes:\n", patches);
        // No byte count is given for the small writes, so only their writes/s column has a
        // meaning.
        report("tindrel-cloud PATCH (HTTP, durable)", patchSecs, patches, "writes", 0);
        report("local file read-modify-write + fsync", fileSecs, patches, "writes", 0);

        // Start-up reads the whole database back into memory.
        stopServer(server);
        // Started once the old server is stopped, so the time to stop is not counted.
        t0 = Clock::now();
        // The same data folder must be passed again: with a new one the start would have nothing
        // to read back.
        server = startServer(bin, dir + "/data");
        std::printf("\nrestart until ready with the data above: %.3f s\n", seconds(t0));
    } catch (const std::exception& e) {
        // A throw from startServer also ends here with server still as it was declared, so
        // stopServer must accept a Server that never started.
        std::fprintf(stderr, "bench_cloud: %s\n", e.what());
        stopServer(server);
        std::filesystem::remove_all(dir);
        return 1;
    }
    // The server is stopped before its folder is removed, here as in the catch, so it is not using
    // the files while they are deleted.
    stopServer(server);
    std::filesystem::remove_all(dir);
    return 0;
}
