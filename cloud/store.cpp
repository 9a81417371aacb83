#include "store.h"

#include "disk_space.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <deque>
#include <fcntl.h>
#include <iostream>
#include <new>
#include <simdjson.h>
#include <sqlite3.h>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tcloud {

// ---------------------------------------------------------------------------------------
// Nodes: a unit keeps its key and text in one block; an object keeps its children in
// chunks of at most kChunkMax, in key order. A write copies the chunk it changes and the
// list of chunk pointers, never the children themselves, so versions share the rest.

// The texts of big lists' records, a run (a chunk) at a time, in a file without a name beside
// the database (in memory when the disk cannot take one): the kernel sends it to a socket as it
// sends any file. Each run is written once and never changed: a version that shares the chunk
// shares its text, a write makes a new chunk, whose text is written at the end of the file when
// first read. A file whose runs are mostly gone is left for a new one; it goes with its last run.
namespace {
std::mutex textDirMutex;
std::string textDir; // where the database lies
// Texts stay off a disk with less room than this: the database's own writes come first.
constexpr long long kDiskLeftFree = (long long)(2) << 30;
} // namespace

class TextFile {
public:
    // Nothing when the system offers no such file.
    static std::shared_ptr<TextFile> open() {
        std::string dir;
        {
            std::lock_guard guard(textDirMutex);
            dir = textDir;
        }
        int fd = -1;
        if (!dir.empty() && disk::freeBytes(dir) >= kDiskLeftFree)
            fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd < 0)
            dir.clear(), fd = ::memfd_create("tindrel-cloud-texts", MFD_CLOEXEC);
        if (fd < 0)
            return nullptr;
        void* base = ::mmap(nullptr, kSpan, PROT_READ, MAP_SHARED | MAP_NORESERVE, fd, 0);
        if (base == MAP_FAILED) {
            ::close(fd);
            return nullptr;
        }
        return std::shared_ptr<TextFile>(new TextFile(fd, static_cast<const char*>(base), dir));
    }
    ~TextFile() {
        ::munmap(const_cast<char*>(base_), kSpan);
        ::close(fd_);
    }
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

    // Where text was written, or nothing (the file is full or the system refused).
    std::optional<size_t> append(std::string_view text) {
        const size_t at = used_.fetch_add(text.size());
        // On a disk, the room left is looked at every so often as the file grows.
        const bool check = !dir_.empty() && (at == 0 || at / kCheckEvery != (at + text.size()) / kCheckEvery);
        if (at + text.size() > kSpan || (check && disk::freeBytes(dir_) < kDiskLeftFree)) {
            dead_ += text.size();
            return std::nullopt;
        }
        for (size_t done = 0; done < text.size();) {
            ssize_t n = ::pwrite(fd_, text.data() + done, text.size() - done, off_t(at + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                dead_ += text.size();
                return std::nullopt;
            }
            done += size_t(n);
        }
        return at;
    }
    void gone(size_t bytes) { dead_ += bytes; }
    // Mostly runs no chunk holds any more: time for a new file.
    bool wasteful() const {
        const size_t used = used_.load(), dead = dead_.load();
        return used >= kSpan / 2 || (used >= kRenewFrom && dead * 2 > used);
    }
    std::atomic<bool> retired{false}; // runs in it are written again into the current file
    FileView view() const { return {base_, kSpan, fd_}; }

private:
    static constexpr size_t kSpan = size_t(64) << 30; // address space only
    static constexpr size_t kRenewFrom = size_t(256) << 20;
    static constexpr size_t kCheckEvery = size_t(64) << 20;
    TextFile(int fd, const char* base, std::string dir)
        : fd_(fd)
        , base_(base)
        , dir_(std::move(dir)) {}
    int fd_;
    const char* base_;
    const std::string dir_; // the disk's, or empty for a file in memory
    std::atomic<size_t> used_{0}, dead_{0};
};

FileView viewOf(const TextFile& file) {
    return file.view();
}

namespace {
constexpr size_t kChunkMax = 64;
constexpr size_t kChunkBuilt = 48; // room to grow before a chunk splits

// A chunk's text in a text file: each child as ,"key":value (the first one's comma is
// left out when sent).
struct ChunkText {
    std::shared_ptr<TextFile> file;
    size_t offset = 0, size = 0;
    ChunkText(std::shared_ptr<TextFile> f, size_t o, size_t s)
        : file(std::move(f))
        , offset(o)
        , size(s) {}
    ~ChunkText() { file->gone(size); }
    ChunkText(const ChunkText&) = delete;
    ChunkText& operator=(const ChunkText&) = delete;
};

struct Chunk {
    std::vector<NodeRef> items;
    mutable std::shared_ptr<const ChunkText> text; // written once read; guarded by textMutex
    Chunk() = default;
    Chunk(const Chunk& other) // a copy is about to change: its text is its own
        : items(other.items) {}
    Chunk& operator=(const Chunk&) = delete;
};

std::mutex textMutex;                  // chunks' texts and the current file
std::shared_ptr<TextFile> currentFile; // where new texts go
bool noTextFile = false;               // the system offers none: texts are not kept
// Lists from this many children have their texts kept; smaller ones are written each time.
constexpr size_t kKeptFrom = 256;
using ChunkRef = std::shared_ptr<const Chunk>;

struct Kids {
    std::vector<ChunkRef> chunks;
    size_t count = 0;
};
} // namespace

struct Node {
    mutable std::atomic<uint32_t> refs{1};
    uint32_t keySize = 0;
    size_t textSize = 0;
    Kids* kids = nullptr; // null for a unit
    char data[];          // the key, then a unit's text

    std::string_view key() const { return {data, keySize}; }
    std::string_view text() const { return {data + keySize, textSize}; }
    bool unit() const { return kids == nullptr; }
};

void retainNode(const Node* node) {
    node->refs.fetch_add(1, std::memory_order_relaxed);
}

void releaseNode(const Node* node) {
    if (node->refs.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    Node* n = const_cast<Node*>(node);
    delete n->kids;
    n->~Node();
    ::operator delete(static_cast<void*>(n));
}

namespace {

NodeRef share(const Node* n) {
    if (n)
        retainNode(n);
    return NodeRef(n);
}

Node* allocate(std::string_view key, size_t textSize) {
    if (key.size() > UINT32_MAX)
        throw std::length_error("key too long");
    void* block = ::operator new(sizeof(Node) + key.size() + textSize);
    Node* n = new (block) Node();
    n->keySize = uint32_t(key.size());
    n->textSize = textSize;
    std::copy(key.begin(), key.end(), n->data);
    return n;
}

NodeRef makeUnit(std::string_view key, std::string_view text) {
    Node* n = allocate(key, text.size());
    std::copy(text.begin(), text.end(), n->data + key.size());
    return NodeRef(n);
}

// An object from children sorted by key; nothing when there are none.
NodeRef makeObject(std::string_view key, std::vector<NodeRef> sorted) {
    if (sorted.empty())
        return {};
    auto kids = std::make_unique<Kids>();
    kids->count = sorted.size();
    for (size_t i = 0; i < sorted.size(); i += kChunkBuilt) {
        auto c = std::make_shared<Chunk>();
        size_t end = std::min(sorted.size(), i + kChunkBuilt);
        c->items.assign(std::make_move_iterator(sorted.begin() + long(i)),
                        std::make_move_iterator(sorted.begin() + long(end)));
        kids->chunks.push_back(std::move(c));
    }
    Node* n = allocate(key, 0);
    n->kids = kids.release();
    return NodeRef(n);
}

bool keyLess(std::string_view a, std::string_view b) {
    return KeyLess()(a, b);
}

template <class F> void forEachKid(const Node& n, F&& f) {
    for (const auto& c : n.kids->chunks)
        for (const NodeRef& kid : c->items)
            f(kid);
}

const NodeRef* findKid(const Node& n, std::string_view key) {
    const auto& chunks = n.kids->chunks;
    auto c = std::lower_bound(chunks.begin(), chunks.end(), key, [](const ChunkRef& ch, std::string_view k) {
        return keyLess(ch->items.back()->key(), k);
    });
    if (c == chunks.end())
        return nullptr;
    const auto& items = (*c)->items;
    auto it = std::lower_bound(items.begin(), items.end(), key,
                               [](const NodeRef& kid, std::string_view k) { return keyLess(kid->key(), k); });
    if (it == items.end() || (*it)->key() != key)
        return nullptr;
    return &*it;
}

// The object `n` (or an empty one) with its child `key` replaced by `kid` (removed when
// null). Nothing when no child is left.
NodeRef withKid(const Node* n, std::string_view ownKey, std::string_view key, NodeRef kid) {
    auto kids = std::make_unique<Kids>();
    if (n)
        *kids = *n->kids;
    auto& chunks = kids->chunks;
    auto c = std::lower_bound(chunks.begin(), chunks.end(), key, [](const ChunkRef& ch, std::string_view k) {
        return keyLess(ch->items.back()->key(), k);
    });
    if (c == chunks.end()) {
        if (!kid) // nothing there to remove
            return share(n);
        if (chunks.empty() || chunks.back()->items.size() >= kChunkMax) {
            chunks.push_back(std::make_shared<Chunk>());
        } else {
            chunks.back() = std::make_shared<Chunk>(*chunks.back());
        }
        c = chunks.end() - 1;
    } else {
        *c = std::make_shared<Chunk>(**c);
    }
    auto& items = const_cast<Chunk&>(**c).items;
    auto it = std::lower_bound(items.begin(), items.end(), key,
                               [](const NodeRef& k, std::string_view want) { return keyLess(k->key(), want); });
    bool found = it != items.end() && (*it)->key() == key;
    if (found && kid) {
        *it = std::move(kid);
    } else if (found) {
        items.erase(it);
        --kids->count;
        if (items.empty())
            chunks.erase(c);
    } else if (kid) {
        items.insert(it, std::move(kid));
        ++kids->count;
        if (items.size() > kChunkMax) {
            auto upper = std::make_shared<Chunk>();
            upper->items.assign(std::make_move_iterator(items.begin() + long(items.size() / 2)),
                                std::make_move_iterator(items.end()));
            items.resize(items.size() / 2);
            chunks.insert(c + 1, std::move(upper));
        }
    } else {
        return share(n);
    }
    if (kids->count == 0)
        return {};
    Node* out = allocate(ownKey, 0);
    out->kids = kids.release();
    return NodeRef(out);
}

// Objects whose keys are dense small integers read back as arrays.
bool readsAsArray(const Node& n) {
    int64_t maxIndex = -1;
    for (const auto& c : n.kids->chunks)
        for (const NodeRef& kid : c->items) {
            int64_t i;
            if (!integerKey(kid->key(), &i) || i < 0)
                return false;
            maxIndex = std::max(maxIndex, i);
        }
    return n.kids->count && maxIndex < 2 * int64_t(n.kids->count);
}

template <class OnUnit> void emit(const Node& node, std::string& out, OnUnit& onUnit) {
    if (node.unit()) {
        onUnit(node);
        return;
    }
    if (readsAsArray(node)) {
        out += '[';
        int64_t next = 0;
        forEachKid(node, [&](const NodeRef& kid) {
            int64_t n;
            integerKey(kid->key(), &n);
            for (; next < n; ++next)
                out += next ? ",null" : "null";
            if (next)
                out += ',';
            emit(*kid, out, onUnit);
            next = n + 1;
        });
        out += ']';
        return;
    }
    out += '{';
    bool first = true;
    forEachKid(node, [&](const NodeRef& kid) {
        if (!first)
            out += ',';
        first = false;
        writeString(kid->key(), out);
        out += ':';
        emit(*kid, out, onUnit);
    });
    out += '}';
}

size_t textSize(const Node& node) {
    if (node.unit())
        return node.textSize;
    size_t n = 2;
    forEachKid(node, [&](const NodeRef& kid) { n += kid->keySize + 4 + textSize(*kid); });
    return n;
}

void writeNode(const Node& node, std::string& out) {
    auto onUnit = [&out](const Node& unit) { out += unit.text(); };
    emit(node, out, onUnit);
}

std::string textOf(const Node& node) {
    if (node.unit())
        return std::string(node.text());
    std::string out;
    out.reserve(textSize(node) + 16); // one allocation for a big list
    writeNode(node, out);
    return out;
}

// The node at path, or the unit holding it (depth tells how far the walk went).
const Node* walk(const Node* root, const Path& path, size_t& depth) {
    const Node* cur = root;
    depth = 0;
    if (!cur)
        return nullptr;
    while (depth < path.size() && !cur->unit()) {
        const NodeRef* kid = findKid(*cur, path[depth]);
        if (!kid)
            return nullptr;
        cur = kid->get();
        ++depth;
    }
    return cur;
}

// The object at exactly path, or null.
const Node* objectAt(const Node* root, const Path& path) {
    size_t depth;
    const Node* n = walk(root, path, depth);
    return n && !n->unit() && depth == path.size() ? n : nullptr;
}

[[noreturn]] void fail(sqlite3* db, const char* what) {
    std::string message = std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "no database");
    if (db && (sqlite3_errcode(db) & 0xff) == SQLITE_FULL)
        throw StoreFull(message);
    throw std::runtime_error(message);
}

Path splitStored(const std::string& path) {
    Path out;
    size_t start = 1;
    while (start <= path.size() && !path.empty()) {
        size_t p = path.find('/', start);
        out.push_back(path.substr(start, p == std::string::npos ? std::string::npos : p - start));
        if (p == std::string::npos)
            break;
        start = p + 1;
    }
    return out;
}

bool pathLess(const Path& a, const Path& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), KeyLess());
}

// The node for the stored rows [lo, hi), which all start with the first `depth` segments.
// Runs work(from, to) over [0, count) in parts, one thread per core.
template <class Work> void forEachInParallel(size_t count, Work work, size_t leastPerThread = 1024) {
    const size_t threads = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 16);
    const size_t part = (count + threads - 1) / threads;
    if (threads == 1 || count <= leastPerThread) {
        work(size_t(0), count);
        return;
    }
    std::vector<std::thread> running;
    for (size_t from = 0; from < count; from += part)
        running.emplace_back([&work, from, to = std::min(count, from + part)] { work(from, to); });
    for (auto& t : running)
        t.join();
}

// Sorts v on every core: parts sorted each in a thread (a part already in order is only
// checked), then merged in pairs. Rows read back from the database come nearly in order.
template <class T, class Less> void sortInParallel(std::vector<T>& v, Less less) {
    const size_t threads = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 16);
    if (threads == 1 || v.size() < 4096) {
        std::sort(v.begin(), v.end(), less);
        return;
    }
    std::vector<size_t> bounds;
    for (size_t i = 0; i < threads; ++i)
        bounds.push_back(v.size() * i / threads);
    bounds.push_back(v.size());
    auto at = [&v](size_t i) { return v.begin() + std::ptrdiff_t(i); };
    forEachInParallel(
        threads,
        [&](size_t from, size_t to) {
            for (size_t part = from; part < to; ++part)
                if (!std::is_sorted(at(bounds[part]), at(bounds[part + 1]), less))
                    std::sort(at(bounds[part]), at(bounds[part + 1]), less);
        },
        1);
    while (bounds.size() > 2) {
        std::vector<size_t> merged;
        for (size_t i = 0; i + 2 < bounds.size(); i += 2)
            merged.push_back(bounds[i]);
        if (bounds.size() % 2 == 0)
            merged.push_back(bounds[bounds.size() - 2]);
        const size_t pairs = (bounds.size() - 1) / 2;
        forEachInParallel(
            pairs,
            [&](size_t from, size_t to) {
                for (size_t pair = from; pair < to; ++pair) {
                    auto first = at(bounds[2 * pair]), middle = at(bounds[2 * pair + 1]),
                         last = at(bounds[2 * pair + 2]);
                    if (middle != last && first != middle && less(*middle, *(middle - 1)))
                        std::inplace_merge(first, middle, last, less);
                }
            },
            1);
        merged.push_back(v.size());
        bounds = std::move(merged);
    }
}

// Whether a stored text is one well-formed JSON value. The fast parser decides what it
// accepts; what it refuses (rare: damage, or forms it does not take, such as huge
// exponents) is judged by the parser the rest of the server uses.
class RecordChecker {
public:
    bool wellFormed(std::string_view text) {
        simdjson::dom::element ignored;
        if (!parser_.parse(text.data(), text.size(), true).get(ignored))
            return true;
        return json::accept(text);
    }

private:
    simdjson::dom::parser parser_;
};

NodeRef buildLoaded(std::vector<std::pair<Path, NodeRef>>& rows, size_t lo, size_t hi, size_t depth,
                    std::string_view key) {
    for (size_t i = lo; i < hi; ++i)
        if (rows[i].first.size() == depth) // a unit hides anything stored below it
            return rows[i].second;
    std::vector<NodeRef> kids;
    for (size_t i = lo; i < hi;) {
        size_t j = i + 1;
        while (j < hi && rows[j].first[depth] == rows[i].first[depth])
            ++j;
        if (NodeRef kid = buildLoaded(rows, i, j, depth + 1, rows[i].first[depth]))
            kids.push_back(std::move(kid));
        i = j;
    }
    return makeObject(key, std::move(kids));
}

} // namespace

// ---------------------------------------------------------------------------------------
// Reading one version.

std::optional<std::string> Tree::readText(const Path& path) const {
    size_t depth;
    const Node* n = walk(root(), path, depth);
    if (!n)
        return std::nullopt;
    if (n->unit() && depth < path.size()) {
        json v = normalize(json::parse(n->text()), 0);
        const json* cur = &v;
        for (size_t i = depth; i < path.size(); ++i) {
            if (!cur->is_object())
                return std::nullopt;
            auto it = cur->find(path[i]);
            if (it == cur->end())
                return std::nullopt;
            cur = &*it;
        }
        return canonical(*cur);
    }
    return textOf(*n);
}

json Tree::readJson(const Path& path) const {
    auto text = readText(path);
    if (!text)
        return json();
    return normalize(json::parse(*text), 0);
}

std::vector<std::pair<std::string, std::string>> Tree::children(const Path& path) const {
    std::vector<std::pair<std::string, std::string>> out;
    size_t depth;
    const Node* n = walk(root(), path, depth);
    if (!n)
        return out;
    if (!n->unit()) {
        out.reserve(n->kids->count);
        forEachKid(*n, [&](const NodeRef& kid) { out.emplace_back(std::string(kid->key()), textOf(*kid)); });
        return out;
    }
    json v = readJson(path);
    if (!v.is_object())
        return out;
    std::vector<std::string> keys;
    for (auto it = v.begin(); it != v.end(); ++it)
        keys.push_back(it.key());
    std::sort(keys.begin(), keys.end(), KeyLess());
    for (const auto& k : keys)
        out.emplace_back(k, canonical(v[k]));
    return out;
}

std::optional<std::vector<std::pair<std::string, std::string>>>
Tree::keyRange(const Path& path, const std::optional<std::string>& startAt, const std::optional<std::string>& endAt,
               std::optional<int64_t> limit, bool fromEnd) const {
    std::vector<std::pair<std::string, std::string>> out;
    size_t depth;
    const Node* n = walk(root(), path, depth);
    if (!n)
        return out;
    if (n->unit())
        return std::nullopt;
    const auto& chunks = n->kids->chunks;
    // The first chunk that may hold a key at or after k: every chunk before it ends before k.
    auto chunkFor = [&chunks](std::string_view k) {
        return std::lower_bound(chunks.begin(), chunks.end(), k, [](const ChunkRef& ch, std::string_view key) {
            return keyLess(ch->items.back()->key(), key);
        });
    };
    if (fromEnd) {
        // From the last key at or before endAt, backwards: the chunks after endAt's are not read.
        auto c = endAt ? chunkFor(*endAt) : chunks.end();
        if (c == chunks.end() && !chunks.empty())
            --c;
        std::vector<const Node*> picked;
        for (bool more = !chunks.empty(); more;) {
            const auto& items = (*c)->items;
            for (auto it = items.rbegin(); it != items.rend(); ++it) {
                const Node* kid = it->get();
                if (endAt && keyLess(*endAt, kid->key()))
                    continue;
                if ((startAt && keyLess(kid->key(), *startAt)) || (limit && int64_t(picked.size()) >= *limit)) {
                    more = false;
                    break;
                }
                picked.push_back(kid);
            }
            if (c == chunks.begin())
                more = false;
            else if (more)
                --c;
        }
        out.reserve(picked.size());
        for (auto it = picked.rbegin(); it != picked.rend(); ++it)
            out.emplace_back(std::string((*it)->key()), textOf(**it));
        return out;
    }
    auto c = startAt ? chunkFor(*startAt) : chunks.begin();
    for (; c != chunks.end(); ++c) {
        for (const NodeRef& kid : (*c)->items) {
            if (limit && int64_t(out.size()) >= *limit)
                return out;
            if (startAt && keyLess(kid->key(), *startAt))
                continue;
            if (endAt && keyLess(*endAt, kid->key()))
                return out;
            out.emplace_back(std::string(kid->key()), textOf(*kid));
        }
    }
    return out;
}

bool Tree::hasChildren(const Path& path) const {
    size_t depth;
    const Node* n = walk(root(), path, depth);
    if (!n)
        return false;
    if (!n->unit())
        return true;
    return readJson(path).is_object();
}

namespace {

// The texts of chunks in the current file; those that have none yet (or have one in a
// retired file) are written there, many at a time: the file then holds big runs, which the
// kernel sends with less work. False when no file can take them.
bool chunkTexts(const std::vector<ChunkRef>& chunks, std::vector<std::shared_ptr<const ChunkText>>& texts) {
    texts.assign(chunks.size(), nullptr);
    std::vector<size_t> missing;
    std::shared_ptr<TextFile> file;
    {
        std::lock_guard guard(textMutex);
        for (size_t i = 0; i < chunks.size(); ++i) {
            const auto& text = chunks[i]->text;
            if (text && !text->file->retired)
                texts[i] = text;
            else
                missing.push_back(i);
        }
        if (missing.empty())
            return true;
        if (noTextFile)
            return false;
        if (currentFile && currentFile->wasteful()) {
            currentFile->retired = true;
            currentFile.reset();
        }
        if (!currentFile) {
            currentFile = TextFile::open();
            noTextFile = !currentFile;
            if (noTextFile) {
                std::cerr << "tindrel-cloud: database: no file for texts; big reads are written each time\n";
                return false;
            }
        }
        file = currentFile;
    }
    // Written outside the lock: two readers may both write a chunk's text, the first one kept.
    constexpr size_t kBatch = size_t(8) << 20;
    std::string batch;
    struct Pending {
        size_t index, start, size;
    };
    std::vector<Pending> pending;
    std::vector<std::shared_ptr<const ChunkText>> made(chunks.size());
    auto flush = [&] {
        if (batch.empty())
            return true;
        auto at = file->append(batch);
        if (!at)
            return false;
        for (const Pending& p : pending)
            made[p.index] = std::make_shared<const ChunkText>(file, *at + p.start, p.size);
        batch.clear();
        pending.clear();
        return true;
    };
    for (size_t i : missing) {
        const size_t start = batch.size();
        for (const NodeRef& kid : chunks[i]->items) {
            batch += ',';
            writeString(kid->key(), batch);
            batch += ':';
            writeNode(*kid, batch);
        }
        pending.push_back({i, start, batch.size() - start});
        if (batch.size() >= kBatch && !flush())
            return false;
    }
    if (!flush())
        return false;
    std::lock_guard guard(textMutex);
    for (size_t i : missing) {
        const auto& text = chunks[i]->text;
        if (text && !text->file->retired) {
            texts[i] = text; // ours is dropped, its room counted as gone
        } else {
            chunks[i]->text = made[i];
            texts[i] = made[i];
        }
    }
    return true;
}

void addText(std::vector<TextPart>& parts, std::string_view text) {
    if (parts.empty() || parts.back().file)
        parts.emplace_back();
    parts.back().text += text;
}

// Appends node's text (node at `depth`) to parts; false when a text file failed. `kept` tells
// whether any part comes from a file.
bool addParts(const Node& node, size_t depth, std::vector<TextPart>& parts, bool& kept) {
    if (node.unit() || readsAsArray(node) || depth + 1 > Store::kUnitDepth ||
        (depth + 1 == Store::kUnitDepth && node.kids->count < kKeptFrom)) {
        addText(parts, textOf(node));
        return true;
    }
    addText(parts, "{");
    if (depth + 1 == Store::kUnitDepth) {
        // The children are records: their texts, a chunk at a time, from the file.
        std::vector<std::shared_ptr<const ChunkText>> texts;
        if (!chunkTexts(node.kids->chunks, texts))
            return false;
        bool first = true;
        for (const auto& text : texts) {
            const size_t skip = first ? 1 : 0; // no comma before the first child
            first = false;
            const size_t offset = text->offset + skip, size = text->size - skip;
            TextPart& last = parts.back();
            if (last.file == text->file && last.offset + last.size == offset) {
                last.size += size; // runs written one after the other are sent as one
            } else {
                TextPart part;
                part.file = text->file;
                part.offset = offset;
                part.size = size;
                parts.push_back(std::move(part));
            }
        }
        kept = true;
    } else {
        bool first = true;
        std::string glue;
        for (const auto& c : node.kids->chunks)
            for (const NodeRef& kid : c->items) {
                glue.clear();
                if (!first)
                    glue += ',';
                first = false;
                writeString(kid->key(), glue);
                glue += ':';
                addText(parts, glue);
                if (!addParts(*kid, depth + 1, parts, kept))
                    return false;
            }
    }
    addText(parts, "}");
    return true;
}

} // namespace

std::optional<std::vector<TextPart>> Tree::textParts(const Path& path) const {
    const Node* n = objectAt(root(), path);
    if (!n)
        return std::nullopt;
    std::vector<TextPart> parts;
    bool kept = false;
    if (!addParts(*n, path.size(), parts, kept) || !kept)
        return std::nullopt;
    return parts;
}

std::optional<std::vector<TextPart>> Tree::keyRangeParts(const Path& path, const std::optional<std::string>& startAt,
                                                         const std::optional<std::string>& endAt,
                                                         std::optional<int64_t> limit) const {
    const Node* n = objectAt(root(), path);
    if (!n || path.size() + 1 != Store::kUnitDepth || n->kids->count < kKeptFrom)
        return std::nullopt;
    const auto& chunks = n->kids->chunks;
    // The items picked in each chunk, [from, to), as keyRange() picks them.
    struct Run {
        size_t chunk, from, to;
    };
    std::vector<Run> runs;
    auto c = startAt ? std::lower_bound(chunks.begin(), chunks.end(), std::string_view(*startAt),
                                        [](const ChunkRef& ch, std::string_view key) {
                                            return keyLess(ch->items.back()->key(), key);
                                        })
                     : chunks.begin();
    int64_t picked = 0;
    for (bool more = true; more && c != chunks.end(); ++c) {
        const auto& items = (*c)->items;
        size_t from = 0;
        while (from < items.size() && startAt && keyLess(items[from]->key(), *startAt))
            ++from;
        size_t to = from;
        while (to < items.size()) {
            if ((limit && picked >= *limit) || (endAt && keyLess(*endAt, items[to]->key()))) {
                more = false;
                break;
            }
            ++to;
            ++picked;
        }
        if (to > from)
            runs.push_back({size_t(c - chunks.begin()), from, to});
    }
    std::vector<ChunkRef> whole;
    for (const Run& run : runs)
        if (run.from == 0 && run.to == chunks[run.chunk]->items.size())
            whole.push_back(chunks[run.chunk]);
    if (whole.empty())
        return std::nullopt; // nothing to send from a file: written as keyRange() writes it
    std::vector<std::shared_ptr<const ChunkText>> texts;
    if (!chunkTexts(whole, texts))
        return std::nullopt;
    std::vector<TextPart> parts;
    addText(parts, "{");
    bool first = true;
    size_t next = 0;
    std::string glue;
    for (const Run& run : runs) {
        const auto& items = chunks[run.chunk]->items;
        if (run.from == 0 && run.to == items.size()) {
            const ChunkText& text = *texts[next++];
            const size_t skip = first ? 1 : 0; // no comma before the first child
            TextPart part;
            part.file = text.file;
            part.offset = text.offset + skip;
            part.size = text.size - skip;
            parts.push_back(std::move(part));
        } else {
            glue.clear();
            for (size_t i = run.from; i < run.to; ++i) {
                if (!first || i > run.from)
                    glue += ',';
                writeString(items[i]->key(), glue);
                glue += ':';
                writeNode(*items[i], glue);
            }
            addText(parts, glue);
        }
        first = false;
    }
    addText(parts, "}");
    return parts;
}

Tree::Stream::Stream(const Tree& tree, const Path& path) {
    size_t depth;
    const Node* n = walk(tree.root(), path, depth);
    if (n && !n->unit())
        node_ = share(n);
}

// Opens a node: a record is written whole, an object gets its opening mark and a frame.
void Tree::Stream::enter(const Node* node, std::string* out, size_t& counted) {
    if (node->unit()) {
        if (out)
            text_ = node->text();
        else
            counted += node->textSize;
        return;
    }
    Frame f{node};
    f.array = readsAsArray(*node);
    if (out)
        *out += f.array ? '[' : '{';
    ++counted;
    stack_.push_back(f);
}

// Writes the glue before the next child and opens it, or closes the innermost object.
bool Tree::Stream::step(std::string* out, size_t& counted) {
    if (!started_) {
        started_ = true;
        enter(node_.get(), out, counted);
        return true;
    }
    if (stack_.empty())
        return false;
    Frame& f = stack_.back();
    const auto& chunks = f.node->kids->chunks;
    if (f.chunk == chunks.size()) {
        if (out)
            *out += f.array ? ']' : '}';
        ++counted;
        stack_.pop_back();
        return true;
    }
    const Node* kid = chunks[f.chunk]->items[f.item].get();
    if (++f.item == chunks[f.chunk]->items.size())
        f.item = 0, ++f.chunk;
    std::string& glue = glue_;
    glue.clear();
    if (f.array) {
        int64_t n;
        integerKey(kid->key(), &n);
        for (; f.next < n; ++f.next)
            glue += f.next ? ",null" : "null";
        if (f.next)
            glue += ',';
        f.next = n + 1;
    } else {
        if (!f.first)
            glue += ',';
        f.first = false;
        writeString(kid->key(), glue);
        glue += ':';
    }
    counted += glue.size();
    if (out)
        *out += glue;
    enter(kid, out, counted); // may add a frame: f is not used after this
    return true;
}

size_t Tree::Stream::size() const {
    if (!node_)
        return 0;
    Stream dry(*this);
    dry.stack_.clear();
    dry.started_ = false;
    dry.text_ = {};
    size_t counted = 0;
    while (dry.step(nullptr, counted)) {
    }
    return counted;
}

bool Tree::Stream::fill(std::string& out, size_t most) {
    size_t counted = 0;
    while (out.size() < most) {
        if (!text_.empty()) {
            size_t n = std::min(most - out.size(), text_.size());
            out.append(text_.substr(0, n));
            text_.remove_prefix(n);
            continue;
        }
        if (!node_ || !step(&out, counted))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// Building a new version: the nodes along each written path are copied, the rest shared.

class Store::Writer {
public:
    explicit Writer(std::vector<Op>& ops)
        : ops_(ops) {}

    NodeRef write(const NodeRef& root, const Path& path, const json& value) {
        Path at;
        return update(root.get(), "", path, 0, value, at);
    }

private:
    std::vector<Op>& ops_;

    NodeRef build(std::string_view key, const json& value, Path& at) {
        if (at.size() >= kUnitDepth || !value.is_object()) {
            NodeRef unit = makeUnit(key, canonical(value));
            ops_.push_back({Op::Upsert, joinPath(at), unit});
            return unit;
        }
        std::vector<NodeRef> kids;
        kids.reserve(value.size());
        for (auto it = value.begin(); it != value.end(); ++it) {
            at.push_back(it.key());
            if (NodeRef kid = build(it.key(), it.value(), at))
                kids.push_back(std::move(kid));
            at.pop_back();
        }
        std::sort(kids.begin(), kids.end(),
                  [](const NodeRef& a, const NodeRef& b) { return keyLess(a->key(), b->key()); });
        return makeObject(key, std::move(kids));
    }

    // The new node at depth i (named key) of the path written; `node` is the one there now.
    NodeRef update(const Node* node, std::string_view key, const Path& path, size_t i, const json& value, Path& at) {
        if (i == path.size()) {
            ops_.push_back({i == 0 ? Op::DeleteAll : Op::DeleteRange, joinPath(path), NodeRef()});
            if (value.is_null())
                return {};
            return build(key, value, at);
        }
        if (i >= kUnitDepth)
            return updateInUnit(node, key, path, value);
        const Node* object = node;
        if (node && node->unit()) {
            // A plain value above the written path is replaced by the object that now holds it.
            ops_.push_back({Op::DeleteOne, joinPath(path, i), NodeRef()});
            object = nullptr;
        }
        const NodeRef* kid = object ? findKid(*object, path[i]) : nullptr;
        at.push_back(path[i]);
        NodeRef next = update(kid ? kid->get() : nullptr, path[i], path, i + 1, value, at);
        at.pop_back();
        if (kid && kid->get() == next.get())
            return share(object);
        return withKid(object, key, path[i], std::move(next));
    }

    // A write below a stored record: the record is read, changed and stored whole.
    NodeRef updateInUnit(const Node* node, std::string_view key, const Path& path, const json& value) {
        Path unitPath(path.begin(), path.begin() + long(kUnitDepth));
        json unit = node ? normalize(json::parse(textOf(*node)), 0) : json();
        if (!unit.is_object())
            unit = json::object();
        std::vector<json*> chain{&unit};
        json* cur = &unit;
        for (size_t i = kUnitDepth; i + 1 < path.size(); ++i) {
            json& next = (*cur)[path[i]];
            if (!next.is_object())
                next = json::object();
            cur = &next;
            chain.push_back(cur);
        }
        if (value.is_null())
            cur->erase(path.back());
        else
            (*cur)[path.back()] = value;
        // Remove objects the removal left empty, deepest first.
        for (size_t i = chain.size(); i-- > 1;) {
            if (chain[i]->empty())
                chain[i - 1]->erase(path[kUnitDepth + i - 1]);
        }
        if (unit.empty()) {
            ops_.push_back({Op::DeleteRange, joinPath(unitPath), NodeRef()});
            return {};
        }
        NodeRef out = makeUnit(key, canonical(unit));
        ops_.push_back({Op::Upsert, joinPath(unitPath), out});
        return out;
    }
};

// ---------------------------------------------------------------------------------------
// The store.

Store::Store(const std::string& file, bool checkRecords)
    : checkRecords_(checkRecords) {
    {
        const auto slash = file.rfind('/');
        std::lock_guard guard(textDirMutex);
        textDir = slash == std::string::npos ? std::string(".") : file.substr(0, std::max<size_t>(slash, 1));
    }
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK)
        fail(db_, "open database");
    sqlite3_busy_timeout(db_, 10000);
    exec("PRAGMA journal_mode=WAL");
    // Every acknowledged write must survive a crash: sync the WAL at each commit.
    exec("PRAGMA synchronous=FULL");
    exec("CREATE TABLE IF NOT EXISTS units (path TEXT PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID");
    if (sqlite3_prepare_v2(db_,
                           "INSERT INTO units(path, value) VALUES(?1, ?2) "
                           "ON CONFLICT(path) DO UPDATE SET value = excluded.value",
                           -1, &upsert_, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db_, "DELETE FROM units WHERE path = ?1", -1, &deleteOne_, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db_, "DELETE FROM units WHERE path = ?1 OR (path >= ?2 AND path < ?3)", -1, &deleteRange_,
                           nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db_, "BEGIN IMMEDIATE", -1, &begin_, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db_, "COMMIT", -1, &commit_, nullptr) != SQLITE_OK)
        fail(db_, "prepare");
    load();
}

Store::~Store() {
    sqlite3_finalize(upsert_);
    sqlite3_finalize(deleteOne_);
    sqlite3_finalize(deleteRange_);
    sqlite3_finalize(begin_);
    sqlite3_finalize(commit_);
    sqlite3_close(db_);
}

void Store::exec(const char* sql) {
    char* err = nullptr;
    int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        std::string msg = std::string("sqlite: ") + (err ? err : "?");
        sqlite3_free(err);
        if ((rc & 0xff) == SQLITE_FULL)
            throw StoreFull(msg);
        throw std::runtime_error(msg);
    }
}

bool Store::onlyRemovals(const std::vector<Op>& ops) {
    for (const Op& op : ops)
        if (op.kind == Op::Upsert)
            return false;
    return !ops.empty();
}

void Store::keepReserve(const std::string& path, long long bytes) {
    reservePath_ = path;
    reserveBytes_ = bytes;
    reserveHeld_ = false;
    nextReserveTry_ = {};
    keepReserveHeld();
}

bool Store::releaseReserve() {
    if (!reserveHeld_)
        return false;
    disk::release(reservePath_);
    reserveHeld_ = false;
    std::cerr << "tindrel-cloud: database: the disk is full; the space kept aside was used to delete data\n";
    return true;
}

void Store::keepReserveHeld() {
    if (reserveHeld_ || reserveBytes_ <= 0)
        return;
    // Tried again now and then, not on every write, while the disk stays full.
    const auto now = std::chrono::steady_clock::now();
    if (now < nextReserveTry_)
        return;
    // Taken (back) only with as much room again left for writes: a disk just freed by a deletion
    // keeps that room for the writes after it. A reserve already there is kept.
    struct stat st {};
    const bool kept = ::stat(reservePath_.c_str(), &st) == 0 && st.st_size >= reserveBytes_;
    const bool room = kept || disk::freeBytes(reservePath_) >= 2 * reserveBytes_;
    reserveHeld_ = room && disk::reserve(reservePath_, reserveBytes_);
    if (!reserveHeld_)
        nextReserveTry_ = now + std::chrono::seconds(2);
}

void Store::capPages(long long pages) {
    exec(("PRAGMA max_page_count = " + std::to_string(pages)).c_str());
}

void Store::step(sqlite3_stmt* stmt) {
    int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    if (rc != SQLITE_DONE)
        fail(db_, "write");
}

void Store::load() {
    // Read through a mapping of the file: no copy of every page through the kernel.
    exec("PRAGMA mmap_size=1099511627776");
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT path, value FROM units", -1, &stmt, nullptr) != SQLITE_OK)
        fail(db_, "load");
    damaged_.clear();
    // Records are checked on the other cores while this thread reads on, a batch at a
    // time: a big database then loads in about the time it takes to read it.
    struct Row {
        std::string path;
        Path split;
        NodeRef unit;
        bool sound = false;
    };
    std::deque<std::vector<Row>> read; // batches stay in place while more are added
    std::mutex batchMutex;
    std::condition_variable batchReady;
    size_t batchesRead = 0, batchesTaken = 0;
    bool allRead = false;
    auto checkBatches = [&, check = checkRecords_] {
        RecordChecker checker;
        std::unique_lock lock(batchMutex);
        for (;;) {
            batchReady.wait(lock, [&] { return batchesTaken < batchesRead || allRead; });
            if (batchesTaken == batchesRead)
                return;
            std::vector<Row>& batch = read[batchesTaken++];
            lock.unlock();
            for (Row& row : batch) {
                bool sound = (row.path.empty() || row.path[0] == '/') && row.split.size() <= kUnitDepth;
                for (const auto& seg : row.split)
                    sound = sound && validKey(seg);
                const std::string_view value = row.unit->text();
                row.sound = sound && (!check || checker.wellFormed(value));
                // Records written before numbers were kept as doubles read back as they now would.
                if (row.sound && mayHoldUnkeptNumber(value))
                    row.unit = makeUnit(row.unit->key(), canonical(normalize(json::parse(value), 0)));
            }
            lock.lock();
        }
    };
    std::vector<std::thread> checkers;
    const size_t cores = std::clamp<size_t>(std::thread::hardware_concurrency(), 2, 16);
    for (size_t i = 0; i + 1 < cores; ++i)
        checkers.emplace_back(checkBatches);
    constexpr size_t kBatch = 8192;
    std::vector<Row> batch;
    auto handOver = [&] {
        std::lock_guard lock(batchMutex);
        read.push_back(std::move(batch));
        ++batchesRead;
        batchReady.notify_one();
    };
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        const char* pathText = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        const char* valueText = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
        Row row;
        row.path.assign(pathText ? pathText : "", size_t(sqlite3_column_bytes(stmt, 0)));
        row.split = splitStored(row.path);
        row.unit = makeUnit(row.split.empty() ? std::string_view() : std::string_view(row.split.back()),
                            std::string_view(valueText ? valueText : "", size_t(sqlite3_column_bytes(stmt, 1))));
        batch.push_back(std::move(row));
        if (batch.size() == kBatch) {
            handOver();
            batch = {};
            batch.reserve(kBatch);
        }
    }
    sqlite3_finalize(stmt);
    exec("PRAGMA mmap_size=0"); // a fault in a mapped page would end the process
    handOver();
    {
        std::lock_guard lock(batchMutex);
        allRead = true;
    }
    batchReady.notify_all();
    for (auto& t : checkers)
        t.join();
    size_t total = 0;
    for (const auto& b : read)
        total += b.size();
    std::vector<std::pair<Path, NodeRef>> rows;
    rows.reserve(total);
    for (auto& b : read)
        for (Row& row : b) {
            if (row.sound)
                rows.emplace_back(std::move(row.split), std::move(row.unit));
            else
                damaged_.push_back(std::move(row.path));
        }
    read.clear();
    sortInParallel(rows, [](const auto& a, const auto& b) { return pathLess(a.first, b.first); });
    Tree loaded(rows.empty() ? NodeRef() : buildLoaded(rows, 0, rows.size(), 0, ""));
    rows.clear();
    working_ = loaded;
    staged_ = loaded;
    std::unique_lock indexes(indexLock_);
    indexes_.clear();
    std::lock_guard guard(publishedMutex_);
    published_ = loaded;
}

Tree Store::snapshot() const {
    std::lock_guard guard(publishedMutex_);
    return published_;
}

uint64_t Store::lastStaged() const {
    std::lock_guard guard(pendingMutex_);
    return lastTicket_;
}

uint64_t Store::stage(const std::vector<std::pair<Path, json>>& writes) {
    {
        std::lock_guard guard(pendingMutex_);
        if (reloadNeeded_) {
            // A refused commit left the working version ahead of the disk: back to what is on it.
            working_ = snapshot();
            staged_ = working_;
            reloadNeeded_ = false;
        }
    }
    // Built aside: a write that cannot be prepared leaves every version as it was.
    std::vector<Op> ops;
    Writer writer(ops);
    NodeRef root = working_.rootRef();
    for (const auto& [path, value] : writes)
        root = writer.write(root, path, value);
    std::lock_guard guard(pendingMutex_);
    working_ = Tree(std::move(root));
    staged_ = working_;
    pending_.insert(pending_.end(), std::make_move_iterator(ops.begin()), std::make_move_iterator(ops.end()));
    return ++lastTicket_;
}

void Store::runOps(const std::vector<Op>& ops) {
    for (const Op& op : ops) {
        switch (op.kind) {
        case Op::Upsert: {
            std::string_view text = op.unit->text();
            sqlite3_bind_text(upsert_, 1, op.key.data(), int(op.key.size()), SQLITE_STATIC);
            sqlite3_bind_text64(upsert_, 2, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
            step(upsert_);
            break;
        }
        case Op::DeleteOne:
            sqlite3_bind_text(deleteOne_, 1, op.key.data(), int(op.key.size()), SQLITE_STATIC);
            step(deleteOne_);
            break;
        case Op::DeleteRange: {
            // '0' follows '/': the range holds exactly the descendants.
            std::string lo = op.key + "/", hi = op.key + "0";
            sqlite3_bind_text(deleteRange_, 1, op.key.data(), int(op.key.size()), SQLITE_STATIC);
            sqlite3_bind_text(deleteRange_, 2, lo.data(), int(lo.size()), SQLITE_STATIC);
            sqlite3_bind_text(deleteRange_, 3, hi.data(), int(hi.size()), SQLITE_STATIC);
            step(deleteRange_);
            break;
        }
        case Op::DeleteAll:
            exec("DELETE FROM units");
            break;
        }
    }
}

void Store::commit(uint64_t ticket, bool holdingLock) {
    std::unique_lock guard(pendingMutex_);
    for (;;) {
        for (const auto& f : failures_) {
            if (ticket > f.after && ticket <= f.upTo) {
                Failure failure = f;
                guard.unlock();
                // The working version still holds the refused writes: back to the disk's before answering.
                std::unique_lock<WriterFirstMutex> exclusive(mutex_, std::defer_lock);
                if (!holdingLock)
                    exclusive.lock();
                std::lock_guard again(pendingMutex_);
                if (reloadNeeded_) {
                    working_ = snapshot();
                    staged_ = working_;
                    reloadNeeded_ = false;
                }
                if (failure.full)
                    throw StoreFull(failure.message);
                throw std::runtime_error(failure.message);
            }
        }
        if (durable_ >= ticket)
            return;
        if (committing_) {
            committed_.wait(guard);
            continue;
        }
        // No commit under way: this writer commits every write staged so far, in one transaction.
        committing_ = true;
        std::vector<Op> ops;
        ops.swap(pending_);
        uint64_t upTo = lastTicket_;
        Tree version = staged_;
        guard.unlock();
        auto attempt = [this, &ops]() -> std::optional<Failure> {
            try {
                step(begin_);
                try {
                    runOps(ops);
                    step(commit_);
                } catch (...) {
                    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
                    throw;
                }
            } catch (const StoreFull& e) {
                return Failure{0, 0, e.what(), true};
            } catch (const std::exception& e) {
                return Failure{0, 0, e.what(), false};
            }
            return std::nullopt;
        };
        std::optional<Failure> failed = attempt();
        // A full disk does not refuse a deletion: the reserve's room lets it be written. The pages
        // it frees take writes once the log is copied into the file (which the room left lets
        // grow): the log then starts again from its beginning, in the room it already has.
        if (failed && failed->full) {
            fullSeen_ = true;
            if (onlyRemovals(ops) && releaseReserve())
                failed = attempt();
        }
        if (!failed && fullSeen_ && onlyRemovals(ops)) {
            releaseReserve();
            int logFrames = -1, copied = -1;
            if (sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_RESTART, &logFrames, &copied) == SQLITE_OK &&
                logFrames == copied)
                fullSeen_ = false;
        }
        if (!failed)
            keepReserveHeld();
        ops.clear();
        if (!failed)
            publish(version); // on disk: now readers may see it
        version = Tree();
        guard.lock();
        committing_ = false;
        if (failed) {
            // Writes staged meanwhile were built on the refused ones: refused too.
            failed->after = durable_;
            failed->upTo = lastTicket_;
            failures_.push_back(*failed);
            pending_.clear();
            reloadNeeded_ = true;
        } else {
            durable_ = upTo; // this writer's own write among them
            // The writers woken need the lock to return: it is released first.
            guard.unlock();
            committed_.notify_all();
            return;
        }
        committed_.notify_all();
    }
}

void Store::apply(const std::vector<std::pair<Path, json>>& writes) {
    commit(stage(writes), true);
}

// ---------------------------------------------------------------------------------------
// Indexes.

bool Store::IndexLess::operator()(const IndexEntry& a, const IndexEntry& b) const {
    int c = compareValues(a.value, b.value);
    if (c)
        return c < 0;
    return keyLess(a.child->key(), b.child->key());
}

bool Store::IndexLess::operator()(const IndexEntry& a, const Bound& b) const {
    return compareValues(a.value, *b.value) < 0;
}

bool Store::IndexLess::operator()(const Bound& a, const IndexEntry& b) const {
    return compareValues(*a.value, b.value) < 0;
}

namespace {
json orderValue(const Node& node, const Path& child) {
    json v = json::parse(textOf(node));
    const json* cur = &v;
    for (const auto& seg : child) {
        if (cur->is_object() && cur->contains(seg))
            cur = &(*cur)[seg];
        else if (cur->is_array()) {
            int64_t idx;
            if (integerKey(seg, &idx) && idx >= 0 && size_t(idx) < cur->size())
                cur = &(*cur)[size_t(idx)];
            else
                return json();
        } else
            return json();
    }
    if (!cur->is_object() && !cur->is_array())
        return *cur;
    return json::object(); // objects order after every plain value, then by key
}

// Children that differ between two versions of an object, found by walking both in key
// order and skipping the chunks they share.
void diffKids(const Node& before, const Node& after, std::vector<NodeRef>& gone, std::vector<NodeRef>& came,
              size_t cap) {
    const auto& a = before.kids->chunks;
    const auto& b = after.kids->chunks;
    size_t ca = 0, ia = 0, cb = 0, ib = 0;
    auto nextA = [&] {
        if (++ia == a[ca]->items.size())
            ia = 0, ++ca;
    };
    auto nextB = [&] {
        if (++ib == b[cb]->items.size())
            ib = 0, ++cb;
    };
    while ((ca < a.size() || cb < b.size()) && gone.size() + came.size() <= cap) {
        if (ca < a.size() && cb < b.size() && ia == 0 && ib == 0 && a[ca] == b[cb]) {
            ++ca, ++cb;
            continue;
        }
        const NodeRef* x = ca < a.size() ? &a[ca]->items[ia] : nullptr;
        const NodeRef* y = cb < b.size() ? &b[cb]->items[ib] : nullptr;
        if (x && y && (*x)->key() == (*y)->key()) {
            if (x->get() != y->get()) {
                gone.push_back(*x);
                came.push_back(*y);
            }
            nextA();
            nextB();
        } else if (!y || (x && keyLess((*x)->key(), (*y)->key()))) {
            gone.push_back(*x);
            nextA();
        } else {
            came.push_back(*y);
            nextB();
        }
    }
}

// Past this many changed children an index is dropped and built again when next asked,
// outside the lock readers and the commit share.
constexpr size_t kMostFollowed = 4096;
} // namespace

void Store::indexChild(Index& index, const NodeRef& child, bool add) {
    IndexEntry entry{orderValue(*child, index.child), child};
    if (add)
        index.ordered.insert(std::move(entry));
    else
        index.ordered.erase(entry);
}

bool Store::followNode(Index& index, const NodeRef& now) {
    if (!now || now->unit())
        return false;
    if (index.node.get() == now.get())
        return true;
    std::vector<NodeRef> gone, came;
    diffKids(*index.node, *now, gone, came, kMostFollowed);
    if (gone.size() + came.size() > kMostFollowed)
        return false;
    for (const auto& kid : gone)
        indexChild(index, kid, false);
    for (const auto& kid : came)
        indexChild(index, kid, true);
    index.node = now;
    return true;
}

void Store::publish(const Tree& version) noexcept {
    // Never waits for a reader: one holding the lock (or any later one) brings the indexes up.
    std::unique_lock indexes(indexLock_, std::try_to_lock);
    if (indexes.owns_lock()) {
        try {
            for (auto it = indexes_.begin(); it != indexes_.end();) {
                NodeRef now = share(objectAt(version.root(), it->first));
                auto& byOrder = it->second;
                for (auto o = byOrder.begin(); o != byOrder.end();)
                    o = followNode(o->second, now) ? std::next(o) : byOrder.erase(o);
                it = byOrder.empty() ? indexes_.erase(it) : std::next(it);
            }
        } catch (...) {
            indexes_.clear(); // built again when next asked; the version on disk is published whatever happens
        }
    }
    std::lock_guard guard(publishedMutex_);
    published_ = version;
}

void Store::prepareIndex(const Path& path, const Path& child) const {
    std::string name = joinPath(child);
    auto present = [&] {
        auto found = indexes_.find(path);
        return found != indexes_.end() && found->second.count(name);
    };
    {
        std::shared_lock read(indexLock_);
        if (present())
            return;
    }
    Tree at = snapshot();
    const Node* n = objectAt(at.root(), path);
    if (!n)
        return;
    Index index;
    index.child = child;
    index.node = share(n);
    forEachKid(*n, [&](const NodeRef& kid) { indexChild(index, kid, true); });
    std::unique_lock write(indexLock_);
    if (present())
        return;
    // Writes published while it was built are brought in before it is used.
    Tree now = snapshot();
    if (followNode(index, share(objectAt(now.root(), path))))
        indexes_[path].emplace(name, std::move(index));
}

Store::IndexedRead::IndexedRead(const Store& store, const Path& path, const Path& child, const OrderedRange& range) {
    const std::string order = joinPath(child);
    {
        std::shared_lock lock(store.indexLock_);
        if (pick(store, path, order, range, false))
            return;
    }
    // The index is behind the version on disk: brought up to it here.
    std::unique_lock lock(store.indexLock_);
    pick(store, path, order, range, true);
}

bool Store::IndexedRead::pick(const Store& store, const Path& path, const std::string& order, const OrderedRange& range,
                              bool mayFollow) {
    tree_ = store.snapshot();
    size_t depth;
    const Node* n = walk(tree_.root(), path, depth);
    picked_.emplace();
    if (!n)
        return true;
    if (n->unit()) {
        picked_.reset();
        return true;
    }
    Index* index = nullptr;
    auto byPath = store.indexes_.find(path);
    if (byPath != store.indexes_.end()) {
        auto found = byPath->second.find(order);
        if (found != byPath->second.end())
            index = &found->second;
    }
    if (!index) {
        picked_.reset();
        return true;
    }
    if (index->node.get() != n) {
        if (!mayFollow)
            return false;
        bool followed = false;
        try {
            followed = followNode(*index, share(n));
        } catch (...) {
            // Left half changed: dropped below.
        }
        if (!followed) {
            byPath->second.erase(order);
            if (byPath->second.empty())
                store.indexes_.erase(byPath);
            picked_.reset();
            dropped_ = true;
            return true;
        }
    }
    const auto& ordered = index->ordered;
    auto lo = ordered.begin(), hi = ordered.end();
    if (range.equalTo) {
        lo = ordered.lower_bound(Bound{&*range.equalTo});
        hi = ordered.upper_bound(Bound{&*range.equalTo});
    }
    if (range.startAt)
        lo = ordered.lower_bound(Bound{&*range.startAt});
    if (range.endAt)
        hi = ordered.upper_bound(Bound{&*range.endAt});
    if (range.startAt && range.endAt && compareValues(*range.startAt, *range.endAt) > 0)
        return true;
    auto& picked = *picked_;
    if (range.limitToLast) {
        for (auto it = hi; it != lo && picked.size() < size_t(*range.limitToLast);)
            picked.push_back((--it)->child);
    } else {
        for (auto it = lo; it != hi && (!range.limitToFirst || picked.size() < size_t(*range.limitToFirst)); ++it)
            picked.push_back(it->child);
    }
    return true;
}

std::optional<std::string> Store::IndexedRead::answer() const {
    if (!picked_)
        return std::nullopt;
    std::vector<const Node*> kids;
    kids.reserve(picked_->size());
    size_t size = 2;
    for (const auto& kid : *picked_) {
        kids.push_back(kid.get());
        size += kid->keySize + 4 + textSize(*kid);
    }
    std::sort(kids.begin(), kids.end(), [](const Node* a, const Node* b) { return keyLess(a->key(), b->key()); });
    std::string out;
    out.reserve(size + 16); // written once, in place
    out += '{';
    for (const Node* kid : kids) {
        if (out.size() > 1)
            out += ',';
        writeString(kid->key(), out);
        out += ':';
        writeNode(*kid, out);
    }
    out += '}';
    return out;
}

} // namespace tcloud
