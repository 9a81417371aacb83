// The realtime database's REST interface: any path ending in ".json", five verbs,
// queries, ETags and the hosted error texts.
#include "auth_token_shape.h"
#include "context.h"
#include "http_server.h"
#include "http_util.h"
#include "query.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <iostream>
#include <malloc.h>
#include <memory>
#include <sched.h>
#include <sstream>

namespace tcloud {

namespace {

const char* kBadJson = "Invalid data; couldn't parse JSON object, array, or value.";
const char* kBadPath = "Invalid path: Invalid token in path";
const char* kDiskFull = "Insufficient storage: the server's disk is full and nothing was written. "
                        "Delete data you no longer need or free space on the disk, then try again.";

struct BadRequest {
    int status;
    std::string message;
};

// "/a/b%20c/.json" -> {"a", "b c"}; segments are checked, empty ones skipped.
Path parsePath(const httplib::Request& req) {
    std::string raw = rawPath(req);
    if (raw.size() < 5 || raw.compare(raw.size() - 5, 5, ".json") != 0)
        throw BadRequest{404, "Not found: database paths end in .json"};
    raw.resize(raw.size() - 5);
    Path path;
    size_t start = 0;
    while (start <= raw.size()) {
        if (path.size() > size_t(kMaxDepth))
            throw BadRequest{400, "Invalid path: path is more than 32 levels deep"};
        size_t p = raw.find('/', start);
        std::string seg = raw.substr(start, p == std::string::npos ? std::string::npos : p - start);
        if (!seg.empty()) {
            std::string decoded;
            if (!percentDecode(seg, decoded) || !validKey(decoded))
                throw BadRequest{400, kBadPath};
            path.push_back(std::move(decoded));
        }
        if (p == std::string::npos)
            break;
        start = p + 1;
    }
    if (path.size() > size_t(kMaxDepth))
        throw BadRequest{400, "Invalid path: path is more than 32 levels deep"};
    return path;
}

json parseQueryValue(const std::string& text, const char* name) {
    json v = json::parse(text, nullptr, false);
    if (v.is_discarded() || v.is_object() || v.is_array())
        throw BadRequest{400, std::string(name) + " must be a valid JSON value (string, number, boolean or null)"};
    return v;
}

int64_t parseLimit(const std::string& text, const char* name) {
    char* end = nullptr;
    long long v = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || *end || v <= 0)
        throw BadRequest{400, std::string(name) + " must be a positive integer"};
    return v;
}

// A shallow read takes limits and bounds without orderBy: they page its keys in key order.
ReadQuery parseQuery(const httplib::Request& req, bool shallow) {
    ReadQuery q;
    bool any = false;
    if (req.has_param("orderBy")) {
        json v = json::parse(req.get_param_value("orderBy"), nullptr, false);
        if (!v.is_string() || v.get<std::string>().empty())
            throw BadRequest{400, "orderBy must be a valid JSON encoded path"};
        q.orderBy = v.get<std::string>();
        q.active = true;
    }
    if (req.has_param("startAt"))
        q.startAt = parseQueryValue(req.get_param_value("startAt"), "startAt"), any = true;
    if (req.has_param("endAt"))
        q.endAt = parseQueryValue(req.get_param_value("endAt"), "endAt"), any = true;
    if (req.has_param("equalTo"))
        q.equalTo = parseQueryValue(req.get_param_value("equalTo"), "equalTo"), any = true;
    if (req.has_param("limitToFirst"))
        q.limitToFirst = parseLimit(req.get_param_value("limitToFirst"), "limitToFirst"), any = true;
    if (req.has_param("limitToLast"))
        q.limitToLast = parseLimit(req.get_param_value("limitToLast"), "limitToLast"), any = true;
    if (any && !q.active) {
        if (!shallow)
            throw BadRequest{400, "orderBy must be defined when other query parameters are defined"};
        q.orderBy = "$key";
        q.active = true;
    }
    if (q.limitToFirst && q.limitToLast)
        throw BadRequest{400, "Only one of limitToFirst and limitToLast may be specified"};
    if (q.equalTo && (q.startAt || q.endAt))
        throw BadRequest{400, "equalTo cannot be combined with startAt or endAt"};
    if (q.orderBy == "$key") {
        for (const auto* bound : {&q.startAt, &q.endAt, &q.equalTo})
            if (*bound && !(*bound)->is_string())
                throw BadRequest{400, "Key ordering requires string bounds"};
    }
    return q;
}

std::string shallowText(const Tree& tree, const Path& path, const ReadQuery& q) {
    auto text = tree.readText(path);
    if (!text)
        return "null";
    if (!tree.hasChildren(path))
        return *text;
    auto kids = tree.children(path);
    if (q.active) {
        // Children come in key order: bounds and limits pick a run of them.
        auto cmp = [](const std::string& k, const json& bound) {
            const std::string& b = bound.get_ref<const std::string&>();
            return KeyLess()(k, b) ? -1 : (KeyLess()(b, k) ? 1 : 0);
        };
        std::vector<std::pair<std::string, std::string>> picked;
        for (auto& kid : kids) {
            if ((q.equalTo && cmp(kid.first, *q.equalTo) != 0) || (q.startAt && cmp(kid.first, *q.startAt) < 0) ||
                (q.endAt && cmp(kid.first, *q.endAt) > 0))
                continue;
            picked.push_back(std::move(kid));
        }
        if (q.limitToFirst && picked.size() > size_t(*q.limitToFirst))
            picked.resize(size_t(*q.limitToFirst));
        if (q.limitToLast && picked.size() > size_t(*q.limitToLast))
            picked.erase(picked.begin(), picked.end() - long(*q.limitToLast));
        kids = std::move(picked);
    }
    std::string out = "{";
    bool first = true;
    for (const auto& [k, childText] : kids) {
        if (!first)
            out += ',';
        first = false;
        writeString(k, out);
        out += ':';
        char c = childText.empty() ? ' ' : childText[0];
        out += (c == '{' || c == '[') ? std::string("true") : childText;
    }
    out += '}';
    return out;
}

std::string present(std::string text, const std::string& print) {
    if (print == "pretty") {
        auto v = nlohmann::ordered_json::parse(text, nullptr, false);
        if (!v.is_discarded())
            return v.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
    }
    return text;
}

void answer(httplib::Response& res, const std::string& print, int status, std::string text) {
    if (print == "silent" && status == 200) {
        res.status = 204;
        return;
    }
    sendJson(res, status, present(std::move(text), print));
}

// Answers from this size on are written a part at a time from the version read: no
// request holds a copy of a big node.
constexpr size_t kStreamFrom = size_t(1) << 20;
constexpr size_t kChunk = size_t(256) << 10;
// A key range from this size on is sent as a whole node is (a page is far smaller).
constexpr size_t kPageYieldFrom = size_t(32) << 20;

// Gives the heap's free pages back to the system after a big request. A trim
// walks the whole heap, so the answers of a paged read (a few megabytes each,
// many in a row) trim at most once a second; a very big one trims at once.
void giveBackHeap(size_t bytes) {
    constexpr size_t kTrimAtOnce = size_t(32) << 20;
    constexpr auto kTrimEvery = std::chrono::seconds(1);
    static std::atomic<std::chrono::steady_clock::rep> last{0};
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    auto before = last.load();
    if (bytes < kTrimAtOnce && now - before < std::chrono::steady_clock::duration(kTrimEvery).count())
        return;
    if (!last.compare_exchange_strong(before, now) && bytes < kTrimAtOnce)
        return; // another request trims now
    malloc_trim(0);
}

void sendStream(httplib::Response& res, std::shared_ptr<Tree::Stream> stream, size_t total) {
    res.status = 200;
    res.set_header("Cache-Control", "no-cache");
    auto buf = std::make_shared<std::string>();
    res.set_content_provider(
        total, "application/json; charset=utf-8",
        [stream, buf](size_t, size_t, httplib::DataSink& sink) {
            // Records are small: gathered into one buffer per socket write.
            buf->clear();
            stream->fill(*buf, kChunk);
            return buf->empty() || sink.write(buf->data(), buf->size());
        },
        [stream, buf, total](bool) {
            // Gives the pages freed while it was sent back to the system.
            giveBackHeap(total);
        });
}

// A big node's text from the parts it is kept in: the parts kept in a file are sent from it
// (see HttpServer::FromFile), nothing is copied or built for the answer.
// Runs from `yieldFrom` bytes are sent as a batch job (see below).
void sendParts(httplib::Response& res, std::vector<TextPart> parts, size_t yieldFrom = kStreamFrom) {
    size_t total = 0;
    for (const auto& part : parts)
        total += part.length();
    res.status = 200;
    res.set_header("Cache-Control", "no-cache");
    struct Sending {
        std::vector<TextPart> parts;
        size_t next = 0;
    };
    auto sending = std::make_shared<Sending>(Sending{std::move(parts)});
    res.set_content_provider(total, "application/json; charset=utf-8",
                             [sending, yieldFrom](size_t, size_t, httplib::DataSink& sink) {
                                 // One part per call: a write sends the part whole or fails.
                                 if (sending->next == sending->parts.size())
                                     return false;
                                 const TextPart& part = sending->parts[sending->next++];
                                 if (!part.file)
                                     return sink.write(part.text.data(), part.text.size());
                                 const FileView view = viewOf(*part.file);
                                 HttpServer::FromFile from(view.base, view.span, view.fd);
                                 // Sending a big run yields to the other requests (writes above
                                 // all): the thread runs as a batch job meanwhile.
                                 sched_param none{};
                                 const bool batch = part.size >= yieldFrom && sched_getscheduler(0) == SCHED_OTHER &&
                                                    sched_setscheduler(0, SCHED_BATCH, &none) == 0;
                                 const bool sent = sink.write(view.base + part.offset, part.size);
                                 if (batch)
                                     sched_setscheduler(0, SCHED_OTHER, &none);
                                 return sent;
                             });
}

// Reads run as batch jobs: a thread that wakes to answer one never takes its core from a
// write (the committing writer above all) but waits its turn. Writes, and pages in key order
// (see below), run as usual.
void runAsBatch(bool batch) {
    thread_local int policy = -1;
    const int wanted = batch ? SCHED_BATCH : SCHED_OTHER;
    if (policy == -1)
        policy = sched_getscheduler(0);
    if (policy == wanted || (policy != SCHED_OTHER && policy != SCHED_BATCH))
        return;
    sched_param none{};
    if (sched_setscheduler(0, wanted, &none) == 0)
        policy = wanted;
}

std::string effectiveMethod(const httplib::Request& req) {
    if (req.method == "POST") {
        std::string o = req.get_header_value("X-HTTP-Method-Override");
        if (o.empty())
            o = req.get_param_value("x-http-method-override");
        for (char& c : o)
            c = char(toupper((unsigned char)c));
        if (o == "PUT" || o == "PATCH" || o == "DELETE" || o == "GET")
            return o;
    }
    return req.method;
}

void handle(Context& ctx, const httplib::Request& req, httplib::Response& res) {
    std::string print = req.get_param_value("print");
    try {
        Path path = parsePath(req);
        std::string method = effectiveMethod(req);
        TokenCheck check = TokenCheck::Invalid;
        std::string token = req.get_param_value("auth");
        Caller caller = ctx.caller(token, check);
        if (!token.empty() && check != TokenCheck::Valid)
            throw BadRequest{401, parsableJwt(token) ? "Permission denied" : "Could not parse auth token."};
        bool wantEtag = req.get_header_value("X-Firebase-ETag") == "true";

        if (method == "GET") {
            bool shallow = req.get_param_value("shallow") == "true";
            if (shallow && req.has_param("orderBy"))
                throw BadRequest{400, "Mixing 'shallow' and querying parameters is not supported"};
            ReadQuery q = parseQuery(req, shallow);
            // Readers take the version on disk and hold no lock a writer waits for.
            Tree tree = ctx.store.snapshot();
            // A shallow read is granted as a read of the whole node, its paging aside.
            if (!ctx.rules.canRead(tree, path, shallow ? ReadQuery{} : q, caller))
                throw BadRequest{401, "Permission denied"};
            if (!shallow && q.active && q.orderBy != "$key") {
                std::string index = q.orderBy == "$value" ? ".value" : q.orderBy;
                if (q.orderBy != "$priority" && !ctx.rules.indexed(path, index))
                    throw BadRequest{400, "Index not defined, add \".indexOn\": \"" + index + "\", for path \"" +
                                              (path.empty() ? std::string("/") : joinPath(path)) + "\", to the rules"};
            }
            std::string text;
            const bool plainAnswer = !shallow && !wantEtag && print != "pretty" && print != "silent";
            if (plainAnswer && q.active && q.orderBy == "$key" && !q.equalTo && !q.limitToLast) {
                // A page of a big list in key order: its runs of records go from their file.
                const auto bound = [](const std::optional<json>& b) {
                    return b ? std::optional<std::string>(b->get<std::string>()) : std::nullopt;
                };
                if (auto parts = tree.keyRangeParts(path, bound(q.startAt), bound(q.endAt), q.limitToFirst)) {
                    // A page of a few megabytes is waited for by a reader that asks for the
                    // next one only then: it is sent at once, not as a batch job.
                    runAsBatch(false);
                    sendParts(res, std::move(*parts), kPageYieldFrom);
                    return;
                }
            }
            runAsBatch(true);
            if (plainAnswer && !q.active) {
                if (auto parts = tree.textParts(path)) {
                    sendParts(res, std::move(*parts)); // the parts keep their files alive
                    return;
                }
                auto stream = std::make_shared<Tree::Stream>(tree, path);
                if (stream->valid()) {
                    size_t total = stream->size();
                    if (total >= kStreamFrom) {
                        sendStream(res, std::move(stream), total); // the stream keeps its version alive
                        return;
                    }
                }
            }
            if (shallow) {
                text = shallowText(tree, path, q);
            } else if (usesIndex(q)) {
                // The index follows the latest version on disk: the answer is of that version,
                // checked again.
                text = runQuery(ctx.store, path, q, &tree);
                if (!ctx.rules.canRead(tree, path, q, caller))
                    throw BadRequest{401, "Permission denied"};
            } else if (q.active) {
                text = scanQuery(tree, path, q);
            } else {
                text = tree.readText(path).value_or("null");
            }
            if (wantEtag)
                res.set_header("ETag", etagOf(tree.readText(path)));
            answer(res, print, 200, std::move(text));
            return;
        }

        runAsBatch(false);
        if (method != "PUT" && method != "PATCH" && method != "POST" && method != "DELETE")
            throw BadRequest{405, "Method not allowed"};
        if (bodySize(req) > ctx.options.maxBody)
            throw BadRequest{413, "Payload too large"};

        json body;
        if (method != "DELETE") {
            body = json::parse(req.body, nullptr, false);
            if (body.is_discarded())
                throw BadRequest{400, kBadJson};
            // Checked first: the walks below recurse through the value.
            if (nestedDeeperThan(body, kMaxDepth - int(path.size()) - (method == "POST" ? 1 : 0)))
                throw BadRequest{400, "Invalid data; data is nested more than 32 levels deep."};
            if (method == "PATCH")
                dropUpdatePriorities(body);
            else
                dropPriorities(body);
            if (auto bad = findInvalidKey(body, method == "PATCH"))
                throw BadRequest{400, "Invalid data; couldn't parse key beginning at " + keyPosition(req.body, *bad) +
                                          ". Key value can't be empty or contain $ # [ ] / or ."};
            if (auto why = refusedValue(body))
                throw BadRequest{400, *why};
            // An update to null removes the location, as a delete does (and is granted as one: a
            // write of null there).
            if (method == "PATCH" && body.is_null())
                method = "DELETE";
            if (method == "PATCH" && isServerValue(body))
                throw BadRequest{400, "Invalid data; couldn't parse key beginning at " + keyPosition(req.body, ".sv") +
                                          ". Key value can't be empty or contain $ # [ ] / or ."};
            if (method == "PATCH" && !body.is_object())
                throw BadRequest{400, "Invalid data; couldn't parse JSON object. Data must be an object for PATCH."};
        }
        int64_t now = ctx.clock.nowMs();
        std::vector<std::pair<Path, json>> writes;
        std::vector<std::string> patchKeys;
        std::string reply;
        if (method == "PUT") {
            writes.emplace_back(path, normalize(std::move(body), now)); // answered from the store below
        } else if (method == "DELETE") {
            reply = "null";
            writes.emplace_back(path, json());
        } else if (method == "POST") {
            std::string key = ctx.pushIds.next(now);
            Path p = path;
            p.push_back(key);
            writes.emplace_back(std::move(p), normalize(std::move(body), now));
            reply = "{\"name\":\"" + key + "\"}";
        } else {
            std::vector<std::string> keys;
            for (auto it = body.begin(); it != body.end(); ++it) {
                Path p = path;
                for (auto& seg : splitChildPath(it.key()))
                    p.push_back(seg);
                if (p.size() > size_t(kMaxDepth) || nestedDeeperThan(it.value(), kMaxDepth - int(p.size())))
                    throw BadRequest{400, "Invalid data; data is nested more than 32 levels deep."};
                keys.push_back(it.key());
                writes.emplace_back(std::move(p), normalize(std::move(it.value()), now));
            }
            // Sorted, a location and anything below it are neighbours.
            std::vector<size_t> order(writes.size());
            for (size_t i = 0; i < order.size(); ++i)
                order[i] = i;
            std::sort(order.begin(), order.end(),
                      [&](size_t a, size_t b) { return writes[a].first < writes[b].first; });
            for (size_t i = 1; i < order.size(); ++i) {
                const Path& a = writes[order[i - 1]].first;
                const Path& b = writes[order[i]].first;
                if (isPrefix(a, b))
                    throw BadRequest{400, "Invalid data; path " + joinPath(a) + " overlaps " + joinPath(b) +
                                              " in the same update"};
            }
            patchKeys = std::move(keys);
        }

        std::unique_lock lock(ctx.store.lock());
        // Increments read the value they add to under the write lock: two at once both count.
        for (auto& [p, v] : writes)
            v = resolveIncrements(std::move(v), p, [&](const Path& at) { return ctx.store.readJson(at); });
        const Tree& working = ctx.store.working();
        if (method == "PATCH") {
            // The answer echoes what was written, keys in database order.
            std::vector<size_t> byKey(patchKeys.size());
            for (size_t i = 0; i < byKey.size(); ++i)
                byKey[i] = i;
            std::sort(byKey.begin(), byKey.end(),
                      [&](size_t a, size_t b) { return KeyLess()(patchKeys[a], patchKeys[b]); });
            reply = "{";
            for (size_t i = 0; i < byKey.size(); ++i) {
                if (i)
                    reply += ',';
                writeString(patchKeys[byKey[i]], reply);
                reply += ':';
                writeCanonical(writes[byKey[i]].second, reply);
            }
            reply += '}';
        }
        if (req.has_header("if-match")) {
            auto current = ctx.store.readText(path);
            std::string etag = etagOf(current);
            if (req.get_header_value("if-match") != etag) {
                // The condition is answered before the grant, to the shop's own accounts: a retried
                // create learns that its first attempt was stored even where the caller may only
                // create. The value goes only to a caller who may read all of it; anyone else is
                // answered as a refused write, ETag and all.
                const bool readable = ctx.rules.canRead(working, path, ReadQuery{}, caller);
                if (!readable && !ctx.rules.member(working, path, caller))
                    throw BadRequest{401, "Permission denied"};
                // The value answered may be a write not yet on disk: answered once it is.
                uint64_t shown = ctx.store.lastStaged();
                lock.unlock();
                ctx.store.commit(shown);
                res.set_header("ETag", etag);
                sendJson(res, 412, present(readable ? current.value_or("null") : std::string("null"), print));
                return;
            }
        }
        if (!ctx.rules.canWrite(working, writes, caller)) {
            // Judged on the writes staged so far (a ".validate" reads them): answered once they are
            // on disk, so that a read after the refusal sees the state that refused it.
            uint64_t shown = ctx.store.lastStaged();
            lock.unlock();
            try {
                ctx.store.commit(shown);
            } catch (...) {
                // The earlier write was not kept; its own caller hears of it. This one stays refused.
            }
            throw BadRequest{401, "Permission denied"};
        }
        uint64_t ticket = ctx.store.stage(writes);
        if (method == "PUT")
            reply = ctx.store.readText(path).value_or("null");
        // An ETag is a digest of everything stored there: only for a caller who may read it all.
        if ((wantEtag || req.has_header("if-match")) && ctx.rules.canRead(working, path, ReadQuery{}, caller))
            res.set_header("ETag", etagOf(ctx.store.readText(path)));
        lock.unlock();
        try {
            ctx.store.commit(ticket); // on disk before the answer
        } catch (...) {
            res.headers.clear(); // no ETag of a value that was not kept
            throw;
        }
        answer(res, print, 200, std::move(reply));
    } catch (const BadRequest& e) {
        sendJson(res, e.status, databaseError(e.message));
    } catch (const StoreFull& e) {
        // Nothing of the write was kept; deletions still go through and make room.
        std::cerr << "tindrel-cloud: database: " << e.what() << "\n";
        sendJson(res, 507, databaseError(kDiskFull));
    } catch (const std::exception& e) {
        std::cerr << "tindrel-cloud: database: " << e.what() << "\n";
        sendJson(res, 500, databaseError("Internal server error."));
    }
}

} // namespace

void addDatabaseRoutes(httplib::Server& server, Context& ctx) {
    auto h = [&ctx](const httplib::Request& req, httplib::Response& res) {
        handle(ctx, req, res);
        // A big write's parsed trees are gone by now: give their pages back.
        const size_t bytes = std::max(bodySize(req), res.body.size());
        if (bytes >= kStreamFrom)
            giveBackHeap(bytes);
    };
    routeAll(server, kAnyPath, h);
}

void seedDatabase(Context& ctx, const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read seed file " + file);
    std::stringstream ss;
    ss << in.rdbuf();
    json tree = json::parse(ss.str(), nullptr, false);
    if (tree.is_discarded() || !tree.is_object())
        throw std::runtime_error("seed file is not a JSON object: " + file);
    if (auto bad = findInvalidKey(tree, false))
        throw std::runtime_error("seed file holds an invalid key: " + *bad);
    std::unique_lock lock(ctx.store.lock());
    std::vector<std::pair<Path, json>> writes;
    for (auto it = tree.begin(); it != tree.end(); ++it) {
        if (!ctx.store.readText({it.key()}))
            writes.emplace_back(Path{it.key()}, resolveIncrements(normalize(it.value(), ctx.clock.nowMs()),
                                                                  Path{it.key()}, [](const Path&) { return json(); }));
    }
    ctx.store.apply(writes);
}

} // namespace tcloud
