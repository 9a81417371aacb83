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

// Keys that read as 32-bit integers sort first, numerically; the rest sort by UTF-16
// code units, as the hosted database compares strings.
bool integerKey(std::string_view key, int64_t* value = nullptr);
// Compares two UTF-8 strings by their UTF-16 code units: -1, 0 or 1.
int compareUtf16(std::string_view a, std::string_view b);
struct KeyLess {
    bool operator()(std::string_view a, std::string_view b) const;
};

// Well-formed UTF-8: no stray or missing continuation bytes, overlong forms or surrogates.
bool validUtf8(std::string_view text);

// A key or path segment the database accepts: UTF-8, not empty, at most 768 bytes,
// none of . $ # [ ] / and no ASCII control character.
bool validKey(std::string_view key);

// Drops nulls and empty objects, turns arrays into index-keyed objects. Returns null
// when nothing is left. Replaces {".sv":"timestamp"} with nowMs. Numbers are kept as
// the database keeps them, as doubles: an integral value within 2^53 is held as an
// integer (1.0 and -0.0 read back 1 and 0), anything else as a double.
// {".sv":{"increment":n}} is left in place for resolveIncrements().
json normalize(json value, int64_t nowMs);

// Longest string value the database keeps, in UTF-8 bytes.
inline constexpr size_t kMaxStringBytes = size_t(10) * 1024 * 1024;
// The reason the database refuses a parsed value (a string too long, a number that is
// not finite), or nullopt when it is acceptable.
std::optional<std::string> refusedValue(const json& value);

// True for a server value placeholder: {".sv":"timestamp"} or {".sv":{"increment":n}}.
bool isServerValue(const json& value);
// Replaces each increment placeholder in the normalised value written at `at` with the
// current number there plus the delta; current(path) gives what is stored at a path.
// A missing or non-numeric current value counts as absent: the delta itself is written.
template <class Current> json resolveIncrements(json value, const Path& at, Current&& current);
// current + delta as the database adds them: integers stay integers unless the sum
// overflows, any double makes the sum a double.
json addNumbers(const json& current, const json& delta);
// The delta of an increment placeholder, or nullptr.
const json* incrementDelta(const json& value);

// True when a stored canonical text may hold a number written otherwise than the
// database now writes it (a fraction mark, an exponent, "-0" or a long integer).
bool mayHoldUnkeptNumber(std::string_view text);

// The text the database answers for a normalised value: keys in database order,
// objects whose keys are dense small integers written as arrays.
void writeCanonical(const json& normalized, std::string& out);
std::string canonical(const json& normalized);
// Appends s as a JSON string literal.
void writeString(std::string_view s, std::string& out);

// Priorities are not kept. Where the database accepts them they are taken out of a
// parsed body: a ".priority" holding a string, a number or null is dropped from any
// object, and {".value": v} (with or without its ".priority") stands for v. Any other
// use is left in place for findInvalidKey() to refuse.
void dropPriorities(json& value);
// The same for the body of an update: also drops the entries that set a location's
// priority (".priority", "a/b/.priority").
void dropUpdatePriorities(json& body);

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

namespace detail {
template <class Current> void resolveIncrementsAt(json& value, Path& at, Current& current) {
    if (const json* delta = incrementDelta(value)) {
        value = addNumbers(current(static_cast<const Path&>(at)), *delta);
        return;
    }
    for (auto it = value.begin(); it != value.end(); ++it) {
        if (!it.value().is_object())
            continue;
        at.push_back(it.key());
        resolveIncrementsAt(it.value(), at, current);
        at.pop_back();
    }
}
} // namespace detail

template <class Current> json resolveIncrements(json value, const Path& at, Current&& current) {
    if (!value.is_object())
        return value;
    Path path = at;
    detail::resolveIncrementsAt(value, path, current);
    return value;
}

std::string joinPath(const Path& path, size_t count);
std::string joinPath(const Path& path);
bool isPrefix(const Path& prefix, const Path& path);

} // namespace tcloud
