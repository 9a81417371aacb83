#include "model/fast_record_reading.h"

#include <cstring>
#include <simdjson.h>

namespace tindrel {

namespace od = simdjson::ondemand;

TextCache::TextCache()
    : m_slots(std::make_unique<Slot[]>(kSlots)) {}

TextCache::~TextCache() = default;

QString TextCache::text(std::string_view utf8) {
    if (utf8.size() > kLongest || utf8.empty())
        return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    std::uint64_t hash = 14695981039346656037ull; // FNV-1a: texts here are short
    for (const char c : utf8)
        hash = (hash ^ std::uint8_t(c)) * 1099511628211ull;
    Slot& slot = m_slots[(hash ^ (hash >> 32)) % kSlots];
    if (slot.hash == hash && slot.size == utf8.size() && std::memcmp(slot.bytes, utf8.data(), utf8.size()) == 0 &&
        !slot.text.isNull()) {
        if (slot.hits < 8)
            ++slot.hits;
        return slot.text;
    }
    QString made = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    if (slot.hits > 0) {
        --slot.hits; // a text that repeats stays against the occasional newcomer
        return made;
    }
    slot.hash = hash;
    slot.size = std::uint8_t(utf8.size());
    std::memcpy(slot.bytes, utf8.data(), utf8.size());
    slot.text = made;
    return made;
}

MemberView FieldTable::member(std::string_view key) const {
    // The last of repeated keys wins, as when nlohmann reads the entry.
    for (auto it = m_members.rbegin(); it != m_members.rend(); ++it) {
        if (it->first == key)
            return it->second;
    }
    return MemberView();
}

struct FastNodeWalker::Parser {
    od::parser parser;
    od::document document;
    // The bytes keys() indexed last, held so that they cannot change or go: a
    // walk() of the same bytes that follows starts again from that index
    // rather than indexing the page a second time.
    QByteArray indexed;
    FieldTable table;
};

FastNodeWalker::FastNodeWalker()
    : m_parser(std::make_unique<Parser>()) {}

FastNodeWalker::~FastNodeWalker() = default;

namespace {

using Kind = MemberView::Kind;

// False when the value cannot be read; the whole body then goes to the tolerant reader.
// The JSON text of the object starting at `start` (which the parser has
// checked), or empty when it does not end before `limit`.
std::string_view objectText(const char* start, const char* limit) {
    int depth = 0;
    bool inString = false;
    for (const char* p = start; p < limit; ++p) {
        const char c = *p;
        if (inString) {
            if (c == '\\')
                ++p;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            if (--depth == 0)
                return std::string_view(start, size_t(p + 1 - start));
        }
    }
    return {};
}

bool readMember(od::value value, MemberView& view, const char* limit) {
    od::json_type type;
    if (value.type().get(type))
        return false;
    switch (type) {
    case od::json_type::string:
        view.kind = Kind::String;
        return !value.get_string().get(view.text);
    case od::json_type::boolean:
        view.kind = Kind::Bool;
        return !value.get_bool().get(view.flag);
    case od::json_type::null: {
        view.kind = Kind::Null;
        bool isNull = false;
        return !value.is_null().get(isNull) && isNull;
    }
    case od::json_type::array: {
        view.kind = Kind::Array;
        od::array array;
        return !value.get_array().get(array) && !array.raw_json().get(view.text);
    }
    case od::json_type::object: {
        // Objects inside entries are rare (journal entries carry their record):
        // their text is found by matching the braces; the parser skips them.
        view.kind = Kind::Object;
        const std::string_view start = value.raw_json_token();
        view.text = objectText(start.data(), limit);
        return !view.text.empty();
    }
    case od::json_type::number:
        break;
    }
    od::number number;
    if (value.get_number().get(number)) {
        // Integers beyond 64 bits: nlohmann keeps them as decimals.
        view.kind = Kind::Double;
        return !value.get_double().get(view.number);
    }
    switch (number.get_number_type()) {
    case od::number_type::signed_integer:
        view.kind = Kind::Integer;
        view.integer = number.get_int64();
        if (view.integer >= 0) {
            // nlohmann keeps non-negative integers unsigned; the readers treat both alike.
            view.kind = Kind::Unsigned;
            view.unsignedInteger = std::uint64_t(view.integer);
        }
        return true;
    case od::number_type::unsigned_integer:
        view.kind = Kind::Unsigned;
        view.unsignedInteger = number.get_uint64();
        return true;
    case od::number_type::floating_point_number:
        view.kind = Kind::Double;
        view.number = number.get_double();
        return true;
    }
    return false;
}

} // namespace

namespace {

// The body with the parser's padding after it, and the bytes it may read:
// the answer's buffer mostly has the room already, so nothing is copied.
std::pair<const char*, size_t> padded(QByteArray& body) {
    const qsizetype size = body.size();
    if (body.data_ptr().freeSpaceAtEnd() < qsizetype(simdjson::SIMDJSON_PADDING)) {
        QByteArray room;
        room.reserve(size + qsizetype(simdjson::SIMDJSON_PADDING));
        room.append(body.constData(), size);
        body = std::move(room);
    }
    return {body.constData(), size_t(size + body.data_ptr().freeSpaceAtEnd())};
}

} // namespace

bool FastNodeWalker::keys(QByteArray& body, const std::function<void(std::string_view key)>& visit) {
    const auto [data, room] = padded(body);
    Parser& p = *m_parser;
    p.indexed = QByteArray();
    if (p.parser.iterate(data, size_t(body.size()), room).get(p.document))
        return false;
    od::object top;
    if (p.document.get_object().get(top))
        return false;
    for (auto field : top) {
        std::string_view key;
        if (field.unescaped_key().get(key))
            return false;
        visit(key);
    }
    p.indexed = body;
    return true;
}

bool FastNodeWalker::walk(QByteArray& body, const Visitor& visit) {
    const qsizetype size = body.size();
    const auto [data, room] = padded(body);
    Parser& p = *m_parser;
    od::document& document = p.document;
    const bool indexed = p.indexed.constData() == data && p.indexed.size() == size;
    p.indexed = QByteArray();
    if (indexed)
        document.rewind();
    else if (p.parser.iterate(data, size_t(size), room).get(document))
        return false;
    od::object top;
    if (document.get_object().get(top))
        return false;
    FieldTable& table = p.table;
    for (auto field : top) {
        std::string_view key;
        if (field.unescaped_key().get(key))
            return false;
        od::value value;
        if (field.value().get(value))
            return false;
        od::json_type type;
        if (value.type().get(type))
            return false;
        if (type != od::json_type::object) {
            visit(key, nullptr);
            continue;
        }
        od::object entry;
        if (value.get_object().get(entry))
            return false;
        table.clear();
        for (auto member : entry) {
            std::string_view name;
            if (member.unescaped_key().get(name))
                return false;
            od::value memberValue;
            if (member.value().get(memberValue))
                return false;
            MemberView view;
            if (!readMember(memberValue, view, data + size))
                return false;
            table.add(name, view);
        }
        visit(key, &table);
    }
    return true;
}

} // namespace tindrel
