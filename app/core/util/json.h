#pragma once

// JSON as the cloud database stores it: keys keep their written order and
// integers stay apart from decimals, so a record written back reads the same.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace tindrel {

using Json = nlohmann::ordered_json;

// Parses UTF-8 JSON text; none when the text is not JSON.
std::optional<Json> parseJson(QByteArrayView utf8);
std::optional<Json> parseJson(const QString& text);

// Walks the members of a JSON object text (or the items of an array, keyed
// "0", "1", ...) in written order, handing each value over as soon as it is
// read, without building the whole object: a node of many entries parses in
// linear time (an ordered_json object checks every key on insertion). False
// when the text is not JSON or is neither an object nor an array; members
// read before a syntax error have been visited by then.
using MemberVisitor = std::function<void(const std::string& key, Json&& value)>;
bool forEachMember(QByteArrayView utf8, const MemberVisitor& visit);

// Compact JSON text (no blanks, non-ASCII kept as UTF-8). Never throws: bytes
// that are not UTF-8 are replaced.
QByteArray dumpJson(const Json& value);
QString dumpJsonText(const Json& value);

std::string toStdString(const QString& text);
QString fromStdString(const std::string& text);

// A JSON string value holding the text.
Json jsonString(const QString& text);
Json jsonString(const std::optional<QString>& text); // null when none

// The text of a JSON string value; empty for any other kind.
QString stringValue(const Json& value);

// The member `key` of an object, or nullptr when the value is not an object
// or has no such member.
const Json* findMember(const Json& object, std::string_view key);

// The value's own text: a string as it is, 12 as "12", 12.5 as "12.5", 12.0 as
// "12.0", true as "true"; null (and a missing value, nullptr) as "null";
// arrays and objects as their compact JSON text.
QString textualForm(const Json* value);
QString textualForm(const Json& value);

// True for a JSON integer that fits in 64 signed bits.
bool isInteger(const Json& value);

} // namespace tindrel
