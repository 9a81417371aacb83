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
};

struct Context {
    explicit Context(const Options& o)
        : options(o)
        , store(o.dataDir + "/database.sqlite")
        , signer(o.dataDir, clock)
        , users(o.dataDir + "/database.sqlite", clock)
        , control(o.testMode) {}

    // A signed-in caller from an ID token; check tells why one is refused.
    Caller caller(const std::string& idToken, TokenCheck& check) const {
        Caller c;
        TokenClaims claims;
        check = idToken.empty() ? TokenCheck::Invalid : signer.verify(idToken, claims);
        if (check == TokenCheck::Valid) {
            c.signedIn = true;
            c.uid = claims.uid;
            c.email = claims.email;
        }
        return c;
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
