#pragma once

// Reads a big node's entries with simdjson's On-Demand parser straight into
// record types: each entry's members go into a FieldTable, and the record's
// own reader (the one that also reads nlohmann values) takes them from there,
// so both paths keep exactly the same rules.

#include "model/record_reading.h"

#include <QByteArray>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace tindrel {

// The members of one entry, pointing into the parser's buffers: valid until
// the walk moves to the next entry.
class FieldTable final : public Members {
public:
    MemberView member(std::string_view key) const override;
    void clear() { m_members.clear(); }
    void add(std::string_view key, const MemberView& value) { m_members.emplace_back(key, value); }

private:
    std::vector<std::pair<std::string_view, MemberView>> m_members;
};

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

private:
    struct Parser;
    std::unique_ptr<Parser> m_parser;
};

} // namespace tindrel
