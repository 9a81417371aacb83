// Ordered reads of a node's children: the plain reading of every child, and the
// same answer taken from the store's indexes.
#include "query.h"

#include <algorithm>
#include <sstream>

namespace tcloud {

// Empty segments are dropped, so "/a//b/" gives {"a", "b"} and "" or "/" gives an empty path.
Path splitChildPath(const std::string& text) {
    Path out;
    std::stringstream ss(text);
    std::string seg;
    while (std::getline(ss, seg, '/'))
        if (!seg.empty())
            out.push_back(seg);
    return out;
}

std::string scanQuery(const Tree& tree, const Path& path, const ReadQuery& q) {
    // A key range asked for with plain bounds: read only the children it holds, from either end.
    const auto plain = [](const std::optional<json>& b) { return !b || b->is_string(); };
    // The short cut takes a single limit and either equalTo or a start/end pair. Any other mix
    // goes to the full scan below, which applies every bound and both limits together.
    if (q.orderBy == "$key" && plain(q.startAt) && plain(q.endAt) && plain(q.equalTo) &&
        !(q.equalTo && (q.startAt || q.endAt)) && !(q.limitToFirst && q.limitToLast)) {
        const auto bound = [&q](const std::optional<json>& b) {
            // equalTo serves as both the start and the end, which narrows the range to that one
            // key.
            const std::optional<json>& used = q.equalTo ? q.equalTo : b;
            return used ? std::optional<std::string>(used->get<std::string>()) : std::nullopt;
        };
        const bool fromEnd = q.limitToLast.has_value();
        // When keyRange() gives no range, control falls through to the full scan.
        if (auto range = tree.keyRange(path, bound(q.startAt), bound(q.endAt), fromEnd ? q.limitToLast : q.limitToFirst,
                                       fromEnd)) {
            std::string out = "{";
            for (size_t i = 0; i < range->size(); ++i) {
                if (i)
                    out += ',';
                writeString((*range)[i].first, out);
                out += ':';
                out += (*range)[i].second;
            }
            out += '}';
            return out;
        }
    }
    // Items point at the keys and texts held in kids, so kids must stay alive and unchanged until
    // the answer is written.
    auto kids = tree.children(path);
    struct Item {
        const std::string* key;
        const std::string* text;
        json sortValue;
    };
    std::vector<Item> items;
    items.reserve(kids.size());
    bool byKey = q.orderBy == "$key";
    // For "$value" the path is empty, so the walk below does not move and the child's own value is
    // sorted on.
    Path child = (byKey || q.orderBy == "$value" || q.orderBy == "$priority") ? Path() : splitChildPath(q.orderBy);
    for (const auto& [k, text] : kids) {
        Item it{&k, &text, json()};
        // Under "$priority" each sortValue stays null, so all children tie and are ordered by key.
        if (!byKey && q.orderBy != "$priority") {
            json v = json::parse(text);
            const json* cur = &v;
            for (const auto& seg : child) {
                if (cur->is_object() && cur->contains(seg))
                    cur = &(*cur)[seg];
                else if (cur->is_array()) {
                    // A node with dense integer keys is written as an array, so segment "2" has to
                    // be read as index 2 there.
                    int64_t idx;
                    if (integerKey(seg, &idx) && idx >= 0 && size_t(idx) < cur->size())
                        cur = &(*cur)[size_t(idx)];
                    else {
                        cur = nullptr;
                        break;
                    }
                } else {
                    cur = nullptr;
                    break;
                }
            }
            // A missing location leaves sortValue null. Objects and arrays all become the same
            // empty object, so they tie with each other and their keys decide.
            if (cur && !cur->is_object() && !cur->is_array())
                it.sortValue = *cur;
            else if (cur)
                it.sortValue = json::object();
        }
        items.push_back(std::move(it));
    }
    auto compareItem = [&](const Item& a, const Item& b) {
        if (!byKey) {
            int c = compareValues(a.sortValue, b.sortValue);
            if (c)
                return c < 0;
        }
        return KeyLess()(*a.key, *b.key);
    };
    // With "$key" nothing is sorted: the limits below rely on tree.children() giving the children
    // in key order.
    if (!byKey)
        std::stable_sort(items.begin(), items.end(), compareItem);
    auto keyCompare = [](const std::string& k, const json& bound) {
        // A key bound must be a string here, as get_ref throws on any other type.
        const std::string& b = bound.get_ref<const std::string&>();
        return KeyLess()(k, b) ? -1 : (KeyLess()(b, k) ? 1 : 0);
    };
    auto cmp = [&](const Item& it, const json& bound) {
        return byKey ? keyCompare(*it.key, bound) : compareValues(it.sortValue, bound);
    };
    std::vector<const Item*> picked;
    for (const auto& it : items) {
        if (q.equalTo && cmp(it, *q.equalTo) != 0)
            continue;
        if (q.startAt && cmp(it, *q.startAt) < 0)
            continue;
        if (q.endAt && cmp(it, *q.endAt) > 0)
            continue;
        picked.push_back(&it);
    }
    // Limits cut in query order, so they come before the sort by key. With ten matches,
    // limitToFirst 5 and limitToLast 2, the first cut leaves five and the second keeps the 4th and
    // 5th.
    if (q.limitToFirst && picked.size() > size_t(*q.limitToFirst))
        picked.resize(size_t(*q.limitToFirst));
    if (q.limitToLast && picked.size() > size_t(*q.limitToLast))
        picked.erase(picked.begin(), picked.end() - long(*q.limitToLast));
    // The answer is an object: keys in database order, whatever the query order was.
    std::sort(picked.begin(), picked.end(), [](const Item* a, const Item* b) { return KeyLess()(*a->key, *b->key); });
    std::string out = "{";
    for (size_t i = 0; i < picked.size(); ++i) {
        if (i)
            out += ',';
        writeString(*picked[i]->key, out);
        out += ':';
        // The child's text is copied as the tree gave it, not written again from the parsed value.
        out += *picked[i]->text;
    }
    out += '}';
    return out;
}

Path orderChild(const ReadQuery& q) {
    return q.orderBy == "$value" ? Path() : splitChildPath(q.orderBy);
}

bool usesIndex(const ReadQuery& q) {
    return q.active && q.orderBy != "$key" && q.orderBy != "$priority";
}

// Answers from an index where the order allows it, otherwise by scanQuery(). When read is given,
// it receives the tree the answer was taken from.
std::string runQuery(const Store& store, const Path& path, const ReadQuery& q, Tree* read) {
    Tree scanned;
    Tree& tree = read ? *read : scanned;
    if (!usesIndex(q)) {
        tree = store.snapshot();
        return scanQuery(tree, path, q);
    }
    Path child = orderChild(q);
    const OrderedRange range{q.startAt, q.endAt, q.equalTo, q.limitToFirst, q.limitToLast};
    store.prepareIndex(path, child);
    std::optional<Store::IndexedRead> indexed(std::in_place, store, path, child, range);
    // The rebuild is tried once. If the second read has no answer either, the scan at the end
    // gives it.
    if (indexed->dropped()) {
        // Too many changes to follow: built again, as for the first query.
        store.prepareIndex(path, child);
        indexed.emplace(store, path, child, range);
    }
    // Set before the answer is tried, so that the fallback scan reads the same tree as the indexed
    // read.
    tree = indexed->tree();
    if (auto answer = indexed->answer())
        return std::move(*answer);
    return scanQuery(tree, path, q);
}

} // namespace tcloud
