#pragma once

// Reads a big node's entries with simdjson's On-Demand parser straight into
// record types: each entry's members go into a FieldTable, and the record's
// own reader (the one that also reads nlohmann values) takes them from there,
// so both paths keep exactly the same rules.

#include "model/record_reading.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tindrel {

// Texts that repeat from record to record (types, payment kinds, sellers,
// "null", units) are made once and shared by every record that holds them:
// a big node then holds a fraction of the strings it would otherwise. One slot
// per hash: a lookup costs a hash and one compare, and the cache never grows.
// A slot keeps a text that keeps coming back; unique values (invoice numbers,
// dates) only take slots that nothing repeats in.
class TextCache {
public:
    TextCache();
    ~TextCache();
    QString text(std::string_view utf8);

private:
    static constexpr size_t kLongest = 40;  // longer texts rarely repeat
    static constexpr size_t kSlots = 16384; // a shop's customers, their phones and the like
    struct Slot {
        std::uint64_t hash = 0;
        std::uint8_t size = 0;
        std::uint8_t hits = 0; // how many misses the text outlives
        char bytes[kLongest];
        QString text;
    };
    std::unique_ptr<Slot[]> m_slots;
};

// The members of one entry, pointing into the parser's buffers: valid until
// the walk moves to the next entry.
class FieldTable final : public Members {
public:
    MemberView member(std::string_view key) const override;
    void clear() {
        m_members.clear();
        m_packedSize = 0;
    }
    void add(std::string_view key, MemberView value, size_t packedAt = 0, size_t packedSize = 0) {
        value.texts = &m_texts;
        m_members.push_back({key, value, packedAt, packedSize});
    }

    // Room for `bytes` more of packed texts after those made so far.
    char* packRoom(size_t bytes);
    size_t packedSize() const { return m_packedSize; }
    // Keeps what was written into the room, or drops what was kept since `at`.
    void packed(size_t bytes) { m_packedSize += bytes; }
    void dropPacked(size_t at) { m_packedSize = at; }

private:
    struct Member {
        std::string_view key;
        MemberView value;
        size_t packedAt = 0; // the member's packed texts in m_packed, when it has some
        size_t packedSize = 0;
    };
    std::vector<Member> m_members;
    TextCache m_texts;
    // The packed texts of this entry's arrays of texts (the lines of a sale),
    // unescaped by the parser itself as it goes through them.
    std::unique_ptr<char[]> m_packed;
    size_t m_packedSize = 0;
    size_t m_packedCapacity = 0;
};

// Keep one walker for the pages of one read: it keeps its buffers and shared texts.
class FastNodeWalker {
public:
    FastNodeWalker();
    ~FastNodeWalker();
    FastNodeWalker(const FastNodeWalker&) = delete;
    FastNodeWalker& operator=(const FastNodeWalker&) = delete;

    // An entry: its key, and its members (nullptr when the entry is not an object).
    using Visitor = std::function<void(std::string_view key, const FieldTable* entry)>;

    // Walks the entries of the JSON object in `body` in written order. False
    // when simdjson cannot read the body to its end (not JSON, cut short, a
    // number out of range): the caller then reads it with the tolerant reader,
    // which decides what such a body yields. Entries visited before a false
    // answer must be dropped. The body may grow by the parser's padding.
    bool walk(QByteArray& body, const Visitor& visit);
    // Only the entries' keys, their values skipped: far quicker than walk().
    bool keys(QByteArray& body, const std::function<void(std::string_view key)>& visit);

private:
    struct Parser;
    std::unique_ptr<Parser> m_parser;
};

} // namespace tindrel
