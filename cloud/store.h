#pragma once
// The database tree: kept in memory for fast reads and in SQLite (WAL) for
// durability. Values are stored in "units": the subtree at depth kUnitDepth
// (a shop's record, e.g. /<shop>/Products/<key>) as one canonical JSON text, and
// plain values above that depth as their own units. A big list is then a row per
// record: a GET concatenates texts, a PATCH of one field rewrites one row.
//
// In memory the tree is immutable: a write builds a new version that shares every
// node it does not change, and readers work on the version they started on without
// any lock. Readers see only versions that are on disk: a write becomes visible when
// its group commit is durable, so nothing a reader was answered can be lost by a crash.
#include "json_tree.h"

#include <atomic>
#include <chrono>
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
#include <string_view>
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
// a stream of readers never keeps a writer waiting.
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
    bool try_lock() { return pthread_rwlock_trywrlock(&lock_) == 0; }
    void unlock() { pthread_rwlock_unlock(&lock_); }
    void lock_shared() { pthread_rwlock_rdlock(&lock_); }
    void unlock_shared() { pthread_rwlock_unlock(&lock_); }

private:
    pthread_rwlock_t lock_;
};

// One node of one version of the tree: a unit (its key and canonical text in one block)
// or an object (its key and its children). Shared between versions, never changed.
struct Node;
void retainNode(const Node* node);
void releaseNode(const Node* node);

class NodeRef {
public:
    NodeRef() = default;
    explicit NodeRef(const Node* adopt)
        : p_(adopt) {} // takes a reference already counted
    NodeRef(const NodeRef& o)
        : p_(o.p_) {
        if (p_)
            retainNode(p_);
    }
    NodeRef(NodeRef&& o) noexcept
        : p_(o.p_) {
        o.p_ = nullptr;
    }
    NodeRef& operator=(NodeRef o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    ~NodeRef() {
        if (p_)
            releaseNode(p_);
    }
    const Node* get() const { return p_; }
    const Node* operator->() const { return p_; }
    const Node& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    const Node* p_ = nullptr;
};

// The in-memory file that keeps the texts of big lists' records, written once per run of
// records and shared by every version holding that run (see Tree::textParts).
class TextFile;
// A read-only mapping of such a file, for sending a part of it.
struct FileView {
    const char* base = nullptr;
    size_t span = 0;
    int fd = -1;
};
FileView viewOf(const TextFile& file);

// A part of a node's text: a short text, or `size` bytes at `offset` of a text file.
struct TextPart {
    std::string text;
    std::shared_ptr<const TextFile> file; // when set, the part is in the file
    size_t offset = 0, size = 0;
    size_t length() const { return file ? size : text.size(); }
};

// One version of the database, read without any lock (it never changes).
class Tree {
public:
    Tree() = default;
    explicit Tree(NodeRef root)
        : root_(std::move(root)) {}

    std::optional<std::string> readText(const Path& path) const;
    json readJson(const Path& path) const; // normalised, null when absent
    // Direct children in key order with their canonical texts; empty for a leaf.
    std::vector<std::pair<std::string, std::string>> children(const Path& path) const;
    // The children whose keys fall in [startAt, endAt], the first `limit` of them (the last
    // ones when fromEnd), in key order: a page of a big node costs its own size. None for a
    // node stored as one unit.
    std::optional<std::vector<std::pair<std::string, std::string>>>
    keyRange(const Path& path, const std::optional<std::string>& startAt, const std::optional<std::string>& endAt,
             std::optional<int64_t> limit, bool fromEnd = false) const;
    // keyRange() forwards as the text of the whole answer ({"key":value,...}), in parts: the
    // runs of a big list's records that the range holds whole are sent from their text file
    // (see textParts), only the runs at its ends are written. Nothing where keyRange() reads
    // no big list of records, or the file cannot be used.
    std::optional<std::vector<TextPart>> keyRangeParts(const Path& path, const std::optional<std::string>& startAt,
                                                       const std::optional<std::string>& endAt,
                                                       std::optional<int64_t> limit) const;
    // The text of the object at path as parts, when it holds a big list: each run of the
    // list's records is written to a text file once, at the first read after it changed, and
    // is sent from there by every later read (a write changes one run; the rest are kept).
    // Nothing when the object holds no big list or the file cannot be used.
    std::optional<std::vector<TextPart>> textParts(const Path& path) const;
    // True when the value at path is an object (has children).
    bool hasChildren(const Path& path) const;
    // The text of an object at path, written a part at a time from this version (which
    // the stream keeps alive): a big answer is sent without a copy of it, whatever
    // writers do meanwhile.
    class Stream {
    public:
        Stream(const Tree& tree, const Path& path);
        // False when there is no object at path (callers then answer it whole).
        bool valid() const { return bool(node_); }
        // The length of the whole text, in bytes.
        size_t size() const;
        // Appends the next part of the text to out until it holds about `most` bytes;
        // false once the text is all written.
        bool fill(std::string& out, size_t most);

    private:
        struct Frame {
            const Node* node;
            size_t chunk = 0, item = 0;
            int64_t next = 0; // arrays: the next index written
            bool array = false, first = true;
        };
        void enter(const Node* node, std::string* out, size_t& counted);
        bool step(std::string* out, size_t& counted);

        NodeRef node_;
        std::vector<Frame> stack_;
        std::string_view text_; // what is left of the record being written
        std::string glue_;
        bool started_ = false;
    };

    const Node* root() const { return root_.get(); }
    const NodeRef& rootRef() const { return root_; }

private:
    NodeRef root_;
};

class Store {
public:
    static constexpr size_t kUnitDepth = 3;

    // checkRecords: parse every stored record at load and leave out those that do not
    // parse (see damagedRecords()); off only for a database known to hold none.
    explicit Store(const std::string& file, bool checkRecords = true);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // Writers hold lock() exclusive for their check-and-write sequences; readers take a
    // snapshot() and need no lock.
    WriterFirstMutex& lock() { return mutex_; }

    // The latest version on disk: what readers are answered from.
    Tree snapshot() const;
    // The latest version staged, on disk or not: what a writer checks its write against
    // (caller holds lock() exclusive).
    const Tree& working() const { return working_; }

    // Shortcuts on working(), for writers.
    std::optional<std::string> readText(const Path& path) const { return working_.readText(path); }
    json readJson(const Path& path) const { return working_.readJson(path); }
    std::vector<std::pair<std::string, std::string>> children(const Path& path) const {
        return working_.children(path);
    }
    bool hasChildren(const Path& path) const { return working_.hasChildren(path); }

    // Ordered reads from the indexes kept per node and order, of (value, key): they follow
    // the version on disk. The children are picked under the indexes' lock, so the index and
    // the version read agree; their texts are written after it is released. A commit brings
    // the indexes up to the version it publishes only when no reader holds that lock (it never
    // waits for one): a reader that finds an index behind brings it up itself.
    class IndexedRead {
    public:
        // The children of path whose value at `child` (the whole child when empty) falls in
        // the range, limited as asked.
        IndexedRead(const Store& store, const Path& path, const Path& child, const OrderedRange& range);
        // The version read.
        const Tree& tree() const { return tree_; }
        // The text of the children picked ({"key":value,...}, in key order). Nothing when no
        // index is kept for them (the children are parts of one stored record, or the index
        // is not built): callers then sort them themselves.
        std::optional<std::string> answer() const;
        // The index had too many changes to follow and was dropped: prepareIndex() builds it again.
        bool dropped() const { return dropped_; }

    private:
        // Picks under the indexes' lock; false when the index is behind the version read and
        // may not be brought up (the lock is held shared).
        bool pick(const Store& store, const Path& path, const std::string& order, const OrderedRange& range,
                  bool mayFollow);

        Tree tree_;
        std::optional<std::vector<NodeRef>> picked_;
        bool dropped_ = false;
    };
    // Builds the index of path's children by `child` when missing, outside any lock the
    // writers wait for (a big list takes a while).
    void prepareIndex(const Path& path, const Path& child) const;

    // Writes every (path, normalised value) pair; a null value removes. stage() builds the
    // new working version at once (caller holds lock() exclusive) and returns a ticket;
    // commit() then waits, without the lock, until the write is on disk and readers see it:
    // writes staged while another commit runs go to disk together, in one transaction. A
    // refused commit throws (for every write it held) and the working version is taken back
    // from disk.
    uint64_t stage(const std::vector<std::pair<Path, json>>& writes);
    void commit(uint64_t ticket, bool holdingLock = false);
    // Both at once, for callers that hold lock() exclusive throughout.
    void apply(const std::vector<std::pair<Path, json>>& writes);
    // The ticket of the last write staged: an answer built from working() waits for it.
    uint64_t lastStaged() const;

    // Stored records that did not parse when loaded (their paths); they are left out
    // so the nodes around them stay readable.
    const std::vector<std::string>& damagedRecords() const { return damaged_; }

    // Caps the database file at this many pages: lets tests see a full disk.
    void capPages(long long pages);
    // Keeps `bytes` of the disk aside in the file at path (call before serving). When the
    // disk is full, a write made only of removals is given that room, so deleting data still
    // works and makes room; the reserve is taken again once the disk has room for it.
    void keepReserve(const std::string& path, long long bytes);

private:
    struct Op {
        enum Kind { Upsert, DeleteOne, DeleteRange, DeleteAll } kind;
        std::string key;
        NodeRef unit;
    };
    struct Failure {
        uint64_t after = 0, upTo = 0; // tickets refused: after < t <= upTo
        std::string message;
        bool full = false;
    };
    class Writer;

    void load();
    void runOps(const std::vector<Op>& ops);
    static bool onlyRemovals(const std::vector<Op>& ops);
    // Gives the reserve's room to the disk; false when none was held. The committing writer only.
    bool releaseReserve();
    void keepReserveHeld();
    void publish(const Tree& version) noexcept;

    void exec(const char* sql);
    void step(sqlite3_stmt* stmt);

    struct IndexEntry {
        json value;
        NodeRef child;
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
        NodeRef node; // the version of the node the index was last brought up to
        std::set<IndexEntry, IndexLess> ordered;
    };
    // Indexes by node, then by order (the child path joined with '/').
    using IndexMap = std::map<Path, std::map<std::string, Index>>;
    static void indexChild(Index& index, const NodeRef& child, bool add);
    static bool followNode(Index& index, const NodeRef& now);

    mutable WriterFirstMutex mutex_; // writers
    Tree working_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* deleteOne_ = nullptr;
    sqlite3_stmt* deleteRange_ = nullptr;
    sqlite3_stmt* begin_ = nullptr;
    sqlite3_stmt* commit_ = nullptr;
    std::vector<std::string> damaged_;
    bool checkRecords_ = true;
    // The room kept aside for deletions on a full disk (changed by the committing writer).
    std::string reservePath_;
    long long reserveBytes_ = 0;
    bool reserveHeld_ = false;
    bool fullSeen_ = false; // a write found the disk full since the log was last copied after a deletion
    std::chrono::steady_clock::time_point nextReserveTry_{};
    // Writes staged but not yet on disk, and the state of the group commit.
    mutable std::mutex pendingMutex_;
    std::condition_variable committed_;
    std::vector<Op> pending_;
    Tree staged_; // the working version after lastTicket_
    uint64_t lastTicket_ = 0, durable_ = 0;
    bool committing_ = false, reloadNeeded_ = false;
    std::vector<Failure> failures_;
    // The version readers see; indexes follow it (they may lag behind it), changed under
    // indexLock_ exclusive.
    mutable std::mutex publishedMutex_;
    Tree published_;
    mutable WriterFirstMutex indexLock_;
    mutable IndexMap indexes_;
};

} // namespace tcloud
