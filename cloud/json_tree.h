#pragma once
// Value model of the realtime database: key order, canonical text, key checks,
// push keys and ETags. Values are kept "normalised": objects without nulls or
// empty children, arrays turned into objects keyed "0", "1", ...
#include <cstdint>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tcloud {

using json = nlohmann::json;
using Path = std::vector<std::string>;

// Keys that read as 32-bit integers sort first, numerically; the rest sort by bytes.
bool integerKey(std::string_view key, int64_t* value = nullptr);
struct KeyLess {
    bool operator()(const std::string& a, const std::string& b) const;
};

// Well-formed UTF-8: no stray or missing continuation bytes, overlong forms or surrogates.
bool validUtf8(std::string_view text);

// A key or path segment the database accepts: UTF-8, not empty, at most 768 bytes,
// none of . $ # [ ] / and no ASCII control character.
bool validKey(std::string_view key);

// Drops nulls and empty objects, turns arrays into index-keyed objects. Returns null
// when nothing is left. Replaces {".sv":"timestamp"} with nowMs.
json normalize(json value, int64_t nowMs);

// The text the database answers for a normalised value: keys in database order,
// objects whose keys are dense small integers written as arrays.
void writeCanonical(const json& normalized, std::string& out);
std::string canonical(const json& normalized);
// Appends s as a JSON string literal.
void writeString(const std::string& s, std::string& out);

// First key in a parsed body that the database refuses (depth-first, in document
// order as far as the parser keeps it). allowSlashAtTop accepts multi-location keys.
std::optional<std::string> findInvalidKey(const json& value, bool allowSlashAtTop);
// Deepest nesting the database keeps (path segments plus levels inside the value).
inline constexpr int kMaxDepth = 32;
// True when value nests deeper than `levels` (checked without deep recursion).
bool nestedDeeperThan(const json& value, int levels);

// "line:column" of the first occurrence of a key in the raw body, for error texts.
std::string keyPosition(const std::string& body, const std::string& key);

// Ordering of values as queries sort them: null, false, true, numbers, strings, objects.
int compareValues(const json& a, const json& b);

// ETag of the value whose canonical text is given; nullopt text means no value.
std::string etagOf(const std::optional<std::string>& text);

// Chronological 20-character push keys, still increasing within one millisecond.
class PushIdGenerator {
public:
    std::string next(int64_t nowMs);

private:
    std::mutex mutex_;
    int64_t lastTime_ = 0;
    int lastRandom_[12] = {};
};

std::string joinPath(const Path& path, size_t count);
std::string joinPath(const Path& path);
bool isPrefix(const Path& prefix, const Path& path);

} // namespace tcloud
