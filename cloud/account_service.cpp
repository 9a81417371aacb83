// The account-administration server: a shop owner creates and deletes the
// sign-in accounts of the shop's sub-users.
#include "context.h"
#include "http_util.h"

#include <iostream>

namespace tcloud {

namespace {

using ojson = nlohmann::ordered_json;

// Thrown by the handlers and their helpers and caught in guarded, which sends status as the HTTP
// status and puts code and message into the body.
struct AccountError {
    int status;
    std::string code;
    std::string message;
};

std::string errorBody(const AccountError& e) {
    ojson out;
    out["error"]["code"] = e.code;
    out["error"]["message"] = e.message;
    return out.dump(2);
}

// Timestamps come in two units: lastLoginAt, createdAt and lastRefreshAt are milliseconds and are
// divided by 1000 for httpDate, while validSince is already in seconds. A zero login or refresh
// time becomes JSON null instead of a date in 1970.
ojson userRecord(const UserRecord& u) {
    ojson out;
    out["uid"] = u.uid;
    out["email"] = u.email;
    out["emailVerified"] = false;
    out["disabled"] = u.disabled;
    ojson meta;
    meta["lastSignInTime"] = u.lastLoginAt ? ojson(httpDate(u.lastLoginAt / 1000)) : ojson();
    meta["creationTime"] = httpDate(u.createdAt / 1000);
    meta["lastRefreshTime"] = u.lastRefreshAt ? ojson(httpDate(u.lastRefreshAt / 1000)) : ojson();
    out["metadata"] = meta;
    out["tokensValidAfterTime"] = httpDate(u.validSince);
    ojson provider;
    provider["uid"] = u.email;
    provider["email"] = u.email;
    provider["providerId"] = "password";
    out["providerData"] = ojson::array({provider});
    return out;
}

// Returns the caller's current record from the store; the token supplies only the uid and the
// issue time. Each refusal is a 401, so a handler that gets past this call has an existing,
// enabled account.
UserRecord signedInCaller(Context& ctx, const httplib::Request& req) {
    std::string token = bearerToken(req, "Bearer");
    if (token.empty())
        throw AccountError{401, "auth/id-token-missing", "An ID token must be sent as a Bearer token."};
    TokenClaims claims;
    TokenCheck check = ctx.signer.verify(token, claims);
    if (check == TokenCheck::Expired)
        throw AccountError{401, "auth/id-token-expired", "The ID token has expired."};
    if (check != TokenCheck::Valid)
        throw AccountError{401, "auth/argument-error", "The ID token could not be verified."};
    auto user = ctx.users.byUid(claims.uid);
    // Tokens from before validSince no longer count, even if unexpired. The comparison is strict:
    // with validSince 1000, a token issued at 999 is refused and one issued at 1000 passes.
    if (!user || user->disabled || claims.issuedAt < user->validSince)
        throw AccountError{401, "auth/id-token-revoked", "The ID token has been revoked."};
    return *user;
}

json jsonBody(const httplib::Request& req) {
    // With false as the third argument the parser reports bad syntax as a discarded value and does
    // not throw, so the client gets this 400 and not the 500 that guarded gives to other
    // exceptions.
    json body = json::parse(req.body, nullptr, false);
    if (body.is_discarded() || !body.is_object())
        throw AccountError{400, "invalid-argument", "The request body must be a JSON object."};
    return body;
}

void createUser(Context& ctx, const httplib::Request& req, httplib::Response& res) {
    UserRecord owner = signedInCaller(ctx, req);
    // Only a shop's owner makes accounts; a sub-user's account belongs to another's shop.
    if (!owner.shopKey.empty())
        throw AccountError{403, "auth/insufficient-permission", "Only the owner of a shop may create accounts."};
    json body = jsonBody(req);
    std::string email = body.value("email", "");
    std::string password = body.value("password", "");
    if (!UserStore::plausibleEmail(email))
        throw AccountError{400, "auth/invalid-email", "The email address is improperly formatted."};
    if (password.size() < 6)
        throw AccountError{400, "auth/invalid-password", "The password must be a string with at least 6 characters."};
    // Filled in by create, whose refusal is answered like a hit in byEmail.
    UserRecord created;
    // The new account belongs to the caller's shop: recorded here, it is what later decides
    // who may delete it and which shop its sign-ins are bound to.
    if (ctx.users.byEmail(email) || !ctx.users.create(email, password, owner.uid, created))
        throw AccountError{400, "auth/email-already-exists", "The email address is already in use by another account."};
    ojson out;
    out["userRecord"] = userRecord(created);
    sendJson(res, 200, out.dump(2));
}

void deleteUser(Context& ctx, const httplib::Request& req, httplib::Response& res) {
    UserRecord owner = signedInCaller(ctx, req);
    json body = jsonBody(req);
    std::string uid = body.value("uid", "");
    if (uid.empty())
        throw AccountError{400, "auth/invalid-uid", "The uid must be a non-empty string."};
    // Decided from the account store alone: the caller is an owner and made this account for
    // its shop. Role entries in the database are the caller's to write and prove nothing.
    const std::optional<UserRecord> target = ctx.users.byUid(uid);
    if (!target)
        throw AccountError{404, "auth/user-not-found",
                           "There is no user record corresponding to the provided identifier."};
    // An empty shopKey makes the caller an owner, the uid test keeps owners from deleting
    // themselves here, and the target must carry the caller's uid as its shopKey, as createUser
    // stored it. If owner a1 created s1, s1 has shopKey a1, so owner b2 asking for s1 gets 403.
    const bool allowed = owner.shopKey.empty() && uid != owner.uid && target->shopKey == owner.uid;
    if (!allowed)
        throw AccountError{403, "auth/insufficient-permission",
                           "Only the owner of a shop may delete the accounts of its sub-users."};
    // The account may have gone since byUid found it; that ends in the same 404.
    if (!ctx.users.remove(uid))
        throw AccountError{404, "auth/user-not-found",
                           "There is no user record corresponding to the provided identifier."};
    ojson out;
    out["success"] = true;
    out["uid"] = uid;
    sendJson(res, 200, out.dump(2));
}

// Wraps a handler so that it can throw instead of writing error responses. f is copied into the
// lambda but ctx is held by reference, so ctx has to outlive the registered routes.
template <typename F> auto guarded(Context& ctx, F f) {
    return [&ctx, f](const httplib::Request& req, httplib::Response& res) {
        try {
            if (bodySize(req) > ctx.options.maxBody)
                throw AccountError{413, "payload-too-large", "The request body is too large."};
            f(ctx, req, res);
        } catch (const AccountError& e) {
            sendJson(res, e.status, errorBody(e));
        } catch (const std::exception& e) {
            // The detail goes to the log only; the client sees a fixed text.
            std::cerr << "tindrel-cloud: accounts: " << e.what() << "\n";
            sendJson(res, 500, errorBody({500, "internal-error", "Internal error."}));
        }
    };
}

} // namespace

void addAccountRoutes(httplib::Server& server, Context& ctx) {
    route(server, "POST", "/create-user", guarded(ctx, createUser));
    route(server, "DELETE", "/delete-user", guarded(ctx, deleteUser));
}

} // namespace tcloud
