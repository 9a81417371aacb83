/*
 * Sets disk space aside in a file, gives it back and reports what is left, either against the real
 * disk or against an artificial limit. Without a limit, the calls go to the file system and the
 * size bookkeeping does nothing. Once limitForTests has run, a wrapper around SQLite's default VFS
 * passes file operations on and records sizes in one mutex-guarded table, which the reserves
 * share. Writes and reserves ask grow for room before they touch the disk, while opens,
 * truncations and deletions correct the table afterwards.
 */
#include "disk_space.h"

#include <fcntl.h>
#include <map>
#include <mutex>
#include <sqlite3.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace tcloud::disk {

namespace {

// The sizes of the files on the limited disk, by path.
struct Limit {
    std::mutex mutex;
    // While this is negative, grow agrees to everything and setSize records nothing.
    long long bytes = -1; // none
    std::map<std::string, long long> sizes;
};

// Created on first use, and the same object for every caller.
Limit& limit() {
    static Limit l;
    return l;
}

// Counts the file at path as reaching `end` bytes; false when the disk has no room for it.
bool grow(const std::string& path, long long end) {
    Limit& l = limit();
    // Held through both the sum and the update, so two writers cannot claim the same free bytes.
    std::lock_guard guard(l.mutex);
    if (l.bytes < 0 || path.empty())
        return true;
    long long used = 0;
    for (const auto& [name, size] : l.sizes)
        used += size;
    long long& size = l.sizes[path];
    // Rewriting bytes inside the counted size needs no new room, and the count never shrinks here.
    if (end <= size)
        return true;
    // Only the growth is charged. With a limit of 100 and 70 used, 30 of them by this file, an end
    // of 50 adds 20 and fits at 90; an end of 70 adds 40, makes 110 and is refused.
    if (used + (end - size) > l.bytes)
        return false;
    size = end;
    return true;
}

// Records a size that is already a fact, so unlike grow it does not check the limit.
void setSize(const std::string& path, long long size) {
    Limit& l = limit();
    std::lock_guard guard(l.mutex);
    if (l.bytes >= 0 && !path.empty())
        l.sizes[path] = size;
}

void forget(const std::string& path) {
    Limit& l = limit();
    std::lock_guard guard(l.mutex);
    l.sizes.erase(path);
}

// A VFS over the default one that counts what its files hold.
sqlite3_vfs* g_real = nullptr;
// SQLite keeps pointers to this table and to g_io after registration, so both must live as long as
// the process.
sqlite3_vfs g_vfs;
sqlite3_io_methods g_io;

// SQLite allocates this block and sees only base, which must stay the first member for the casts
// to hold. The default VFS's own file object lies directly behind it.
struct File {
    sqlite3_file base;
    sqlite3_file* real;
    std::string* path;
};

sqlite3_file* real(sqlite3_file* f) {
    return reinterpret_cast<File*>(f)->real;
}

// The size stays counted after closing, since the file still takes up disk; vfsDelete is what
// drops it.
int fileClose(sqlite3_file* f) {
    File* p = reinterpret_cast<File*>(f);
    int rc = p->real->pMethods->xClose(p->real);
    delete p->path;
    p->path = nullptr;
    return rc;
}
int fileRead(sqlite3_file* f, void* buf, int amount, sqlite3_int64 offset) {
    return real(f)->pMethods->xRead(real(f), buf, amount, offset);
}
int fileWrite(sqlite3_file* f, const void* buf, int amount, sqlite3_int64 offset) {
    File* p = reinterpret_cast<File*>(f);
    // Asked before the write, so a refused one leaves the file untouched.
    if (!grow(*p->path, offset + amount))
        return SQLITE_FULL;
    return p->real->pMethods->xWrite(p->real, buf, amount, offset);
}
int fileTruncate(sqlite3_file* f, sqlite3_int64 size) {
    File* p = reinterpret_cast<File*>(f);
    int rc = p->real->pMethods->xTruncate(p->real, size);
    if (rc == SQLITE_OK)
        setSize(*p->path, size);
    return rc;
}
int fileSync(sqlite3_file* f, int flags) {
    return real(f)->pMethods->xSync(real(f), flags);
}
int fileSize(sqlite3_file* f, sqlite3_int64* size) {
    return real(f)->pMethods->xFileSize(real(f), size);
}
int fileLock(sqlite3_file* f, int level) {
    return real(f)->pMethods->xLock(real(f), level);
}
int fileUnlock(sqlite3_file* f, int level) {
    return real(f)->pMethods->xUnlock(real(f), level);
}
int fileCheckReservedLock(sqlite3_file* f, int* out) {
    return real(f)->pMethods->xCheckReservedLock(real(f), out);
}
int fileControl(sqlite3_file* f, int op, void* arg) {
    return real(f)->pMethods->xFileControl(real(f), op, arg);
}
int fileSectorSize(sqlite3_file* f) {
    return real(f)->pMethods->xSectorSize(real(f));
}
int fileDeviceCharacteristics(sqlite3_file* f) {
    return real(f)->pMethods->xDeviceCharacteristics(real(f));
}
int fileShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
    return real(f)->pMethods->xShmMap(real(f), region, size, extend, out);
}
int fileShmLock(sqlite3_file* f, int offset, int n, int flags) {
    return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
}
void fileShmBarrier(sqlite3_file* f) {
    real(f)->pMethods->xShmBarrier(real(f));
}
int fileShmUnmap(sqlite3_file* f, int deleteFlag) {
    return real(f)->pMethods->xShmUnmap(real(f), deleteFlag);
}
int fileFetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
    return real(f)->pMethods->xFetch(real(f), offset, amount, out);
}
int fileUnfetch(sqlite3_file* f, sqlite3_int64 offset, void* page) {
    return real(f)->pMethods->xUnfetch(real(f), offset, page);
}

int vfsOpen(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags) {
    File* p = reinterpret_cast<File*>(f);
    // SQLite calls xClose only when this is set, so it stays null until the real file is open and
    // path exists.
    p->base.pMethods = nullptr;
    p->real = reinterpret_cast<sqlite3_file*>(p + 1);
    p->path = nullptr;
    int rc = g_real->xOpen(g_real, name, p->real, flags, outFlags);
    if (rc != SQLITE_OK || !p->real->pMethods)
        return rc;
    p->path = new std::string(name ? name : "");
    sqlite3_int64 size = 0;
    // A file that already has content counts from the moment it is opened.
    if (p->real->pMethods->xFileSize(p->real, &size) == SQLITE_OK)
        setSize(*p->path, size);
    p->base.pMethods = &g_io;
    return SQLITE_OK;
}

int vfsDelete(sqlite3_vfs*, const char* name, int syncDir) {
    int rc = g_real->xDelete(g_real, name, syncDir);
    if (rc == SQLITE_OK && name)
        forget(name);
    return rc;
}

} // namespace

bool reserve(const std::string& path, long long bytes) {
    if (!grow(path, bytes)) {
        release(path);
        return false;
    }
    // The descriptor is needed because posix_fallocate extends the file itself; O_CREAT covers the
    // first reserve.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        setSize(path, 0);
        return false;
    }
    // posix_fallocate returns the error number instead of setting errno, and rejects a length of
    // 0, so bytes must be positive. After a failure the file is cut to nothing, as part of the
    // range may already be allocated.
    const bool ok = ::posix_fallocate(fd, 0, off_t(bytes)) == 0;
    if (!ok && ::ftruncate(fd, 0) != 0) {
        // Nothing more to give back.
    }
    ::close(fd);
    if (!ok)
        setSize(path, 0);
    return ok;
}

// Empties the file but leaves it in place, so a later reserve can fill it again.
void release(const std::string& path) {
    if (::truncate(path.c_str(), 0) != 0) {
        // No reserve there: nothing to give back.
    }
    setSize(path, 0);
}

long long freeBytes(const std::string& path) {
    {
        Limit& l = limit();
        std::lock_guard guard(l.mutex);
        if (l.bytes >= 0) {
            long long used = 0;
            for (const auto& [name, size] : l.sizes)
                used += size;
            return l.bytes - used;
        }
    }
    const size_t slash = path.rfind('/');
    // The folder is asked, so the file need not exist: "/data/reserve" gives "/data/", and a bare
    // name gives the current folder.
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
    struct statvfs fs {};
    if (::statvfs(folder.c_str(), &fs) != 0)
        return 0;
    // f_bavail counts the blocks open to unprivileged users, in units of f_frsize.
    return (long long)fs.f_bavail * (long long)fs.f_frsize;
}

void limitForTests(long long bytes) {
    {
        Limit& l = limit();
        std::lock_guard guard(l.mutex);
        // The first limit stays; a later call changes nothing and does not wrap the VFS twice.
        if (l.bytes >= 0)
            return;
        l.bytes = bytes;
    }
    g_real = sqlite3_vfs_find(nullptr);
    if (!g_real)
        throw std::runtime_error("no SQLite VFS to limit");
    // Copying keeps the default VFS's other functions and its private data; only opening and
    // deleting are replaced.
    g_vfs = *g_real;
    g_vfs.zName = "tindrel-limited-disk";
    // Room for both objects in one allocation, matching the p + 1 in vfsOpen.
    g_vfs.szOsFile = int(sizeof(File)) + g_real->szOsFile;
    g_vfs.xOpen = vfsOpen;
    g_vfs.xDelete = vfsDelete;
    g_vfs.pNext = nullptr;
    g_io = sqlite3_io_methods{};
    // Version 3 tells SQLite that the shared-memory and fetch functions are present.
    g_io.iVersion = 3;
    g_io.xClose = fileClose;
    g_io.xRead = fileRead;
    g_io.xWrite = fileWrite;
    g_io.xTruncate = fileTruncate;
    g_io.xSync = fileSync;
    g_io.xFileSize = fileSize;
    g_io.xLock = fileLock;
    g_io.xUnlock = fileUnlock;
    g_io.xCheckReservedLock = fileCheckReservedLock;
    g_io.xFileControl = fileControl;
    g_io.xSectorSize = fileSectorSize;
    g_io.xDeviceCharacteristics = fileDeviceCharacteristics;
    g_io.xShmMap = fileShmMap;
    g_io.xShmLock = fileShmLock;
    g_io.xShmBarrier = fileShmBarrier;
    g_io.xShmUnmap = fileShmUnmap;
    g_io.xFetch = fileFetch;
    g_io.xUnfetch = fileUnfetch;
    // The 1 makes this the default VFS, so databases opened without naming one are limited too.
    if (sqlite3_vfs_register(&g_vfs, 1) != SQLITE_OK)
        throw std::runtime_error("cannot install the limited disk");
}

} // namespace tcloud::disk
