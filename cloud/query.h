#pragma once
// Ordered reads of a node's children (orderBy with its bounds and limits).
#include "rules.h"
#include "store.h"

#include <string>

namespace tcloud {

// "a/b" -> {"a", "b"}; empty segments skipped.
Path splitChildPath(const std::string& text);

// The answer read from every child, sorted here: the reference for any order.
std::string scanQuery(const Store& store, const Path& path, const ReadQuery& query);

// The same answer, from the store's ordered index where the children are records of
// their own (callers hold the store lock, shared at least).
std::string runQuery(const Store& store, const Path& path, const ReadQuery& query);

} // namespace tcloud
