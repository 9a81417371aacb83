#pragma once
// Small wrappers over OpenSSL: randomness, digests, base64, slow password hashes.
#include <string>
#include <string_view>

namespace tcloud {

std::string randomBytes(size_t count);
// Random text over [A-Za-z0-9] (user ids, download tokens).
std::string randomAlnum(size_t count);
std::string randomUuid();

std::string sha1(std::string_view data);
std::string sha256(std::string_view data);
std::string md5(std::string_view data);
std::string hmacSha256(std::string_view key, std::string_view data);
std::string toHex(std::string_view bytes);

std::string base64(std::string_view bytes);
std::string base64Url(std::string_view bytes); // no padding
bool fromBase64Url(std::string_view text, std::string& out);

bool constantTimeEqual(std::string_view a, std::string_view b);

// "pbkdf2-sha256$<iterations>$<salt b64url>$<hash b64url>"
std::string hashPassword(std::string_view password);
bool verifyPassword(std::string_view password, const std::string& stored);

} // namespace tcloud
