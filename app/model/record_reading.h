#pragma once

// Field readers shared by the record types. A reader that meets a value it
// cannot take throws RecordReadError; a list reader catches it and skips that
// one entry. The error names the key only, never the stored value.

#include "core/util/json.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tindrel {

class RecordReadError : public std::runtime_error {
public:
    explicit RecordReadError(const std::string& key);
    const std::string& key() const { return m_key; }

private:
    std::string m_key;
};

// Reads a record, answering none instead of throwing when the entry is bad.
template <typename Record> std::optional<Record> tryReadRecord(const Json& value) {
    try {
        return Record::fromJson(value);
    } catch (const RecordReadError&) {
        return std::nullopt;
    }
}

class TextCache;

// An array of texts kept as its texts unescaped, each after its 32-bit length
// (in the machine's byte order), behind this byte, which no JSON text starts with.
inline constexpr char kPackedTexts = '\x01';

// One member of a record as the field readers see it, whichever parser read
// the record: the readers below decide on this alone, so a record read from an
// nlohmann value and one read from a member table give the same result.
struct MemberView {
    enum class Kind : std::uint8_t { Missing, Null, Bool, Integer, Unsigned, Double, String, Array, Object };
    Kind kind = Kind::Missing;
    bool flag = false;
    std::int64_t integer = 0;
    std::uint64_t unsignedInteger = 0;
    double number = 0;
    // A string's text; for an array or object read from a member table, its JSON text.
    std::string_view text;
    // An array or object read from an nlohmann value: the value itself.
    const Json* json = nullptr;
    // An array of texts read from a member table: its packed form (kPackedTexts),
    // made while the parser went through it; empty when the table did not make it.
    std::string_view packedTexts;
    // Shares the text of values that repeat from record to record (member tables only).
    TextCache* texts = nullptr;

    bool present() const { return kind != Kind::Missing && kind != Kind::Null; }
    bool isInteger() const;
    QString string() const;
    // The value as nlohmann holds it (null when missing).
    Json toJson() const;
    // As textualForm(): "null" when missing or null.
    QString textualForm() const;

    static MemberView of(const Json* value);
};

// The members of one record, looked up by key.
class Members {
public:
    virtual ~Members() = default;
    virtual MemberView member(std::string_view key) const = 0;
};

class JsonMembers final : public Members {
public:
    explicit JsonMembers(const Json& object)
        : m_object(object) {}
    MemberView member(std::string_view key) const override { return MemberView::of(findMember(m_object, key)); }

private:
    const Json& m_object;
};

namespace fields {

// The entry itself must be a JSON object.
const Json& object(const Json& value);

// Text that must be there.
QString requiredText(const Json& object, const char* key);
// Text; `fallback` when missing or null; any other kind fails.
QString textOr(const Json& object, const char* key, const QString& fallback);
// Text or none; any other kind fails.
std::optional<QString> optionalText(const Json& object, const char* key);
// The value's textual form; "null" when missing.
QString textual(const Json& object, const char* key);
// The value's textual form; `fallback` when missing or null.
QString textualOr(const Json& object, const char* key, const QString& fallback);

bool requiredFlag(const Json& object, const char* key);
// A flag; `fallback` when missing or null; any other kind fails.
bool flagOr(const Json& object, const char* key, bool fallback);
std::optional<bool> optionalFlag(const Json& object, const char* key);

// A JSON integer or none (missing or null); a decimal or text fails.
std::optional<qint64> optionalInteger(const Json& object, const char* key);
qint64 integerOr(const Json& object, const char* key, qint64 fallback);
qint64 requiredInteger(const Json& object, const char* key);
// Checks that the key, when present and not null, holds an integer ("time").
void integerOrAbsent(const Json& object, const char* key);

// Lenient amount: missing, null, "null" and "Null" give 0; otherwise the
// textual form must read as a number.
double lenientAmount(const Json& object, const char* key);
// Plain amount: missing and null give 0; otherwise as above.
double plainAmount(const Json& object, const char* key);
// Strict amount: the textual form must read as a number; missing fails.
double strictAmount(const Json& object, const char* key);

// Any JSON value, none when missing or null.
std::optional<Json> anyValue(const Json& object, const char* key);

// The same readers over a record's members, whichever parser read them.
QString requiredText(const Members& object, const char* key);
QString textOr(const Members& object, const char* key, const QString& fallback);
std::optional<QString> optionalText(const Members& object, const char* key);
QString textual(const Members& object, const char* key);
QString textualOr(const Members& object, const char* key, const QString& fallback);
bool requiredFlag(const Members& object, const char* key);
bool flagOr(const Members& object, const char* key, bool fallback);
std::optional<bool> optionalFlag(const Members& object, const char* key);
std::optional<qint64> optionalInteger(const Members& object, const char* key);
qint64 integerOr(const Members& object, const char* key, qint64 fallback);
qint64 requiredInteger(const Members& object, const char* key);
void integerOrAbsent(const Members& object, const char* key);
double lenientAmount(const Members& object, const char* key);
double plainAmount(const Members& object, const char* key);
double strictAmount(const Members& object, const char* key);
std::optional<Json> anyValue(const Members& object, const char* key);

} // namespace fields

namespace write {

// The "time" stamp: the clock's current moment in whole milliseconds.
Json timeStamp();

template <typename T> Json orNull(const std::optional<T>& value) {
    return value ? Json(*value) : Json(nullptr);
}
inline Json orNull(const std::optional<QString>& value) {
    return jsonString(value);
}
inline Json orNull(const std::optional<Json>& value) {
    return value ? *value : Json(nullptr);
}
Json stringArray(const QStringList& texts);

} // namespace write

} // namespace tindrel
