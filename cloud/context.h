#pragma once
// Everything the four services share inside one process.
#include "clock.h"
#include "json_tree.h"
#include "rules.h"
#include "store.h"
#include "test_control.h"
#include "tokens.h"
#include "user_store.h"

#include <cstddef>
#include <string>

namespace tcloud {

struct Options {
    std::string dataDir;
    std::string host = "127.0.0.1";
    int databasePort = 9000;
    int authPort = 9099;
    int storagePort = 9199;
    int accountPort = 9300;
    std::string seedFile;
    bool testMode = false;
    size_t maxBody = size_t(256) * 1024 * 1024;
    std::string apiKey = "local"; // the key sign-in requests must carry, as the app's settings hold it
    // The database is as a clean stop left it, with every record checked before: they are
    // not parsed again at start.
    bool recordsChecked = false;
};

struct Context {
    explicit Context(const Options& o)
        : options(o)
        , store(o.dataDir + "/database.sqlite", !o.recordsChecked)
        , signer(o.dataDir, clock)
        , users(o.dataDir + "/database.sqlite", clock)
        , rules(
              [this](const std::string& uid) -> std::optional<std::string> {
                  std::optional<UserRecord> u = users.byUid(uid);
                  return u ? std::optional<std::string>(u->shopKey) : std::nullopt;
              },
              [this] { return clock.nowMs(); })
        , control(o.testMode) {}

    // A signed-in caller from an ID token; check tells why one is refused. As for the account
    // server, the account must still exist, be enabled and the token postdate its last password change.
    Caller caller(const std::string& idToken, TokenCheck& check) {
        Caller c;
        TokenClaims claims;
        check = idToken.empty() ? TokenCheck::Invalid : signer.verify(idToken, claims);
        if (check != TokenCheck::Valid)
            return c;
        std::optional<UserRecord> user = users.byUid(claims.uid);
        if (!user || user->disabled || claims.issuedAt < user->validSince) {
            check = TokenCheck::Invalid;
            return c;
        }
        c.signedIn = true;
        c.uid = claims.uid;
        c.email = claims.email;
        // The binding to a shop is the account store's, which the claim was issued from.
        c.shopKey = claims.shopKey == user->shopKey ? user->shopKey : std::string();
        c.roleKey = c.shopKey.empty() ? std::string() : claims.roleKey;
        return c;
    }

    // An ID token for the account, with its shop and role entry when it is a sub-user's.
    std::string issueToken(const UserRecord& u, int64_t authTime) {
        std::string roleKey;
        if (!u.shopKey.empty()) {
            for (const auto& [key, text] : store.snapshot().children({u.shopKey, "User Role"})) {
                json role = json::parse(text, nullptr, false);
                if (role.is_object() && role.contains("userUid") && role["userUid"] == u.uid) {
                    roleKey = key;
                    break;
                }
            }
        }
        return signer.issue(u.uid, u.email, u.shopKey, authTime, roleKey);
    }

    Options options;
    Clock clock;
    Store store;
    TokenSigner signer;
    UserStore users;
    Rules rules;
    PushIdGenerator pushIds;
    TestControl control;
};

void addDatabaseRoutes(httplib::Server& server, Context& ctx);
void addAuthRoutes(httplib::Server& server, Context& ctx);
void addStorageRoutes(httplib::Server& server, Context& ctx);
void addAccountRoutes(httplib::Server& server, Context& ctx);
// Writes the top-level nodes of a JSON file that the database does not hold yet.
void seedDatabase(Context& ctx, const std::string& file);

} // namespace tcloud
