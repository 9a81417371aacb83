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

// The same answer from the version on disk, from the store's ordered index where the
// children are records of their own. `read` is set to the version answered.
std::string runQuery(const Store& store, const Path& path, const ReadQuery& query, Tree* read = nullptr);

// The order a query's index is kept by: a child path, or the whole child for $value.
Path orderChild(const ReadQuery& query);
// True when the query is answered from an index rather than by reading every child.
bool usesIndex(const ReadQuery& query);

} // namespace tcloud
