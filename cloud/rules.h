#pragma once
// Who may read and write what: database.rules.json (shipped for a hosted deployment) is
// the law, evaluated here as the hosted service evaluates it, with the few checks its
// language cannot state.
#include "json_tree.h"
#include "rules_lang.h"
#include "store.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tcloud {

struct Caller {
    bool signedIn = false;
    std::string uid;
    std::string email;
    std::string shopKey; // the shop whose owner created this account, from the ID token
    std::string roleKey; // its entry in that shop's "User Role" list, from the ID token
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
    using Clock = std::function<int64_t()>; // milliseconds since the epoch, for `now`

    explicit Rules(AccountShop accountShop, Clock clock = {}); // the embedded rules file
    // Any rules file's text; throws std::runtime_error when it does not parse.
    Rules(const std::string& rulesText, AccountShop accountShop, Clock clock = {});
    ~Rules();

    // Reads are checked against the version read, writes against the working version.
    bool canRead(const Tree& store, const Path& path, const ReadQuery& query, const Caller& caller) const;
    // All the locations of one write at once: each is granted on its own, and the data they
    // leave together is validated.
    bool canWrite(const Tree& store, const std::vector<std::pair<Path, json>>& writes, const Caller& caller) const;
    bool canWrite(const Tree& store, const Path& path, const json& value, const Caller& caller) const;
    // Whether the caller is the owner of the shop that path lies in, or an account its owner
    // made and gave a role there.
    bool member(const Tree& store, const Path& path, const Caller& caller) const;
    // Whether a query may order the children of path by this child (".value" for $value).
    bool indexed(const Path& path, const std::string& child) const;

private:
    struct Node {
        rules::ExprPtr read, write, validate;
        std::vector<std::string> indexOn;
        std::map<std::string, Node> children;
        std::string wildcard; // "$name" of the child matching any other key
        std::unique_ptr<Node> any;
    };
    // The rule nodes from the top down to path (or as far as rules go), and the wildcards bound.
    struct Chain {
        std::vector<const Node*> nodes; // nodes[i] sits at path's first i segments
        std::vector<std::pair<std::string, std::string>> wildcards;
        std::vector<size_t> boundAt; // wildcards bound by nodes[0..i]: boundAt[i]
    };
    void load(const std::string& text);
    void parseNode(const json& spec, Node& node, std::vector<std::string>& scope, const std::string& where);
    Chain chain(const Path& path) const;
    static const Node* childOf(const Node& node, const std::string& key);
    json authOf(const Caller& caller) const;
    bool roleEntriesBound(const rules::DataView& after, const std::vector<std::pair<Path, json>>& writes,
                          const Caller& caller) const;
    bool roleEntryBound(const json& entry, const std::string& shop) const;

    Node root_;
    AccountShop accountShop_;
    Clock clock_;
};

} // namespace tcloud
