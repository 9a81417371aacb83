#include "model/fast_record_reading.h"

#include <algorithm>
#include <cstring>
#include <simdjson.h>

namespace tindrel {

namespace od = simdjson::ondemand;

TextCache::TextCache()
    : m_slots(std::make_unique<Slot[]>(kSlots)) {}

TextCache::~TextCache() = default;

namespace {

// A word at a time: the texts here are short, and their bytes are read once.
std::uint64_t hashOf(std::string_view utf8) {
    const char* p = utf8.data();
    size_t n = utf8.size();
    std::uint64_t hash = n * 0x9E3779B97F4A7C15ull;
    const auto mix = [&hash](std::uint64_t word) {
        hash = (hash ^ word) * 0xBF58476D1CE4E5B9ull;
        hash ^= hash >> 31;
    };
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, sizeof word);
        mix(word);
    }
    if (n >= 4) {
        std::uint32_t head, tail;
        std::memcpy(&head, p, sizeof head);
        std::memcpy(&tail, p + n - 4, sizeof tail);
        mix((std::uint64_t(head) << 32) | tail);
    } else if (n > 0) {
        mix((std::uint64_t(std::uint8_t(p[0])) << 16) | (std::uint64_t(std::uint8_t(p[n / 2])) << 8) |
            std::uint8_t(p[n - 1]) | (std::uint64_t(n) << 24));
    }
    return hash;
}

} // namespace

QString TextCache::text(std::string_view utf8) {
    if (utf8.size() > kLongest || utf8.empty())
        return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    const std::uint64_t hash = hashOf(utf8);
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
        if (it->key == key) {
            MemberView view = it->value;
            if (it->packedSize > 0)
                view.packedTexts = std::string_view(m_packed.get() + it->packedAt, it->packedSize);
            return view;
        }
    }
    return MemberView();
}

char* FieldTable::packRoom(size_t bytes) {
    if (m_packedCapacity - m_packedSize < bytes) {
        const size_t capacity = std::max(m_packedSize + bytes, m_packedCapacity * 2);
        auto grown = std::make_unique<char[]>(capacity);
        if (m_packedSize > 0)
            std::memcpy(grown.get(), m_packed.get(), m_packedSize);
        m_packed = std::move(grown);
        m_packedCapacity = capacity;
    }
    return m_packed.get() + m_packedSize;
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
    case od::json_type::array:
        return false; // readArray()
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

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// An array keeps its JSON text; an array of texts (a sale's lines) is also
// packed while the parser goes through it, so that its texts, most of a sales
// node's bytes, are unescaped once and by the parser's own fast routine. An
// element that is not a text, or that cannot be unescaped, leaves the array
// unpacked: its reader then decides from the JSON text, as before.
bool readArray(od::value value, MemberView& view, const char* limit, od::parser& parser, od::document& document,
               FieldTable& table, size_t& packedAt, size_t& packedSize) {
    view.kind = Kind::Array;
    const char* open = value.raw_json_token().data();
    const char* first = open + 1;
    while (first < limit && isBlank(*first))
        ++first;
    od::array array;
    if (first == limit || *first != '"')
        return !value.get_array().get(array) && !array.raw_json().get(view.text);
    if (value.get_array().get(array))
        return false;
    const size_t at = table.packedSize();
    *table.packRoom(1) = kPackedTexts;
    table.packed(1);
    bool texts = true;
    for (auto item : array) {
        od::value element;
        if (item.get(element))
            return false;
        if (!texts)
            continue; // the parser skips it
        od::json_type type;
        if (element.type().get(type))
            return false;
        if (type != od::json_type::string) {
            texts = false;
            continue;
        }
        // The token runs from the opening quote to the next one of the
        // array: never shorter than the text it unescapes to.
        const size_t most = element.raw_json_token().size();
        od::raw_json_string raw;
        if (element.get_raw_json_string().get(raw))
            return false;
        char* room = table.packRoom(sizeof(std::uint32_t) + most + simdjson::SIMDJSON_PADDING);
        auto* into = reinterpret_cast<std::uint8_t*>(room + sizeof(std::uint32_t));
        std::string_view text;
        if (parser.unescape(raw, into).get(text)) {
            texts = false;
            continue;
        }
        const auto size = std::uint32_t(text.size());
        std::memcpy(room, &size, sizeof size);
        table.packed(sizeof size + size);
    }
    // Past the array, the parser stands on the token after it.
    const char* after = nullptr;
    if (document.current_location().get(after) || after <= open)
        return false;
    while (isBlank(after[-1]))
        --after;
    view.text = std::string_view(open, size_t(after - open));
    if (texts) {
        packedAt = at;
        packedSize = table.packedSize() - at;
    } else {
        table.dropPacked(at);
    }
    return true;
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
            od::json_type memberType;
            if (memberValue.type().get(memberType))
                return false;
            size_t packedAt = 0;
            size_t packedSize = 0;
            if (memberType == od::json_type::array) {
                if (!readArray(memberValue, view, data + size, p.parser, document, table, packedAt, packedSize))
                    return false;
            } else if (!readMember(memberValue, view, data + size)) {
                return false;
            }
            table.add(name, view, packedAt, packedSize);
        }
        visit(key, &table);
    }
    return true;
}

} // namespace tindrel
