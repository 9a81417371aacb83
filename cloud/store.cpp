#include "store.h"

#include <algorithm>
#include <sqlite3.h>
#include <stdexcept>

namespace tcloud {

namespace {
[[noreturn]] void fail(sqlite3* db, const char* what) {
    std::string message = std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "no database");
    if (db && (sqlite3_errcode(db) & 0xff) == SQLITE_FULL)
        throw StoreFull(message);
    throw std::runtime_error(message);
}
} // namespace

Store::Store(const std::string& file) {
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
                           nullptr) != SQLITE_OK)
        fail(db_, "prepare");
    load();
}

Store::~Store() {
    sqlite3_finalize(upsert_);
    sqlite3_finalize(deleteOne_);
    sqlite3_finalize(deleteRange_);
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

static Path splitStored(const std::string& path) {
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

void Store::load() {
    root_ = Node();
    {
        std::lock_guard guard(indexMutex_);
        indexes_.clear();
    }
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT path, value FROM units", -1, &stmt, nullptr) != SQLITE_OK)
        fail(db_, "load");
    damaged_.clear();
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        const char* pathText = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        const char* valueText = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
        std::string path(pathText ? pathText : "", size_t(sqlite3_column_bytes(stmt, 0)));
        std::string value(valueText ? valueText : "", size_t(sqlite3_column_bytes(stmt, 1)));
        Path p = splitStored(path);
        bool sound = (path.empty() || path[0] == '/') && p.size() <= kUnitDepth && json::accept(value);
        for (const auto& seg : p)
            sound = sound && validKey(seg);
        if (!sound) {
            damaged_.push_back(path);
            continue;
        }
        // Records written before numbers were kept as doubles read back as they now would.
        if (mayHoldUnkeptNumber(value))
            value = canonical(normalize(json::parse(value), 0));
        Node* n = nodeAt(p, p.size(), true);
        n->unit = true;
        n->text = std::make_shared<const std::string>(std::move(value));
    }
    sqlite3_finalize(stmt);
}

Store::Node* Store::nodeAt(const Path& path, size_t count, bool create) {
    Node* cur = &root_;
    for (size_t i = 0; i < count; ++i) {
        auto it = cur->kids.find(path[i]);
        if (it == cur->kids.end()) {
            if (!create)
                return nullptr;
            it = cur->kids.emplace(path[i], std::make_unique<Node>()).first;
        }
        cur = it->second.get();
    }
    return cur;
}

const Store::Node* Store::walk(const Path& path, size_t& depth) const {
    const Node* cur = &root_;
    depth = 0;
    while (depth < path.size() && !cur->unit) {
        auto it = cur->kids.find(path[depth]);
        if (it == cur->kids.end())
            return nullptr;
        cur = it->second.get();
        ++depth;
    }
    return cur;
}

template <class OnUnit> void Store::emit(const Node& node, std::string& out, OnUnit& onUnit) {
    if (node.unit) {
        onUnit(node);
        return;
    }
    bool allIndex = true;
    int64_t maxIndex = -1;
    for (const auto& [k, _] : node.kids) {
        int64_t n;
        if (integerKey(k, &n) && n >= 0)
            maxIndex = std::max(maxIndex, n);
        else {
            allIndex = false;
            break;
        }
    }
    if (allIndex && !node.kids.empty() && maxIndex < 2 * int64_t(node.kids.size())) {
        out += '[';
        int64_t next = 0;
        for (const auto& [k, child] : node.kids) {
            int64_t n;
            integerKey(k, &n);
            for (; next < n; ++next)
                out += next ? ",null" : "null";
            if (next)
                out += ',';
            emit(*child, out, onUnit);
            next = n + 1;
        }
        out += ']';
        return;
    }
    out += '{';
    bool first = true;
    for (const auto& [k, child] : node.kids) {
        if (!first)
            out += ',';
        first = false;
        writeString(k, out);
        out += ':';
        emit(*child, out, onUnit);
    }
    out += '}';
}

void Store::writeNode(const Node& node, std::string& out) const {
    auto onUnit = [&out](const Node& unit) { out += *unit.text; };
    emit(node, out, onUnit);
}

bool Store::pieces(const Path& path, std::vector<Piece>& out) const {
    size_t depth;
    const Node* n = walk(path, depth);
    if (!n || n->unit || n->kids.empty())
        return false;
    std::string glue;
    auto onUnit = [&](const Node& unit) {
        out.push_back({std::move(glue), unit.text});
        glue.clear();
    };
    emit(*n, glue, onUnit);
    out.push_back({std::move(glue), nullptr});
    return true;
}

size_t Store::textSize(const Node& node) {
    if (node.unit)
        return node.text->size();
    size_t n = 2;
    for (const auto& [k, child] : node.kids)
        n += k.size() + 4 + textSize(*child);
    return n;
}

std::optional<std::string> Store::readText(const Path& path) const {
    size_t depth;
    const Node* n = walk(path, depth);
    if (!n)
        return std::nullopt;
    if (n->unit && depth < path.size()) {
        json v = normalize(json::parse(*n->text), 0);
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
    if (!n->unit && n->kids.empty())
        return std::nullopt;
    std::string out;
    out.reserve(textSize(*n) + 16); // one allocation for a big list
    writeNode(*n, out);
    return out;
}

json Store::readJson(const Path& path) const {
    auto text = readText(path);
    if (!text)
        return json();
    return normalize(json::parse(*text), 0);
}

std::vector<std::pair<std::string, std::string>> Store::children(const Path& path) const {
    std::vector<std::pair<std::string, std::string>> out;
    size_t depth;
    const Node* n = walk(path, depth);
    if (!n)
        return out;
    if (!n->unit) {
        out.reserve(n->kids.size());
        for (const auto& [k, child] : n->kids) {
            std::string text;
            writeNode(*child, text);
            out.emplace_back(k, std::move(text));
        }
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
Store::keyRange(const Path& path, const std::optional<std::string>& startAt, const std::optional<std::string>& endAt,
                std::optional<int64_t> limit) const {
    std::vector<std::pair<std::string, std::string>> out;
    size_t depth;
    const Node* n = walk(path, depth);
    if (!n)
        return out;
    if (n->unit)
        return std::nullopt;
    auto it = startAt ? n->kids.lower_bound(*startAt) : n->kids.begin();
    for (; it != n->kids.end() && (!limit || int64_t(out.size()) < *limit); ++it) {
        if (endAt && KeyLess()(*endAt, it->first))
            break;
        std::string text;
        writeNode(*it->second, text);
        out.emplace_back(it->first, std::move(text));
    }
    return out;
}

bool Store::hasChildren(const Path& path) const {
    size_t depth;
    const Node* n = walk(path, depth);
    if (!n)
        return false;
    if (!n->unit)
        return !n->kids.empty();
    return readJson(path).is_object();
}

uint64_t Store::stage(const std::vector<std::pair<Path, json>>& writes) {
    std::lock_guard guard(pendingMutex_);
    if (reloadNeeded_) {
        // A failed commit left memory ahead of the disk: nothing else is open now.
        load();
        reloadNeeded_ = false;
    }
    try {
        for (const auto& [path, value] : writes)
            set(path, value);
        for (const auto& write : writes)
            refreshIndexes(write.first);
    } catch (...) {
        // Memory may hold part of the batch: every write not yet on disk is refused.
        failures_.push_back({durable_, lastTicket_, "write could not be prepared", false});
        pending_.clear();
        load();
        throw;
    }
    return ++lastTicket_;
}

void Store::runOps(const std::vector<Op>& ops) {
    for (const Op& op : ops) {
        switch (op.kind) {
        case Op::Upsert:
            sqlite3_bind_text(upsert_, 1, op.key.data(), int(op.key.size()), SQLITE_STATIC);
            sqlite3_bind_text(upsert_, 2, op.text->data(), int(op.text->size()), SQLITE_STATIC);
            step(upsert_);
            break;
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
                // Memory still shows the refused writes: take it back from disk before answering.
                std::unique_lock<WriterFirstMutex> exclusive(mutex_, std::defer_lock);
                if (!holdingLock)
                    exclusive.lock();
                std::lock_guard again(pendingMutex_);
                if (reloadNeeded_) {
                    load();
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
        guard.unlock();
        std::optional<Failure> failed;
        try {
            exec("BEGIN IMMEDIATE");
            try {
                runOps(ops);
                exec("COMMIT");
            } catch (...) {
                sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
                throw;
            }
        } catch (const StoreFull& e) {
            failed = Failure{0, 0, e.what(), true};
        } catch (const std::exception& e) {
            failed = Failure{0, 0, e.what(), false};
        }
        ops.clear();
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
            durable_ = upTo;
        }
        committed_.notify_all();
    }
}

void Store::apply(const std::vector<std::pair<Path, json>>& writes) {
    commit(stage(writes), true);
}

bool Store::IndexLess::operator()(const IndexEntry& a, const IndexEntry& b) const {
    int c = compareValues(a.value, b.value);
    if (c)
        return c < 0;
    return KeyLess()(a.key, b.key);
}

bool Store::IndexLess::operator()(const IndexEntry& a, const Bound& b) const {
    return compareValues(a.value, *b.value) < 0;
}

bool Store::IndexLess::operator()(const Bound& a, const IndexEntry& b) const {
    return compareValues(*a.value, b.value) < 0;
}

json Store::orderValue(const std::string& text, const Path& child) {
    json v = json::parse(text);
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

void Store::indexChild(Index& index, const Node* parent, const std::string& key, const Path& child) const {
    auto old = index.valueOf.find(key);
    if (old != index.valueOf.end()) {
        index.ordered.erase(IndexEntry{old->second, key});
        index.valueOf.erase(old);
    }
    if (!parent)
        return;
    auto it = parent->kids.find(key);
    if (it == parent->kids.end())
        return;
    std::string text;
    if (it->second->unit)
        text = *it->second->text;
    else
        writeNode(*it->second, text);
    json value = orderValue(text, child);
    index.valueOf.emplace(key, value);
    index.ordered.insert(IndexEntry{std::move(value), key});
}

void Store::refreshIndexes(const Path& written) {
    std::lock_guard guard(indexMutex_);
    if (indexes_.empty())
        return;
    // A write below an indexed node changes one child: that child's entries are redone.
    for (size_t d = 0; d < written.size(); ++d) {
        Path node(written.begin(), written.begin() + long(d));
        auto found = indexes_.find(node);
        if (found == indexes_.end())
            continue;
        const Node* parent = nodeAt(node, node.size(), false);
        if (parent && parent->unit) {
            indexes_.erase(found);
            continue;
        }
        for (auto& [name, index] : found->second)
            indexChild(index, parent, written[d], index.child);
    }
    // A write at or above an indexed node may change any child: built again when next asked.
    for (auto it = indexes_.lower_bound(written); it != indexes_.end() && isPrefix(written, it->first);)
        it = indexes_.erase(it);
}

std::optional<std::vector<std::pair<std::string, std::string>>>
Store::orderedChildren(const Path& path, const Path& child, const OrderedRange& range) const {
    std::vector<std::pair<std::string, std::string>> out;
    size_t depth;
    const Node* n = walk(path, depth);
    if (!n)
        return out;
    if (n->unit)
        return std::nullopt;
    std::lock_guard guard(indexMutex_);
    auto& byOrder = indexes_[path];
    std::string name = joinPath(child);
    auto found = byOrder.find(name);
    if (found == byOrder.end()) {
        Index index;
        index.child = child;
        for (const auto& [key, _] : n->kids)
            indexChild(index, n, key, child);
        found = byOrder.emplace(name, std::move(index)).first;
    }
    const auto& ordered = found->second.ordered;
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
        return out;
    std::vector<const std::string*> keys;
    if (range.limitToLast) {
        for (auto it = hi; it != lo && keys.size() < size_t(*range.limitToLast);)
            keys.push_back(&(--it)->key);
    } else {
        for (auto it = lo; it != hi && (!range.limitToFirst || keys.size() < size_t(*range.limitToFirst)); ++it)
            keys.push_back(&it->key);
    }
    std::sort(keys.begin(), keys.end(), [](const std::string* a, const std::string* b) { return KeyLess()(*a, *b); });
    out.reserve(keys.size());
    for (const std::string* key : keys) {
        const Node& kid = *n->kids.find(*key)->second;
        std::string text;
        if (kid.unit)
            text = *kid.text;
        else
            writeNode(kid, text);
        out.emplace_back(*key, std::move(text));
    }
    return out;
}

void Store::putUnit(const Path& path, std::string text) {
    Node* n = nodeAt(path, path.size(), true);
    n->kids.clear();
    n->unit = true;
    n->text = std::make_shared<const std::string>(std::move(text));
    pending_.push_back({Op::Upsert, joinPath(path), n->text});
}

void Store::eraseSubtree(const Path& path) {
    std::string key = joinPath(path);
    if (path.empty()) {
        pending_.push_back({Op::DeleteAll, key, nullptr});
        root_ = Node();
        return;
    }
    pending_.push_back({Op::DeleteRange, key, nullptr});
    Node* parent = nodeAt(path, path.size() - 1, false);
    if (parent)
        parent->kids.erase(path.back());
}

void Store::dropUnitAncestors(const Path& path) {
    // A plain value above the written path is replaced by the object that now holds it.
    Node* cur = &root_;
    for (size_t i = 0; i < path.size() && i < kUnitDepth; ++i) {
        if (cur->unit) {
            Path prefix(path.begin(), path.begin() + long(i));
            pending_.push_back({Op::DeleteOne, joinPath(prefix), nullptr});
            cur->unit = false;
            cur->text.reset();
            return;
        }
        auto it = cur->kids.find(path[i]);
        if (it == cur->kids.end())
            return;
        cur = it->second.get();
    }
}

void Store::prune(const Path& path) {
    for (size_t len = std::min(path.size(), kUnitDepth); len > 0; --len) {
        Node* parent = nodeAt(path, len - 1, false);
        if (!parent)
            continue;
        auto it = parent->kids.find(path[len - 1]);
        if (it != parent->kids.end() && !it->second->unit && it->second->kids.empty())
            parent->kids.erase(it);
    }
}

void Store::insertValue(Path& path, const json& value) {
    if (path.size() >= kUnitDepth || !value.is_object()) {
        putUnit(path, canonical(value));
        return;
    }
    for (auto it = value.begin(); it != value.end(); ++it) {
        path.push_back(it.key());
        insertValue(path, it.value());
        path.pop_back();
    }
}

void Store::set(const Path& path, const json& value) {
    dropUnitAncestors(path);
    if (path.size() <= kUnitDepth) {
        eraseSubtree(path);
        if (!value.is_null()) {
            Path p = path;
            insertValue(p, value);
        }
        prune(path);
        return;
    }
    Path unitPath(path.begin(), path.begin() + long(kUnitDepth));
    json unit = readJson(unitPath);
    if (!unit.is_object())
        unit = json::object();
    // Walk down, creating objects, then set or remove the leaf.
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
        eraseSubtree(unitPath);
        prune(unitPath);
    } else {
        putUnit(unitPath, canonical(unit));
    }
}

} // namespace tcloud
