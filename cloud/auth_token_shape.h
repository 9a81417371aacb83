#pragma once
// Whether a token is shaped as a JWT at all: three base64url parts whose first two are JSON
// objects. The database tells a token it cannot parse from one it parses and refuses.
#include "crypto.h"
#include "json_tree.h"

#include <string>

namespace tcloud {

inline bool parsableJwt(const std::string& token) {
    const size_t a = token.find('.');
    const size_t b = a == std::string::npos ? a : token.find('.', a + 1);
    if (b == std::string::npos || token.find('.', b + 1) != std::string::npos)
        return false;
    for (const std::string& part : {token.substr(0, a), token.substr(a + 1, b - a - 1)}) {
        std::string decoded;
        if (part.empty() || !fromBase64Url(part, decoded))
            return false;
        const json value = json::parse(decoded, nullptr, false);
        if (value.is_discarded() || !value.is_object())
            return false;
    }
    return true;
}

} // namespace tcloud
