#pragma once
// The database tree: kept in memory for fast reads and in SQLite (WAL) for
// durability. Values are stored in "units": the subtree at depth kUnitDepth
// (a shop's record, e.g. /<shop>/Products/<key>) as one canonical JSON text, and
// plain values above that depth as their own units. A big list is then a row per
// record: a GET concatenates texts, a PATCH of one field rewrites one row.
#include "json_tree.h"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <set>
#include <shared_mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace tcloud {

// Bounds and limit of an ordered read (values compared as queries compare them).
struct OrderedRange {
    std::optional<json> startAt, endAt, equalTo;
    std::optional<int64_t> limitToFirst, limitToLast;
};

// A write failed because the disk (or the database's size cap) is full.
struct StoreFull : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A reader/writer lock where a waiting writer goes before readers that come after it:
// a stream of queries never keeps a write (and its answer) waiting.
class WriterFirstMutex {
public:
    WriterFirstMutex() {
        pthread_rwlockattr_t attr;
        pthread_rwlockattr_init(&attr);
        pthread_rwlockattr_setkind_np(&attr, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
        pthread_rwlock_init(&lock_, &attr);
        pthread_rwlockattr_destroy(&attr);
    }
    ~WriterFirstMutex() { pthread_rwlock_destroy(&lock_); }
    WriterFirstMutex(const WriterFirstMutex&) = delete;
    WriterFirstMutex& operator=(const WriterFirstMutex&) = delete;
    void lock() { pthread_rwlock_wrlock(&lock_); }
    void unlock() { pthread_rwlock_unlock(&lock_); }
    void lock_shared() { pthread_rwlock_rdlock(&lock_); }
    void unlock_shared() { pthread_rwlock_unlock(&lock_); }

private:
    pthread_rwlock_t lock_;
};

class Store {
public:
    static constexpr size_t kUnitDepth = 3;

    explicit Store(const std::string& file);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // Callers hold lock() shared for reads, exclusive for check-and-write sequences.
    WriterFirstMutex& lock() { return mutex_; }

    std::optional<std::string> readText(const Path& path) const;
    json readJson(const Path& path) const; // normalised, null when absent
    // Direct children in key order with their canonical texts; empty for a leaf.
    std::vector<std::pair<std::string, std::string>> children(const Path& path) const;
    // The children whose keys fall in [startAt, endAt], the first `limit` of them, in key
    // order: a page of a big node costs its own size. None for a node stored as one unit.
    std::optional<std::vector<std::pair<std::string, std::string>>> keyRange(const Path& path,
                                                                             const std::optional<std::string>& startAt,
                                                                             const std::optional<std::string>& endAt,
                                                                             std::optional<int64_t> limit) const;
    // The children of path whose value at `child` (the whole child when empty) falls in
    // the range, limited as asked, in key order with their texts. Answered from an ordered
    // index of (value, key) kept per node and order, built at its first use and kept up to
    // date by every write: no child is read or parsed beyond those answered. Nothing when
    // the children are parts of one stored record; callers then sort them themselves.
    std::optional<std::vector<std::pair<std::string, std::string>>> orderedChildren(const Path& path, const Path& child,
                                                                                    const OrderedRange& range) const;
    // The text of an object at path as pieces: punctuation and keys, then a stored
    // record's text shared with the store (kept alive by the piece when a write replaces
    // it). Lets a big answer be sent after the lock is released, without a copy.
    struct Piece {
        std::string glue;
        std::shared_ptr<const std::string> text; // null for the closing glue
    };
    bool pieces(const Path& path, std::vector<Piece>& out) const;
    // True when the value at path is an object (has children).
    bool hasChildren(const Path& path) const;

    // Writes every (path, normalised value) pair; a null value removes. stage() changes
    // memory at once (caller holds lock() exclusive) and returns a ticket; commit() then
    // waits, without the lock, until the write is on disk: writes staged while another
    // commit runs go to disk together, in one transaction. A refused commit throws (for
    // every write it held) and memory is taken back from disk.
    uint64_t stage(const std::vector<std::pair<Path, json>>& writes);
    void commit(uint64_t ticket, bool holdingLock = false);
    // Both at once, for callers that hold lock() exclusive throughout.
    void apply(const std::vector<std::pair<Path, json>>& writes);

    // Stored records that did not parse when loaded (their paths); they are left out
    // so the nodes around them stay readable.
    const std::vector<std::string>& damagedRecords() const { return damaged_; }

    // Caps the database file at this many pages: lets tests see a full disk.
    void capPages(long long pages);

private:
    struct Node {
        std::map<std::string, std::unique_ptr<Node>, KeyLess> kids;
        std::shared_ptr<const std::string> text; // shared with answers being sent
        bool unit = false;
    };

    void load();
    void writeNode(const Node& node, std::string& out) const;
    template <class OnUnit> static void emit(const Node& node, std::string& out, OnUnit& onUnit);
    static size_t textSize(const Node& node);
    const Node* walk(const Path& path, size_t& depthReached) const;
    void set(const Path& path, const json& value);
    void insertValue(Path& path, const json& value);
    void putUnit(const Path& path, std::string text);
    void eraseSubtree(const Path& path);
    void dropUnitAncestors(const Path& path);
    void prune(const Path& path);
    Node* nodeAt(const Path& path, size_t count, bool create);

    struct IndexEntry {
        json value;
        std::string key;
    };
    struct Bound {
        const json* value;
    };
    struct IndexLess {
        using is_transparent = void;
        bool operator()(const IndexEntry& a, const IndexEntry& b) const;
        bool operator()(const IndexEntry& a, const Bound& b) const;
        bool operator()(const Bound& a, const IndexEntry& b) const;
    };
    struct Index {
        Path child;
        std::set<IndexEntry, IndexLess> ordered;
        std::map<std::string, json> valueOf; // key -> its entry's value, to find it again
    };
    // Indexes by node, then by order (the child path joined with '/').
    using IndexMap = std::map<Path, std::map<std::string, Index>>;
    static json orderValue(const std::string& text, const Path& child);
    void indexChild(Index& index, const Node* parent, const std::string& key, const Path& child) const;
    void refreshIndexes(const Path& written);

    struct Op {
        enum Kind { Upsert, DeleteOne, DeleteRange, DeleteAll } kind;
        std::string key;
        std::shared_ptr<const std::string> text;
    };
    struct Failure {
        uint64_t after = 0, upTo = 0; // tickets refused: after < t <= upTo
        std::string message;
        bool full = false;
    };
    void runOps(const std::vector<Op>& ops);

    void exec(const char* sql);
    void step(sqlite3_stmt* stmt);

    mutable WriterFirstMutex mutex_;
    Node root_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* deleteOne_ = nullptr;
    sqlite3_stmt* deleteRange_ = nullptr;
    std::vector<std::string> damaged_;
    // Writes staged but not yet on disk, and the state of the group commit.
    std::mutex pendingMutex_;
    std::condition_variable committed_;
    std::vector<Op> pending_;
    uint64_t lastTicket_ = 0, durable_ = 0;
    bool committing_ = false, reloadNeeded_ = false;
    std::vector<Failure> failures_;
    mutable std::mutex indexMutex_; // readers build indexes under the shared lock
    mutable IndexMap indexes_;
};

} // namespace tcloud
