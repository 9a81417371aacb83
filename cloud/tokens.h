#pragma once
// ID tokens: JWTs signed with HMAC-SHA256 under a key made for each data folder.
#include "clock.h"
#include "json_tree.h"

#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace tcloud {

struct TokenClaims {
    std::string uid;
    std::string email;
    std::string shopKey; // set for accounts made by a shop owner through the account server
    std::string roleKey; // with shopKey: the account's entry in that shop's "User Role" list
    int64_t issuedAt = 0;
    int64_t expiresAt = 0;
};

enum class TokenCheck { Valid, Invalid, Expired };

class TokenSigner {
public:
    static constexpr int64_t kLifetimeSeconds = 3600;
    static constexpr const char* kProjectId = "tindrel-local";
    static inline const std::string kIssuer = std::string("https://securetoken.google.com/") + kProjectId;

    // Reads DIR/signing.key, creating it (owner-only) with fresh random bytes if absent.
    TokenSigner(const std::string& dataDir, const Clock& clock);

    // roleKey: the key of the account's entry in its shop's "User Role" list, for rules that
    // must address it (the hosted rules file); the server's own rules search the list.
    std::string issue(const std::string& uid, const std::string& email, const std::string& shopKey, int64_t authTime,
                      const std::string& roleKey = {}) const;
    TokenCheck verify(const std::string& token, TokenClaims& claims) const;

private:
    // Whether the token is one this key signed, and its claims; its times are not looked at.
    bool signedClaims(const std::string& token, TokenClaims& claims) const;

    std::string key_;
    std::string keyId_;
    const Clock& clock_;
    // Every database request carries its caller's token: the claims of the tokens found signed
    // are kept (by their whole text), so the signature and the claims are not checked again.
    mutable std::mutex checkedMutex_;
    mutable std::unordered_map<std::string, TokenClaims> checked_;
};

} // namespace tcloud
