#include "core/util/json.h"

#include "core/util/numbers.h"

#include <limits>

namespace tindrel {

std::optional<Json> parseJson(QByteArrayView utf8) {
    Json value = Json::parse(utf8.begin(), utf8.end(), nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

std::optional<Json> parseJson(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return parseJson(QByteArrayView(utf8));
}

bool forEachMember(QByteArrayView utf8, const MemberVisitor& visit) {
    std::string key;
    qsizetype index = 0;
    bool topIsArray = false;
    bool topSeen = false;
    const auto take = [&](Json& parsed) {
        visit(topIsArray ? std::to_string(index++) : key, std::move(parsed));
        return false; // the member is not kept in the (never used) top-level value
    };
    const Json::parser_callback_t callback = [&](int depth, Json::parse_event_t event, Json& parsed) {
        using Event = Json::parse_event_t;
        if (depth == 0) {
            if (event == Event::object_start || event == Event::array_start) {
                topSeen = true;
                topIsArray = event == Event::array_start;
            }
            return true;
        }
        if (depth != 1)
            return true;
        switch (event) {
        case Event::key:
            key = parsed.get<std::string>();
            return true;
        case Event::value:
        case Event::object_end:
        case Event::array_end:
            return take(parsed);
        default:
            return true;
        }
    };
    const Json top = Json::parse(utf8.begin(), utf8.end(), callback, /*allow_exceptions=*/false);
    return topSeen && !top.is_discarded();
}

QByteArray dumpJson(const Json& value) {
    const std::string text = value.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
    return QByteArray(text.data(), qsizetype(text.size()));
}

QString dumpJsonText(const Json& value) {
    return QString::fromUtf8(dumpJson(value));
}

std::string toStdString(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return std::string(utf8.constData(), size_t(utf8.size()));
}

QString fromStdString(const std::string& text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

Json jsonString(const QString& text) {
    return Json(toStdString(text));
}

Json jsonString(const std::optional<QString>& text) {
    return text ? jsonString(*text) : Json(nullptr);
}

QString stringValue(const Json& value) {
    if (!value.is_string())
        return {};
    return fromStdString(value.get_ref<const std::string&>());
}

const Json* findMember(const Json& object, std::string_view key) {
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

QString textualForm(const Json* value) {
    return value ? textualForm(*value) : QStringLiteral("null");
}

QString textualForm(const Json& value) {
    switch (value.type()) {
    case Json::value_t::null:
        return QStringLiteral("null");
    case Json::value_t::string:
        return stringValue(value);
    case Json::value_t::boolean:
        return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    case Json::value_t::number_integer:
        return QString::number(value.get<std::int64_t>());
    case Json::value_t::number_unsigned:
        return QString::number(value.get<std::uint64_t>());
    case Json::value_t::number_float:
        return plainDecimalText(value.get<double>());
    default:
        return dumpJsonText(value);
    }
}

bool isInteger(const Json& value) {
    if (value.is_number_integer() && !value.is_number_unsigned())
        return true;
    return value.is_number_unsigned() &&
           value.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<std::int64_t>::max());
}

} // namespace tindrel
