#pragma once
#include <functional>
#include <httplib.h>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tcloud {

// Route pattern for every path, line breaks included (httplib matches the decoded path).
inline constexpr const char* kAnyPath = R"([\s\S]*)";

using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
// Text bodies (JSON, forms) never hold a NUL byte; binary ones (uploads) may.
enum class BodyKind { Text, Binary };
// Registers h for GET, POST, PUT, PATCH and DELETE on pattern. Bodies are read by us,
// not by httplib, which would refuse a form-encoded body over 8 KB (clients that set
// no content type send JSON under that label) and mix its fields into the query.
// A body that is too large, cannot be read whole, has no declared length or holds a
// NUL where text is due is refused (413, 400, 411) before h runs: h never sees part
// of a body. The refusal's text is left in res.reason for the server's error handler.
void routeAll(httplib::Server& server, const std::string& pattern, const Handler& h, BodyKind kind = BodyKind::Text);
void route(httplib::Server& server, const std::string& method, const std::string& pattern, const Handler& h,
           BodyKind kind = BodyKind::Text);

// %XX decoding of a path segment; '+' stays '+'. False on a broken escape.
bool percentDecode(std::string_view in, std::string& out);
std::string percentEncode(std::string_view in);
// The request target's path part, still encoded.
std::string rawPath(const httplib::Request& req);
// The target with secret query values (auth, token, ...) replaced, for logs. Names
// are compared as the server reads them: decoded, and in any case.
std::string redactedTarget(const httplib::Request& req);
std::string bearerToken(const httplib::Request& req, std::string_view scheme);
size_t bodySize(const httplib::Request& req);

void sendJson(httplib::Response& res, int status, std::string body);
// {"error" : "..."} as the realtime database writes it.
std::string databaseError(const std::string& message);
// {"error":{"code":N,"message":"...","errors":[...]}} as the Google APIs write it.
std::string googleError(int code, const std::string& message, const std::string& reason = "invalid");

// Calls f(fd, localPort, peerPort) for each connected TCP socket of this process.
// httplib hands out no sockets, so connection-level actions find them this way.
void forEachConnectedSocket(const std::function<void(int fd, int localPort, int peerPort)>& f);

std::string httpDate(int64_t seconds);
std::string rfc3339(int64_t ms);

} // namespace tcloud
