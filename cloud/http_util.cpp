/*
 * Registers handlers on an httplib server so that a request body is read, capped and checked
 * before its handler runs, and offers helpers that take requests apart and build answers. A
 * registration goes through route, which wraps every method but GET in readingBody. That wrapper
 * reports to HttpServer in a fixed order: bodyStarts before the first read, bodyRead once the body
 * is in, closeAfterAnswer on a refusal. The remaining functions keep no state between calls.
 */
#include "http_util.h"

#include "http_server.h"

#include <arpa/inet.h>
#include <ctime>
#include <limits>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <strings.h>
#include <sys/resource.h>
#include <sys/socket.h>

namespace tcloud {

namespace {
int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
} // namespace

namespace {
// Parses a Content-Length value strictly: digits only.
bool declaredLength(const std::string& text, size_t& out) {
    // Nineteen digits reach at most 9999999999999999999, which is below 2^64, so the sum below
    // cannot wrap round in a 64-bit size_t.
    if (text.empty() || text.size() > 19)
        return false;
    out = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        out = out * 10 + size_t(c - '0');
    }
    return true;
}

// Captures h, cap and kind by value because the wrapper outlives this call. The request arrives
// const, so the body and parts are collected in a copy, and h runs on that copy as the last step.
httplib::Server::HandlerWithContentReader readingBody(Handler h, size_t cap, BodyKind kind) {
    return [h, cap, kind](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
        HttpServer::bodyStarts();
        // The body is left unread: the connection cannot carry another request.
        auto refuse = [&res](int status, const char* why) {
            res.status = status;
            res.reason = why;
            // Unread body bytes would be taken for the next request. The header tells the client
            // about the close, the call after it tells our own connection loop.
            res.set_header("Connection", "close");
            HttpServer::closeAfterAnswer();
        };
        // Chunked encoding wins over a length sent with it: declared then stays 0 and only the
        // running count limits the body.
        const bool chunked = strcasecmp(req.get_header_value("Transfer-Encoding").c_str(), "chunked") == 0;
        const bool hasLength = req.has_header("Content-Length");
        if (!hasLength && !chunked && req.method != "DELETE")
            return refuse(411, "A request body needs a Content-Length or chunked transfer encoding.");
        size_t declared = 0;
        if (hasLength && !chunked) {
            if (!declaredLength(req.get_header_value("Content-Length"), declared))
                return refuse(400, "Invalid Content-Length.");
            // Refuses before a byte is read. A length equal to cap passes: with a cap of
            // 268435456, 268435457 is the first refused.
            if (declared > cap)
                return refuse(413, "Payload too large");
        }
        // Counted as it arrives: a chunked body is stopped at the cap, not buffered whole.
        httplib::Request full = req;
        size_t total = 0;
        bool tooLarge = false;
        // Runs before the bytes are stored, so what is kept stays within cap; returning false
        // makes reader stop.
        auto count = [&](size_t n) {
            total += n;
            tooLarge = total > cap;
            return !tooLarge;
        };
        bool complete;
        if (req.is_multipart_form_data()) {
            std::vector<httplib::MultipartFormData> parts;
            complete = reader(
                [&](const httplib::MultipartFormData& part) {
                    parts.push_back(part);
                    return true;
                },
                [&](const char* data, size_t n) {
                    if (!count(n))
                        return false;
                    if (!parts.empty())
                        parts.back().content.append(data, n);
                    return true;
                });
            // The key is copied from part.name before the part is moved from, since a pair builds
            // its first member before its second. files is a multimap, so parts that share a name
            // are all kept.
            for (auto& part : parts)
                full.files.emplace(part.name, std::move(part));
        } else {
            full.body.reserve(std::min(declared, cap));
            complete = reader([&](const char* data, size_t n) {
                if (!count(n))
                    return false;
                full.body.append(data, n);
                return true;
            });
        }
        if (complete)
            HttpServer::bodyRead();
        // Tested before complete, because a stop at the cap also makes reader fail and would
        // otherwise be answered with 400.
        if (tooLarge)
            return refuse(413, "Payload too large");
        if (!complete)
            return refuse(400, "The request body could not be read whole.");
        // A NUL would end the text early for parsers that stop at it.
        if (kind == BodyKind::Text && full.body.find('\0') != std::string::npos)
            return refuse(400, "Invalid data; couldn't parse JSON object, array, or value.");
        h(full, res);
    };
}

// A plain httplib::Server carries no limits, so the largest size_t serves as its cap.
size_t bodyCap(httplib::Server& server) {
    auto* s = dynamic_cast<HttpServer*>(&server);
    return s ? s->limits().maxBody : std::numeric_limits<size_t>::max();
}
} // namespace

// The cap is taken once, at registration. A method outside these five registers nothing.
void route(httplib::Server& server, const std::string& method, const std::string& pattern, const Handler& h,
           BodyKind kind) {
    const size_t cap = bodyCap(server);
    if (method == "GET")
        server.Get(pattern, h);
    else if (method == "POST")
        server.Post(pattern, readingBody(h, cap, kind));
    else if (method == "PUT")
        server.Put(pattern, readingBody(h, cap, kind));
    else if (method == "PATCH")
        server.Patch(pattern, readingBody(h, cap, kind));
    else if (method == "DELETE")
        server.Delete(pattern, readingBody(h, cap, kind));
}

void routeAll(httplib::Server& server, const std::string& pattern, const Handler& h, BodyKind kind) {
    for (const char* m : {"GET", "POST", "PUT", "PATCH", "DELETE"})
        route(server, m, pattern, h, kind);
}

// Turns "a%2Fb" into "a/b": the digits give 2 * 16 + 15 = 47, the code of '/'. On false, out holds
// what was decoded before the broken escape. The input must not view out, which is cleared first.
bool percentDecode(std::string_view in, std::string& out) {
    out.clear();
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            out.push_back(in[i]);
            continue;
        }
        if (i + 2 >= in.size())
            return false;
        int hi = hexValue(in[i + 1]), lo = hexValue(in[i + 2]);
        if (hi < 0 || lo < 0)
            return false;
        out.push_back(char(hi * 16 + lo));
        i += 2;
    }
    return true;
}

// Works on unsigned bytes, as a negative char would be out of range for isalnum and for kHex. Each
// byte of a UTF-8 character is escaped by itself: C3 A9 becomes %C3%A9.
std::string percentEncode(std::string_view in) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : in) {
        if (isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out.push_back(char(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

std::string rawPath(const httplib::Request& req) {
    const std::string& t = req.target.empty() ? req.path : req.target;
    return t.substr(0, t.find('?'));
}

namespace {
// Query names whose values are secrets: ID tokens, download tokens, codes.
bool secretName(std::string_view raw) {
    // As httplib reads names: '+' is a space, %XX decoded; and compared in any case.
    std::string withSpaces(raw);
    // Done before decoding, or a '+' that came as %2B would become a space too.
    for (char& c : withSpaces)
        if (c == '+')
            c = ' ';
    std::string name;
    // A failed decode leaves name partly filled, so it is set anew to the undecoded text.
    if (!percentDecode(withSpaces, name))
        name = withSpaces;
    for (char& c : name)
        c = char(tolower((unsigned char)c));
    // These must stay in lower case, since name was just folded; oobCode matches the last one.
    for (const char* secret : {"auth", "token", "access_token", "id_token", "refresh_token", "oobcode"})
        if (name == secret)
            return true;
    return false;
}
} // namespace

// "/x?auth=abc&n=1" becomes "/x?auth=REDACTED&n=1". The name is written back as it was sent, and a
// part without '=' is kept, as it has no value.
std::string redactedTarget(const httplib::Request& req) {
    std::string t = req.target.empty() ? req.path : req.target;
    size_t q = t.find('?');
    if (q == std::string::npos)
        return t;
    std::string out = t.substr(0, q + 1);
    size_t start = q + 1;
    bool first = true;
    // start may equal the size: after a trailing '&' one more empty part is taken, so the '&' is
    // written back.
    while (start <= t.size()) {
        size_t amp = t.find('&', start);
        std::string part = t.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
        size_t eq = part.find('=');
        std::string name = part.substr(0, eq);
        if (eq != std::string::npos && secretName(name))
            part = name + "=REDACTED";
        if (!first)
            out += '&';
        out += part;
        first = false;
        if (amp == std::string::npos)
            break;
        start = amp + 1;
    }
    return out;
}

// The scheme is compared in any case and must be followed by a space; further spaces are skipped.
// "bearer  abc" with scheme "Bearer" gives "abc", and a header that does not fit gives an empty
// string.
std::string bearerToken(const httplib::Request& req, std::string_view scheme) {
    std::string h = req.get_header_value("Authorization");
    if (h.size() <= scheme.size() + 1)
        return {};
    for (size_t i = 0; i < scheme.size(); ++i)
        if (tolower((unsigned char)h[i]) != tolower((unsigned char)scheme[i]))
            return {};
    if (h[scheme.size()] != ' ')
        return {};
    size_t start = h.find_first_not_of(' ', scheme.size());
    return start == std::string::npos ? std::string() : h.substr(start);
}

size_t bodySize(const httplib::Request& req) {
    size_t n = req.body.size();
    for (const auto& [_, file] : req.files)
        n += file.content.size();
    return n;
}

void sendJson(httplib::Response& res, int status, std::string body) {
    res.status = status;
    res.set_header("Cache-Control", "no-cache");
    res.set_header("Content-Type", "application/json; charset=utf-8");
    res.body = std::move(body); // big answers are not copied again
}

std::string databaseError(const std::string& message) {
    return "{\n  \"error\" : " + nlohmann::json(message).dump() + "\n}\n";
}

// ordered_json keeps the fields in the order they are set here, where plain json would sort them
// by name.
std::string googleError(int code, const std::string& message, const std::string& reason) {
    nlohmann::ordered_json body;
    body["error"]["code"] = code;
    body["error"]["message"] = message;
    body["error"]["errors"] = nlohmann::ordered_json::array(
        {nlohmann::ordered_json{{"message", message}, {"domain", "global"}, {"reason", reason}}});
    return body.dump(2);
}

namespace {
int portOf(const sockaddr_storage& a) {
    if (a.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in&>(a).sin_port);
    if (a.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6&>(a).sin6_port);
    return -1;
}
} // namespace

// Tries each descriptor number in turn. getsockname fails for closed descriptors and for files,
// getpeername for listening or unconnected sockets, and portOf gives -1 for families without
// ports, so only connected TCP or UDP-style internet sockets reach f.
void forEachConnectedSocket(const std::function<void(int, int, int)>& f) {
    rlimit lim{};
    getrlimit(RLIMIT_NOFILE, &lim);
    // An unlimited rlimit would not fit an int; descriptors from 65536 up are not visited.
    int maxFd = int(std::min<rlim_t>(lim.rlim_cur, 65536));
    for (int fd = 0; fd < maxFd; ++fd) {
        sockaddr_storage local{}, peer{};
        socklen_t ll = sizeof local, pl = sizeof peer;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &ll) != 0)
            continue;
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &pl) != 0)
            continue;
        int lp = portOf(local), pp = portOf(peer);
        if (lp > 0 && pp > 0)
            f(fd, lp, pp);
    }
}

std::string httpDate(int64_t seconds) {
    time_t t = time_t(seconds);
    struct tm tm;
    gmtime_r(&t, &tm);
    char buf[64];
    strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &tm);
    return buf;
}

// The milliseconds are padded to three digits: 1005 gives "1970-01-01T00:00:01.005Z", where an
// unpadded 5 would read as half a second.
std::string rfc3339(int64_t ms) {
    time_t t = time_t(ms / 1000);
    struct tm tm;
    gmtime_r(&t, &tm);
    char buf[64];
    strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
    char out[80];
    snprintf(out, sizeof out, "%s.%03dZ", buf, int(ms % 1000));
    return out;
}

} // namespace tcloud
