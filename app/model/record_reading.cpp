#include "model/record_reading.h"

#include "core/util/clock.h"
#include "core/util/numbers.h"

#include <QStringList>

namespace tindrel {

RecordReadError::RecordReadError(const std::string& key)
    : std::runtime_error(key.empty() ? std::string("entry is not a record") : "unreadable record field: " + key)
    , m_key(key) {}

namespace fields {

namespace {

const Json* present(const Json& object, const char* key) {
    const Json* value = findMember(object, key);
    return (value && !value->is_null()) ? value : nullptr;
}

double parseAmount(const Json& value, const char* key) {
    if (value.is_number())
        return value.get<double>();
    if (value.is_string()) {
        if (const auto number = parseNumberText(stringValue(value)))
            return *number;
    }
    throw RecordReadError(key);
}

} // namespace

const Json& object(const Json& value) {
    if (!value.is_object())
        throw RecordReadError(std::string());
    return value;
}

QString requiredText(const Json& object, const char* key) {
    const Json* value = findMember(object, key);
    if (!value || !value->is_string())
        throw RecordReadError(key);
    return stringValue(*value);
}

QString textOr(const Json& object, const char* key, const QString& fallback) {
    const Json* value = present(object, key);
    if (!value)
        return fallback;
    if (!value->is_string())
        throw RecordReadError(key);
    return stringValue(*value);
}

std::optional<QString> optionalText(const Json& object, const char* key) {
    const Json* value = present(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        throw RecordReadError(key);
    return stringValue(*value);
}

QString textual(const Json& object, const char* key) {
    return textualForm(findMember(object, key));
}

QString textualOr(const Json& object, const char* key, const QString& fallback) {
    const Json* value = present(object, key);
    return value ? textualForm(*value) : fallback;
}

bool requiredFlag(const Json& object, const char* key) {
    const Json* value = findMember(object, key);
    if (!value || !value->is_boolean())
        throw RecordReadError(key);
    return value->get<bool>();
}

bool flagOr(const Json& object, const char* key, bool fallback) {
    return optionalFlag(object, key).value_or(fallback);
}

std::optional<bool> optionalFlag(const Json& object, const char* key) {
    const Json* value = present(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_boolean())
        throw RecordReadError(key);
    return value->get<bool>();
}

std::optional<qint64> optionalInteger(const Json& object, const char* key) {
    const Json* value = present(object, key);
    if (!value)
        return std::nullopt;
    if (!isInteger(*value))
        throw RecordReadError(key);
    return value->get<qint64>();
}

qint64 integerOr(const Json& object, const char* key, qint64 fallback) {
    return optionalInteger(object, key).value_or(fallback);
}

qint64 requiredInteger(const Json& object, const char* key) {
    const Json* value = findMember(object, key);
    if (!value || !isInteger(*value))
        throw RecordReadError(key);
    return value->get<qint64>();
}

void integerOrAbsent(const Json& object, const char* key) {
    (void)optionalInteger(object, key);
}

double lenientAmount(const Json& object, const char* key) {
    const Json* value = present(object, key);
    if (!value)
        return 0.0;
    if (value->is_string()) {
        const QString text = stringValue(*value);
        if (text == u"null" || text == u"Null")
            return 0.0;
    }
    return parseAmount(*value, key);
}

double plainAmount(const Json& object, const char* key) {
    const Json* value = present(object, key);
    return value ? parseAmount(*value, key) : 0.0;
}

double strictAmount(const Json& object, const char* key) {
    const Json* value = findMember(object, key);
    if (!value)
        throw RecordReadError(key);
    return parseAmount(*value, key);
}

std::optional<Json> anyValue(const Json& object, const char* key) {
    const Json* value = present(object, key);
    return value ? std::optional<Json>(*value) : std::nullopt;
}

} // namespace fields

namespace write {

Json timeStamp() {
    return Json(std::int64_t(Clock::currentMSecsSinceEpoch()));
}

Json stringArray(const QStringList& texts) {
    Json array = Json::array();
    for (const QString& text : texts)
        array.push_back(jsonString(text));
    return array;
}

} // namespace write

} // namespace tindrel
