/*
 * Reads typed values out of stored records and refuses those of the wrong kind. A reader asks the
 * Members object for a key, gets a MemberView tagged with the value's kind, checks that kind and
 * converts, or throws RecordReadError with the key. The readers differ in what they do with an
 * absent value: some throw, some return a fallback or nothing. The overloads taking Json wrap it
 * in JsonMembers and follow the same path, so both sources obey the same rules.
 */
#include "model/record_reading.h"

#include "core/util/clock.h"
#include "core/util/numbers.h"
#include "model/fast_record_reading.h"

#include <QStringList>
#include <limits>

namespace tindrel {

// An empty key means the entry as a whole is not an object, as thrown by fields::object; otherwise
// the message names the field.
RecordReadError::RecordReadError(const std::string& key)
    : std::runtime_error(key.empty() ? std::string("entry is not a record") : "unreadable record field: " + key)
    , m_key(key) {}

// An unsigned value counts only up to 9223372036854775807, the largest a signed 64-bit integer
// holds; beyond that the cast in integerValue would not keep it.
bool MemberView::isInteger() const {
    return kind == Kind::Integer ||
           (kind == Kind::Unsigned && unsignedInteger <= std::uint64_t(std::numeric_limits<std::int64_t>::max()));
}

// When the view has a text source, decoding is left to it; otherwise the bytes are taken as UTF-8.
QString MemberView::string() const {
    if (texts)
        return texts->text(text);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Scalars are rebuilt from the field that matches the kind. Arrays and objects are copied from the
// Json value when the view has one, and parsed from their text when it has not.
Json MemberView::toJson() const {
    switch (kind) {
    case Kind::Missing:
    case Kind::Null:
        return nullptr;
    case Kind::Bool:
        return flag;
    case Kind::Integer:
        return integer;
    case Kind::Unsigned:
        return unsignedInteger;
    case Kind::Double:
        return number;
    case Kind::String:
        return std::string(text);
    case Kind::Array:
    case Kind::Object:
        break;
    }
    if (json)
        return *json;
    if (text == "[]")
        return Json::array(); // the usual empty serial list, without a parser
    // A member table keeps the JSON text of its arrays and objects; the parser
    // that read it has checked its syntax already.
    auto parsed = parseJson(QByteArrayView(text.data(), qsizetype(text.size())));
    // Text that does not parse becomes a JSON null instead of an error.
    return parsed ? std::move(*parsed) : Json(nullptr);
}

// Missing and null both read as the word "null", and a string comes back without quotes.
QString MemberView::textualForm() const {
    switch (kind) {
    case Kind::Missing:
    case Kind::Null:
        return QStringLiteral("null");
    case Kind::String:
        return string();
    case Kind::Array:
    case Kind::Object:
        // Using the Json value in place spares the deep copy that toJson would make.
        if (json)
            return tindrel::textualForm(*json);
        break;
    default:
        break;
    }
    // The namespace is spelled out because this member hides the free function of the same name.
    return tindrel::textualForm(toJson());
}

// The view borrows from `value`: strings, arrays and objects are pointed to and not copied, so the
// Json must outlive the view and stay unchanged. A null pointer gives the default view.
MemberView MemberView::of(const Json* value) {
    MemberView view;
    if (!value)
        return view;
    switch (value->type()) {
    // Discarded and binary values have no kind of their own here and read as null.
    case Json::value_t::null:
    case Json::value_t::discarded:
    case Json::value_t::binary:
        view.kind = Kind::Null;
        break;
    case Json::value_t::boolean:
        view.kind = Kind::Bool;
        view.flag = value->get<bool>();
        break;
    case Json::value_t::number_integer:
        view.kind = Kind::Integer;
        view.integer = value->get<std::int64_t>();
        break;
    case Json::value_t::number_unsigned:
        view.kind = Kind::Unsigned;
        view.unsignedInteger = value->get<std::uint64_t>();
        break;
    case Json::value_t::number_float:
        view.kind = Kind::Double;
        view.number = value->get<double>();
        break;
    case Json::value_t::string: {
        view.kind = Kind::String;
        // Taken by reference because the view keeps pointing at these bytes; a local copy would be
        // gone on return.
        const std::string& text = value->get_ref<const std::string&>();
        view.text = std::string_view(text);
        break;
    }
    case Json::value_t::array:
        view.kind = Kind::Array;
        view.json = value;
        break;
    case Json::value_t::object:
        view.kind = Kind::Object;
        view.json = value;
        break;
    }
    return view;
}

namespace fields {

namespace {

using Kind = MemberView::Kind;

// Call only after isInteger has agreed: any kind other than Integer is read from the unsigned
// field.
qint64 integerValue(const MemberView& value) {
    return value.kind == Kind::Integer ? qint64(value.integer) : qint64(value.unsignedInteger);
}

// Accepts numbers and text that reads as a number; null, flags, arrays, objects and other text
// throw. Integers beyond 2^53 may be rounded, as a double cannot hold them all exactly.
double parseAmount(const MemberView& value, const char* key) {
    switch (value.kind) {
    case Kind::Integer:
        return double(value.integer);
    case Kind::Unsigned:
        return double(value.unsignedInteger);
    case Kind::Double:
        return value.number;
    case Kind::String:
        if (const auto number = parseNumberText(value.string()))
            return *number;
        break;
    default:
        break;
    }
    throw RecordReadError(key);
}

} // namespace

// Returns the same reference it was given, so the check can wrap an expression without copying.
const Json& object(const Json& value) {
    if (!value.is_object())
        throw RecordReadError(std::string());
    return value;
}

// Missing, null and non-text values throw, while an empty string is accepted.
QString requiredText(const Members& object, const char* key) {
    const MemberView value = object.member(key);
    if (value.kind != Kind::String)
        throw RecordReadError(key);
    return value.string();
}

// The fallback stands in only for an absent value; a number or flag under the key still throws.
QString textOr(const Members& object, const char* key, const QString& fallback) {
    const MemberView value = object.member(key);
    if (!value.present())
        return fallback;
    if (value.kind != Kind::String)
        throw RecordReadError(key);
    return value.string();
}

std::optional<QString> optionalText(const Members& object, const char* key) {
    const MemberView value = object.member(key);
    if (!value.present())
        return std::nullopt;
    if (value.kind != Kind::String)
        throw RecordReadError(key);
    return value.string();
}

// Accepts every kind, and an absent member gives "null"; textualOr puts its fallback there
// instead.
QString textual(const Members& object, const char* key) {
    return object.member(key).textualForm();
}

QString textualOr(const Members& object, const char* key, const QString& fallback) {
    const MemberView value = object.member(key);
    return value.present() ? value.textualForm() : fallback;
}

bool requiredFlag(const Members& object, const char* key) {
    const MemberView value = object.member(key);
    if (value.kind != Kind::Bool)
        throw RecordReadError(key);
    return value.flag;
}

bool flagOr(const Members& object, const char* key, bool fallback) {
    // value_or covers only absence: a value of the wrong kind has already thrown in optionalFlag.
    return optionalFlag(object, key).value_or(fallback);
}

std::optional<bool> optionalFlag(const Members& object, const char* key) {
    const MemberView value = object.member(key);
    if (!value.present())
        return std::nullopt;
    if (value.kind != Kind::Bool)
        throw RecordReadError(key);
    return value.flag;
}

std::optional<qint64> optionalInteger(const Members& object, const char* key) {
    const MemberView value = object.member(key);
    if (!value.present())
        return std::nullopt;
    // The stored kind decides, not the value: 3.0 held as a double and the text "3" are both
    // refused.
    if (!value.isInteger())
        throw RecordReadError(key);
    return integerValue(value);
}

qint64 integerOr(const Members& object, const char* key, qint64 fallback) {
    return optionalInteger(object, key).value_or(fallback);
}

qint64 requiredInteger(const Members& object, const char* key) {
    const MemberView value = object.member(key);
    if (!value.isInteger())
        throw RecordReadError(key);
    return integerValue(value);
}

// Called for the check alone: the value is dropped, but one that is present and not an integer
// still throws.
void integerOrAbsent(const Members& object, const char* key) {
    (void)optionalInteger(object, key);
}

double lenientAmount(const Members& object, const char* key) {
    const MemberView value = object.member(key);
    if (!value.present())
        return 0.0;
    // Just these two spellings count as absent and give 0; any other text must read as a number or
    // it throws.
    if (value.kind == Kind::String && (value.text == "null" || value.text == "Null"))
        return 0.0;
    return parseAmount(value, key);
}

// Unlike lenientAmount, gives the text "null" no special treatment and passes it on to be read as
// a number.
double plainAmount(const Members& object, const char* key) {
    const MemberView value = object.member(key);
    return value.present() ? parseAmount(value, key) : 0.0;
}

double strictAmount(const Members& object, const char* key) {
    const MemberView value = object.member(key);
    // A null passes this test but throws in parseAmount with the same key, so neither case turns
    // into 0.
    if (value.kind == Kind::Missing)
        throw RecordReadError(key);
    return parseAmount(value, key);
}

std::optional<Json> anyValue(const Members& object, const char* key) {
    const MemberView value = object.member(key);
    return value.present() ? std::optional<Json>(value.toJson()) : std::nullopt;
}

// nlohmann values go through the same readers.
QString requiredText(const Json& object, const char* key) {
    // The JsonMembers argument selects the Members overload, so this does not call itself. The
    // temporary lives until the call has returned.
    return requiredText(JsonMembers(object), key);
}
QString textOr(const Json& object, const char* key, const QString& fallback) {
    return textOr(JsonMembers(object), key, fallback);
}
std::optional<QString> optionalText(const Json& object, const char* key) {
    return optionalText(JsonMembers(object), key);
}
QString textual(const Json& object, const char* key) {
    return textual(JsonMembers(object), key);
}
QString textualOr(const Json& object, const char* key, const QString& fallback) {
    return textualOr(JsonMembers(object), key, fallback);
}
bool requiredFlag(const Json& object, const char* key) {
    return requiredFlag(JsonMembers(object), key);
}
bool flagOr(const Json& object, const char* key, bool fallback) {
    return flagOr(JsonMembers(object), key, fallback);
}
std::optional<bool> optionalFlag(const Json& object, const char* key) {
    return optionalFlag(JsonMembers(object), key);
}
std::optional<qint64> optionalInteger(const Json& object, const char* key) {
    return optionalInteger(JsonMembers(object), key);
}
qint64 integerOr(const Json& object, const char* key, qint64 fallback) {
    return integerOr(JsonMembers(object), key, fallback);
}
qint64 requiredInteger(const Json& object, const char* key) {
    return requiredInteger(JsonMembers(object), key);
}
void integerOrAbsent(const Json& object, const char* key) {
    integerOrAbsent(JsonMembers(object), key);
}
double lenientAmount(const Json& object, const char* key) {
    return lenientAmount(JsonMembers(object), key);
}
double plainAmount(const Json& object, const char* key) {
    return plainAmount(JsonMembers(object), key);
}
double strictAmount(const Json& object, const char* key) {
    return strictAmount(JsonMembers(object), key);
}
std::optional<Json> anyValue(const Json& object, const char* key) {
    return anyValue(JsonMembers(object), key);
}

} // namespace fields

namespace write {

Json timeStamp() {
    // Stored as a signed 64-bit number, which the integer readers above accept.
    return Json(std::int64_t(Clock::currentMSecsSinceEpoch()));
}

Json stringArray(const QStringList& texts) {
    // Starts as an explicit array because a default Json is null, so an empty list is written as
    // [].
    Json array = Json::array();
    for (const QString& text : texts)
        array.push_back(jsonString(text));
    return array;
}

} // namespace write

} // namespace tindrel
