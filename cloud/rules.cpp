#include "rules.h"

#include "database_rules_text.h"
#include "user_store.h"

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
json valueAfter(const Store& store, const Path& entry, const Path& path, const json& value) {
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
} // namespace

Rules::Rules() {
    json file = json::parse(kDatabaseRulesText);
    std::vector<std::pair<Path, std::vector<std::string>>> found;
    Path at;
    collectIndexes(file["rules"], at, found);
    for (auto& [pattern, names] : found)
        indexes_.push_back({pattern, names});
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

bool Rules::isSubUser(const Store& store, const std::string& shopKey, const std::string& uid) {
    if (uid.empty())
        return false;
    for (const auto& [key, text] : store.children({shopKey, kRoleIndex})) {
        if (text.find(uid) == std::string::npos)
            continue; // cheap test before parsing the entry
        json role = json::parse(text, nullptr, false);
        if (role.is_object() && role.contains("userUid") && role["userUid"] == uid)
            return true;
    }
    return false;
}

bool Rules::canRead(const Store& store, const Path& path, const ReadQuery& query, const Caller& caller) const {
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
    return caller.uid == top || isSubUser(store, top, caller.uid);
}

bool Rules::canWrite(const Store& store, const Path& path, const json& value, const Caller& caller) const {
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
                   (after.is_null() || namesOwner(after, caller.uid));
        }
        if (path[1] == kSellerList) // entries are added, never changed
            return store.readJson(entry).is_null() && !valueAfter(store, entry, path, value).is_null();
        return false;
    }
    if (caller.uid == top)
        return true;
    // Sub-users work in the shop's lists but neither replace the whole shop nor manage roles.
    return path.size() >= 2 && path[1] != kRoleIndex && isSubUser(store, top, caller.uid);
}

} // namespace tcloud
