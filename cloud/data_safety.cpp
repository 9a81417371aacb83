#include "data_safety.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <sqlite3.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zstd.h>

namespace fs = std::filesystem;

namespace tcloud {

namespace {

const char* kDatabase = "database.sqlite";
// A snapshot keeps its database compressed: JSON records take a fraction of the room.
const char* kPacked = "database.sqlite.zst";

// Problems SQLite's own check reports for a database file; "cannot open" and the
// like count as problems too.
std::vector<std::string> integrityProblems(const std::string& file) {
    std::vector<std::string> out;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        out.push_back(std::string("cannot open it: ") + (db ? sqlite3_errmsg(db) : "out of memory"));
        sqlite3_close(db);
        return out;
    }
    sqlite3_busy_timeout(db, 10000);
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check(20)", -1, &stmt, nullptr) != SQLITE_OK) {
        out.push_back(std::string("cannot read it: ") + sqlite3_errmsg(db));
    } else {
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            std::string line(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
            if (line != "ok")
                out.push_back("integrity check: " + line);
        }
        if (rc != SQLITE_DONE)
            out.push_back(std::string("integrity check stopped: ") + sqlite3_errmsg(db));
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return out;
}

// The tables a folder that was used holds from its first start: a missing one is lost data
// (a dropped table of accounts would otherwise come back empty, and everyone with it).
struct Table {
    const char* name;
    const char* holds;
};
constexpr Table kTables[] = {
    {"units", "the database's records"},        {"users", "the sign-in accounts"},
    {"refresh_tokens", "the sign-in sessions"}, {"oob_codes", "the e-mailed codes"},
    {"objects", "the index of stored files"},
};

std::vector<std::string> missingTables(const std::string& file) {
    std::vector<std::string> out;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return out; // told by the integrity check
    }
    sqlite3_busy_timeout(db, 10000);
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1", -1, &stmt, nullptr) ==
        SQLITE_OK) {
        for (const Table& t : kTables) {
            sqlite3_bind_text(stmt, 1, t.name, -1, SQLITE_STATIC);
            const int rc = sqlite3_step(stmt);
            if (rc == SQLITE_DONE)
                out.push_back(std::string("the table ") + t.name + " (" + t.holds + ") is missing");
            sqlite3_reset(stmt);
        }
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return out;
}

std::chrono::system_clock::time_point modified(const fs::path& p) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0)
        return {};
    return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
        std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
}

std::string timeName(std::chrono::system_clock::time_point t) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
    time_t secs = time_t(ms / 1000);
    struct tm tm;
    gmtime_r(&secs, &tm);
    char buf[64];
    strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
    char out[80];
    snprintf(out, sizeof out, "%s.%03dZ", buf, int(ms % 1000));
    return out;
}

// Snapshot folders, oldest first (their names sort by time).
std::vector<std::string> snapshotNames(const fs::path& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.is_directory() && e.path().filename().string()[0] != '.')
            out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// Hard links when the files share a disk, copies otherwise.
void linkFiles(const fs::path& from, const fs::path& to) {
    fs::create_directories(to);
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(from, ec)) {
        if (!e.is_regular_file())
            continue;
        const fs::path target = to / e.path().filename();
        if (::link(e.path().c_str(), target.c_str()) == 0)
            continue;
        if (errno == ENOENT)
            continue; // replaced or removed meanwhile
        fs::copy_file(e.path(), target, fs::copy_options::overwrite_existing);
    }
}

void backupDatabase(const std::string& from, const std::string& to) {
    sqlite3 *src = nullptr, *dst = nullptr;
    auto fail = [&](const std::string& what) {
        std::string message = what + ": " + (dst ? sqlite3_errmsg(dst) : src ? sqlite3_errmsg(src) : "?");
        sqlite3_close(src);
        sqlite3_close(dst);
        throw std::runtime_error(message);
    };
    if (sqlite3_open_v2(from.c_str(), &src, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        fail("cannot open " + from);
    sqlite3_busy_timeout(src, 10000);
    if (sqlite3_open_v2(to.c_str(), &dst, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
        fail("cannot create " + to);
    sqlite3_backup* b = sqlite3_backup_init(dst, "main", src, "main");
    if (!b)
        fail("cannot start the backup");
    // In one step: a copy made in parts starts over whenever the server writes meanwhile.
    // Readers do not hold writers up in WAL mode, so the server keeps saving.
    int rc;
    while ((rc = sqlite3_backup_step(b, -1)) == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
        sqlite3_sleep(5);
    sqlite3_backup_finish(b);
    if (rc != SQLITE_DONE)
        fail("backup of " + from);
    // One self-contained file, without a write-ahead log beside it.
    sqlite3_exec(dst, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
    sqlite3_close(src);
    sqlite3_close(dst);
}

// Compresses a file into another, with a checksum of the content inside: a snapshot
// damaged on disk is then refused when restored rather than put in place.
void compressFile(const fs::path& from, const fs::path& to) {
    std::unique_ptr<FILE, int (*)(FILE*)> in(std::fopen(from.c_str(), "rb"), &std::fclose);
    std::unique_ptr<FILE, int (*)(FILE*)> out(std::fopen(to.c_str(), "wb"), &std::fclose);
    if (!in || !out)
        throw std::runtime_error("cannot compress " + from.string() + " into " + to.string() + ": " +
                                 std::strerror(errno));
    std::unique_ptr<ZSTD_CCtx, size_t (*)(ZSTD_CCtx*)> cctx(ZSTD_createCCtx(), &ZSTD_freeCCtx);
    ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_compressionLevel, 3);
    ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_checksumFlag, 1);
    ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_nbWorkers, 2); // ignored by a library built without threads
    std::vector<char> inBuf(ZSTD_CStreamInSize()), outBuf(ZSTD_CStreamOutSize());
    for (;;) {
        const size_t got = std::fread(inBuf.data(), 1, inBuf.size(), in.get());
        if (std::ferror(in.get()))
            throw std::runtime_error("cannot read " + from.string());
        const bool last = got < inBuf.size();
        ZSTD_inBuffer input{inBuf.data(), got, 0};
        bool finished = false;
        while (!finished) {
            ZSTD_outBuffer output{outBuf.data(), outBuf.size(), 0};
            const size_t left = ZSTD_compressStream2(cctx.get(), &output, &input, last ? ZSTD_e_end : ZSTD_e_continue);
            if (ZSTD_isError(left))
                throw std::runtime_error(std::string("cannot compress: ") + ZSTD_getErrorName(left));
            if (std::fwrite(outBuf.data(), 1, output.pos, out.get()) != output.pos)
                throw std::runtime_error("cannot write " + to.string() + ": " + std::strerror(errno));
            finished = last ? left == 0 : input.pos == input.size;
        }
        if (last)
            break;
    }
    if (std::fflush(out.get()) != 0 || ::fsync(::fileno(out.get())) != 0)
        throw std::runtime_error("cannot write " + to.string() + ": " + std::strerror(errno));
}

void decompressFile(const fs::path& from, const fs::path& to) {
    std::unique_ptr<FILE, int (*)(FILE*)> in(std::fopen(from.c_str(), "rb"), &std::fclose);
    std::unique_ptr<FILE, int (*)(FILE*)> out(std::fopen(to.c_str(), "wb"), &std::fclose);
    if (!in || !out)
        throw std::runtime_error("cannot unpack " + from.string() + ": " + std::strerror(errno));
    std::unique_ptr<ZSTD_DCtx, size_t (*)(ZSTD_DCtx*)> dctx(ZSTD_createDCtx(), &ZSTD_freeDCtx);
    std::vector<char> inBuf(ZSTD_DStreamInSize()), outBuf(ZSTD_DStreamOutSize());
    size_t pending = 1; // what the last frame still needs; 0 once one is complete
    bool any = false;
    for (;;) {
        const size_t got = std::fread(inBuf.data(), 1, inBuf.size(), in.get());
        if (std::ferror(in.get()))
            throw std::runtime_error("cannot read " + from.string());
        if (got == 0)
            break;
        any = true;
        ZSTD_inBuffer input{inBuf.data(), got, 0};
        while (input.pos < input.size) {
            ZSTD_outBuffer output{outBuf.data(), outBuf.size(), 0};
            pending = ZSTD_decompressStream(dctx.get(), &output, &input);
            if (ZSTD_isError(pending))
                throw std::runtime_error("its compressed database is damaged (" +
                                         std::string(ZSTD_getErrorName(pending)) + ")");
            if (std::fwrite(outBuf.data(), 1, output.pos, out.get()) != output.pos)
                throw std::runtime_error("cannot write " + to.string() + ": " + std::strerror(errno));
        }
    }
    if (!any || pending != 0)
        throw std::runtime_error("its compressed database is cut short");
    if (std::fflush(out.get()) != 0 || ::fsync(::fileno(out.get())) != 0)
        throw std::runtime_error("cannot write " + to.string() + ": " + std::strerror(errno));
}

} // namespace

namespace {

const char* kCleanStop = ".clean-stop";

// What names the database file as it is now; empty when it cannot be read.
std::string fileIdentity(const std::string& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    char out[256];
    snprintf(out, sizeof out, "database %llu %llu %lld %lld.%09ld %lld.%09ld\n", (unsigned long long)st.st_dev,
             (unsigned long long)st.st_ino, (long long)st.st_size, (long long)st.st_mtim.tv_sec, st.st_mtim.tv_nsec,
             (long long)st.st_ctim.tv_sec, st.st_ctim.tv_nsec);
    return out;
}

} // namespace

void markCleanStop(const std::string& dataDir) {
    const std::string file = dataDir + "/" + kDatabase;
    if (::access((file + "-wal").c_str(), F_OK) == 0)
        return; // not all on the database file: the next start checks it whole
    const std::string identity = fileIdentity(file);
    if (identity.empty())
        return;
    const std::string mark = dataDir + "/" + kCleanStop, partial = mark + ".partial";
    int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const bool written = ::write(fd, identity.data(), identity.size()) == ssize_t(identity.size()) && ::fsync(fd) == 0;
    ::close(fd);
    if (!written || ::rename(partial.c_str(), mark.c_str()) != 0)
        ::unlink(partial.c_str());
}

bool takeCleanStop(const std::string& dataDir) {
    const std::string mark = dataDir + "/" + kCleanStop;
    char buf[256];
    ssize_t got = -1;
    int fd = ::open(mark.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        got = ::read(fd, buf, sizeof buf);
        ::close(fd);
    }
    ::unlink(mark.c_str());
    return got > 0 && std::string(buf, size_t(got)) == fileIdentity(dataDir + "/" + kDatabase);
}

bool lockDataFolder(const std::string& dataDir, std::string& why) {
    const std::string file = dataDir + "/.lock";
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        why = "cannot open " + file + ": " + std::strerror(errno);
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        why = "the data folder " + dataDir + " is in use by another tindrel-cloud";
        ::close(fd);
        return false;
    }
    return true; // held until the process ends
}

std::vector<std::string> checkDatabase(const std::string& dataDir) {
    const std::string file = dataDir + "/" + kDatabase;
    struct stat st {};
    const bool exists = ::stat(file.c_str(), &st) == 0;
    // A folder that was used before has its signing key; its database cannot be empty.
    const bool used = ::access((dataDir + "/signing.key").c_str(), F_OK) == 0;
    if (!exists)
        return used ? std::vector<std::string>{"the file is missing, but the folder holds data from before"}
                    : std::vector<std::string>{};
    if (st.st_size == 0)
        return used ? std::vector<std::string>{"the file is empty, but the folder holds data from before"}
                    : std::vector<std::string>{};
    std::vector<std::string> problems = integrityProblems(file);
    if (used) {
        for (std::string& missing : missingTables(file))
            problems.push_back(std::move(missing));
    }
    return problems;
}

bool pagesDamaged(const std::string& dataDir) {
    const std::string file = dataDir + "/" + kDatabase;
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0 || st.st_size == 0)
        return false;
    return !integrityProblems(file).empty();
}

Snapshots::Snapshots(std::string dataDir, std::chrono::seconds interval, size_t kept)
    : dir_(std::move(dataDir))
    , folder_(dir_ + "/snapshots")
    , interval_(interval)
    , kept_(std::max<size_t>(kept, 1)) {
    std::error_code ec;
    fs::create_directories(folder_, ec);
    for (const auto& e : fs::directory_iterator(folder_, ec))
        if (e.path().filename().string().rfind(".partial-", 0) == 0)
            fs::remove_all(e.path(), ec); // left by a crash during a snapshot
    auto names = snapshotNames(folder_);
    if (!names.empty())
        last_ = modified(fs::path(folder_) / names.back());
}

Snapshots::~Snapshots() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void Snapshots::start() {
    thread_ = std::thread([this] { run(); });
}

bool Snapshots::due() {
    auto now = std::chrono::system_clock::now();
    if (last_ != std::chrono::system_clock::time_point() && now - last_ < interval_)
        return false;
    const fs::path d(dir_);
    auto changed =
        std::max({modified(d / kDatabase), modified(d / (std::string(kDatabase) + "-wal")), modified(d / "objects")});
    return changed > last_;
}

void Snapshots::run() {
    // Checked often enough that a short session still gets its snapshot when one is due.
    const auto step = std::min<std::chrono::seconds>(interval_, std::chrono::seconds(60));
    std::unique_lock lock(mutex_);
    while (!wake_.wait_for(lock, step, [this] { return stopping_; })) {
        if (!due())
            continue;
        lock.unlock();
        try {
            take();
        } catch (const std::exception& e) {
            std::cerr << "tindrel-cloud: snapshot failed: " << e.what() << "\n";
        }
        lock.lock();
    }
}

std::string Snapshots::take() {
    const auto started = std::chrono::system_clock::now();
    std::string name = timeName(started);
    const fs::path partial = fs::path(folder_) / (".partial-" + name);
    fs::remove_all(partial);
    fs::create_directories(partial);
    try {
        // Database first: the objects it names were all there when it was copied.
        backupDatabase(dir_ + "/" + kDatabase, (partial / kDatabase).string());
        compressFile(partial / kDatabase, partial / kPacked);
        fs::remove(partial / kDatabase);
        if (fs::exists(fs::path(dir_) / "objects"))
            linkFiles(fs::path(dir_) / "objects", partial / "objects");
        fs::rename(partial, fs::path(folder_) / name);
    } catch (...) {
        std::error_code ec;
        fs::remove_all(partial, ec); // a whole copy of the database, on a disk perhaps full
        throw;
    }
    last_ = started;
    prune();
    return name;
}

void Snapshots::prune() {
    auto names = snapshotNames(folder_);
    std::error_code ec;
    for (size_t i = 0; i + kept_ < names.size(); ++i)
        fs::remove_all(fs::path(folder_) / names[i], ec);
}

std::string restoreSnapshot(const std::string& dataDir, const std::string& name) {
    const fs::path snapshot =
        name.find('/') != std::string::npos ? fs::path(name) : fs::path(dataDir) / "snapshots" / name;
    const fs::path dir(dataDir);
    // The snapshot's database is first put beside the current one and checked there: what
    // is in place stays untouched until the replacement is known to be sound.
    const fs::path incoming = dir / (std::string(".restoring-") + kDatabase);
    std::error_code ec;
    fs::remove(incoming, ec);
    try {
        if (fs::is_regular_file(snapshot / kPacked)) {
            decompressFile(snapshot / kPacked, incoming);
        } else if (fs::is_regular_file(snapshot / kDatabase)) {
            fs::copy_file(snapshot / kDatabase, incoming); // a snapshot kept uncompressed
        } else {
            throw std::runtime_error("no snapshot at " + snapshot.string() + " (its " + kDatabase + " is missing)");
        }
    } catch (const std::runtime_error& e) {
        fs::remove(incoming, ec);
        if (std::string(e.what()).rfind("no snapshot", 0) == 0)
            throw;
        throw std::runtime_error("the snapshot " + snapshot.string() + " is damaged too: " + e.what());
    }
    auto problems = integrityProblems(incoming.string());
    if (!problems.empty()) {
        fs::remove(incoming, ec);
        throw std::runtime_error("the snapshot " + snapshot.string() + " is damaged too: " + problems.front());
    }
    // Nothing is deleted: what the snapshot replaces is kept aside.
    const fs::path aside = dir / ("replaced-" + timeName(std::chrono::system_clock::now()));
    fs::create_directories(aside);
    for (std::string f : {std::string(kDatabase), std::string(kDatabase) + "-wal", std::string(kDatabase) + "-shm",
                          std::string("objects")})
        if (fs::exists(dir / f))
            fs::rename(dir / f, aside / f);
    fs::rename(incoming, dir / kDatabase);
    ::chmod((dir / kDatabase).c_str(), 0600);
    if (fs::exists(snapshot / "objects"))
        linkFiles(snapshot / "objects", dir / "objects");
    else
        fs::create_directories(dir / "objects");
    return "restored the snapshot " + snapshot.string() + " in " + dataDir + "; the files it replaced are in " +
           aside.string();
}

} // namespace tcloud

// ---------------------------------------------------------------------------------------
// Reading back what a damaged file still holds.

namespace tcloud {

namespace {

// One value of a stored row.
struct Cell {
    enum Kind { Null, Int, Real, Text, Blob } kind = Null;
    int64_t i = 0;
    double r = 0;
    std::string s;
};
using Row = std::vector<Cell>;

// The file's pages as they are: a page cut short or beyond the end is none.
class PageFile {
public:
    explicit PageFile(const std::string& path) {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        if (!f)
            throw std::runtime_error("cannot open " + path);
        char buf[1 << 16];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            bytes_.append(buf, n);
        std::fclose(f);
        if (bytes_.size() < 100 || bytes_.compare(0, 16, std::string("SQLite format 3\0", 16)) != 0)
            throw std::runtime_error("it is no longer a database file");
        const unsigned size = be(16, 2);
        pageSize_ = size == 1 ? 65536 : size;
        if (pageSize_ < 512 || (pageSize_ & (pageSize_ - 1)))
            throw std::runtime_error("its page size cannot be read");
        usable_ = pageSize_ - static_cast<unsigned char>(bytes_[20]);
    }
    size_t pages() const { return bytes_.size() / pageSize_; }
    size_t usable() const { return usable_; }
    // Page n (from 1), or null.
    const unsigned char* page(uint64_t n) const {
        if (n == 0 || n > pages())
            return nullptr;
        return reinterpret_cast<const unsigned char*>(bytes_.data()) + (n - 1) * pageSize_;
    }
    size_t pageSize() const { return pageSize_; }

private:
    unsigned be(size_t at, int width) const {
        unsigned v = 0;
        for (int k = 0; k < width; ++k)
            v = (v << 8) | static_cast<unsigned char>(bytes_[at + size_t(k)]);
        return v;
    }
    std::string bytes_;
    size_t pageSize_ = 4096, usable_ = 4096;
};

uint64_t bigEndian(const unsigned char* p, int width) {
    uint64_t v = 0;
    for (int k = 0; k < width; ++k)
        v = (v << 8) | p[k];
    return v;
}

// A varint at p (at most 9 bytes before end); its length in *used, 0 when cut.
uint64_t varint(const unsigned char* p, const unsigned char* end, int* used) {
    uint64_t v = 0;
    for (int k = 0; k < 9; ++k) {
        if (p + k >= end) {
            *used = 0;
            return 0;
        }
        if (k == 8) {
            v = (v << 8) | p[k];
            *used = 9;
            return v;
        }
        v = (v << 7) | (p[k] & 0x7f);
        if (!(p[k] & 0x80)) {
            *used = k + 1;
            return v;
        }
    }
    *used = 0;
    return 0;
}

// A record's values; none when it does not read.
std::optional<Row> decodeRecord(const std::string& payload) {
    const auto* p = reinterpret_cast<const unsigned char*>(payload.data());
    const auto* end = p + payload.size();
    int used = 0;
    const uint64_t headerSize = varint(p, end, &used);
    if (!used || headerSize > payload.size())
        return std::nullopt;
    std::vector<uint64_t> types;
    const unsigned char* h = p + used;
    while (h < p + headerSize) {
        types.push_back(varint(h, p + headerSize, &used));
        if (!used)
            return std::nullopt;
        h += used;
    }
    Row row;
    const unsigned char* body = p + headerSize;
    for (uint64_t t : types) {
        Cell c;
        size_t len = 0;
        if (t == 0) {
            c.kind = Cell::Null;
        } else if (t <= 6 || t == 8 || t == 9) {
            static const int widths[] = {0, 1, 2, 3, 4, 6, 8};
            len = t <= 6 ? size_t(widths[t]) : 0;
            if (body + len > end)
                return std::nullopt;
            c.kind = Cell::Int;
            if (t == 8 || t == 9) {
                c.i = int64_t(t - 8);
            } else {
                uint64_t u = bigEndian(body, int(len));
                const int bits = int(len) * 8;
                if (bits < 64 && (u >> (bits - 1)) & 1)
                    u |= ~uint64_t(0) << bits; // sign
                c.i = int64_t(u);
            }
        } else if (t == 7) {
            len = 8;
            if (body + len > end)
                return std::nullopt;
            const uint64_t u = bigEndian(body, 8);
            std::memcpy(&c.r, &u, 8);
            c.kind = Cell::Real;
        } else if (t >= 12) {
            len = size_t((t - 12) / 2);
            if (body + len > end)
                return std::nullopt;
            c.kind = t % 2 ? Cell::Text : Cell::Blob;
            c.s.assign(reinterpret_cast<const char*>(body), len);
        } else {
            return std::nullopt; // 10 and 11 are reserved
        }
        body += len;
        row.push_back(std::move(c));
    }
    return row;
}

// The payload of the cell at `cell` of a leaf page (0x0D a table's, 0x0A an index's),
// its overflow pages followed; none when a part of it is missing.
std::optional<std::string> cellPayload(const PageFile& file, const unsigned char* cell, const unsigned char* pageEnd,
                                       bool tableLeaf) {
    int used = 0;
    const uint64_t size = varint(cell, pageEnd, &used);
    if (!used)
        return std::nullopt;
    cell += used;
    if (tableLeaf) {
        varint(cell, pageEnd, &used); // the rowid
        if (!used)
            return std::nullopt;
        cell += used;
    }
    const uint64_t u = file.usable();
    const uint64_t maxLocal = tableLeaf ? u - 35 : (u - 12) * 64 / 255 - 23;
    const uint64_t minLocal = (u - 12) * 32 / 255 - 23;
    uint64_t local = size;
    if (size > maxLocal) {
        const uint64_t k = minLocal + (size - minLocal) % (u - 4);
        local = k <= maxLocal ? k : minLocal;
    }
    if (cell + local > pageEnd || size > (uint64_t(1) << 30))
        return std::nullopt;
    std::string out(reinterpret_cast<const char*>(cell), local);
    if (local == size)
        return out;
    if (cell + local + 4 > pageEnd)
        return std::nullopt;
    uint64_t next = bigEndian(cell + local, 4);
    size_t hops = 0;
    while (out.size() < size) {
        const unsigned char* over = file.page(next);
        if (!over || ++hops > file.pages())
            return std::nullopt;
        const size_t take = size_t(std::min<uint64_t>(size - out.size(), u - 4));
        out.append(reinterpret_cast<const char*>(over + 4), take);
        next = bigEndian(over, 4);
    }
    return out;
}

// Every row of every leaf page that reads, with the kind of page it was on.
std::vector<std::pair<bool, Row>> readableRows(const PageFile& file) {
    std::vector<std::pair<bool, Row>> rows;
    for (size_t n = 1; n <= file.pages(); ++n) {
        const unsigned char* page = file.page(n);
        const unsigned char* header = page + (n == 1 ? 100 : 0);
        const unsigned char flag = header[0];
        // Leaves of tables and of indexes, and the inner pages of indexes: a table without
        // rowids keeps some of its rows there.
        if (flag != 0x0D && flag != 0x0A && flag != 0x02)
            continue;
        const bool tableLeaf = flag == 0x0D;
        const bool inner = flag == 0x02;
        const unsigned cells = unsigned(bigEndian(header + 3, 2));
        const unsigned char* pageEnd = page + file.usable();
        const unsigned char* pointers = header + (inner ? 12 : 8);
        if (pointers + 2 * size_t(cells) > pageEnd)
            continue;
        for (unsigned c = 0; c < cells; ++c) {
            const size_t at = size_t(bigEndian(pointers + 2 * c, 2));
            if (at < size_t(pointers + 2 * cells - page) || at >= file.usable())
                continue;
            if (auto payload = cellPayload(file, page + at + (inner ? 4 : 0), pageEnd, tableLeaf))
                if (auto row = decodeRecord(*payload))
                    rows.emplace_back(tableLeaf, std::move(*row));
        }
    }
    return rows;
}

bool kinds(const Row& row, const char* pattern) {
    // t: text, i: integer; ? and j: text and integer, or absent (a column added later)
    const size_t n = std::strlen(pattern);
    if (row.size() > n)
        return false;
    for (size_t k = 0; k < n; ++k) {
        const char want = pattern[k];
        if (k >= row.size()) {
            if (want != '?' && want != 'j')
                return false;
            continue;
        }
        const Cell::Kind got = row[k].kind;
        if ((want == 't' || want == '?') && got != Cell::Text)
            return false;
        if ((want == 'i' || want == 'j') && got != Cell::Int)
            return false;
    }
    return true;
}

void bindCell(sqlite3_stmt* stmt, int index, const Cell& c) {
    switch (c.kind) {
    case Cell::Null:
        sqlite3_bind_null(stmt, index);
        break;
    case Cell::Int:
        sqlite3_bind_int64(stmt, index, c.i);
        break;
    case Cell::Real:
        sqlite3_bind_double(stmt, index, c.r);
        break;
    case Cell::Text:
        sqlite3_bind_text(stmt, index, c.s.data(), int(c.s.size()), SQLITE_TRANSIENT);
        break;
    case Cell::Blob:
        sqlite3_bind_blob(stmt, index, c.s.data(), int(c.s.size()), SQLITE_TRANSIENT);
        break;
    }
}

} // namespace

std::string salvageDatabase(const std::string& dataDir) {
    const fs::path dir(dataDir);
    const fs::path file = dir / kDatabase;
    const PageFile pages(file.string());
    const auto rows = readableRows(pages);

    // The damaged file is kept aside, never deleted.
    const fs::path aside = dir / ("replaced-" + timeName(std::chrono::system_clock::now()));
    fs::create_directories(aside);
    for (std::string f : {std::string(kDatabase), std::string(kDatabase) + "-wal", std::string(kDatabase) + "-shm"})
        if (fs::exists(dir / f))
            fs::rename(dir / f, aside / f);

    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        throw std::runtime_error("cannot create a new " + file.string());
    }
    ::chmod(file.c_str(), 0600);
    // The tables as the services make them; each service adds what it lacks when it starts.
    struct Target {
        const char* pattern;
        bool tableLeaf;
        const char* sql;
        size_t count = 0;
    };
    Target targets[] = {
        {"tt", false,
         "CREATE TABLE IF NOT EXISTS units (path TEXT PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID;"
         "INSERT OR IGNORE INTO units VALUES (?1, ?2)"},
        {"ttttiiiiiiii?", true,
         "CREATE TABLE IF NOT EXISTS users ("
         " uid TEXT PRIMARY KEY, email TEXT NOT NULL UNIQUE, password_hash TEXT NOT NULL,"
         " shop_key TEXT NOT NULL DEFAULT '', created_at INTEGER NOT NULL,"
         " last_login_at INTEGER NOT NULL DEFAULT 0, last_refresh_at INTEGER NOT NULL DEFAULT 0,"
         " password_updated_at INTEGER NOT NULL, valid_since INTEGER NOT NULL,"
         " disabled INTEGER NOT NULL DEFAULT 0, failed_sign_ins INTEGER NOT NULL DEFAULT 0,"
         " locked_until INTEGER NOT NULL DEFAULT 0, display_name TEXT NOT NULL DEFAULT '');"
         "INSERT OR IGNORE INTO users VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, coalesce(?13, ''))"},
        {"tti", true,
         "CREATE TABLE IF NOT EXISTS refresh_tokens (token_hash TEXT PRIMARY KEY, uid TEXT NOT NULL,"
         " created_at INTEGER NOT NULL);"
         "INSERT OR IGNORE INTO refresh_tokens VALUES (?1, ?2, ?3)"},
        {"ttti", true,
         "CREATE TABLE IF NOT EXISTS oob_codes (code_hash TEXT PRIMARY KEY, uid TEXT NOT NULL, type TEXT NOT NULL,"
         " expires_at INTEGER NOT NULL);"
         "INSERT OR IGNORE INTO oob_codes VALUES (?1, ?2, ?3, ?4)"},
        {"ttttitttiii?j", true,
         "CREATE TABLE IF NOT EXISTS objects (bucket TEXT NOT NULL, name TEXT NOT NULL,"
         " owner TEXT NOT NULL, content_type TEXT NOT NULL, size INTEGER NOT NULL, md5 TEXT NOT NULL,"
         " token TEXT NOT NULL, file TEXT NOT NULL, generation INTEGER NOT NULL,"
         " created INTEGER NOT NULL, updated INTEGER NOT NULL, extra TEXT NOT NULL DEFAULT '{}',"
         " metageneration INTEGER NOT NULL DEFAULT 1, PRIMARY KEY(bucket, name));"
         "INSERT OR IGNORE INTO objects VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11,"
         " coalesce(?12, '{}'), coalesce(?13, 1))"},
    };
    std::string failure;
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (Target& t : targets) {
        const std::string sql = t.sql;
        const size_t split = sql.find(";INSERT");
        if (sqlite3_exec(db, sql.substr(0, split).c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
            failure = sqlite3_errmsg(db);
            break;
        }
        sqlite3_stmt* insert = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str() + split + 1, -1, &insert, nullptr) != SQLITE_OK) {
            failure = sqlite3_errmsg(db);
            break;
        }
        const int params = sqlite3_bind_parameter_count(insert);
        for (const auto& [tableLeaf, row] : rows) {
            if (tableLeaf != t.tableLeaf || !kinds(row, t.pattern))
                continue;
            // A record of the database starts with its path; index entries of the accounts do not.
            if (!t.tableLeaf && !(row[0].s.empty() || row[0].s[0] == '/'))
                continue;
            for (int k = 0; k < params; ++k) {
                if (size_t(k) < row.size())
                    bindCell(insert, k + 1, row[size_t(k)]);
                else
                    sqlite3_bind_null(insert, k + 1);
            }
            if (sqlite3_step(insert) == SQLITE_DONE && sqlite3_changes(db) > 0)
                ++t.count;
            sqlite3_reset(insert);
            sqlite3_clear_bindings(insert);
        }
        sqlite3_finalize(insert);
    }
    if (!failure.empty()) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        throw std::runtime_error("cannot write the rows read back: " + failure);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return "read back " + std::to_string(targets[0].count) + " stored records, " + std::to_string(targets[1].count) +
           " sign-in accounts and " + std::to_string(targets[4].count) + " stored files into a new " + file.string() +
           "; the damaged file is kept in " + aside.string();
}

} // namespace tcloud
