#pragma once
// Who may read and write what. Mirrors database.rules.json (shipped for a hosted
// deployment); the indexes and the sellers' write grants are read from that same file.
#include "json_tree.h"
#include "store.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tcloud {

struct Caller {
    bool signedIn = false;
    std::string uid;
    std::string email;
    std::string shopKey; // the shop whose owner created this account, from the ID token
};

struct ReadQuery {
    bool active = false;
    std::string orderBy; // "$key", "$value" or a child path
    std::optional<json> startAt, endAt, equalTo;
    std::optional<int64_t> limitToFirst, limitToLast;
};

class Rules {
public:
    // The shop an account was created for by its owner (empty for owners), nothing for an unknown uid.
    using AccountShop = std::function<std::optional<std::string>(const std::string& uid)>;

    explicit Rules(AccountShop accountShop); // parses the embedded rules file

    // Reads are checked against the version read, writes against the working version.
    bool canRead(const Tree& store, const Path& path, const ReadQuery& query, const Caller& caller) const;
    bool canWrite(const Tree& store, const Path& path, const json& value, const Caller& caller) const;
    // Whether a query may order the children of path by this child (".value" for $value).
    bool indexed(const Path& path, const std::string& child) const;
    // The caller's role entry in the shop's "User Role" list. Honoured only for an account
    // that the shop's owner created for this shop (the "shopKey" claim).
    static std::optional<json> roleOf(const Tree& store, const std::string& shopKey, const Caller& caller);

private:
    struct Index {
        Path pattern;
        std::vector<std::string> children;
    };
    // A seller may write at or below `pattern` (below the shop; "$..." matches any key) when
    // the role holds one of `flags`. Create: only where nothing is stored yet. Field: only in
    // an entry that exists.
    struct Grant {
        enum Mode { Write, Create, Field };
        Path pattern;
        Mode mode = Write;
        std::vector<std::string> flags;
    };
    bool sellerMayWrite(const Tree& store, const Path& path, const json& value, const json& role) const;
    bool roleEntriesBound(const Tree& store, const Path& path, const json& value, const std::string& shop) const;
    bool roleEntryBound(const json& entry, const std::string& shop) const;

    std::vector<Index> indexes_;
    std::vector<Grant> grants_;
    AccountShop accountShop_;
};

} // namespace tcloud
