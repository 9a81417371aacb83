// Identity-toolkit and secure-token REST endpoints, with the production host
// names as path prefixes, answering as the hosted service does.
#include "context.h"
#include "crypto.h"
#include "http_util.h"

#include <fcntl.h>
#include <iostream>
#include <unistd.h>

namespace tcloud {

namespace {

using ojson = nlohmann::ordered_json;

// Thrown by the endpoint functions and turned into a response in handle. Most service errors need
// only the code, since status defaults to 400; the other two fields are filled in for front-end
// errors.
struct AuthError {
    std::string code;
    int status = 400;
    // Set for errors of the API front end (key, payload) rather than of the service.
    std::string reason = {};
    std::string grpcStatus = {};
};

// An empty grpcStatus selects the plain service form from googleError. Otherwise the body is built
// here, because front-end errors carry their own reason and a status name next to the number.
std::string errorBody(const AuthError& e) {
    if (e.grpcStatus.empty())
        return googleError(e.status, e.code);
    ojson body;
    body["error"]["code"] = e.status;
    body["error"]["message"] = e.code;
    body["error"]["errors"] = ojson::array({ojson{{"message", e.code}, {"domain", "global"}, {"reason", e.reason}}});
    body["error"]["status"] = e.grpcStatus;
    return body.dump(2);
}

// The message the API front end gives for a body that is not JSON: where it stopped, and a caret.
AuthError badJson(const std::string& text, size_t at) {
    at = std::min(at, text.size());
    // The search starts one before the fault, so a newline at the fault itself counts as the end
    // of its line and not as the start of the next. For an opening brace, a newline, two spaces
    // and x, the fault is at 4: lineStart is 1, from is 2, and column 2 puts the caret under the
    // x.
    const size_t lineStart = text.rfind('\n', at == 0 ? 0 : at - 1);
    const size_t from = lineStart == std::string::npos ? 0 : lineStart + 1;
    const size_t lineEnd = text.find('\n', at);
    std::string line = text.substr(from, (lineEnd == std::string::npos ? text.size() : lineEnd) - from);
    const size_t column = std::min(at - from, line.size());
    return AuthError{"Invalid JSON payload received. Unexpected token.\n" + line + "\n" + std::string(column, ' ') +
                         "^",
                     400, "invalid", "INVALID_ARGUMENT"};
}

const char* kWeakPassword = "WEAK_PASSWORD : Password should be at least 6 characters";
const char* kTooMany = "TOO_MANY_ATTEMPTS_TRY_LATER : Access to this account has been temporarily disabled due to "
                       "many failed login attempts. You can immediately restore it by resetting your password or you "
                       "can try again later.";

// Brings both body formats to one JSON object, so the endpoints read fields without knowing how
// they were sent. Form values all become strings. The content type is matched as a prefix, which
// lets a charset parameter follow it.
json parseBody(const httplib::Request& req) {
    if (req.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0) {
        json out = json::object();
        httplib::Params params;
        httplib::detail::parse_query_text(req.body, params);
        for (const auto& [k, v] : params)
            out[k] = v;
        return out;
    }
    // An empty body counts as an object without fields, so the endpoint answers with its own
    // missing-field error instead of a syntax error.
    if (req.body.empty())
        return json::object();
    json body;
    try {
        body = json::parse(req.body);
    } catch (const json::parse_error& e) {
        // The parser counts bytes from 1 and badJson wants an offset from 0, so byte 5 becomes 4.
        // Zero is kept as it is, since subtracting from it would wrap around.
        throw badJson(req.body, e.byte == 0 ? 0 : e.byte - 1);
    }
    if (!body.is_object())
        throw AuthError{"Invalid JSON payload received. Unknown name \"\": Root element must be a message.", 400,
                        "invalid", "INVALID_ARGUMENT"};
    return body;
}

// A field that is absent or not a string reads as empty. Endpoints that must tell absent from
// empty ask body.contains as well, as signIn and updateAccount do.
std::string text(const json& body, const char* key) {
    auto it = body.find(key);
    return (it != body.end() && it->is_string()) ? it->get<std::string>() : std::string();
}

// Counts the bytes that do not have the form 10xxxxxx, which in UTF-8 only continuation bytes
// have. "pässw" is 6 bytes but 5 code points, so the minimum of 6 refuses it.
int passwordLength(const std::string& password) {
    int n = 0; // code points, not bytes
    for (unsigned char c : password)
        if ((c & 0xC0) != 0x80)
            ++n;
    return n;
}

// Adds one JSON object per line. The line is built whole and handed over in a single write on an
// O_APPEND descriptor, so it lands at the current end of the file even when other requests append
// too. Mode 0600 matters because the lines hold usable reset codes.
void appendOutbox(Context& ctx, const ojson& message) {
    std::string line = message.dump() + "\n";
    std::string file = ctx.options.dataDir + "/outbox.jsonl";
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::runtime_error("cannot open outbox");
    // The result is kept until the descriptor is closed, so the failure path below does not leak
    // it. A short write counts as a failure.
    bool ok = ::write(fd, line.data(), line.size()) == ssize_t(line.size());
    ::fsync(fd);
    ::close(fd);
    if (!ok)
        throw std::runtime_error("cannot write outbox");
}

// Gate for the endpoints that act on the signed-in account. The signature and lifetime are checked
// first, then the store, because a token can still verify after its account was removed or
// disabled.
UserRecord userFromIdToken(Context& ctx, const std::string& idToken) {
    if (idToken.empty())
        throw AuthError{"MISSING_ID_TOKEN"};
    TokenClaims claims;
    TokenCheck check = ctx.signer.verify(idToken, claims);
    if (check == TokenCheck::Invalid)
        throw AuthError{"INVALID_ID_TOKEN"};
    if (check == TokenCheck::Expired)
        throw AuthError{"TOKEN_EXPIRED"};
    auto user = ctx.users.byUid(claims.uid);
    if (!user)
        throw AuthError{"USER_NOT_FOUND"};
    if (user->disabled)
        throw AuthError{"USER_DISABLED"};
    // The token itself is still within its lifetime here, but it was issued before the moment from
    // which the account accepts tokens, so it is reported as expired.
    if (claims.issuedAt < user->validSince)
        throw AuthError{"TOKEN_EXPIRED"};
    return *user;
}

ojson signUp(Context& ctx, const json& body) {
    std::string email = text(body, "email");
    std::string password = text(body, "password");
    if (email.empty())
        throw AuthError{"MISSING_EMAIL"};
    if (!UserStore::plausibleEmail(email))
        throw AuthError{"INVALID_EMAIL"};
    if (password.empty())
        throw AuthError{"MISSING_PASSWORD"};
    if (passwordLength(password) < 6)
        throw AuthError{kWeakPassword};
    if (ctx.users.byEmail(email))
        throw AuthError{"EMAIL_EXISTS"};
    UserRecord user;
    // The empty third argument is the shop key. It makes the new account a shop owner, which is
    // what the account-administration routes test for; sub-users get their owner's uid there
    // instead. A false result covers an address taken since the check above.
    if (!ctx.users.create(email, password, "", user))
        throw AuthError{"EMAIL_EXISTS"};
    // Signing up also signs in, so the login is recorded before the tokens are handed out.
    ctx.users.signInSucceeded(user.uid);
    ojson out;
    out["kind"] = "identitytoolkit#SignupNewUserResponse";
    out["idToken"] = ctx.issueToken(user, ctx.clock.nowSeconds());
    out["email"] = user.email;
    out["refreshToken"] = ctx.users.newRefreshToken(user.uid);
    // Sent as a decimal string, not as a JSON number; signIn, updateAccount and refresh do the
    // same.
    out["expiresIn"] = std::to_string(TokenSigner::kLifetimeSeconds);
    out["localId"] = user.uid;
    return out;
}

ojson signIn(Context& ctx, const json& body) {
    std::string email = text(body, "email");
    std::string password = text(body, "password");
    // Absent is missing; present but empty or malformed is invalid.
    if (!body.contains("email"))
        throw AuthError{"MISSING_EMAIL"};
    if (!UserStore::plausibleEmail(email))
        throw AuthError{"INVALID_EMAIL"};
    if (password.empty())
        throw AuthError{"MISSING_PASSWORD"};
    auto user = ctx.users.byEmail(email);
    if (!user)
        throw AuthError{"EMAIL_NOT_FOUND"};
    if (user->disabled)
        throw AuthError{"USER_DISABLED"};
    // Tested before the password, so during a lock even the right password is refused, and
    // attempts made meanwhile do not reach signInFailed.
    if (user->lockedUntil > ctx.clock.nowMs())
        throw AuthError{kTooMany};
    if (!verifyPassword(password, user->passwordHash)) {
        // Recorded before the throw, which leaves the function; without this call the store would
        // not learn of the failed attempt.
        ctx.users.signInFailed(user->uid);
        throw AuthError{"INVALID_PASSWORD"};
    }
    ctx.users.signInSucceeded(user->uid);
    ojson out;
    out["kind"] = "identitytoolkit#VerifyPasswordResponse";
    out["localId"] = user->uid;
    out["email"] = user->email;
    out["displayName"] = user->displayName;
    out["idToken"] = ctx.issueToken(*user, ctx.clock.nowSeconds());
    out["registered"] = true;
    out["refreshToken"] = ctx.users.newRefreshToken(user->uid);
    out["expiresIn"] = std::to_string(TokenSigner::kLifetimeSeconds);
    return out;
}

// Creates a reset code and leaves it in the outbox file for delivery. The response names only the
// address, so the code itself does not reach whoever made the request. resetPassword later redeems
// it.
ojson sendOobCode(Context& ctx, const json& body) {
    std::string type = text(body, "requestType");
    if (type.empty())
        throw AuthError{"MISSING_REQ_TYPE"};
    if (type != "PASSWORD_RESET")
        throw AuthError{"INVALID_REQ_TYPE"};
    std::string email = text(body, "email");
    if (email.empty())
        throw AuthError{"MISSING_EMAIL"};
    if (!UserStore::plausibleEmail(email))
        throw AuthError{"INVALID_EMAIL"};
    auto user = ctx.users.byEmail(email);
    if (!user)
        throw AuthError{"EMAIL_NOT_FOUND"};
    if (user->disabled)
        throw AuthError{"USER_DISABLED"};
    ojson message;
    message["email"] = user->email;
    message["type"] = type;
    message["time"] = ctx.clock.nowMs();
    message["oobCode"] = ctx.users.newOobCode(user->uid, type);
    appendOutbox(ctx, message);
    ojson out;
    out["kind"] = "identitytoolkit#GetOobConfirmationCodeResponse";
    out["email"] = user->email;
    return out;
}

ojson resetPassword(Context& ctx, const json& body) {
    std::string code = text(body, "oobCode");
    if (code.empty())
        throw AuthError{"MISSING_OOB_CODE"};
    std::string password = text(body, "newPassword");
    // Without a new password the code is only checked, and stays usable; a refused
    // password does not use it up either.
    bool expired = false;
    // peekOobCode leaves the code usable and reports an outdated one through expired. That flag is
    // tested before the missing uid, so the client can tell an expired code from an unknown one.
    auto uid = ctx.users.peekOobCode(code, expired);
    if (expired)
        throw AuthError{"EXPIRED_OOB_CODE"};
    if (!uid)
        throw AuthError{"INVALID_OOB_CODE"};
    auto user = ctx.users.byUid(*uid);
    if (!user)
        throw AuthError{"USER_NOT_FOUND"};
    if (user->disabled)
        throw AuthError{"USER_DISABLED"};
    if (!password.empty()) {
        if (passwordLength(password) < 6)
            throw AuthError{kWeakPassword};
        // Using up the code comes after the length check and right before the change. Two requests
        // can both pass the peek above, so the result has to be checked again here and the uid
        // taken from this call.
        uid = ctx.users.takeOobCode(code, expired);
        if (expired)
            throw AuthError{"EXPIRED_OOB_CODE"};
        if (!uid)
            throw AuthError{"INVALID_OOB_CODE"}; // used by a concurrent request
        ctx.users.setPassword(*uid, password);
    }
    ojson out;
    out["kind"] = "identitytoolkit#ResetPasswordResponse";
    out["email"] = user->email;
    out["requestType"] = "PASSWORD_RESET";
    return out;
}

// Returns the record in the shape clients of the hosted service expect. Units and types differ by
// field: validSince is seconds and lastLoginAt and createdAt are milliseconds, each as a string,
// while lastRefreshAt is a formatted date. An empty display name and a false disabled flag are
// left out.
ojson lookup(Context& ctx, const json& body) {
    UserRecord user = userFromIdToken(ctx, text(body, "idToken"));
    ojson u;
    u["localId"] = user.uid;
    u["email"] = user.email;
    if (!user.displayName.empty())
        u["displayName"] = user.displayName;
    u["passwordHash"] = "UkVEQUNURUQ="; // the hosted service never gives out the real hash either
    u["emailVerified"] = false;
    u["passwordUpdatedAt"] = user.passwordUpdatedAt;
    ojson provider;
    provider["providerId"] = "password";
    provider["federatedId"] = user.email;
    provider["email"] = user.email;
    provider["rawId"] = user.email;
    if (!user.displayName.empty())
        provider["displayName"] = user.displayName;
    u["providerUserInfo"] = ojson::array({provider});
    u["validSince"] = std::to_string(user.validSince);
    if (user.disabled)
        u["disabled"] = true;
    u["lastLoginAt"] = std::to_string(user.lastLoginAt);
    u["createdAt"] = std::to_string(user.createdAt);
    u["lastRefreshAt"] = rfc3339(user.lastRefreshAt);
    ojson out;
    out["kind"] = "identitytoolkit#GetAccountInfoResponse";
    out["users"] = ojson::array({u});
    return out;
}

// Display name, e-mail and password of the signed-in account. A new password ends every
// earlier session, as a reset does; the answer then carries fresh tokens.
ojson updateAccount(Context& ctx, const json& body) {
    // The checks on the input come before the first write, so a valid new email sent with a weak
    // password changes neither. The email is then stored first, because a clash there must stop
    // the request before the name or password is touched.
    UserRecord user = userFromIdToken(ctx, text(body, "idToken"));
    // Presence is kept apart from the value: a password sent as an empty string has length 0 and
    // is refused as weak, while an absent one leaves the old password alone.
    const bool newEmail = body.contains("email");
    const bool newPassword = body.contains("password");
    std::string email = text(body, "email");
    std::string password = text(body, "password");
    if (newEmail && !UserStore::plausibleEmail(email))
        throw AuthError{"INVALID_EMAIL"};
    if (newPassword && passwordLength(password) < 6)
        throw AuthError{kWeakPassword};
    bool clearName = false;
    if (auto it = body.find("deleteAttribute"); it != body.end() && it->is_array())
        for (const auto& a : *it)
            if (a == "DISPLAY_NAME")
                clearName = true;
    // Compared in normalized form with the stored address. Without this test, sending one's own
    // address would find one's own account in byEmail and end in EMAIL_EXISTS.
    if (newEmail && UserStore::normalizeEmail(email) != user.email) {
        auto other = ctx.users.byEmail(email);
        if (other || !ctx.users.setEmail(user.uid, email))
            throw AuthError{"EMAIL_EXISTS"};
    }
    // Clearing wins when a request both deletes the name and sends a new one.
    if (clearName)
        ctx.users.setDisplayName(user.uid, "");
    else if (body.contains("displayName"))
        ctx.users.setDisplayName(user.uid, text(body, "displayName"));
    if (newPassword)
        ctx.users.setPassword(user.uid, password);
    // Read again after the writes, so the answer and the new token show the stored values. If the
    // account vanished meanwhile, the earlier copy is used.
    user = ctx.users.byUid(user.uid).value_or(user);
    ojson out;
    out["kind"] = "identitytoolkit#SetAccountInfoResponse";
    out["localId"] = user.uid;
    out["email"] = user.email;
    if (!user.displayName.empty())
        out["displayName"] = user.displayName;
    ojson provider;
    provider["providerId"] = "password";
    provider["federatedId"] = user.email;
    provider["email"] = user.email;
    if (!user.displayName.empty())
        provider["displayName"] = user.displayName;
    out["providerUserInfo"] = ojson::array({provider});
    out["passwordHash"] = "UkVEQUNURUQ=";
    out["emailVerified"] = false;
    // These have to be issued after setPassword, since a token older than validSince is refused. A
    // change of the display name alone returns no tokens, while sending an email does, even if it
    // equals the current one.
    if (newPassword || newEmail) {
        out["idToken"] = ctx.issueToken(user, ctx.clock.nowSeconds());
        out["refreshToken"] = ctx.users.newRefreshToken(user.uid);
        out["expiresIn"] = std::to_string(TokenSigner::kLifetimeSeconds);
    }
    return out;
}

// The token decides which account is deleted, so a caller can remove only their own. The result of
// remove is not looked at: an account already gone gives the same answer.
ojson deleteAccount(Context& ctx, const json& body) {
    UserRecord user = userFromIdToken(ctx, text(body, "idToken"));
    ctx.users.remove(user.uid);
    ojson out;
    out["kind"] = "identitytoolkit#DeleteAccountResponse";
    return out;
}

// Exchanges a refresh token for a new ID token. The refresh token is not replaced: the same one
// goes back to the client. The account is read afresh, so a disabled or deleted one gets no
// further tokens.
ojson refresh(Context& ctx, const json& body) {
    std::string grant = text(body, "grant_type");
    std::string token = text(body, "refresh_token");
    if (grant.empty())
        throw AuthError{"MISSING_GRANT_TYPE"};
    if (grant != "refresh_token")
        throw AuthError{"INVALID_GRANT_TYPE"};
    if (token.empty())
        throw AuthError{"MISSING_REFRESH_TOKEN"};
    auto uid = ctx.users.refreshTokenOwner(token);
    if (!uid)
        throw AuthError{"INVALID_REFRESH_TOKEN"};
    auto user = ctx.users.byUid(*uid);
    if (!user)
        throw AuthError{"USER_NOT_FOUND"};
    if (user->disabled)
        throw AuthError{"USER_DISABLED"};
    ctx.users.touchRefresh(user->uid);
    // At sign-in the second argument is the current time; here it is the last sign-in, so
    // refreshing does not pass for a new login. It is stored in milliseconds: 1700000000123
    // becomes 1700000000.
    std::string idToken = ctx.issueToken(*user, user->lastLoginAt / 1000);
    ojson out;
    out["access_token"] = idToken;
    out["expires_in"] = std::to_string(TokenSigner::kLifetimeSeconds);
    out["token_type"] = "Bearer";
    out["refresh_token"] = token;
    out["id_token"] = idToken;
    out["user_id"] = user->uid;
    out["project_id"] = TokenSigner::kProjectId;
    return out;
}

// Single entry point for the endpoints. Size, method and key are checked in that order before the
// body is parsed, so a request without a key gets 403 even when its JSON is broken. Errors thrown
// below it become JSON responses here.
void handle(Context& ctx, const httplib::Request& req, httplib::Response& res) {
    std::string path = rawPath(req);
    // Strips the host name if it is there, so the endpoints answer with and without the prefix.
    for (const char* prefix : {"/identitytoolkit.googleapis.com", "/securetoken.googleapis.com"})
        if (path.rfind(prefix, 0) == 0)
            path = path.substr(strlen(prefix));
    try {
        if (bodySize(req) > ctx.options.maxBody)
            throw AuthError{"PAYLOAD_TOO_LARGE", 413};
        if (req.method != "POST")
            throw AuthError{"METHOD_NOT_ALLOWED", 405};
        // The project's key comes as ?key= or in the X-Goog-Api-Key header.
        std::string key = req.has_param("key") ? req.get_param_value("key") : req.get_header_value("X-Goog-Api-Key");
        if (key.empty())
            throw AuthError{"The request is missing a valid API key.", 403, "forbidden", "PERMISSION_DENIED"};
        // Takes the same time wherever the keys differ, so response times do not reveal how much
        // of a guess was right.
        if (!constantTimeEqual(key, ctx.options.apiKey))
            throw AuthError{"API key not valid. Please pass a valid API key.", 400, "badRequest", "INVALID_ARGUMENT"};
        json body = parseBody(req);
        ojson out;
        if (path == "/v1/accounts:signUp")
            out = signUp(ctx, body);
        else if (path == "/v1/accounts:signInWithPassword")
            out = signIn(ctx, body);
        else if (path == "/v1/accounts:sendOobCode")
            out = sendOobCode(ctx, body);
        else if (path == "/v1/accounts:resetPassword")
            out = resetPassword(ctx, body);
        else if (path == "/v1/accounts:lookup")
            out = lookup(ctx, body);
        else if (path == "/v1/accounts:update")
            out = updateAccount(ctx, body);
        else if (path == "/v1/accounts:delete")
            out = deleteAccount(ctx, body);
        else if (path == "/v1/token")
            out = refresh(ctx, body);
        else
            throw AuthError{"NOT_FOUND", 404};
        sendJson(res, 200, out.dump(2));
    } catch (const AuthError& e) {
        sendJson(res, e.status, errorBody(e));
    } catch (const StoreFull& e) {
        // A full disk gets its own status, 507, so the client can tell that nothing was saved.
        std::cerr << "tindrel-cloud: auth: " << e.what() << "\n";
        sendJson(
            res, 507,
            googleError(507, "INSUFFICIENT_STORAGE : the server's disk is full; nothing was saved.", "backendError"));
    } catch (const std::exception& e) {
        std::cerr << "tindrel-cloud: auth: " << e.what() << "\n";
        sendJson(res, 500, googleError(500, "INTERNAL_ERROR", "backendError"));
    }
}

} // namespace

// Registered for any path, because handle does its own dispatch and answers unknown paths and
// wrong methods in the service's error format. The lambda refers to ctx, which must outlive the
// server.
void addAuthRoutes(httplib::Server& server, Context& ctx) {
    auto h = [&ctx](const httplib::Request& req, httplib::Response& res) { handle(ctx, req, res); };
    routeAll(server, kAnyPath, h);
}

} // namespace tcloud
