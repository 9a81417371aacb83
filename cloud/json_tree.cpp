/*
 * Brings JSON values into the form the tree stores, checks what clients send, and writes stored
 * values back as text in a fixed key order. normalize turns arrays into objects with index keys
 * and drops empty parts; writeCanonical goes the other way and writes dense index keys as an array
 * again. Both normalize and addNumbers pass numbers through keepNumber, and key order rests on
 * KeyLess and compareUtf16. PushIdGenerator alone keeps state between calls, its last time and
 * random part, behind a mutex.
 */
#include "json_tree.h"

#include "crypto.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>

namespace tcloud {

// Accepts only the plain decimal form of a 32-bit integer, so each number has a single spelling as
// a key. The longest, "-2147483648", has 11 characters, hence the length limit, which also keeps v
// from overflowing. *value is written only on success, and value may be null.
bool integerKey(std::string_view key, int64_t* value) {
    if (key.empty() || key.size() > 11)
        return false;
    size_t i = 0;
    bool negative = false;
    if (key[0] == '-') {
        negative = true;
        i = 1;
        if (key.size() == 1)
            return false;
    }
    if (key[i] == '0' && (key.size() > i + 1 || negative))
        return false; // "0" only, never "-0" or "007"
    int64_t v = 0;
    for (; i < key.size(); ++i) {
        if (key[i] < '0' || key[i] > '9')
            return false;
        v = v * 10 + (key[i] - '0');
    }
    if (negative)
        v = -v;
    if (v < INT32_MIN || v > INT32_MAX)
        return false;
    if (value)
        *value = v;
    return true;
}

// Integer keys come first in numeric order, then the others in UTF-16 order: "2", "10", "a". ia
// and ib are read only when both keys parsed.
bool KeyLess::operator()(std::string_view a, std::string_view b) const {
    int64_t ia, ib;
    bool na = integerKey(a, &ia), nb = integerKey(b, &ib);
    if (na && nb)
        return ia < ib;
    if (na != nb)
        return na;
    return compareUtf16(a, b) < 0;
}

namespace {
// The code point starting at byte i (a lone byte when the text is not UTF-8).
uint32_t codePointAt(std::string_view s, size_t i) {
    unsigned char c = (unsigned char)s[i];
    // n is the number of continuation bytes the lead byte announces; 0 stands for ASCII and for a
    // byte that cannot lead.
    size_t n = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 0;
    if (n == 0 || i + n >= s.size())
        return c;
    uint32_t cp = c & (0x3F >> n);
    for (size_t k = 1; k <= n; ++k)
        cp = (cp << 6) | ((unsigned char)s[i + k] & 0x3F);
    return cp;
}
} // namespace

// Compares UTF-8 texts as their UTF-16 units would order. U+1F600 has a higher code point than
// U+FFFD, but its first unit is 0xD800 + (0xF600 >> 10) = 0xD83D, below 0xFFFD, so it sorts first.
int compareUtf16(std::string_view a, std::string_view b) {
    size_t n = std::min(a.size(), b.size());
    size_t i = 0;
    while (i < n && a[i] == b[i])
        ++i;
    if (i == n)
        return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
    // UTF-8 byte order is code point order; UTF-16 differs only where a character past
    // U+FFFF (a surrogate pair, D800-DFFF) meets one in E000-FFFF.
    while (i > 0 && ((unsigned char)a[i] & 0xC0) == 0x80)
        --i;
    uint32_t ca = codePointAt(a, i), cb = codePointAt(b, i);
    auto firstUnit = [](uint32_t cp) { return cp >= 0x10000 ? 0xD800 + ((cp - 0x10000) >> 10) : cp; };
    uint32_t ua = firstUnit(ca), ub = firstUnit(cb);
    if (ua != ub)
        return ua < ub ? -1 : 1;
    // Two characters past U+FFFF can share their first unit; their code points then order as the
    // second units would.
    return ca < cb ? -1 : (ca > cb ? 1 : 0);
}

// The code point is rebuilt only to test its range. C0 AF has the right bit pattern but yields
// 0x2F, which is below 0x80 and so refused as overlong.
bool validUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        unsigned char c = (unsigned char)text[i];
        size_t n;
        uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            n = 1, cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            n = 2, cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            n = 3, cp = c & 0x07;
        } else {
            return false;
        }
        if (i + n >= text.size())
            return false;
        for (size_t k = 1; k <= n; ++k) {
            unsigned char d = (unsigned char)text[i + k];
            if ((d & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if ((n == 1 && cp < 0x80) || (n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += n + 1;
    }
    return true;
}

// The limit counts bytes, not characters. Refusing '/' keeps a key to one path segment, and
// refusing '.' keeps names such as .sv, .value and .priority from being ordinary keys.
bool validKey(std::string_view key) {
    if (key.empty() || key.size() > 768 || !validUtf8(key))
        return false;
    for (unsigned char c : key) {
        if (c < 0x20 || c == 0x7f || c == '.' || c == '$' || c == '#' || c == '[' || c == ']' || c == '/')
            return false;
    }
    return true;
}

namespace {
constexpr double kExactIntegers = 9007199254740992.0; // 2^53

// Numbers are doubles in the database: integral values within 2^53 are held as
// integers so they read back without a fraction, every other value as a double.
void keepNumber(json& v) {
    // Integers go through double as well, so digits a double cannot hold are lost here:
    // 9007199254740993 becomes 9007199254740992.
    double d = v.get<double>();
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) <= kExactIntegers)
        v = int64_t(d); // -0.0 becomes 0
    else
        v = d;
}

// Normalises in place; false when nothing is left (the value should be dropped).
bool normalizeInPlace(json& v, int64_t nowMs) {
    if (v.is_number()) {
        keepNumber(v);
        return true;
    }
    if (v.is_object()) {
        // A server value is told by its single .sv key. The timestamp is resolved at once; an
        // increment stays in place with its delta normalised, since its result depends on the
        // current value.
        if (v.size() == 1) {
            auto sv = v.find(".sv");
            if (sv != v.end() && *sv == "timestamp") {
                v = nowMs;
                return true;
            }
            if (sv != v.end() && incrementDelta(v)) {
                keepNumber((*sv)["increment"]);
                return true;
            }
        }
        // Children are cleaned first, so an object whose members all vanish is dropped too:
        // {"a":{"b":null}} leaves nothing. erase already returns the next position.
        for (auto it = v.begin(); it != v.end();) {
            if (!normalizeInPlace(it.value(), nowMs))
                it = v.erase(it);
            else
                ++it;
        }
        return !v.empty();
    }
    if (v.is_array()) {
        // Indexes become keys and gaps are left out: [1,null,2] becomes {"0":1,"2":2}. Elements
        // are moved out of v, so v is replaced only after the loop.
        json out = json::object();
        for (size_t i = 0; i < v.size(); ++i) {
            if (normalizeInPlace(v[i], nowMs))
                out[std::to_string(i)] = std::move(v[i]);
        }
        v = std::move(out);
        return !v.empty();
    }
    return !v.is_null();
}
} // namespace

// Null, {} and [] all come back as null.
json normalize(json value, int64_t nowMs) {
    if (!normalizeInPlace(value, nowMs))
        return json();
    return value;
}

// Returns the text for the first refused value met, depth first, or nullopt. Keys are not looked
// at; findInvalidKey does that.
std::optional<std::string> refusedValue(const json& value) {
    if (value.is_string()) {
        if (value.get_ref<const std::string&>().size() > kMaxStringBytes)
            return "Invalid data; a string is longer than " + std::to_string(kMaxStringBytes) + " utf8 bytes.";
    } else if (value.is_number_float()) {
        if (!std::isfinite(value.get<double>()))
            return std::string("Invalid data; couldn't parse JSON object, array, or value.");
    } else if (value.is_object() || value.is_array()) {
        for (const auto& child : value)
            if (auto why = refusedValue(child))
                return why;
    }
    return std::nullopt;
}

// Matches {".sv":{"increment":N}} with no other key at either level. The pointer leads into value
// and is good only while value lives unchanged.
const json* incrementDelta(const json& value) {
    if (!value.is_object() || value.size() != 1)
        return nullptr;
    auto sv = value.find(".sv");
    if (sv == value.end() || !sv->is_object() || sv->size() != 1)
        return nullptr;
    auto delta = sv->find("increment");
    if (delta == sv->end() || !delta->is_number())
        return nullptr;
    return &*delta;
}

bool isServerValue(const json& value) {
    if (incrementDelta(value))
        return true;
    return value.is_object() && value.size() == 1 && value.contains(".sv") && value[".sv"] == "timestamp";
}

// A current value that is not a number counts as absent, and delta becomes the result. A whole sum
// turns back into an integer: 1.5 + 1.5 gives 3.
json addNumbers(const json& current, const json& delta) {
    json sum;
    if (!current.is_number()) {
        sum = delta;
    } else if (current.is_number_integer() && delta.is_number_integer()) {
        int64_t r;
        // Signed overflow is undefined in C++, so the builtin reports it and the sum is then made
        // in doubles.
        if (__builtin_add_overflow(current.get<int64_t>(), delta.get<int64_t>(), &r))
            sum = current.get<double>() + delta.get<double>();
        else
            sum = r;
    } else {
        sum = current.get<double>() + delta.get<double>();
    }
    if (sum.is_number_float() && !std::isfinite(sum.get<double>()))
        sum = current.is_number() ? current : delta; // an overflowing sum leaves the value as it was
    keepNumber(sum);
    return sum;
}

// Scans JSON text, without parsing it, for a number that keepNumber might change. Doubtful cases
// answer true, even 1.5, which would be kept as it is; digits inside strings are passed over.
bool mayHoldUnkeptNumber(std::string_view text) {
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
            continue;
        }
        if (c != '-' && (c < '0' || c > '9'))
            continue;
        size_t start = i, digits = 0;
        bool plain = true;
        for (; i < text.size(); ++i) {
            char d = text[i];
            if (d >= '0' && d <= '9')
                ++digits;
            else if (d == '.' || d == 'e' || d == 'E' || d == '+' || (d == '-' && i > start))
                plain = false;
            else if (d != '-')
                break;
        }
        // An integer of 15 digits is below 2^53, which has 16. A fraction or exponent may hide a
        // whole number, as 1.0 and 1e3 do, and "-0" would lose its sign.
        if (!plain || digits > 15 || text.substr(start, i - start) == "-0")
            return true;
        // i stands on the character that ended the number; stepping back lets the outer loop look
        // at it.
        --i;
    }
    return false;
}

void writeString(std::string_view s, std::string& out) {
    static const char kHex[] = "0123456789abcdef";
    out += '"';
    for (unsigned char c : s) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += kHex[c >> 4];
                out += kHex[c & 15];
            } else {
                out += char(c); // UTF-8 was checked by the parser
            }
        }
    }
    out += '"';
}

namespace {
// A double as the database writes it: the shortest text that reads back the same
// value, in the form JavaScript's Number#toString uses.
void writeDouble(double d, std::string& out) {
    if (!std::isfinite(d)) {
        out += "null";
        return;
    }
    if (d == 0) {
        out += '0';
        return;
    }
    if (d < 0) {
        out += '-';
        d = -d;
    }
    char buf[64];
    // to_chars finds the shortest digits; the rest only places the point. 123.456 gives
    // "1.23456e+02", so digits is "123456", k is 6, exp is 2, and n, the digits before the point,
    // is 3.
    auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
    std::string_view sci(buf, size_t(r.ptr - buf));
    size_t e = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e))
        if (c != '.')
            digits += c;
    int exp = 0;
    // from_chars takes a '-' but not a '+', so a '+' is stepped over.
    std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exp);
    int k = int(digits.size()), n = exp + 1;
    // 1500 has digits "15" and n 4, so two zeros follow. 1e21 has n 22 and falls through to the
    // exponent form.
    if (k <= n && n <= 21) {
        out += digits;
        out.append(size_t(n - k), '0');
    } else if (0 < n && n <= 21) {
        out.append(digits, 0, size_t(n));
        out += '.';
        out.append(digits, size_t(n), std::string::npos);
    } else if (-6 < n && n <= 0) {
        // 0.000001 has n -5, so five zeros come before the "1"; 1e-7 has n -6 and gets an
        // exponent.
        out += "0.";
        out.append(size_t(-n), '0');
        out += digits;
    } else {
        out += digits[0];
        if (k > 1) {
            out += '.';
            out.append(digits, 1, std::string::npos);
        }
        out += 'e';
        out += n - 1 >= 0 ? '+' : '-';
        out += std::to_string(std::abs(n - 1));
    }
}

void writeScalar(const json& v, std::string& out) {
    char buf[32];
    if (v.is_string()) {
        writeString(v.get_ref<const std::string&>(), out);
    } else if (v.is_number_integer() && !v.is_number_unsigned() && v.get<int64_t>() >= -int64_t(kExactIntegers) &&
               v.get<int64_t>() <= int64_t(kExactIntegers)) {
        auto r = std::to_chars(buf, buf + sizeof buf, v.get<int64_t>());
        out.append(buf, r.ptr);
    } else if (v.is_number()) {
        writeDouble(v.get<double>(), out);
    } else if (v.is_boolean()) {
        out += v.get<bool>() ? "true" : "false";
    } else {
        out += v.dump(-1, ' ', false, json::error_handler_t::replace);
    }
}
} // namespace

void writeCanonical(const json& v, std::string& out) {
    if (!v.is_object()) {
        if (v.is_null())
            out += "null";
        else
            writeScalar(v, out);
        return;
    }
    std::vector<const std::string*> keys;
    keys.reserve(v.size());
    bool allIndex = true;
    int64_t maxIndex = -1;
    for (auto it = v.begin(); it != v.end(); ++it) {
        keys.push_back(&it.key());
        int64_t n;
        if (allIndex && integerKey(it.key(), &n) && n >= 0)
            maxIndex = std::max(maxIndex, n);
        else
            allIndex = false;
    }
    // The array form needs at least half its slots filled. Keys "0" and "2" give 2 < 4 and are
    // written with a null between them; "0" and "4" give 4 < 4, which fails, and stay an object.
    if (allIndex && !keys.empty() && maxIndex < 2 * int64_t(keys.size())) {
        // Dense integer keys read back as an array, as the hosted database answers.
        out += '[';
        for (int64_t i = 0; i <= maxIndex; ++i) {
            if (i)
                out += ',';
            auto it = v.find(std::to_string(i));
            if (it == v.end())
                out += "null";
            else
                writeCanonical(*it, out);
        }
        out += ']';
        return;
    }
    std::sort(keys.begin(), keys.end(), [](const std::string* a, const std::string* b) { return KeyLess()(*a, *b); });
    out += '{';
    bool first = true;
    for (const std::string* k : keys) {
        if (!first)
            out += ',';
        first = false;
        writeString(*k, out);
        out += ':';
        writeCanonical(v.at(*k), out);
    }
    out += '}';
}

std::string canonical(const json& v) {
    std::string out;
    writeCanonical(v, out);
    return out;
}

namespace {
bool priorityValue(const json& value) {
    return value.is_string() || value.is_number() || value.is_null();
}
} // namespace

// Removes priorities and unwraps .value at every level. {".value":5,".priority":1} loses its
// priority first, which leaves one key, and then becomes 5.
void dropPriorities(json& value) {
    // Iterative: the body may nest as deep as the database allows.
    std::vector<json*> todo{&value};
    while (!todo.empty()) {
        json* v = todo.back();
        todo.pop_back();
        if (v->is_object()) {
            auto priority = v->find(".priority");
            if (priority != v->end() && priorityValue(*priority))
                v->erase(priority);
            auto wrapped = v->find(".value");
            if (wrapped != v->end() && v->size() == 1) {
                // Moved out first, because assigning *wrapped straight to *v would destroy the
                // object that holds it. The node is pushed again, as the inner value may hold
                // priorities of its own.
                json inner = std::move(*wrapped);
                *v = std::move(inner);
                todo.push_back(v);
                continue;
            }
            for (auto& child : *v)
                todo.push_back(&child);
        } else if (v->is_array()) {
            for (auto& child : *v)
                todo.push_back(&child);
        }
    }
}

// Top-level keys of an update may be paths, so a priority can also end one, as in "a/b/.priority".
// Such an entry is removed whole; the other values go through dropPriorities.
void dropUpdatePriorities(json& body) {
    if (!body.is_object())
        return;
    static const std::string kSuffix = "/.priority";
    for (auto it = body.begin(); it != body.end();) {
        const std::string& k = it.key();
        const bool sets = k == ".priority" || (k.size() > kSuffix.size() &&
                                               k.compare(k.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0);
        if (sets && priorityValue(it.value())) {
            it = body.erase(it);
        } else {
            dropPriorities(it.value());
            ++it;
        }
    }
}

// Returns the whole offending key, or nullopt. With allowSlashAtTop the top keys are split as
// paths: "a//b" passes, since empty segments are skipped, while "/" fails because it names no
// segment. Deeper keys must be single segments.
std::optional<std::string> findInvalidKey(const json& value, bool allowSlashAtTop) {
    if (value.is_object()) {
        // The dot in .sv would fail validKey, so server values are passed over.
        if (isServerValue(value))
            return std::nullopt;
        for (auto it = value.begin(); it != value.end(); ++it) {
            const std::string& k = it.key();
            bool ok;
            if (allowSlashAtTop) {
                ok = !k.empty();
                size_t start = 0;
                bool any = false;
                while (ok && start <= k.size()) {
                    size_t p = k.find('/', start);
                    std::string seg = k.substr(start, p == std::string::npos ? std::string::npos : p - start);
                    if (!seg.empty()) {
                        ok = validKey(seg);
                        any = true;
                    }
                    if (p == std::string::npos)
                        break;
                    start = p + 1;
                }
                ok = ok && any;
            } else {
                ok = validKey(k);
            }
            if (!ok)
                return k;
            if (auto bad = findInvalidKey(it.value(), false))
                return bad;
        }
    } else if (value.is_array()) {
        for (const auto& child : value) {
            if (auto bad = findInvalidKey(child, false))
                return bad;
        }
    }
    return std::nullopt;
}

// levels counts nested containers, empty ones too: {"a":{"b":1}} is deeper than 1 but not than 2.
// The recursion stops at the limit, however deep the value goes.
bool nestedDeeperThan(const json& value, int levels) {
    if (!value.is_object() && !value.is_array())
        return false;
    if (levels <= 0)
        return true;
    for (const auto& child : value)
        if (nestedDeeperThan(child, levels - 1))
            return true;
    return false;
}

// Gives "line:column", both from 1 and in bytes, for the first quoted key that a colon follows. In
// {"a.b":1} the quote is at column 2, so a.b is reported at "1:3".
std::string keyPosition(const std::string& body, const std::string& key) {
    std::string quoted = json(key).dump(-1, ' ', false, json::error_handler_t::replace);
    size_t pos = 0;
    for (;;) {
        size_t found = body.find(quoted, pos);
        if (found == std::string::npos) {
            found = 0;
        } else {
            size_t after = found + quoted.size();
            while (after < body.size() &&
                   (body[after] == ' ' || body[after] == '\t' || body[after] == '\r' || body[after] == '\n'))
                ++after;
            // Without a colon the match is a string value, not a key, so the search goes on one
            // byte later.
            if (after >= body.size() || body[after] != ':') {
                pos = found + 1;
                continue;
            }
        }
        size_t line = 1, col = 1;
        for (size_t i = 0; i < found; ++i) {
            if (body[i] == '\n') {
                ++line;
                col = 1;
            } else {
                ++col;
            }
        }
        return std::to_string(line) + ":" + std::to_string(col + 1);
    }
}

namespace {
// Sets the order between types: null, false, true, numbers, strings, then objects.
int typeRank(const json& v) {
    if (v.is_null())
        return 0;
    if (v.is_boolean())
        return v.get<bool>() ? 2 : 1;
    if (v.is_number())
        return 3;
    if (v.is_string())
        return 4;
    return 5;
}
} // namespace

int compareValues(const json& a, const json& b) {
    int ra = typeRank(a), rb = typeRank(b);
    if (ra != rb)
        return ra < rb ? -1 : 1;
    if (ra == 3) {
        if (a.is_number_integer() && b.is_number_integer()) {
            auto x = a.get<int64_t>(), y = b.get<int64_t>();
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        double x = a.get<double>(), y = b.get<double>();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (ra == 4) {
        return compareUtf16(a.get_ref<const std::string&>(), b.get_ref<const std::string&>());
    }
    return 0; // objects tie and fall back to key order
}

std::string etagOf(const std::optional<std::string>& text) {
    if (!text)
        return "null_etag";
    return base64(sha1(*text));
}

// Makes 20-character IDs that sort by creation: 8 base-64 digits of time, then 12 random ones.
// kChars is in ascending ASCII order, so comparing the texts compares the numbers.
std::string PushIdGenerator::next(int64_t nowMs) {
    static const char kChars[] = "-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz";
    std::lock_guard lock(mutex_);
    if (nowMs < lastTime_)
        nowMs = lastTime_; // never go back, or keys would sort before older ones
    // A clock that stepped back was just set to lastTime_, so it counts as the same millisecond
    // and the random part counts up.
    bool sameMs = nowMs == lastTime_;
    lastTime_ = nowMs;
    if (!sameMs) {
        std::string r = randomBytes(12);
        for (int i = 0; i < 12; ++i)
            lastRandom_[i] = (unsigned char)r[i] % 64;
        // Leave room to count up within the millisecond.
        lastRandom_[0] &= 31;
    } else {
        // Adds one to the random part, read as a 12-digit base-64 number: trailing 63s become 0
        // and carry into the digit before.
        int i = 11;
        for (; i >= 0 && lastRandom_[i] == 63; --i)
            lastRandom_[i] = 0;
        if (i >= 0)
            ++lastRandom_[i];
    }
    char id[21];
    int64_t t = nowMs;
    for (int i = 7; i >= 0; --i) {
        id[i] = kChars[t % 64];
        t /= 64;
    }
    for (int i = 0; i < 12; ++i)
        id[8 + i] = kChars[lastRandom_[i]];
    id[20] = 0;
    return id;
}

// Two segments give "/a/b". A count past the end is cut to the path's length, and an empty path
// gives an empty text, not "/".
std::string joinPath(const Path& path, size_t count) {
    std::string out;
    for (size_t i = 0; i < count && i < path.size(); ++i) {
        out += '/';
        out += path[i];
    }
    return out;
}

std::string joinPath(const Path& path) {
    return joinPath(path, path.size());
}

// A path is a prefix of itself, and the empty path of every path. The size test comes first, or
// equal would read past the end of path.
bool isPrefix(const Path& prefix, const Path& path) {
    return prefix.size() <= path.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

} // namespace tcloud
