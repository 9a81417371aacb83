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
    return integrityProblems(file);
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
    // Database first: the objects it names were all there when it was copied.
    backupDatabase(dir_ + "/" + kDatabase, (partial / kDatabase).string());
    compressFile(partial / kDatabase, partial / kPacked);
    fs::remove(partial / kDatabase);
    if (fs::exists(fs::path(dir_) / "objects"))
        linkFiles(fs::path(dir_) / "objects", partial / "objects");
    fs::rename(partial, fs::path(folder_) / name);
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
