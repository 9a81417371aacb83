#pragma once
// Sign-in accounts, refresh tokens and password-reset codes, kept in SQLite.
// Passwords and tokens are stored only as hashes.
#include "clock.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

struct sqlite3;

namespace tcloud {

struct UserRecord {
    std::string uid;
    std::string email;
    std::string passwordHash;
    // For an account made through the account server: the uid of the owner who made it, which
    // is also its shop's key. Set once at creation, never by the account's user; empty for
    // accounts made by sign-up (owners).
    std::string shopKey;
    int64_t createdAt = 0;
    int64_t lastLoginAt = 0;
    int64_t lastRefreshAt = 0;
    int64_t passwordUpdatedAt = 0;
    int64_t validSince = 0; // seconds; tokens issued before are no longer honoured
    bool disabled = false;
    int failedSignIns = 0;
    int64_t lockedUntil = 0;
    std::string displayName;
};

class UserStore {
public:
    static constexpr int kMaxFailedSignIns = 5;
    static constexpr int64_t kLockMs = 10 * 60 * 1000;

    UserStore(const std::string& file, const Clock& clock);
    ~UserStore();

    static std::string normalizeEmail(const std::string& email);
    static bool plausibleEmail(const std::string& email);

    std::optional<UserRecord> byEmail(const std::string& email);
    std::optional<UserRecord> byUid(const std::string& uid);
    // False when the e-mail already has an account.
    bool create(const std::string& email, const std::string& password, const std::string& shopKey, UserRecord& out);
    bool remove(const std::string& uid);
    bool setDisabled(const std::string& uid, bool disabled);
    void setPassword(const std::string& uid, const std::string& password);
    // False when another account has the e-mail.
    bool setEmail(const std::string& uid, const std::string& email);
    void setDisplayName(const std::string& uid, const std::string& name);
    void signInFailed(const std::string& uid);
    void signInSucceeded(const std::string& uid);
    void touchRefresh(const std::string& uid);

    std::string newRefreshToken(const std::string& uid);
    std::optional<std::string> refreshTokenOwner(const std::string& token);

    std::string newOobCode(const std::string& uid, const std::string& type);
    // Uid of a valid, unused code, which is consumed. expired is set for an old one.
    std::optional<std::string> takeOobCode(const std::string& code, bool& expired);
    // Uid of a valid, unused code, which stays valid. expired is set for an old one.
    std::optional<std::string> peekOobCode(const std::string& code, bool& expired);

private:
    std::optional<UserRecord> query(const char* sql, const std::string& arg);
    void run(const char* sql, std::initializer_list<std::string> args);

    const Clock& clock_;
    std::mutex mutex_;
    sqlite3* db_ = nullptr;
    // Every database request looks its caller up: the records read are kept until the next
    // write to the accounts, which empties them (generation_ tells a read that a write came
    // while it ran, so it keeps nothing).
    std::unordered_map<std::string, std::optional<UserRecord>> byUid_;
    uint64_t generation_ = 0;
};

} // namespace tcloud
