/*
 * Decides reads and writes against a rules file that is parsed once, on construction, into a tree
 * of nodes holding expressions. A request walks that tree along its path with chain(), which also
 * records the keys bound to wildcards, and each rule met is evaluated with the location and
 * bindings of its own depth. canRead() needs one grant on the way down. canWrite() needs a grant
 * for each location, then checks role entries against the account lookup, then runs the validation
 * rules on the merged result. The tree is not changed after loading, so a chain can hold plain
 * pointers into it.
 */
#include "rules.h"

#include "database_rules_text.h"

#include <set>
#include <stdexcept>

namespace tcloud {

namespace {
// Top-level key that is no shop: member() refuses it, and role entries under it are checked
// against the caller's uid instead of the key.
const std::string kAdminPanel = "Admin Panel";
const std::string kRoleIndex = "User Role";

// The `query` object a read rule sees. The fields start as null or false, so a rule can compare
// one that the request did not set.
json queryJson(const ReadQuery& q) {
    json out = {{"orderByChild", nullptr},  {"orderByKey", false},     {"orderByValue", false},
                {"orderByPriority", false}, {"equalTo", nullptr},      {"startAt", nullptr},
                {"endAt", nullptr},         {"limitToFirst", nullptr}, {"limitToLast", nullptr}};
    if (!q.active)
        return out;
    if (q.orderBy == "$key")
        out["orderByKey"] = true;
    else if (q.orderBy == "$value")
        out["orderByValue"] = true;
    else if (q.orderBy == "$priority")
        out["orderByPriority"] = true;
    else
        out["orderByChild"] = q.orderBy;
    if (q.equalTo)
        out["equalTo"] = *q.equalTo;
    if (q.startAt)
        out["startAt"] = *q.startAt;
    if (q.endAt)
        out["endAt"] = *q.endAt;
    if (q.limitToFirst)
        out["limitToFirst"] = *q.limitToFirst;
    if (q.limitToLast)
        out["limitToLast"] = *q.limitToLast;
    return out;
}

// The first n segments; n must not exceed path.size(). Callers pass a chain index, which is at
// most the path's length, or 3 after checking the size.
Path prefix(const Path& path, size_t n) {
    return Path(path.begin(), path.begin() + long(n));
}
} // namespace

Rules::Rules(AccountShop accountShop, Clock clock)
    : Rules(std::string(kDatabaseRulesText), std::move(accountShop), std::move(clock)) {}

Rules::Rules(const std::string& rulesText, AccountShop accountShop, Clock clock)
    : accountShop_(std::move(accountShop))
    , clock_(std::move(clock)) {
    load(rulesText);
}

Rules::~Rules() = default;

void Rules::load(const std::string& text) {
    // With exceptions off, malformed text gives a discarded value, which is not an object, so the
    // check below reports it too.
    json file = json::parse(text, nullptr, false);
    if (!file.is_object() || !file.contains("rules") || !file["rules"].is_object())
        throw std::runtime_error("rules file: no \"rules\" object");
    std::vector<std::string> scope;
    parseNode(file["rules"], root_, scope, "/");
}

void Rules::parseNode(const json& spec, Node& node, std::vector<std::string>& scope, const std::string& where) {
    auto expression = [&](const json& v, const std::string& kind) {
        if (v.is_boolean())
            return rules::constant(v.get<bool>());
        if (!v.is_string())
            throw std::runtime_error("rules file: " + kind + " at " + where + " is neither a string nor a boolean");
        rules::ExprPtr e;
        try {
            e = rules::parse(v.get<std::string>());
        } catch (const rules::SyntaxError& err) {
            throw std::runtime_error("rules file: " + kind + " at " + where + ": " + err.what());
        }
        // Caught at load: at evaluation an unbound wildcard is a fault, which would just turn the
        // rule false without a message.
        for (const auto& name : rules::wildcardsUsed(*e))
            if (std::find(scope.begin(), scope.end(), name) == scope.end())
                throw std::runtime_error("rules file: " + kind + " at " + where + " uses " + name +
                                         ", which is not bound there");
        return e;
    };
    for (auto it = spec.begin(); it != spec.end(); ++it) {
        const std::string& key = it.key();
        if (key == ".read") {
            node.read = expression(*it, key);
        } else if (key == ".write") {
            node.write = expression(*it, key);
        } else if (key == ".validate") {
            node.validate = expression(*it, key);
        } else if (key == ".indexOn") {
            if (it->is_string())
                node.indexOn.push_back(it->get<std::string>());
            else if (it->is_array())
                for (const auto& n : *it)
                    if (n.is_string())
                        node.indexOn.push_back(n.get<std::string>());
        } else if (key.empty() || key[0] == '.') {
            throw std::runtime_error("rules file: unknown rule " + key + " at " + where);
        } else {
            if (!it->is_object())
                throw std::runtime_error("rules file: " + where + key + " is not an object");
            if (key[0] == '$') {
                if (node.any)
                    throw std::runtime_error("rules file: two wildcards at " + where);
                node.wildcard = key;
                node.any = std::make_unique<Node>();
                // Pushed before the recursion so the wildcard's own rules may use it, and popped
                // after so its siblings may not.
                scope.push_back(key);
                parseNode(*it, *node.any, scope, where + key + "/");
                scope.pop_back();
            } else {
                parseNode(*it, node.children[key], scope, where + key + "/");
            }
        }
    }
}

// A named child wins over the wildcard, with no way back: deeper keys the named child lacks are
// not looked up under the wildcard. Null when neither matches.
const Rules::Node* Rules::childOf(const Node& node, const std::string& key) {
    auto it = node.children.find(key);
    if (it != node.children.end())
        return &it->second;
    return node.any.get();
}

// Stops at the first key without a rule node, so the chain has path.size() + 1 nodes only when the
// rules reach the whole path. With rules for "$shop" / "Items" and path {s1, Items, x}: three
// nodes, wildcards {($shop, s1)}, boundAt {0, 1, 1}.
Rules::Chain Rules::chain(const Path& path) const {
    Chain c;
    const Node* n = &root_;
    c.nodes.push_back(n);
    c.boundAt.push_back(0);
    for (const auto& key : path) {
        const Node* next = childOf(*n, key);
        if (!next)
            break;
        if (next == n->any.get())
            c.wildcards.emplace_back(n->wildcard, key);
        n = next;
        c.nodes.push_back(n);
        c.boundAt.push_back(c.wildcards.size());
    }
    return c;
}

// Null when not signed in, which is what makes `auth != null` false. Empty shop and role keys are
// left out, so a rule reads them as null rather than as an empty string; a role key is passed on
// only along with a shop key.
json Rules::authOf(const Caller& caller) const {
    if (!caller.signedIn)
        return json();
    json token = {{"email", caller.email}, {"sub", caller.uid}, {"email_verified", false}};
    if (!caller.shopKey.empty()) {
        token["shopKey"] = caller.shopKey;
        if (!caller.roleKey.empty())
            token["roleKey"] = caller.roleKey;
    }
    return {{"uid", caller.uid}, {"provider", "password"}, {"token", std::move(token)}};
}

bool Rules::indexed(const Path& path, const std::string& child) const {
    Chain c = chain(path);
    // A shorter chain ends at an ancestor, whose index list is about that ancestor's children and
    // not about those of path.
    if (c.nodes.size() != path.size() + 1)
        return false;
    for (const auto& name : c.nodes.back()->indexOn)
        if (name == child)
            return true;
    return false;
}

bool Rules::member(const Tree& store, const Path& path, const Caller& caller) const {
    if (!caller.signedIn || path.empty() || path[0] == kAdminPanel)
        return false;
    if (caller.uid == path[0])
        return true;
    // For a non-owner the token's keys only say where to look: the entry stored now must still
    // name this uid, so membership ends once the entry is removed or given to another account.
    if (caller.shopKey != path[0] || caller.roleKey.empty())
        return false;
    const rules::DataView data(store);
    const rules::DataView::Node named = data.at({path[0], kRoleIndex, caller.roleKey, "userUid"});
    return named.kind == rules::DataView::Kind::Leaf && named.leaf == caller.uid;
}

bool Rules::canRead(const Tree& store, const Path& path, const ReadQuery& query, const Caller& caller) const {
    const rules::DataView before(store);
    const json auth = authOf(caller);
    const json q = queryJson(query);
    const Chain c = chain(path);
    rules::Env env;
    env.auth = &auth;
    env.now = clock_ ? clock_() : 0;
    env.before = &before;
    env.query = &q;
    // A grant at the location or above it; rules below never grant a read of the whole.
    for (size_t i = 0; i < c.nodes.size(); ++i) {
        if (!c.nodes[i]->read)
            continue;
        // `data` in a rule means the place the rule is written at, so the location and the
        // wildcards are cut to depth i: for i = 1 on {s1, Items, x} the location is {s1}.
        env.location = prefix(path, i);
        env.wildcards.assign(c.wildcards.begin(), c.wildcards.begin() + long(c.boundAt[i]));
        if (rules::holds(*c.nodes[i]->read, env))
            return true;
    }
    return false;
}

bool Rules::canWrite(const Tree& store, const Path& path, const json& value, const Caller& caller) const {
    return canWrite(store, {{path, value}}, caller);
}

bool Rules::canWrite(const Tree& store, const std::vector<std::pair<Path, json>>& writes, const Caller& caller) const {
    const rules::DataView before(store);
    const rules::DataView after(store, &writes);
    const json auth = authOf(caller);
    rules::Env env;
    env.auth = &auth;
    env.now = clock_ ? clock_() : 0;
    env.before = &before;
    env.after = &after;

    // Each location on its own: a grant there or above.
    for (const auto& [path, value] : writes) {
        const Chain c = chain(path);
        bool granted = false;
        for (size_t i = 0; i < c.nodes.size() && !granted; ++i) {
            if (!c.nodes[i]->write)
                continue;
            env.location = prefix(path, i);
            env.wildcards.assign(c.wildcards.begin(), c.wildcards.begin() + long(c.boundAt[i]));
            granted = rules::holds(*c.nodes[i]->write, env);
        }
        if (!granted)
            return false;
    }
    if (!roleEntriesBound(after, writes, caller))
        return false;

    // Then the data they leave together: every ".validate" at a written location, above it
    // and inside the value written. Removals are not validated.
    struct Check {
        const Node* node;
        std::vector<std::pair<std::string, std::string>> wildcards;
    };
    // Keyed by location so that writes sharing an ancestor validate it once. emplace() keeps the
    // first entry, and a later one for the same path would be identical, as both come from the
    // same walk of the rules.
    std::map<Path, Check> checks;
    // Walks the written value and the rule tree together. `at` and `wild` are shared by the whole
    // recursion, so each push is undone after the call, and a Check takes copies.
    std::function<void(const json&, Path&, const Node&, std::vector<std::pair<std::string, std::string>>&)> inside =
        [&](const json& v, Path& at, const Node& node, std::vector<std::pair<std::string, std::string>>& wild) {
            if (!v.is_object())
                return;
            for (auto it = v.begin(); it != v.end(); ++it) {
                const Node* child = childOf(node, it.key());
                if (!child)
                    continue;
                const bool bound = child == node.any.get();
                if (bound)
                    wild.emplace_back(node.wildcard, it.key());
                at.push_back(it.key());
                if (child->validate)
                    checks.emplace(at, Check{child, wild});
                inside(*it, at, *child, wild);
                at.pop_back();
                if (bound)
                    wild.pop_back();
            }
        };
    for (const auto& [path, value] : writes) {
        if (value.is_null())
            continue;
        const Chain c = chain(path);
        for (size_t i = 0; i < c.nodes.size(); ++i)
            if (c.nodes[i]->validate)
                checks.emplace(prefix(path, i),
                               Check{c.nodes[i], {c.wildcards.begin(), c.wildcards.begin() + long(c.boundAt[i])}});
        // When the chain is shorter, the rules end above the written location, and nothing inside
        // the value can have a rule.
        if (c.nodes.size() == path.size() + 1) {
            Path at = path;
            auto wild = c.wildcards;
            inside(value, at, *c.nodes.back(), wild);
        }
    }
    for (auto& [at, check] : checks) {
        env.location = at;
        env.wildcards = std::move(check.wildcards);
        if (!rules::holds(*check.node->validate, env))
            return false;
    }
    return true;
}

bool Rules::roleEntryBound(const json& entry, const std::string& shop) const {
    // An entry naming nobody binds nobody; one naming an account must name one the shop's owner made.
    if (!entry.is_object() || !entry.contains("userUid"))
        return true;
    const json& uid = entry["userUid"];
    if (!uid.is_string())
        return false;
    // Nothing comes back for an unknown uid and an empty string for an owner's: neither is an
    // account made by this shop, so both are refused.
    std::optional<std::string> made = accountShop_(uid.get<std::string>());
    return made && !made->empty() && *made == shop;
}

bool Rules::roleEntriesBound(const rules::DataView& after, const std::vector<std::pair<Path, json>>& writes,
                             const Caller& caller) const {
    // The role entries a write touches, in a shop's list or in the shared index: the rules
    // language cannot ask the account store who made an account.
    std::set<Path> entries;
    // Adds the entries of one list that lie in a value written at or above it: {"User Role":
    // {"r1": ...}} written at {s1} adds {s1, User Role, r1}.
    auto addList = [&](const Path& list, const Path& at, const json& value) {
        // `value` written at `at`, at or above the list's location.
        if (!isPrefix(at, list))
            return;
        const json* cur = &value;
        for (size_t i = at.size(); i < list.size() && cur; ++i)
            cur = cur->is_object() && cur->contains(list[i]) ? &(*cur)[list[i]] : nullptr;
        if (!cur || !cur->is_object())
            return;
        for (auto it = cur->begin(); it != cur->end(); ++it) {
            Path e = list;
            e.push_back(it.key());
            entries.insert(std::move(e));
        }
    };
    for (const auto& [path, value] : writes) {
        if (path.size() >= 3 && path[1] == kRoleIndex) {
            // A write to one field inside an entry still checks the whole entry as it will stand,
            // because the field may be userUid.
            entries.insert(prefix(path, 3));
        } else if (path.size() == 2 || path.size() == 1) {
            addList({path[0], kRoleIndex}, path, value);
        } else if (path.empty() && value.is_object()) {
            for (auto it = value.begin(); it != value.end(); ++it)
                addList({it.key(), kRoleIndex}, path, value);
        }
    }
    // The merged value is checked, not the written piece. A removed entry reads as null and
    // passes, since it names nobody.
    for (const auto& e : entries)
        if (!roleEntryBound(after.value(e), e[0] == kAdminPanel ? caller.uid : e[0]))
            return false;
    return true;
}

} // namespace tcloud
