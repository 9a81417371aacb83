/*
 * Keeps accounts, refresh tokens and one-time codes in an SQLite database. Nearly all changes go
 * through run() and user lookups through query(), both of which take mutex_ themselves, so their
 * callers must not hold it. byUid() also keeps rows in memory; each write empties that cache and
 * raises generation_, which stops a lookup already under way from storing an outdated row. Tokens
 * and codes are stored only as SHA-256 hashes, so the text returned at creation cannot be read
 * back later.
 */
#include "user_store.h"

#include "crypto.h"
#include "json_tree.h"
#include "store.h"

#include <sqlite3.h>
#include <stdexcept>
#include <vector>

namespace tcloud {

namespace {
// One hour in milliseconds, the unit of expires_at.
constexpr int64_t kOobLifetimeMs = 60 * 60 * 1000;

// SQLite numbers parameters from 1, so args[0] becomes ?1. SQLITE_TRANSIENT makes SQLite copy the
// text, which lets callers pass temporaries. Everything is bound as text, and INTEGER columns
// convert numeric text when it is stored.
void bindAll(sqlite3_stmt* stmt, const std::vector<std::string>& args) {
    for (size_t i = 0; i < args.size(); ++i)
        sqlite3_bind_text(stmt, int(i + 1), args[i].data(), int(args[i].size()), SQLITE_TRANSIENT);
}
} // namespace

UserStore::UserStore(const std::string& file, const Clock& clock)
    : clock_(clock) {
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot open account database");
    // Waits up to ten seconds for a lock held by another connection before reporting the database
    // as busy.
    sqlite3_busy_timeout(db_, 10000);
    // Runs at each start; IF NOT EXISTS leaves existing tables and their rows as they are.
    const char* schema = "PRAGMA journal_mode=WAL;"
                         "PRAGMA synchronous=FULL;"
                         "CREATE TABLE IF NOT EXISTS users ("
                         " uid TEXT PRIMARY KEY, email TEXT NOT NULL UNIQUE, password_hash TEXT NOT NULL,"
                         " shop_key TEXT NOT NULL DEFAULT '', created_at INTEGER NOT NULL,"
                         " last_login_at INTEGER NOT NULL DEFAULT 0, last_refresh_at INTEGER NOT NULL DEFAULT 0,"
                         " password_updated_at INTEGER NOT NULL, valid_since INTEGER NOT NULL,"
                         " disabled INTEGER NOT NULL DEFAULT 0, failed_sign_ins INTEGER NOT NULL DEFAULT 0,"
                         " locked_until INTEGER NOT NULL DEFAULT 0);"
                         "CREATE TABLE IF NOT EXISTS refresh_tokens ("
                         " token_hash TEXT PRIMARY KEY, uid TEXT NOT NULL, created_at INTEGER NOT NULL);"
                         "CREATE TABLE IF NOT EXISTS oob_codes ("
                         " code_hash TEXT PRIMARY KEY, uid TEXT NOT NULL, type TEXT NOT NULL,"
                         " expires_at INTEGER NOT NULL);";
    char* err = nullptr;
    if (sqlite3_exec(db_, schema, nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = err ? err : "?";
        sqlite3_free(err);
        throw std::runtime_error("account schema: " + msg);
    }
    // Added later: data folders made before have no display_name column yet.
    sqlite3_stmt* probe = nullptr;
    // Preparing the query is enough to learn whether the column exists, since an unknown column
    // fails at that point. The statement is not stepped, and finalizing a null one after a failure
    // does nothing.
    bool hasName = sqlite3_prepare_v2(db_, "SELECT display_name FROM users LIMIT 0", -1, &probe, nullptr) == SQLITE_OK;
    sqlite3_finalize(probe);
    if (!hasName && sqlite3_exec(db_, "ALTER TABLE users ADD COLUMN display_name TEXT NOT NULL DEFAULT ''", nullptr,
                                 nullptr, &err) != SQLITE_OK) {
        std::string msg = err ? err : "?";
        sqlite3_free(err);
        throw std::runtime_error("account schema: " + msg);
    }
}

UserStore::~UserStore() {
    // sqlite3_close refuses while statements are open, so the methods finalize each statement
    // before they return.
    sqlite3_close(db_);
}

std::string UserStore::normalizeEmail(const std::string& email) {
    std::string out = email;
    for (char& c : out)
        c = char(tolower((unsigned char)c));
    return out;
}

bool UserStore::plausibleEmail(const std::string& email) {
    size_t at = email.find('@');
    // Requires exactly one @ with something on both sides. For "a@", at is 1 and at + 1 equals the
    // size, so it is refused; this also guarantees the domain below is not empty.
    if (at == std::string::npos || at == 0 || at + 1 >= email.size() || email.find('@', at + 1) != std::string::npos)
        return false;
    if (email.size() > 254 || !validUtf8(email)) // a form body can carry any bytes
        return false;
    // Refuses spaces, control characters and address-list punctuation. Bytes above 0x7f pass, as
    // the text is already known to be valid UTF-8.
    for (unsigned char c : email)
        if (c <= ' ' || c == 0x7f || c == '"' || c == '(' || c == ')' || c == ',' || c == ':' || c == ';' || c == '<' ||
            c == '>' || c == '[' || c == ']' || c == '\\')
            return false;
    std::string domain = email.substr(at + 1);
    // A dot is not required, so "a@localhost" passes, while "a@.x", "a@x." and "a@x..y" do not.
    return domain.front() != '.' && domain.back() != '.' && domain.find("..") == std::string::npos;
}

// Returns the first row or nothing. The SQL must select USER_COLUMNS, because the fields below are
// read by position.
std::optional<UserRecord> UserStore::query(const char* sql, const std::string& arg) {
    std::lock_guard lock(mutex_);
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db_));
    bindAll(stmt, {arg});
    std::optional<UserRecord> out;
    if (sqlite3_step(stmt) == SQLITE_ROW) {
        auto text = [&](int i) {
            const unsigned char* t = sqlite3_column_text(stmt, i);
            // A NULL column gives a null pointer, from which a std::string must not be built.
            return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
        };
        UserRecord u;
        u.uid = text(0);
        u.email = text(1);
        u.passwordHash = text(2);
        u.shopKey = text(3);
        u.createdAt = sqlite3_column_int64(stmt, 4);
        u.lastLoginAt = sqlite3_column_int64(stmt, 5);
        u.lastRefreshAt = sqlite3_column_int64(stmt, 6);
        u.passwordUpdatedAt = sqlite3_column_int64(stmt, 7);
        u.validSince = sqlite3_column_int64(stmt, 8);
        u.disabled = sqlite3_column_int(stmt, 9) != 0;
        u.failedSignIns = sqlite3_column_int(stmt, 10);
        u.lockedUntil = sqlite3_column_int64(stmt, 11);
        u.displayName = text(12);
        out = u;
    }
    sqlite3_finalize(stmt);
    return out;
}

// The order is tied to the column indexes 0 to 12 in query(); a new column belongs at the end,
// with a matching read there.
#define USER_COLUMNS                                                                                                   \
    "uid, email, password_hash, shop_key, created_at, last_login_at, last_refresh_at, password_updated_at,"            \
    " valid_since, disabled, failed_sign_ins, locked_until, display_name"

std::optional<UserRecord> UserStore::byEmail(const std::string& email) {
    return query("SELECT " USER_COLUMNS " FROM users WHERE email = ?1", normalizeEmail(email));
}

// Unknown uids are remembered as well, as an empty optional, so repeated lookups of a deleted
// account also avoid the database. That is why create() has to clear the cache too.
std::optional<UserRecord> UserStore::byUid(const std::string& uid) {
    uint64_t seen;
    {
        std::lock_guard lock(mutex_);
        if (auto kept = byUid_.find(uid); kept != byUid_.end())
            return kept->second;
        // The generation is noted before the lock is released for query(). If a write raises it
        // from 7 to 8 in between, the row may predate that write, so it is returned to this caller
        // but not kept.
        seen = generation_;
    }
    std::optional<UserRecord> out = query("SELECT " USER_COLUMNS " FROM users WHERE uid = ?1", uid);
    std::lock_guard lock(mutex_);
    if (generation_ == seen) {
        // At 4096 entries the cache is emptied as a whole, and it refills as accounts are looked
        // up.
        if (byUid_.size() >= 4096)
            byUid_.clear();
        byUid_.emplace(uid, out);
    }
    return out;
}

// Executes one statement that returns no rows. The cache is cleared under the same lock as the
// write, so no reader can see the new generation together with old data; a failed statement costs
// only a refill.
void UserStore::run(const char* sql, std::initializer_list<std::string> args) {
    std::lock_guard lock(mutex_);
    ++generation_;
    byUid_.clear();
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db_));
    bindAll(stmt, std::vector<std::string>(args));
    int rc = sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    // The low byte of an SQLite result is its primary code, so extended variants match too. A full
    // disk gets its own exception type so that callers can tell it from other failures.
    if ((rc & 0xff) == SQLITE_FULL)
        throw StoreFull(sqlite3_errmsg(db_));
    if (rc != SQLITE_DONE)
        throw std::runtime_error(sqlite3_errmsg(db_));
}

// Returns false when a uniqueness rule is broken, in practice when the address is already taken.
// out is filled before the insert, so it is meaningful only after true.
bool UserStore::create(const std::string& email, const std::string& password, const std::string& shopKey,
                       UserRecord& out) {
    std::string hash = hashPassword(password); // slow: keep it outside the lock
    out = UserRecord();
    out.uid = randomAlnum(28);
    out.email = normalizeEmail(email);
    out.passwordHash = hash;
    out.shopKey = shopKey;
    out.createdAt = out.passwordUpdatedAt = clock_.nowMs();
    // In seconds, like a token's iat, whereas the other times of the record are in milliseconds.
    out.validSince = clock_.nowSeconds();
    std::lock_guard lock(mutex_);
    ++generation_;
    byUid_.clear();
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db_,
                       "INSERT INTO users(uid, email, password_hash, shop_key, created_at, password_updated_at,"
                       " valid_since) VALUES(?1, ?2, ?3, ?4, ?5, ?5, ?6)",
                       -1, &stmt, nullptr);
    // Fills ?1 to ?4; the two numbers follow separately. ?5 appears twice in the SQL, so creation
    // and password time start out equal, and columns not named take their defaults.
    bindAll(stmt, {out.uid, out.email, out.passwordHash, out.shopKey});
    sqlite3_bind_int64(stmt, 5, out.createdAt);
    sqlite3_bind_int64(stmt, 6, out.validSince);
    int rc = sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    if (rc == SQLITE_CONSTRAINT)
        return false;
    if ((rc & 0xff) == SQLITE_FULL)
        throw StoreFull(sqlite3_errmsg(db_));
    if (rc != SQLITE_DONE)
        throw std::runtime_error(sqlite3_errmsg(db_));
    return true;
}

// The user row goes last. If an earlier statement throws, the account is still found by byUid(),
// and the call can be repeated to finish the job.
bool UserStore::remove(const std::string& uid) {
    if (!byUid(uid))
        return false;
    run("DELETE FROM refresh_tokens WHERE uid = ?1", {uid});
    run("DELETE FROM oob_codes WHERE uid = ?1", {uid});
    run("DELETE FROM users WHERE uid = ?1", {uid});
    return true;
}

bool UserStore::setDisabled(const std::string& uid, bool disabled) {
    // An UPDATE that matches no row still succeeds in SQLite, so an unknown uid has to be detected
    // beforehand.
    if (!byUid(uid))
        return false;
    run("UPDATE users SET disabled = ?2 WHERE uid = ?1", {uid, disabled ? "1" : "0"});
    return true;
}

// Also lifts a lockout, moves valid_since to the present and deletes the account's refresh tokens,
// so sessions opened under the old password cannot be renewed with them.
void UserStore::setPassword(const std::string& uid, const std::string& password) {
    std::string hash = hashPassword(password);
    std::string now = std::to_string(clock_.nowMs());
    run("UPDATE users SET password_hash = ?2, password_updated_at = ?3, valid_since = ?4, failed_sign_ins = 0,"
        " locked_until = 0 WHERE uid = ?1",
        {uid, hash, now, std::to_string(clock_.nowSeconds())});
    run("DELETE FROM refresh_tokens WHERE uid = ?1", {uid});
}

bool UserStore::setEmail(const std::string& uid, const std::string& email) {
    try {
        run("UPDATE users SET email = ?2 WHERE uid = ?1", {uid, normalizeEmail(email)});
    } catch (const StoreFull&) {
        throw;
    } catch (const std::runtime_error&) {
        return false; // the e-mail is another account's (unique column)
    }
    return true;
}

void UserStore::setDisplayName(const std::string& uid, const std::string& name) {
    run("UPDATE users SET display_name = ?2 WHERE uid = ?1", {uid, name});
}

// The right-hand sides see the row as it was, so failed_sign_ins + 1 is the new count in both
// places. If the limit were 5, a row at 4 would be locked by this call, and each further failure
// would move the end of the lock forward. The CAST is needed because the arguments are bound as
// text, and SQLite sorts any integer below any text, so the comparison would never be true.
void UserStore::signInFailed(const std::string& uid) {
    run("UPDATE users SET failed_sign_ins = failed_sign_ins + 1,"
        " locked_until = CASE WHEN failed_sign_ins + 1 >= CAST(?2 AS INTEGER) THEN CAST(?3 AS INTEGER)"
        " ELSE locked_until END WHERE uid = ?1",
        {uid, std::to_string(kMaxFailedSignIns), std::to_string(clock_.nowMs() + kLockMs)});
}

// Clears the failure count, so only failures since the last success count towards a lock.
void UserStore::signInSucceeded(const std::string& uid) {
    std::string now = std::to_string(clock_.nowMs());
    run("UPDATE users SET failed_sign_ins = 0, locked_until = 0, last_login_at = ?2, last_refresh_at = ?2"
        " WHERE uid = ?1",
        {uid, now});
}

void UserStore::touchRefresh(const std::string& uid) {
    run("UPDATE users SET last_refresh_at = ?2 WHERE uid = ?1", {uid, std::to_string(clock_.nowMs())});
}

// 48 random bytes become 64 base64url characters, 68 with the prefix. The caller receives the only
// readable copy.
std::string UserStore::newRefreshToken(const std::string& uid) {
    std::string token = "AMf-" + base64Url(randomBytes(48));
    run("INSERT INTO refresh_tokens(token_hash, uid, created_at) VALUES(?1, ?2, ?3)",
        {toHex(sha256(token)), uid, std::to_string(clock_.nowMs())});
    return token;
}

// The presented token is hashed and looked up by that hash. Finding it does not use it up, so it
// works until its row is deleted.
std::optional<std::string> UserStore::refreshTokenOwner(const std::string& token) {
    std::lock_guard lock(mutex_);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db_, "SELECT uid FROM refresh_tokens WHERE token_hash = ?1", -1, &stmt, nullptr);
    bindAll(stmt, {toHex(sha256(token))});
    std::optional<std::string> out;
    if (sqlite3_step(stmt) == SQLITE_ROW)
        out = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    sqlite3_finalize(stmt);
    return out;
}

std::string UserStore::newOobCode(const std::string& uid, const std::string& type) {
    std::string code = base64Url(randomBytes(24));
    run("INSERT INTO oob_codes(code_hash, uid, type, expires_at) VALUES(?1, ?2, ?3, ?4)",
        {toHex(sha256(code)), uid, type, std::to_string(clock_.nowMs() + kOobLifetimeMs)});
    return code;
}

// Looks at a code without consuming it. An unknown code returns nothing with expired false, an
// outdated one returns nothing with expired true, so the caller can word the two differently.
std::optional<std::string> UserStore::peekOobCode(const std::string& code, bool& expired) {
    expired = false;
    std::lock_guard lock(mutex_);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db_, "SELECT uid, expires_at FROM oob_codes WHERE code_hash = ?1", -1, &stmt, nullptr);
    bindAll(stmt, {toHex(sha256(code))});
    std::optional<std::string> uid;
    if (sqlite3_step(stmt) == SQLITE_ROW) {
        uid = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        expired = clock_.nowMs() > sqlite3_column_int64(stmt, 1);
    }
    sqlite3_finalize(stmt);
    return expired ? std::nullopt : uid;
}

// Consumes the code: its row is deleted whether or not it has expired, so a later call finds it
// unknown.
std::optional<std::string> UserStore::takeOobCode(const std::string& code, bool& expired) {
    expired = false;
    std::string hash = toHex(sha256(code));
    std::optional<std::string> uid;
    int64_t expiresAt = 0;
    {
        std::lock_guard lock(mutex_);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db_, "SELECT uid, expires_at FROM oob_codes WHERE code_hash = ?1", -1, &stmt, nullptr);
        bindAll(stmt, {hash});
        if (sqlite3_step(stmt) == SQLITE_ROW) {
            uid = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            expiresAt = sqlite3_column_int64(stmt, 1);
        }
        sqlite3_finalize(stmt);
    }
    if (!uid)
        return std::nullopt;
    run("DELETE FROM oob_codes WHERE code_hash = ?1", {hash});
    // A code still works at the exact millisecond of expires_at and fails from the next one, as in
    // peekOobCode().
    if (clock_.nowMs() > expiresAt) {
        expired = true;
        return std::nullopt;
    }
    return uid;
}

} // namespace tcloud
