#pragma once
// Who may read and write what. Mirrors database.rules.json (shipped for a hosted
// deployment); the indexes are read from that same file.
#include "json_tree.h"
#include "store.h"

#include <optional>
#include <string>
#include <vector>

namespace tcloud {

struct Caller {
    bool signedIn = false;
    std::string uid;
    std::string email;
};

struct ReadQuery {
    bool active = false;
    std::string orderBy; // "$key", "$value" or a child path
    std::optional<json> startAt, endAt, equalTo;
    std::optional<int64_t> limitToFirst, limitToLast;
};

class Rules {
public:
    Rules(); // parses the embedded rules file

    // Callers hold the store lock.
    bool canRead(const Store& store, const Path& path, const ReadQuery& query, const Caller& caller) const;
    bool canWrite(const Store& store, const Path& path, const json& value, const Caller& caller) const;
    // Whether a query may order the children of path by this child (".value" for $value).
    bool indexed(const Path& path, const std::string& child) const;
    // True when uid holds a role in the shop's "User Role" list.
    static bool isSubUser(const Store& store, const std::string& shopKey, const std::string& uid);

private:
    struct Index {
        Path pattern;
        std::vector<std::string> children;
    };
    std::vector<Index> indexes_;
};

} // namespace tcloud
