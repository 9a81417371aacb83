#pragma once
// Cross-origin access, as the hosted services allow it: any origin, no cookies (callers
// authenticate with a token), the preflight answered for every path, and the headers a
// browser client must read exposed.
#include "http_util.h"

#include <httplib.h>
#include <string>

namespace tcloud {

inline void addCors(httplib::Server& server, const std::string& service) {
    const std::string exposed = service == "storage"
                                    ? "Content-Disposition, Content-Encoding, Content-Length, Content-Type, ETag, "
                                      "X-Goog-Upload-Chunk-Granularity, X-Goog-Upload-Control-URL, "
                                      "X-Goog-Upload-Size-Received, X-Goog-Upload-Status, X-Goog-Upload-URL"
                                    : "Content-Length, Content-Type, ETag";
    server.set_default_headers({{"Access-Control-Allow-Origin", "*"}, {"Access-Control-Expose-Headers", exposed}});
    server.Options(kAnyPath, [](const httplib::Request& req, httplib::Response& res) {
        res.status = 200;
        res.set_header("Access-Control-Allow-Methods", "GET, HEAD, POST, PUT, PATCH, DELETE, OPTIONS");
        // Whatever headers the page means to send: the token, not a cookie, is what is checked.
        const std::string asked = req.get_header_value("Access-Control-Request-Headers");
        if (!asked.empty())
            res.set_header("Access-Control-Allow-Headers", asked);
        res.set_header("Access-Control-Max-Age", "3600");
        res.set_header("Vary", "Origin, Access-Control-Request-Method, Access-Control-Request-Headers");
    });
}

} // namespace tcloud
