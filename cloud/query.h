#pragma once
// Ordered reads of a node's children (orderBy with its bounds and limits).
#include "rules.h"
#include "store.h"

#include <string>

namespace tcloud {

// "a/b" -> {"a", "b"}; empty segments skipped.
Path splitChildPath(const std::string& text);

// The answer read from every child, sorted here: the reference for any order.
std::string scanQuery(const Tree& tree, const Path& path, const ReadQuery& query);

// The same answer, from the store's ordered index where the children are records of
// their own (from the read's version; the index was prepared before the read began).
std::string runQuery(const Store::IndexedRead& read, const Path& path, const ReadQuery& query);
// Both steps, from the version on disk.
std::string runQuery(const Store& store, const Path& path, const ReadQuery& query);

// The order a query's index is kept by: a child path, or the whole child for $value.
Path orderChild(const ReadQuery& query);
// True when the query is answered from an index rather than by reading every child.
bool usesIndex(const ReadQuery& query);

} // namespace tcloud
