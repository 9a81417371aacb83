/*
 * Issues and checks the ID tokens that identify a caller, as JWTs signed with a secret kept in the
 * data folder. The constructor loads or creates that secret, issue() signs with it, and verify()
 * accepts only what it signed. verify() passes a token text it has not kept to signedClaims() and
 * remembers the claims under a mutex, but compares the expiry with the clock on each call. Because
 * the key is stored on disk, tokens stay valid across a restart.
 */
#include "tokens.h"

#include "crypto.h"

#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace tcloud {

TokenSigner::TokenSigner(const std::string& dataDir, const Clock& clock)
    : clock_(clock) {
    std::string file = dataDir + "/signing.key";
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        char buf[128];
        // At most 128 bytes of the file are used. A failed read returns -1 and so falls under the
        // length test below as well.
        ssize_t n = ::read(fd, buf, sizeof buf);
        ::close(fd);
        if (n < 32)
            throw std::runtime_error("signing key file too short: " + file);
        key_.assign(buf, size_t(n));
    } else {
        key_ = randomBytes(64);
        // O_EXCL makes creation fail if the file has appeared since the open above, so an existing
        // key is not overwritten. The fsync comes before any token is issued, so that the key
        // tokens depend on has been flushed to disk.
        fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 || ::write(fd, key_.data(), key_.size()) != ssize_t(key_.size()) || ::fsync(fd) != 0) {
            if (fd >= 0)
                ::close(fd);
            throw std::runtime_error("cannot write signing key: " + file);
        }
        ::close(fd);
    }
    // The first 16 hex digits are 8 bytes of the key's hash: enough to name the key without
    // revealing it.
    keyId_ = toHex(sha256(key_)).substr(0, 16);
}

// authTime is passed in because a token issued on refresh can carry an earlier sign-in time than
// its iat. Times are in seconds.
std::string TokenSigner::issue(const std::string& uid, const std::string& email, const std::string& shopKey,
                               int64_t authTime, const std::string& roleKey) const {
    int64_t now = clock_.nowSeconds();
    json header = {{"alg", "HS256"}, {"kid", keyId_}, {"typ", "JWT"}};
    json payload = {
        {"iss", kIssuer},
        {"aud", kProjectId},
        {"auth_time", authTime},
        {"user_id", uid},
        {"sub", uid},
        {"iat", now},
        {"exp", now + kLifetimeSeconds},
        {"email", email},
        {"email_verified", false},
        {"firebase", {{"identities", {{"email", json::array({email})}}}, {"sign_in_provider", "password"}}},
    };
    if (!shopKey.empty())
        payload["shopKey"] = shopKey;
    // A role key only has meaning inside a shop, so without a shopKey it is left out.
    if (!shopKey.empty() && !roleKey.empty())
        payload["roleKey"] = roleKey;
    std::string signingInput = base64Url(header.dump()) + "." + base64Url(payload.dump());
    return signingInput + "." + base64Url(hmacSha256(key_, signingInput));
}

// claims is filled for Expired as well as for Valid.
TokenCheck TokenSigner::verify(const std::string& token, TokenClaims& claims) const {
    constexpr size_t kMostKept = 1024;
    bool kept = false;
    {
        std::lock_guard guard(checkedMutex_);
        if (auto found = checked_.find(token); found != checked_.end()) {
            claims = found->second;
            kept = true;
        }
    }
    if (!kept) {
        // Done without the lock, so slow signature checks can run side by side. Two threads may
        // check the same new token; the second emplace then changes nothing.
        if (!signedClaims(token, claims))
            return TokenCheck::Invalid;
        std::lock_guard guard(checkedMutex_);
        // When 1024 tokens are kept, the whole map is emptied rather than choosing one to evict;
        // the cost is just checking live tokens again.
        if (checked_.size() >= kMostKept)
            checked_.clear();
        checked_.emplace(token, claims);
    }
    // Tested for kept tokens too, since age is the one thing that changes. A token issued at 1000
    // expires at 4600: at 4599 it is valid, at 4600 expired.
    if (clock_.nowSeconds() >= claims.expiresAt)
        return TokenCheck::Expired;
    return TokenCheck::Valid;
}

bool TokenSigner::signedClaims(const std::string& token, TokenClaims& claims) const {
    // A signed token has exactly two dots, a and b. If the first is missing, b becomes npos as
    // well and the test below refuses the token.
    size_t a = token.find('.');
    size_t b = a == std::string::npos ? a : token.find('.', a + 1);
    if (b == std::string::npos || token.find('.', b + 1) != std::string::npos || token.size() > 8192)
        return false;
    std::string signature;
    if (!fromBase64Url(token.substr(b + 1), signature))
        return false;
    // The signature covers everything before the second dot and is compared before header or
    // payload is decoded, so the JSON parser only sees text this key has signed.
    if (!constantTimeEqual(signature, hmacSha256(key_, token.substr(0, b))))
        return false;
    std::string headerText, payloadText;
    if (!fromBase64Url(token.substr(0, a), headerText) || !fromBase64Url(token.substr(a + 1, b - a - 1), payloadText))
        return false;
    json header = json::parse(headerText, nullptr, false);
    json payload = json::parse(payloadText, nullptr, false);
    if (!header.is_object() || header.value("alg", "") != "HS256" || !payload.is_object())
        return false;
    // Types are tested before get() is called, which would throw on a mismatch. A missing claim
    // reads as null and fails here.
    if (!payload["sub"].is_string() || !payload["exp"].is_number_integer() || !payload["iat"].is_number_integer())
        return false;
    // Issued for this project only.
    if (!payload["aud"].is_string() || payload["aud"] != kProjectId || !payload["iss"].is_string() ||
        payload["iss"] != kIssuer)
        return false;
    claims.uid = payload["sub"].get<std::string>();
    claims.email = payload.value("email", "");
    claims.shopKey = payload.value("shopKey", "");
    claims.roleKey = payload.value("roleKey", "");
    claims.issuedAt = payload["iat"].get<int64_t>();
    claims.expiresAt = payload["exp"].get<int64_t>();
    return !claims.uid.empty();
}

} // namespace tcloud
