#include "rules.h"

#include "database_rules_text.h"
#include "user_store.h"

#include <regex>

namespace tcloud {

namespace {
const std::string kAdminPanel = "Admin Panel";
const std::string kRoleIndex = "User Role";
const std::string kSellerList = "Seller List";

void collectIndexes(const json& node, Path& at, std::vector<std::pair<Path, std::vector<std::string>>>& out) {
    if (!node.is_object())
        return;
    for (auto it = node.begin(); it != node.end(); ++it) {
        if (it.key() == ".indexOn") {
            std::vector<std::string> names;
            if (it->is_string())
                names.push_back(it->get<std::string>());
            else if (it->is_array())
                for (const auto& n : *it)
                    if (n.is_string())
                        names.push_back(n.get<std::string>());
            out.emplace_back(at, names);
        } else if (!it.key().empty() && it.key()[0] != '.') {
            at.push_back(it.key());
            collectIndexes(*it, at, out);
            at.pop_back();
        }
    }
}

// The value a single write leaves at `entry`, given that it writes `value` at `path` below it.
json valueAfter(const Tree& store, const Path& entry, const Path& path, const json& value) {
    if (path.size() <= entry.size())
        return value;
    json v = store.readJson(entry);
    if (!v.is_object())
        v = json::object();
    json* cur = &v;
    for (size_t i = entry.size(); i + 1 < path.size(); ++i) {
        json& next = (*cur)[path[i]];
        if (!next.is_object())
            next = json::object();
        cur = &next;
    }
    if (value.is_null())
        cur->erase(path.back());
    else
        (*cur)[path.back()] = value;
    return normalize(v, 0);
}

bool namesOwner(const json& entry, const std::string& uid) {
    return entry.is_object() && entry.contains("databaseId") && entry["databaseId"] == uid;
}

bool matches(const Path& pattern, const Path& path, size_t from) {
    if (path.size() - from < pattern.size())
        return false;
    for (size_t i = 0; i < pattern.size(); ++i)
        if ((pattern[i].empty() || pattern[i][0] != '$') && pattern[i] != path[from + i])
            return false;
    return true;
}
} // namespace

Rules::Rules(AccountShop accountShop)
    : accountShop_(std::move(accountShop)) {
    json file = json::parse(kDatabaseRulesText);
    std::vector<std::pair<Path, std::vector<std::string>>> found;
    Path at;
    collectIndexes(file["rules"], at, found);
    for (auto& [pattern, names] : found)
        indexes_.push_back({pattern, names});

    // The sellers' grants: every ".write" below "$shopKey" (the one on "$shopKey" itself is the owner's).
    static const std::regex flagName("'(\\w+Permission)'");
    std::function<void(const json&, Path&)> walk = [&](const json& node, Path& rel) {
        if (!node.is_object())
            return;
        if (!rel.empty() && node.contains(".write") && node[".write"].is_string()) {
            const std::string& text = node[".write"].get_ref<const std::string&>();
            Grant g;
            g.pattern = rel;
            if (text.find("!data.exists()") != std::string::npos)
                g.mode = Grant::Create;
            else if (text.find("data.parent().exists()") != std::string::npos)
                g.mode = Grant::Field;
            for (std::sregex_iterator it(text.begin(), text.end(), flagName), end; it != end; ++it)
                g.flags.push_back((*it)[1].str());
            if (!g.flags.empty())
                grants_.push_back(std::move(g));
        }
        for (auto it = node.begin(); it != node.end(); ++it) {
            if (it.key().empty() || it.key()[0] == '.')
                continue;
            rel.push_back(it.key());
            walk(*it, rel);
            rel.pop_back();
        }
    };
    Path rel;
    walk(file["rules"]["$shopKey"], rel);
    if (grants_.empty())
        throw std::runtime_error("rules file: no seller grants under $shopKey");
}

bool Rules::indexed(const Path& path, const std::string& child) const {
    for (const auto& index : indexes_) {
        if (index.pattern.size() != path.size())
            continue;
        bool match = true;
        for (size_t i = 0; i < path.size() && match; ++i)
            match = (!index.pattern[i].empty() && index.pattern[i][0] == '$') || index.pattern[i] == path[i];
        if (!match)
            continue;
        for (const auto& name : index.children)
            if (name == child)
                return true;
    }
    return false;
}

std::optional<json> Rules::roleOf(const Tree& store, const std::string& shopKey, const Caller& caller) {
    if (caller.uid.empty() || caller.shopKey.empty() || caller.shopKey != shopKey)
        return std::nullopt;
    for (const auto& [key, text] : store.children({shopKey, kRoleIndex})) {
        if (text.find(caller.uid) == std::string::npos)
            continue; // cheap test before parsing the entry
        json role = json::parse(text, nullptr, false);
        if (role.is_object() && role.contains("userUid") && role["userUid"] == caller.uid)
            return role;
    }
    return std::nullopt;
}

bool Rules::roleEntryBound(const json& entry, const std::string& shop) const {
    // An entry naming nobody binds nobody; one naming an account must name one the shop's owner made.
    if (!entry.is_object() || !entry.contains("userUid"))
        return true;
    const json& uid = entry["userUid"];
    if (!uid.is_string())
        return false;
    std::optional<std::string> made = accountShop_(uid.get<std::string>());
    return made && !made->empty() && *made == shop;
}

bool Rules::roleEntriesBound(const Tree& store, const Path& path, const json& value, const std::string& shop) const {
    // path is below the shop (or the shared index); only the role entries it touches are checked.
    auto allBound = [&](const json& list) {
        if (!list.is_object())
            return true;
        for (const auto& entry : list)
            if (!roleEntryBound(entry, shop))
                return false;
        return true;
    };
    if (path.size() == 1)
        return !value.is_object() || !value.contains(kRoleIndex) || allBound(value[kRoleIndex]);
    if (path[1] != kRoleIndex)
        return true;
    if (path.size() == 2)
        return allBound(value);
    Path entry(path.begin(), path.begin() + 3);
    return roleEntryBound(valueAfter(store, entry, path, value), shop);
}

bool Rules::sellerMayWrite(const Tree& store, const Path& path, const json& value, const json& role) const {
    for (const auto& g : grants_) {
        if (!matches(g.pattern, path, 1))
            continue;
        bool flagged = false;
        for (const auto& flag : g.flags)
            flagged = flagged || (role.contains(flag) && role[flag] == true);
        if (!flagged)
            continue;
        Path at(path.begin(), path.begin() + long(g.pattern.size()) + 1);
        if (g.mode == Grant::Create && (store.readText(at) || valueAfter(store, at, path, value).is_null()))
            continue;
        if (g.mode == Grant::Field && !store.readText(Path(at.begin(), at.end() - 1)))
            continue;
        return true;
    }
    return false;
}

bool Rules::canRead(const Tree& store, const Path& path, const ReadQuery& query, const Caller& caller) const {
    if (path.empty())
        return false;
    const std::string& top = path[0];
    if (top == "version" || top == "config")
        return true;
    if (!caller.signedIn)
        return false;
    if (top == kAdminPanel) {
        // The role index is only searched for one's own entries, never listed whole.
        if (path.size() != 2 || path[1] != kRoleIndex || !query.active || !query.equalTo || query.startAt ||
            query.endAt)
            return false;
        if (query.orderBy == "email") // sign-in e-mails are kept in lower case
            return !caller.email.empty() && query.equalTo->is_string() &&
                   UserStore::normalizeEmail(query.equalTo->get<std::string>()) == caller.email;
        if (query.orderBy == "databaseId")
            return *query.equalTo == caller.uid;
        return false;
    }
    return caller.uid == top || roleOf(store, top, caller).has_value();
}

bool Rules::canWrite(const Tree& store, const Path& path, const json& value, const Caller& caller) const {
    if (path.empty() || !caller.signedIn)
        return false;
    const std::string& top = path[0];
    if (top == "version" || top == "config")
        return false;
    if (top == kAdminPanel) {
        if (path.size() < 3)
            return false;
        Path entry(path.begin(), path.begin() + 3);
        if (path[1] == kRoleIndex) {
            json before = store.readJson(entry);
            json after = valueAfter(store, entry, path, value);
            return (before.is_null() || namesOwner(before, caller.uid)) &&
                   (after.is_null() || namesOwner(after, caller.uid)) && roleEntryBound(after, caller.uid);
        }
        if (path[1] == kSellerList) // entries are added, never changed
            return store.readJson(entry).is_null() && !valueAfter(store, entry, path, value).is_null();
        return false;
    }
    if (caller.uid == top)
        return roleEntriesBound(store, path, value, top);
    // Sellers write what their role's flags grant; they neither replace the whole shop nor manage roles.
    if (path.size() < 2 || path[1] == kRoleIndex)
        return false;
    std::optional<json> role = roleOf(store, top, caller);
    return role && sellerMayWrite(store, path, value, *role);
}

} // namespace tcloud
