#pragma once
// The database tree: kept in memory for fast reads and in SQLite (WAL) for
// durability. Values are stored in "units": the subtree at depth kUnitDepth
// (a shop's record, e.g. /<shop>/Products/<key>) as one canonical JSON text, and
// plain values above that depth as their own units. A big list is then a row per
// record: a GET concatenates texts, a PATCH of one field rewrites one row.
#include "json_tree.h"

#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace tcloud {

// A write failed because the disk (or the database's size cap) is full.
struct StoreFull : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Store {
public:
    static constexpr size_t kUnitDepth = 3;

    explicit Store(const std::string& file);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // Callers hold lock() shared for reads, exclusive for check-and-write sequences.
    std::shared_mutex& lock() { return mutex_; }

    std::optional<std::string> readText(const Path& path) const;
    json readJson(const Path& path) const; // normalised, null when absent
    // Direct children in key order with their canonical texts; empty for a leaf.
    std::vector<std::pair<std::string, std::string>> children(const Path& path) const;
    // True when the value at path is an object (has children).
    bool hasChildren(const Path& path) const;

    // Writes every (path, normalised value) pair in one transaction; a null value
    // removes. Nothing is visible or kept unless all succeed.
    void apply(const std::vector<std::pair<Path, json>>& writes);

    // Stored records that did not parse when loaded (their paths); they are left out
    // so the nodes around them stay readable.
    const std::vector<std::string>& damagedRecords() const { return damaged_; }

    // Caps the database file at this many pages: lets tests see a full disk.
    void capPages(long long pages);

private:
    struct Node {
        std::map<std::string, std::unique_ptr<Node>, KeyLess> kids;
        std::string text;
        bool unit = false;
    };

    void load();
    void writeNode(const Node& node, std::string& out) const;
    static size_t textSize(const Node& node);
    const Node* walk(const Path& path, size_t& depthReached) const;
    void set(const Path& path, const json& value);
    void insertValue(Path& path, const json& value);
    void putUnit(const Path& path, std::string text);
    void eraseSubtree(const Path& path);
    void dropUnitAncestors(const Path& path);
    void prune(const Path& path);
    Node* nodeAt(const Path& path, size_t count, bool create);

    void exec(const char* sql);
    void step(sqlite3_stmt* stmt);

    mutable std::shared_mutex mutex_;
    Node root_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* deleteOne_ = nullptr;
    sqlite3_stmt* deleteRange_ = nullptr;
    std::vector<std::string> damaged_;
};

} // namespace tcloud
