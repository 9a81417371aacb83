// Object storage REST interface: multipart upload to /v0/b/<bucket>/o, metadata,
// and downloads that need the object's download token.
#include "context.h"
#include "crypto.h"
#include "http_util.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <sqlite3.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace tcloud {

namespace {

using ojson = nlohmann::ordered_json;

// Not derived from std::exception, so handle needs its own catch clause for it. The status and
// message go to the client as they are, while other exceptions are only logged and answered with a
// general 500.
struct StorageError {
    int status;
    std::string message;
};

// Shared by the file write, the fsync and the SQLite writes, all of which answer 507 with this
// text when space runs out.
const char* kDiskFull = "Insufficient storage: the server's disk is full and nothing was stored. "
                        "Delete files you no longer need or free space on the disk, then try again.";

// One row of the objects table. The field file is the name of the file under the objects folder
// that holds the bytes and has no relation to name. generation, created and updated all come from
// the millisecond clock, and put stores generation as that time multiplied by 1000.
struct ObjectMeta {
    std::string bucket, name, owner, contentType, md5, token, file;
    int64_t size = 0, generation = 0, created = 0, updated = 0, metageneration = 1;
    // cacheControl, contentDisposition, contentEncoding, contentLanguage and the custom "metadata"
    // the uploader gave; only those set are kept.
    json extra = json::object();
};

// The same list drives extraFrom on upload and patch on change, so a field added here is accepted
// by both. metadata() names its output fields one by one and would need the new field too.
const char* const kHeaderFields[] = {"cacheControl", "contentDisposition", "contentEncoding", "contentLanguage"};

// Custom metadata values are text; numbers and booleans are kept as their JSON text.
std::string metadataValue(const json& v) {
    // dump() on a string would add quotes and escapes, so text is taken as it is. 5 becomes "5",
    // true becomes "true", and a nested object becomes its JSON source.
    return v.is_string() ? v.get<std::string>() : v.dump();
}

// What an upload's metadata sets besides its name and content type.
json extraFrom(const json& meta) {
    // Starts as an empty object rather than null, so the row always gets JSON object text and
    // contains() and value() can be used on it later.
    json extra = json::object();
    // A header field of the wrong type is dropped here without an error, whereas patch refuses it
    // with a 400.
    for (const char* f : kHeaderFields)
        if (meta.contains(f) && meta[f].is_string())
            extra[f] = meta[f];
    // Null values are left out. For example {"stars": 5, "ok": true, "x": null} is kept as
    // {"stars": "5", "ok": "true"}.
    if (meta.contains("metadata") && meta["metadata"].is_object()) {
        json custom = json::object();
        for (const auto& [k, v] : meta["metadata"].items())
            if (!v.is_null())
                custom[k] = metadataValue(v);
        // With no custom values left the key is not stored at all, so metadata() leaves "metadata"
        // out of its answer instead of showing an empty object.
        if (!custom.empty())
            extra["metadata"] = custom;
    }
    return extra;
}

// Keeps the bytes of each object in its own file and everything else in an SQLite table keyed by
// bucket and name. mutex_ covers the statements run after construction; the slow file writes in
// put and the reads in readBytes happen outside it. It knows nothing of permissions: the service
// compares owners before it calls put, updateMeta or remove.
class ObjectIndex {
public:
    ObjectIndex(const std::string& dataDir)
        : dir_(dataDir + "/objects") {
        ::mkdir(dir_.c_str(), 0700);
        if (sqlite3_open_v2((dataDir + "/database.sqlite").c_str(), &db_,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot open storage index");
        // Another connection may hold the lock on database.sqlite, so a statement waits up to 10
        // seconds for it before it fails as busy.
        sqlite3_busy_timeout(db_, 10000);
        sqlite3_exec(db_,
                     "PRAGMA synchronous=FULL;"
                     "CREATE TABLE IF NOT EXISTS objects (bucket TEXT NOT NULL, name TEXT NOT NULL,"
                     " owner TEXT NOT NULL, content_type TEXT NOT NULL, size INTEGER NOT NULL, md5 TEXT NOT NULL,"
                     " token TEXT NOT NULL, file TEXT NOT NULL, generation INTEGER NOT NULL,"
                     " created INTEGER NOT NULL, updated INTEGER NOT NULL, PRIMARY KEY(bucket, name))",
                     nullptr, nullptr, nullptr);
        // Added later: older data folders lack these columns.
        sqlite3_stmt* probe = nullptr;
        // Preparing the statement is enough to test for the columns, since SQLite rejects an
        // unknown column name at that point; no row is read. The CREATE TABLE above lacks both
        // columns, so a brand new database is extended by the ALTER statements below as well.
        bool current = sqlite3_prepare_v2(db_, "SELECT extra, metageneration FROM objects LIMIT 0", -1, &probe,
                                          nullptr) == SQLITE_OK;
        // After a failed prepare the pointer is null, and finalizing null does nothing.
        sqlite3_finalize(probe);
        if (!current)
            sqlite3_exec(db_,
                         "ALTER TABLE objects ADD COLUMN extra TEXT NOT NULL DEFAULT '{}';"
                         "ALTER TABLE objects ADD COLUMN metageneration INTEGER NOT NULL DEFAULT 1;",
                         nullptr, nullptr, nullptr);
    }
    ~ObjectIndex() { sqlite3_close(db_); }

    // Returns a copy of the row, or nothing when the object is unknown. Callers may change the
    // copy freely; the table changes only through put, updateMeta and remove.
    std::optional<ObjectMeta> find(const std::string& bucket, const std::string& name) {
        std::lock_guard lock(mutex_);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db_,
                           "SELECT owner, content_type, size, md5, token, file, generation, created, updated,"
                           " extra, metageneration FROM objects WHERE bucket = ?1 AND name = ?2",
                           -1, &stmt, nullptr);
        sqlite3_bind_text(stmt, 1, bucket.data(), int(bucket.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 2, name.data(), int(name.size()), SQLITE_TRANSIENT);
        std::optional<ObjectMeta> out;
        if (sqlite3_step(stmt) == SQLITE_ROW) {
            // Reads a column as a C string. The text columns it is used on are declared NOT NULL,
            // which matters because std::string cannot be built from a null pointer.
            auto col = [&](int i) { return std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i))); };
            ObjectMeta m;
            m.bucket = bucket;
            m.name = name;
            m.owner = col(0);
            m.contentType = col(1);
            m.size = sqlite3_column_int64(stmt, 2);
            m.md5 = col(3);
            m.token = col(4);
            m.file = col(5);
            m.generation = sqlite3_column_int64(stmt, 6);
            m.created = sqlite3_column_int64(stmt, 7);
            m.updated = sqlite3_column_int64(stmt, 8);
            // Parsing without exceptions gives a discarded value for malformed text. The check
            // after it turns that, or any other non-object, into an empty object, so one bad row
            // cannot make the object unreadable.
            m.extra = json::parse(col(9), nullptr, false);
            if (!m.extra.is_object())
                m.extra = json::object();
            m.metageneration = sqlite3_column_int64(stmt, 10);
            out = m;
        }
        sqlite3_finalize(stmt);
        return out;
    }

    // Writes the bytes to a fresh file, syncs it, then records the object.
    ObjectMeta put(ObjectMeta m, const std::string& bytes, int64_t now) {
        // The file name is 16 random bytes in hex, 32 characters, so the client's object name
        // never becomes part of a path. Each version of an object gets its own file, which leaves
        // the old bytes untouched until the new row is in place.
        std::string fileName = toHex(randomBytes(16));
        std::string full = dir_ + "/" + fileName;
        // O_EXCL makes the open fail if the name is already taken, so an existing object's bytes
        // cannot be overwritten.
        int fd = ::open(full.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            throw std::runtime_error("cannot create object file");
        size_t done = 0;
        // write may take only part of the data. With 10 bytes of which the first call takes 6,
        // done becomes 6 and the next call offers the last 4. An empty object skips the loop and
        // leaves an empty file.
        while (done < bytes.size()) {
            ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0) {
                // Saved before close and unlink, because either can change errno and the choice
                // between 507 and a plain failure depends on it.
                const int err = errno;
                ::close(fd);
                ::unlink(full.c_str());
                if (err == ENOSPC || err == EDQUOT)
                    throw StorageError{507, kDiskFull};
                throw std::runtime_error("cannot write object file");
            }
            done += size_t(n);
        }
        // Some file systems report a full disk or quota only when the data is flushed, so the same
        // two errors are looked for again here.
        if (::fsync(fd) != 0 && (errno == ENOSPC || errno == EDQUOT)) {
            ::close(fd);
            ::unlink(full.c_str());
            throw StorageError{507, kDiskFull};
        }
        ::close(fd);

        // Taken only after the bytes are written, so a large upload does not block lookups. From
        // here to the end the lock keeps the old row that was read and the new row that replaces
        // it consistent within this index.
        std::lock_guard lock(mutex_);
        // The previous version supplies the creation time to keep and the file to delete once the
        // new row is recorded.
        auto old = findUnlocked(m.bucket, m.name);
        m.file = fileName;
        m.size = int64_t(bytes.size());
        m.md5 = base64(md5(bytes));
        m.generation = now * 1000;
        m.updated = now;
        // Replacing an object keeps its first creation time; only updated and generation move on.
        m.created = old ? old.value().second : now;
        // A caller that leaves the token empty gets a new one. The service builds a fresh
        // ObjectMeta for every upload, so replacing an object also changes its download token, and
        // links with the old token stop matching.
        if (m.token.empty())
            m.token = randomUuid();
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db_,
                           "INSERT OR REPLACE INTO objects(bucket, name, owner, content_type, size, md5, token, file,"
                           " generation, created, updated, extra, metageneration)"
                           " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, 1)",
                           -1, &stmt, nullptr);
        // The order must follow ?1 to ?4 in the statement, since the loop binds by position.
        const std::string* texts[] = {&m.bucket, &m.name, &m.owner, &m.contentType};
        for (int i = 0; i < 4; ++i)
            sqlite3_bind_text(stmt, i + 1, texts[i]->data(), int(texts[i]->size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(stmt, 5, m.size);
        sqlite3_bind_text(stmt, 6, m.md5.data(), int(m.md5.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 7, m.token.data(), int(m.token.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 8, m.file.data(), int(m.file.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(stmt, 9, m.generation);
        sqlite3_bind_int64(stmt, 10, m.created);
        sqlite3_bind_int64(stmt, 11, m.updated);
        const std::string extra = m.extra.dump();
        // The SQL writes the literal 1, so the returned copy is set to match. New bytes restart
        // the count that patch increases.
        m.metageneration = 1;
        sqlite3_bind_text(stmt, 12, extra.data(), int(extra.size()), SQLITE_TRANSIENT);
        int rc = sqlite3_step(stmt);
        sqlite3_finalize(stmt);
        // Without its row the new file would never be found again, so it is deleted. The old row
        // and the old file are still intact at this point.
        if (rc != SQLITE_DONE) {
            ::unlink(full.c_str());
            // The low byte of an SQLite result is the primary code. Masking makes extended codes
            // of the same family count as a full disk too.
            if ((rc & 0xff) == SQLITE_FULL)
                throw StorageError{507, kDiskFull};
            throw std::runtime_error("cannot record object");
        }
        // The old file goes last. If the process stops just before this, a file that no row refers
        // to is left over, rather than a row whose bytes are gone.
        if (old)
            ::unlink((dir_ + "/" + old.value().first).c_str());
        return m;
    }

    // Records changed metadata of an object whose bytes stay as they are.
    void updateMeta(const ObjectMeta& m) {
        std::lock_guard lock(mutex_);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db_,
                           "UPDATE objects SET content_type = ?3, extra = ?4, metageneration = ?5, updated = ?6"
                           " WHERE bucket = ?1 AND name = ?2",
                           -1, &stmt, nullptr);
        const std::string extra = m.extra.dump();
        // Bound by position to ?1 to ?4: bucket and name select the row, content type and extra
        // are the new values. Size, hash, token, file and generation are not part of the update.
        const std::string* texts[] = {&m.bucket, &m.name, &m.contentType, &extra};
        for (int i = 0; i < 4; ++i)
            sqlite3_bind_text(stmt, i + 1, texts[i]->data(), int(texts[i]->size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(stmt, 5, m.metageneration);
        sqlite3_bind_int64(stmt, 6, m.updated);
        int rc = sqlite3_step(stmt);
        sqlite3_finalize(stmt);
        if ((rc & 0xff) == SQLITE_FULL)
            throw StorageError{507, kDiskFull};
        if (rc != SQLITE_DONE)
            throw std::runtime_error("cannot record object metadata");
    }

    // Names of the owner's objects in the bucket, in byte order.
    std::vector<std::string> namesOf(const std::string& bucket, const std::string& owner) {
        // The whole list is copied out under the lock, so list can filter and page through it
        // without holding up other requests. The byte order of the names is what its page tokens
        // rely on.
        std::lock_guard lock(mutex_);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db_, "SELECT name FROM objects WHERE bucket = ?1 AND owner = ?2 ORDER BY name", -1, &stmt,
                           nullptr);
        sqlite3_bind_text(stmt, 1, bucket.data(), int(bucket.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 2, owner.data(), int(owner.size()), SQLITE_TRANSIENT);
        std::vector<std::string> out;
        while (sqlite3_step(stmt) == SQLITE_ROW)
            out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        sqlite3_finalize(stmt);
        return out;
    }

    // Deletes the row first and the file only if that worked, so a failed delete leaves the object
    // complete. The file name comes from m, which should therefore be a fresh result of find.
    bool remove(const ObjectMeta& m) {
        std::lock_guard lock(mutex_);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db_, "DELETE FROM objects WHERE bucket = ?1 AND name = ?2", -1, &stmt, nullptr);
        sqlite3_bind_text(stmt, 1, m.bucket.data(), int(m.bucket.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 2, m.name.data(), int(m.name.size()), SQLITE_TRANSIENT);
        bool ok = sqlite3_step(stmt) == SQLITE_DONE;
        sqlite3_finalize(stmt);
        if (ok)
            ::unlink((dir_ + "/" + m.file).c_str());
        return ok;
    }

    // Runs without mutex_. Once the file is open, a replace or delete that unlinks it does not
    // disturb the read, as POSIX keeps the data until the last descriptor closes. Returns false
    // when the file cannot be opened.
    bool readBytes(const ObjectMeta& m, std::string& out) {
        std::ifstream in(dir_ + "/" + m.file, std::ios::binary);
        if (!in)
            return false;
        std::stringstream ss;
        // For an empty file this sets the fail bit on ss, which is not checked; str() is then
        // empty and the result is still true, as an empty object is valid.
        ss << in.rdbuf();
        out = ss.str();
        return true;
    }

private:
    // (file, created) of an existing object; caller holds mutex_.
    std::optional<std::pair<std::string, int64_t>> findUnlocked(const std::string& bucket, const std::string& name) {
        // Separate from find because put already holds mutex_, and std::mutex cannot be locked
        // twice by the same thread.
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db_, "SELECT file, created FROM objects WHERE bucket = ?1 AND name = ?2", -1, &stmt,
                           nullptr);
        sqlite3_bind_text(stmt, 1, bucket.data(), int(bucket.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 2, name.data(), int(name.size()), SQLITE_TRANSIENT);
        std::optional<std::pair<std::string, int64_t>> out;
        if (sqlite3_step(stmt) == SQLITE_ROW)
            out = std::make_pair(std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))),
                                 sqlite3_column_int64(stmt, 1));
        sqlite3_finalize(stmt);
        return out;
    }

    std::string dir_;
    std::mutex mutex_;
    sqlite3* db_ = nullptr;
};

// Object names: 1..1024 bytes of UTF-8, no control characters, no "." or ".." segment.
bool validObjectName(const std::string& name) {
    if (name.empty() || name.size() > 1024 || name[0] == '/' || !validUtf8(name))
        return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f)
            return false;
    // Splits at '/' and looks at whole segments, so "a/../b" is refused while "a..b" and
    // "a/.hidden" pass. Empty segments such as in "a//b" are allowed; only a leading '/' is not.
    std::stringstream ss(name);
    std::string seg;
    while (std::getline(ss, seg, '/'))
        if (seg == "." || seg == "..")
            return false;
    return true;
}

// Expects the decoded name, so an encoded '/' or control character is caught by the character
// test. "my.bucket" passes and "a..b" does not.
bool validBucket(const std::string& bucket) {
    if (bucket.empty() || bucket.size() > 222)
        return false;
    for (unsigned char c : bucket)
        if (!(isalnum(c) || c == '-' || c == '_' || c == '.'))
            return false;
    return bucket.find("..") == std::string::npos;
}

// Builds the answer to clients. 64-bit numbers are sent as decimal text, which keeps their digits
// in clients that read JSON numbers as doubles. The result includes the download token, so callers
// must have checked that the requester may have it.
ojson metadata(const ObjectMeta& m) {
    ojson out;
    out["name"] = m.name;
    out["bucket"] = m.bucket;
    out["generation"] = std::to_string(m.generation);
    out["metageneration"] = std::to_string(m.metageneration);
    out["contentType"] = m.contentType;
    out["timeCreated"] = rfc3339(m.created);
    out["updated"] = rfc3339(m.updated);
    out["storageClass"] = "STANDARD";
    out["size"] = std::to_string(m.size);
    out["md5Hash"] = m.md5;
    out["contentEncoding"] = m.extra.value("contentEncoding", std::string("identity"));
    // For "photos/a.jpg" this gives "a.jpg". With no '/' rfind returns npos, adding 1 wraps to 0,
    // and the whole name is used.
    std::string last = m.name.substr(m.name.rfind('/') + 1);
    out["contentDisposition"] = m.extra.value("contentDisposition", "inline; filename*=utf-8''" + percentEncode(last));
    for (const char* f : {"cacheControl", "contentLanguage"})
        if (m.extra.contains(f))
            out[f] = m.extra[f];
    if (m.extra.contains("metadata"))
        out["metadata"] = m.extra["metadata"];
    // Computed from name and generation only, so patch, which changes neither, leaves the tag as
    // it was.
    out["etag"] = base64(sha1(m.name + std::to_string(m.generation))).substr(0, 27);
    out["downloadTokens"] = m.token;
    return out;
}

// Reads one parameter out of a header value, or gives an empty string when it is absent.
// boundary="a;b" yields a;b, because a quoted value ends at the next quote, while boundary=ab; x=1
// yields ab, ending at the semicolon. A missing end mark means the rest of the header is taken.
std::string headerParam(const std::string& header, const std::string& name) {
    size_t p = header.find(name + "=");
    if (p == std::string::npos)
        return {};
    p += name.size() + 1;
    if (p < header.size() && header[p] == '"') {
        size_t e = header.find('"', p + 1);
        return header.substr(p + 1, e == std::string::npos ? std::string::npos : e - p - 1);
    }
    size_t e = header.find(';', p);
    return header.substr(p, e == std::string::npos ? std::string::npos : e - p);
}

// multipart/related: a JSON metadata part, then the bytes.
bool parseRelated(const std::string& body, const std::string& boundary, json& meta, std::string& contentType,
                  std::string& bytes) {
    // In the body each boundary is preceded by two dashes, and the last one is also followed by
    // two, which is what ends the loop below.
    std::string delim = "--" + boundary;
    std::vector<std::pair<std::string, std::string>> parts; // headers, content
    size_t pos = body.find(delim);
    while (pos != std::string::npos) {
        pos += delim.size();
        if (body.compare(pos, 2, "--") == 0)
            break;
        // The blank line ends the part's headers. The text kept as headers begins right after the
        // boundary and so includes the line break that follows it.
        size_t headerEnd = body.find("\r\n\r\n", pos);
        if (headerEnd == std::string::npos)
            return false;
        // The line break before a boundary belongs to the boundary, not to the content, so
        // searching for both together keeps the uploaded bytes exact. A body cut off before its
        // next boundary is refused as a whole.
        size_t next = body.find("\r\n" + delim, headerEnd + 4);
        if (next == std::string::npos)
            return false;
        parts.emplace_back(body.substr(pos, headerEnd - pos), body.substr(headerEnd + 4, next - headerEnd - 4));
        // Skips that line break so pos stands on the boundary again, as the top of the loop
        // expects.
        pos = next + 2;
    }
    // Exactly two parts are accepted, in fixed order: the metadata first, then the bytes.
    if (parts.size() != 2)
        return false;
    meta = json::parse(parts[0].second, nullptr, false);
    if (meta.is_discarded() || !meta.is_object())
        return false;
    // The search runs on a lowercase copy because header names ignore case. Both strings have the
    // same length, so the position found also fits h, from which the value is cut with its own
    // case. Without this header contentType keeps the caller's default.
    std::string h = parts[1].first;
    std::string lower = h;
    for (char& c : lower)
        c = char(tolower((unsigned char)c));
    size_t ct = lower.find("content-type:");
    if (ct != std::string::npos) {
        size_t s = h.find_first_not_of(' ', ct + 13);
        size_t e = h.find("\r\n", s);
        contentType = h.substr(s, e == std::string::npos ? std::string::npos : e - s);
    }
    bytes = std::move(parts[1].second);
    return true;
}

// Turns HTTP requests into calls on the index and decides who may do what: the uploader owns an
// object, and its download token opens it to others. Unfinished resumable uploads live only in
// this object's memory, so they do not survive a restart. Where both locks are needed, a session's
// mutex is taken before sessionsMutex_.
class StorageService {
public:
    StorageService(Context& ctx)
        : ctx_(ctx)
        , index_(ctx.options.dataDir) {}

    // The outermost layer: the handlers below report refusals by throwing StorageError. Details of
    // other exceptions go to the error log and not to the client.
    void handle(const httplib::Request& req, httplib::Response& res) {
        try {
            route(req, res);
        } catch (const StorageError& e) {
            sendJson(res, e.status, errorBody(e.status, e.message));
        } catch (const std::exception& e) {
            std::cerr << "tindrel-cloud: storage: " << e.what() << "\n";
            sendJson(res, 500, errorBody(500, "Internal error."));
        }
    }

private:
    static std::string errorBody(int code, const std::string& message) {
        ojson out;
        out["error"]["code"] = code;
        out["error"]["message"] = message;
        return out.dump(2);
    }

    // Accepts the token under either scheme, "Firebase" first. No token at all means a signed-out
    // caller, which is left to the handler to judge; a token that is given but does not pass the
    // check ends in 401 instead of counting as signed out.
    Caller caller(const httplib::Request& req) {
        TokenCheck check;
        std::string token = bearerToken(req, "Firebase");
        if (token.empty())
            token = bearerToken(req, "Bearer");
        Caller c = ctx_.caller(token, check);
        if (!token.empty() && check != TokenCheck::Valid)
            throw StorageError{401, "Invalid Credentials"};
        return c;
    }

    void route(const httplib::Request& req, httplib::Response& res) {
        // /v0/b/<bucket>/o[/<encoded name>]
        std::string raw = rawPath(req);
        const std::string prefix = "/v0/b/";
        if (raw.rfind(prefix, 0) != 0)
            throw StorageError{404, "Not Found."};
        size_t slash = raw.find('/', prefix.size());
        if (slash == std::string::npos)
            throw StorageError{404, "Not Found."};
        std::string bucket;
        if (!percentDecode(raw.substr(prefix.size(), slash - prefix.size()), bucket) || !validBucket(bucket))
            throw StorageError{400, "Invalid bucket name."};
        std::string rest = raw.substr(slash);
        std::string name;
        if (rest == "/o" || rest == "/o/") {
            name = req.get_param_value("name");
        } else if (rest.rfind("/o/", 0) == 0) {
            // One encoded segment: a plain '/' here is not part of the name.
            std::string encoded = rest.substr(3);
            if (encoded.find('/') != std::string::npos || !percentDecode(encoded, name))
                throw StorageError{400, "Invalid object name."};
        } else {
            throw StorageError{404, "Not Found."};
        }
        // Tested before the protocol header, so a request that carries an upload id continues its
        // session whatever else it says. The name is ignored there, as the session already holds
        // it.
        if (req.method == "POST" && req.has_param("upload_id")) {
            resumableStep(req, res, bucket);
            return;
        }
        if (req.method == "POST" && req.get_header_value("X-Goog-Upload-Protocol") == "resumable") {
            resumableStart(req, res, bucket, name);
            return;
        }
        // The POST cases come before the name checks below because an upload may give its name in
        // the JSON metadata; upload and resumableStart validate it themselves.
        if (req.method == "POST") {
            upload(req, res, bucket, name);
            return;
        }
        // A GET with "name=" present but empty is not a listing; it falls through to the 400
        // below.
        if (name.empty() && req.method == "GET" && !req.has_param("name")) {
            list(req, res, bucket);
            return;
        }
        if (name.empty())
            throw StorageError{400, "Object name is required."};
        if (!validObjectName(name))
            throw StorageError{400, "Invalid object name."};
        if (req.method == "GET")
            download(req, res, bucket, name);
        else if (req.method == "DELETE")
            remove(req, res, bucket, name);
        else if (req.method == "PATCH")
            patch(req, res, bucket, name);
        else
            throw StorageError{405, "Method not allowed."};
    }

    void upload(const httplib::Request& req, httplib::Response& res, const std::string& bucket, std::string name) {
        // Checked first, before the caller's token or any part of the body is looked at.
        if (bodySize(req) > ctx_.options.maxBody)
            throw StorageError{413, "Payload too large."};
        // A protocol this server does not speak must not be read as a plain upload: the
        // object would become the protocol's metadata.
        const std::string protocol = req.get_header_value("X-Goog-Upload-Protocol");
        const std::string uploadType = req.get_param_value("uploadType");
        if ((!protocol.empty() && protocol != "multipart") ||
            (!uploadType.empty() && uploadType != "multipart" && uploadType != "media"))
            throw StorageError{400, "Unsupported upload protocol: nothing was stored."};
        Caller who = caller(req);
        if (!who.signedIn)
            throw StorageError{403, "Permission denied."};
        std::string contentType = "application/octet-stream";
        json extra = json::object();
        std::string bytes;
        std::string reqType = req.get_header_value("Content-Type");
        // Three body forms end in the same variables: form data with a part called "file",
        // multipart/related with JSON metadata, or the raw body as the object. Only the related
        // form can carry extra metadata.
        if (req.is_multipart_form_data()) {
            if (!req.has_file("file"))
                throw StorageError{400, "Multipart body must hold a part named \"file\"."};
            const auto& part = req.get_file_value("file");
            bytes = part.content;
            if (!part.content_type.empty())
                contentType = part.content_type;
        } else if (reqType.rfind("multipart/related", 0) == 0) {
            json meta;
            std::string boundary = headerParam(reqType, "boundary");
            if (boundary.empty() || !parseRelated(req.body, boundary, meta, contentType, bytes))
                throw StorageError{400, "Invalid multipart request."};
            // A name in the URL wins over the one in the metadata.
            if (meta.contains("name") && meta["name"].is_string() && name.empty())
                name = meta["name"].get<std::string>();
            // Applied after parseRelated, so the type in the metadata overrides the header of the
            // bytes part.
            if (meta.contains("contentType") && meta["contentType"].is_string())
                contentType = meta["contentType"].get<std::string>();
            extra = extraFrom(meta);
        } else {
            bytes = req.body;
            if (!reqType.empty())
                contentType = reqType;
        }
        // Has to wait until here, as the metadata may have supplied the name.
        if (!validObjectName(name))
            throw StorageError{400, "Invalid object name."};
        auto existing = index_.find(bucket, name);
        if (existing && existing->owner != who.uid)
            throw StorageError{403, "Permission denied."}; // only the uploader may replace an object
        // Built from scratch rather than from existing, so a replaced object keeps none of its old
        // custom metadata or header fields.
        ObjectMeta m;
        m.bucket = bucket;
        m.name = name;
        m.owner = who.uid;
        m.contentType = contentType;
        m.extra = extra;
        m = index_.put(m, bytes, ctx_.clock.nowMs());
        sendJson(res, 200, metadata(m).dump(2));
    }

    void download(const httplib::Request& req, httplib::Response& res, const std::string& bucket,
                  const std::string& name) {
        bool media = req.get_param_value("alt") == "media";
        std::string token = req.get_param_value("token");
        // Looked up early, but absence is reported only after the checks in each branch.
        auto m = index_.find(bucket, name);
        if (media) {
            // The bytes need the object's download token, or a signed-in caller the rules let read
            // the object: its uploader.
            if (token.empty()) {
                // The caller is worked out only when no token was given. A token in the URL
                // decides alone: a wrong one is refused even if the uploader sends it.
                Caller who = caller(req);
                if (!who.signedIn)
                    throw StorageError{403, "Permission denied."};
                if (!m)
                    throw StorageError{404, "Not Found."};
                if (who.uid != m->owner)
                    throw StorageError{403, "Permission denied."};
            } else if (!m || !constantTimeEqual(token, m->token)) {
                if (!m)
                    throw StorageError{404, "Not Found."};
                throw StorageError{403, "Permission denied."};
            }
            std::string bytes;
            if (!index_.readBytes(*m, bytes))
                throw StorageError{500, "Object data missing."};
            res.status = 200;
            res.set_header("Cache-Control", "private, max-age=0");
            res.set_content(std::move(bytes), m->contentType.c_str());
            return;
        }
        Caller who = caller(req);
        // False when the object is missing, so a signed-out caller asking for metadata gets 403
        // whether or not the object exists.
        bool tokenOk = m && !token.empty() && constantTimeEqual(token, m->token);
        if (!who.signedIn && !tokenOk)
            throw StorageError{403, "Permission denied."};
        if (!m)
            throw StorageError{404, "Not Found."};
        // The metadata holds the download token: only for its uploader or a holder of it.
        if (!tokenOk && who.uid != m->owner)
            throw StorageError{403, "Permission denied."};
        sendJson(res, 200, metadata(*m).dump(2));
    }

    // Changes metadata only: a field set to null goes back to its default, a custom key set to
    // null is removed, "metadata": null removes them all.
    void patch(const httplib::Request& req, httplib::Response& res, const std::string& bucket,
               const std::string& name) {
        Caller who = caller(req);
        if (!who.signedIn)
            throw StorageError{403, "Permission denied."};
        json body = json::parse(req.body, nullptr, false);
        if (body.is_discarded() || !body.is_object())
            throw StorageError{400, "Invalid metadata: a JSON object is expected."};
        // This is a copy. Each check below that throws leaves the stored row as it was, even if
        // earlier fields were already changed here.
        auto m = index_.find(bucket, name);
        if (!m)
            throw StorageError{404, "Not Found."};
        if (m->owner != who.uid)
            throw StorageError{403, "Permission denied."};
        if (body.contains("contentType")) {
            const json& v = body["contentType"];
            if (!v.is_null() && !v.is_string())
                throw StorageError{400, "Invalid metadata: contentType must be text."};
            // Null restores the type that an upload without one would get.
            m->contentType = v.is_string() ? v.get<std::string>() : "application/octet-stream";
        }
        for (const char* f : kHeaderFields) {
            if (!body.contains(f))
                continue;
            if (body[f].is_string())
                m->extra[f] = body[f];
            else if (body[f].is_null())
                m->extra.erase(f);
            else
                throw StorageError{400, std::string("Invalid metadata: ") + f + " must be text."};
        }
        if (body.contains("metadata")) {
            const json& custom = body["metadata"];
            if (custom.is_null()) {
                m->extra.erase("metadata");
            } else if (custom.is_object()) {
                // Merges into the stored values instead of replacing them. Stored {"a": "1", "b":
                // "2"} with {"a": null, "c": 3} in the request becomes {"b": "2", "c": "3"}.
                json merged = m->extra.value("metadata", json::object());
                for (const auto& [k, v] : custom.items()) {
                    if (v.is_null())
                        merged.erase(k);
                    else
                        merged[k] = metadataValue(v);
                }
                if (merged.empty())
                    m->extra.erase("metadata");
                else
                    m->extra["metadata"] = merged;
            } else {
                throw StorageError{400, "Invalid metadata: metadata must be an object."};
            }
        }
        // Counts changes to the metadata of the current bytes: 1 after put, 3 after two patches.
        // It rises even if the request changed no value.
        m->metageneration += 1;
        m->updated = ctx_.clock.nowMs();
        index_.updateMeta(*m);
        sendJson(res, 200, metadata(*m).dump(2));
    }

    // The caller's objects under prefix, folded at the delimiter, a page at a time.
    void list(const httplib::Request& req, httplib::Response& res, const std::string& bucket) {
        Caller who = caller(req);
        if (!who.signedIn)
            throw StorageError{403, "Permission denied."};
        const std::string prefix = req.get_param_value("prefix");
        const std::string delimiter = req.get_param_value("delimiter");
        size_t max = 1000;
        if (req.has_param("maxResults")) {
            const std::string text = req.get_param_value("maxResults");
            // The tests run left to right, so stoul sees only 1 to 9 digits and can neither fail
            // nor overflow. Zero is refused, and values above 1000 are lowered to 1000.
            if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos ||
                std::stoul(text) == 0)
                throw StorageError{400, "Invalid maxResults: a number from 1 to 1000 is expected."};
            max = std::min<size_t>(std::stoul(text), 1000);
        }
        // The token is where the last page stopped: after a name, or after a whole folded prefix.
        std::string after;
        if (req.has_param("pageToken") && !fromBase64Url(req.get_param_value("pageToken"), after))
            throw StorageError{400, "Invalid pageToken."};
        ojson prefixes = ojson::array(), items = ojson::array();
        std::string lastPrefix, marker;
        size_t count = 0;
        bool more = false;
        for (const std::string& name : index_.namesOf(bucket, who.uid)) {
            // Skips what earlier pages covered. This works as a plain comparison because the names
            // arrive in byte order, the same order std::string compares in.
            if (name.compare(0, prefix.size(), prefix) != 0 || (!after.empty() && name <= after))
                continue;
            std::string folded;
            if (!delimiter.empty()) {
                // The search starts after the prefix, so delimiters inside it do not count. With
                // prefix "photos/" and delimiter "/", "photos/2024/a.jpg" has d = 11 and folds to
                // "photos/2024/".
                const size_t d = name.find(delimiter, prefix.size());
                if (d != std::string::npos)
                    folded = name.substr(0, d + delimiter.size());
            }
            // Names with the same folded prefix stand next to each other, so comparing with the
            // last one is enough. This must precede the page limit test, or the rest of a folder
            // already listed would be taken for more results.
            if (!folded.empty() && folded == lastPrefix)
                continue;
            // Reached only when there is a further entry, so a listing that exactly fills the page
            // gets no token. For a/1, a/2, b with "/" and a page size of 1, the first page holds
            // "a/", a/2 is skipped, and b sets more; the next page starts at b.
            if (count == max) {
                more = true;
                break;
            }
            ++count;
            if (!folded.empty()) {
                prefixes.push_back(folded);
                lastPrefix = folded;
                marker = folded + "\xff"; // after every name under it: no UTF-8 text holds 0xFF
            } else {
                items.push_back(ojson{{"name", name}, {"bucket", bucket}});
                marker = name;
            }
        }
        ojson out;
        out["prefixes"] = prefixes;
        out["items"] = items;
        if (more)
            out["nextPageToken"] = base64Url(marker);
        sendJson(res, 200, out.dump(2));
    }

    void remove(const httplib::Request& req, httplib::Response& res, const std::string& bucket,
                const std::string& name) {
        Caller who = caller(req);
        if (!who.signedIn)
            throw StorageError{403, "Permission denied."};
        // The owner test needs the stored row, and the same copy then tells the index which file
        // to delete.
        auto m = index_.find(bucket, name);
        if (!m)
            throw StorageError{404, "Not Found."};
        if (m->owner != who.uid)
            throw StorageError{403, "Permission denied."};
        index_.remove(*m);
        res.status = 204;
    }

    // A resumable upload in progress: started with its metadata, then fed bytes in order,
    // stored only when finalized. The upload address's id is the capability to continue it.
    struct UploadSession {
        // Held for a whole step, so requests for the same upload run one after the other. It
        // guards bytes and stored; the fields set by resumableStart do not change afterwards.
        std::mutex mutex;
        std::string bucket, name, owner, contentType;
        json meta;
        std::string bytes;
        // The size announced at the start; -1 means none was given, and then only the general size
        // limit applies.
        int64_t expected = -1;
        int64_t startedMs = 0;
        std::optional<ObjectMeta> stored; // set once finalized
        // Atomic because resumableStart reads it while clearing out old sessions, holding
        // sessionsMutex_ but not this session's mutex.
        std::atomic<bool> finished{false};
        size_t counted = 0; // of pendingBytes_, under sessionsMutex_
    };
    // The limit counts unfinished uploads only. Both lifetimes below are measured from startedMs,
    // and old sessions are removed when another upload starts, not by a timer.
    static constexpr size_t kMaxSessions = 256;
    static constexpr int64_t kSessionLifetimeMs = 24 * 3600 * 1000;
    static constexpr int64_t kFinishedKeptMs = 3600 * 1000;

    // Splits the comma-separated command header: "upload, finalize" gives "upload" and "finalize".
    // Spaces around an item are cut and empty items dropped, so a missing header gives an empty
    // list.
    static std::vector<std::string> commands(const httplib::Request& req) {
        std::vector<std::string> out;
        std::stringstream ss(req.get_header_value("X-Goog-Upload-Command"));
        std::string item;
        while (std::getline(ss, item, ',')) {
            size_t b = item.find_first_not_of(' '), e = item.find_last_not_of(' ');
            if (b != std::string::npos)
                out.push_back(item.substr(b, e - b + 1));
        }
        return out;
    }

    static bool has(const std::vector<std::string>& list, const char* what) {
        return std::find(list.begin(), list.end(), what) != list.end();
    }

    // At most 18 digits are allowed because any such number fits in int64_t, whose largest value
    // has 19. On failure out keeps its value.
    static bool parseCount(const std::string& text, int64_t& out) {
        if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
            return false;
        out = std::stoll(text);
        return true;
    }

    void resumableStart(const httplib::Request& req, httplib::Response& res, const std::string& bucket,
                        std::string name) {
        // The list must be exactly one "start", so a request that also tries to send bytes is
        // refused instead of having them read as metadata.
        if (commands(req) != std::vector<std::string>{"start"})
            throw StorageError{400, "A resumable upload must begin with the start command."};
        Caller who = caller(req);
        if (!who.signedIn)
            throw StorageError{403, "Permission denied."};
        json meta = json::object();
        if (!req.body.empty()) {
            meta = json::parse(req.body, nullptr, false);
            if (meta.is_discarded() || !meta.is_object())
                throw StorageError{400, "Invalid upload metadata."};
        }
        if (name.empty() && meta.contains("name") && meta["name"].is_string())
            name = meta["name"].get<std::string>();
        if (!validObjectName(name))
            throw StorageError{400, "Invalid object name."};
        // Refuses early, before the client sends its bytes. The check is repeated at finalize,
        // since the name may be taken in between.
        auto existing = index_.find(bucket, name);
        if (existing && existing->owner != who.uid)
            throw StorageError{403, "Permission denied."};
        auto session = std::make_shared<UploadSession>();
        session->bucket = bucket;
        session->name = name;
        session->owner = who.uid;
        session->meta = meta;
        session->startedMs = ctx_.clock.nowMs();
        // The header wins over the metadata's contentType, and the general binary type is used
        // when neither is given.
        session->contentType = req.get_header_value("X-Goog-Upload-Header-Content-Type");
        if (session->contentType.empty() && meta.contains("contentType") && meta["contentType"].is_string())
            session->contentType = meta["contentType"].get<std::string>();
        if (session->contentType.empty())
            session->contentType = "application/octet-stream";
        const std::string declared = req.get_header_value("X-Goog-Upload-Header-Content-Length");
        if (!declared.empty() && !parseCount(declared, session->expected))
            throw StorageError{400, "Invalid X-Goog-Upload-Header-Content-Length."};
        if (session->expected > int64_t(ctx_.options.maxBody))
            throw StorageError{413, "Payload too large."};
        const std::string id = base64Url(randomBytes(32));
        {
            std::lock_guard lock(sessionsMutex_);
            const int64_t now = ctx_.clock.nowMs();
            // A finished upload is kept a while for a client whose final answer was lost.
            size_t active = 0;
            // Clears out old sessions before counting, so expired ones do not use up the limit. A
            // step still working on a removed session keeps it alive through its own shared_ptr.
            for (auto it = sessions_.begin(); it != sessions_.end();) {
                const int64_t age = now - it->second->startedMs;
                const bool finished = it->second->finished;
                if (age > kSessionLifetimeMs || (finished && age > kFinishedKeptMs)) {
                    // Gives the session's bytes back to the shared total before the entry
                    // disappears; otherwise the total would stay too high.
                    release(*it->second);
                    it = sessions_.erase(it);
                    continue;
                }
                active += finished ? 0 : 1;
                ++it;
            }
            if (active >= kMaxSessions)
                throw StorageError{429, "Too many uploads in progress; try again later."};
            sessions_[id] = session;
        }
        std::string host = req.get_header_value("Host");
        if (host.empty())
            host = req.local_addr + ":" + std::to_string(req.local_port);
        res.status = 200;
        res.set_header("X-Goog-Upload-Status", "active");
        // The client sends its next requests to this address. It uses the Host header so that it
        // is reachable the same way as this request was, with the local address as a fallback.
        res.set_header("X-Goog-Upload-URL", "http://" + host + "/v0/b/" + percentEncode(bucket) +
                                                "/o?name=" + percentEncode(name) + "&upload_id=" + id +
                                                "&upload_protocol=resumable");
        res.set_header("X-Goog-Upload-Chunk-Granularity", "262144");
    }

    void resumableStep(const httplib::Request& req, httplib::Response& res, const std::string& bucket) {
        std::shared_ptr<UploadSession> session;
        const std::string id = req.get_param_value("upload_id");
        {
            // Held only for the lookup and released before the session's mutex is taken, which
            // keeps the lock order. A session of another bucket is treated as unknown.
            std::lock_guard lock(sessionsMutex_);
            auto it = sessions_.find(id);
            if (it != sessions_.end() && it->second->bucket == bucket)
                session = it->second;
        }
        if (!session)
            throw StorageError{404, "Not Found."};
        // A caller who names itself must be the one who started the upload.
        Caller who = caller(req);
        if (who.signedIn && who.uid != session->owner)
            throw StorageError{403, "Permission denied."};
        const auto cmds = commands(req);
        std::lock_guard lock(session->mutex);
        // Answers from the stored copy, so a repeated finalize or a later query gets the same
        // result without storing anything again.
        auto answerFinal = [&] {
            res.set_header("X-Goog-Upload-Status", "final");
            res.set_header("X-Goog-Upload-Size-Received", std::to_string(session->stored->size));
            sendJson(res, 200, metadata(*session->stored).dump(2));
        };
        // Lets a client find out after a broken connection how many bytes have arrived and where
        // to resume.
        if (has(cmds, "query")) {
            if (session->stored)
                return answerFinal();
            res.status = 200;
            res.set_header("X-Goog-Upload-Status", "active");
            res.set_header("X-Goog-Upload-Size-Received", std::to_string(session->bytes.size()));
            return;
        }
        if (has(cmds, "cancel")) {
            std::lock_guard sessionsLock(sessionsMutex_);
            release(*session);
            sessions_.erase(id);
            res.status = 200;
            res.set_header("X-Goog-Upload-Status", "cancelled");
            return;
        }
        const bool upload = has(cmds, "upload"), finalize = has(cmds, "finalize");
        if (!upload && !finalize)
            throw StorageError{400, "Unknown upload command."};
        // Must come before the offset check: finalizing empties the buffer, so a repeated last
        // request with offset 10 would be compared with size 0 and refused.
        if (session->stored)
            return answerFinal(); // a finalize repeated after a lost answer
        if (upload) {
            int64_t offset = 0;
            if (!parseCount(req.get_header_value("X-Goog-Upload-Offset"), offset))
                throw StorageError{400, "Missing or invalid X-Goog-Upload-Offset."};
            // A chunk must start exactly where the received bytes end, so one sent twice is not
            // appended twice. The headers are set before the throw because handle answers on the
            // same res, and they tell the client where to go on.
            if (offset != int64_t(session->bytes.size())) {
                res.set_header("X-Goog-Upload-Status", "active");
                res.set_header("X-Goog-Upload-Size-Received", std::to_string(session->bytes.size()));
                throw StorageError{400, "The upload offset does not match the bytes received so far."};
            }
            const size_t total = session->bytes.size() + req.body.size();
            if (total > ctx_.options.maxBody || (session->expected >= 0 && int64_t(total) > session->expected))
                throw StorageError{413, "Payload too large."};
            {
                // Unfinished uploads are held in memory: all of them together stay bounded.
                std::lock_guard sessionsLock(sessionsMutex_);
                // The shared limit is four times the largest body. If that is 100 MB with 390 MB
                // pending, a 20 MB chunk is refused with 503, and neither the totals nor the
                // buffer change.
                if (pendingBytes_ + req.body.size() > 4 * ctx_.options.maxBody)
                    throw StorageError{503, "Too many uploads in progress; try again later."};
                pendingBytes_ += req.body.size();
                // Kept in step with pendingBytes_, so release can later subtract exactly what this
                // session added.
                session->counted += req.body.size();
            }
            session->bytes += req.body;
        }
        if (!finalize) {
            res.status = 200;
            res.set_header("X-Goog-Upload-Status", "active");
            res.set_header("X-Goog-Upload-Size-Received", std::to_string(session->bytes.size()));
            return;
        }
        if (session->expected >= 0 && int64_t(session->bytes.size()) != session->expected)
            throw StorageError{400, "The upload was finalized before all its bytes arrived."};
        // The name was free or the caller's own at the start, but someone else may have stored an
        // object under it while the bytes were arriving.
        auto existing = index_.find(session->bucket, session->name);
        if (existing && existing->owner != session->owner)
            throw StorageError{403, "Permission denied."};
        ObjectMeta m;
        m.bucket = session->bucket;
        m.name = session->name;
        m.owner = session->owner;
        m.contentType = session->contentType;
        m.extra = extraFrom(session->meta);
        // If put throws, stored stays empty and the bytes stay in the session, so the client can
        // send finalize again, for instance after disk space was freed.
        session->stored = index_.put(m, session->bytes, ctx_.clock.nowMs());
        session->finished = true;
        // The session stays in the map only to repeat its answer, so the buffer is emptied and its
        // share of the limit returned below.
        session->bytes.clear();
        session->bytes.shrink_to_fit();
        {
            std::lock_guard sessionsLock(sessionsMutex_);
            release(*session);
        }
        answerFinal();
    }

    Context& ctx_;
    ObjectIndex index_;
    std::mutex sessionsMutex_;
    std::map<std::string, std::shared_ptr<UploadSession>> sessions_;
    size_t pendingBytes_ = 0; // bytes of unfinished uploads, under sessionsMutex_

    // Caller holds sessionsMutex_.
    void release(UploadSession& session) {
        // Zeroing counted makes a second call harmless: a finished session was released at
        // finalize and passes through here again when it is cleared out.
        pendingBytes_ -= session.counted;
        session.counted = 0;
    }
};

} // namespace

// The service keeps a reference to ctx, so ctx must outlive the server's handlers. One service is
// shared by all storage requests, which is why the index and the session map carry their own
// locks.
void addStorageRoutes(httplib::Server& server, Context& ctx) {
    // The server's handlers own the service.
    auto service = std::make_shared<StorageService>(ctx);
    // The handler is set for every path, and the service's own route does the splitting, as it
    // needs the path before decoding.
    routeAll(
        server, kAnyPath, [service](const httplib::Request& req, httplib::Response& res) { service->handle(req, res); },
        BodyKind::Binary);
}

} // namespace tcloud
