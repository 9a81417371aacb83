#pragma once

// The one walk behind every list repository: GET one whole node, read each
// entry into a record, and end a failed read by the method's own rule.

#include "core/http/cloud_request.h"
#include "core/http/db_paths.h"
#include "core/util/background.h"
#include "core/util/json.h"
#include "model/fast_record_reading.h"
#include "repository/load_progress.h"

#include <QList>
#include <QLoggingCategory>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tindrel {

Q_DECLARE_LOGGING_CATEGORY(lcRepository)

// A node answer that could not be read as a node: not JSON, not an object of
// entries, cut short, or the database's error answer. The text names the node
// only, never a URL or stored data.
class NodeReadError : public std::runtime_error {
public:
    enum class Kind { NotJson, NotANode, Truncated, ErrorAnswer, BadRecord };
    NodeReadError(Kind kind, const QString& node);
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

namespace repository {

struct NodeSpec {
    enum class Place { Shop, Root };
    // 200 only: any other status is an empty list, body unread. Any: the body is read whatever the status.
    enum class Status { Require200, Any };
    // Caught: a failure ends the read with the records read so far. CaughtEmpty: with none.
    // Raise: the failure reaches the caller.
    enum class OnFailure { Caught, CaughtEmpty, Raise };

    QString node; // "Sales Transition", "Admin Panel/User Role"
    Place place = Place::Shop;
    QList<QPair<QString, QString>> query;
    Status status = Status::Require200;
    bool nullIsFailure = false; // an empty node ("null") counts as a failure, not as no entries
    bool keepKey = false;       // the entry key goes into the record's keyId
    bool needsShop = false;     // a root node read on behalf of the signed-in shop
    OnFailure onFailure = OnFailure::Caught;
    QString statusLogTag;  // when set, the answer's status is logged under this tag
    QString failureLogTag; // when set, a caught failure is logged under this tag with the shop key
    // When set, a caught failure is also left here, for a caller that must
    // tell a whole node from the records read before a failure.
    std::shared_ptr<std::exception_ptr> caughtFailure;

    // Checked, percent-encoded; throws InvalidPathError.
    QUrl url() const;
};

// What the answer looks like before its entries are walked.
enum class BodyShape { Null, Object, Array, Scalar, NotJson };
BodyShape bodyShape(QByteArrayView body);

// True for a non-2xx answer whose body is the database's {"error": "..."} object.
bool isErrorAnswer(const HttpResponse& response);

// Walks the entries of an object body in written order. visit() answers false
// when it could not take the entry (it is skipped). Throws NodeReadError when
// the body is not a readable node; a null body visits nothing.
struct WalkCount {
    int read = 0;
    int skipped = 0;
};
void walkEntries(const QString& node, QByteArrayView body, bool nullIsFailure,
                 const std::function<bool(const std::string& key, Json&& value)>& visit, WalkCount& count);

// Logs a failure that the read catches: node, and for tagged reads the tag and
// the shop key. Never a URL, never entry data.
void logCaughtFailure(const NodeSpec& spec, std::exception_ptr failure);
void logSkipped(const NodeSpec& spec, int skipped);
void logStatus(const NodeSpec& spec, int status);

template <typename Record> void setKey(Record& record, std::string_view key) {
    if constexpr (requires { record.keyId; })
        record.keyId = QString::fromUtf8(key.data(), qsizetype(key.size()));
}

// Applies the node's failure rule to a read that failed with `records` read so far.
template <typename Record>
QList<Record> endFailedRead(const NodeSpec& spec, QList<Record> records, std::exception_ptr failure) {
    if (spec.caughtFailure && spec.onFailure != NodeSpec::OnFailure::Raise)
        *spec.caughtFailure = failure;
    switch (spec.onFailure) {
    case NodeSpec::OnFailure::Raise:
        std::rethrow_exception(failure);
    case NodeSpec::OnFailure::CaughtEmpty:
        logCaughtFailure(spec, failure);
        return {};
    case NodeSpec::OnFailure::Caught:
        break;
    }
    logCaughtFailure(spec, failure);
    return records;
}

// Records the fast reader takes straight from the bytes.
template <typename Record>
concept FastReadable = requires(const Members& members) {
    { Record::read(members) } -> std::same_as<Record>;
};

// Entries per page of a paged read: a few megabytes of sales at most.
inline constexpr int kPageSize = 2000;

// True when `a` comes before `b` in the database's key order: keys that read
// as 32-bit integers first, by value, then the others by their bytes.
bool keyBefore(std::string_view a, std::string_view b);

// Where a paged read stands.
struct PageCursor {
    std::optional<std::string> startAt; // the last key of the page before, asked for again
    std::optional<std::string> last;    // the greatest key seen in this page
    int entries = 0;                    // entries in this page, the one asked for again included

    // Counts the entry; false for the entry already read on the page before.
    bool see(std::string_view key) {
        ++entries;
        if (!last)
            last.emplace(key);
        else if (keyBefore(*last, key))
            last->assign(key); // keeps its buffer: keys mostly grow page by page
        return !(startAt && key == *startAt);
    }
};

// Reads one page (or a whole node) into `records`; on a failure `failure` is
// set and the records read before it are kept. Big nodes go through the fast
// reader; a body it cannot read to its end is read again by the tolerant one,
// which decides what such a body yields.
template <typename Record>
void readPage(const NodeSpec& spec, QByteArray body, bool errorAnswer, bool nullIsFailure,
              const std::function<bool(const Record&)>& keep, QList<Record>& records, std::exception_ptr& failure,
              PageCursor& cursor, FastNodeWalker* walker = nullptr) {
    WalkCount count;
    const qsizetype before = records.size();
    const PageCursor start = cursor;
    const auto take = [&](Record&& record, std::string_view key) {
        if (spec.keepKey)
            setKey(record, key);
        if (!keep || keep(record))
            records.append(std::move(record));
    };
    try {
        if (errorAnswer)
            throw NodeReadError(NodeReadError::Kind::ErrorAnswer, spec.node);
        bool done = false;
        if constexpr (FastReadable<Record>) {
            if (bodyShape(QByteArrayView(body)) == BodyShape::Object) {
                std::optional<FastNodeWalker> ownWalker;
                if (!walker)
                    walker = &ownWalker.emplace();
                done = walker->walk(body, [&](std::string_view key, const FieldTable* entry) {
                    if (!cursor.see(key))
                        return;
                    if (!entry) {
                        ++count.skipped;
                        return;
                    }
                    try {
                        take(Record::read(*entry), key);
                        ++count.read;
                    } catch (const std::exception&) {
                        ++count.skipped; // one bad entry does not hide the ones after it
                    }
                });
                if (!done) {
                    records.remove(before, records.size() - before);
                    count = WalkCount();
                    cursor = start;
                }
            }
        }
        if (!done) {
            const auto visit = [&](const std::string& key, Json&& value) {
                if (!cursor.see(key))
                    return true;
                if (!value.is_object())
                    return false;
                try {
                    take(Record::fromJson(value), key);
                    return true;
                } catch (const std::exception&) {
                    return false;
                }
            };
            walkEntries(spec.node, QByteArrayView(body), nullIsFailure, visit, count);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (count.skipped > 0)
        logSkipped(spec, count.skipped);
}

// Reads the answer's entries into records; on a failure `failure` is set and
// the records read before it are kept.
template <typename Record>
QList<Record> readEntries(const NodeSpec& spec, const HttpResponse& response,
                          const std::function<bool(const Record&)>& keep, std::exception_ptr& failure) {
    QList<Record> records;
    PageCursor cursor;
    readPage<Record>(spec, response.body, isErrorAnswer(response), spec.nullIsFailure, keep, records, failure, cursor);
    return records;
}

// Pages of one read being read into records on the pool at once: the
// window's thread only receives the pages and finds where the next starts.
inline constexpr int kPagesReadAtOnce = 3;

// Reads a big node in pages ordered by key, so that the memory held is the
// records plus a few pages. An entry written or removed between pages leaves
// every other entry read exactly once. Each page is read into records on the
// pool while the next ones are asked for and received; the pages' records
// join the list in key order, and a page that fails ends the read there.
template <typename Record>
QCoro::Task<QList<Record>> readNodeInPages(NodeSpec spec, std::function<bool(const Record&)> keep, int pageSize) {
    LoadProgress& progress = LoadProgress::instance();
    QList<Record> records;
    std::exception_ptr failure;      // a page that could not be read: the pages behind it are dropped
    std::exception_ptr fetchFailure; // a page that could not be had: the pages before it still count
    std::optional<std::string> startAt;
    // A page being read on the pool, with what it reads into; nothing else
    // touches it until its work has ended.
    struct Page {
        std::unique_ptr<FastNodeWalker> walker;
        QByteArray body;
        QList<Record> records;
        std::exception_ptr failure;
        PageCursor cursor;
        QFuture<void> done;
    };
    std::deque<std::unique_ptr<Page>> reading;
    std::vector<std::unique_ptr<FastNodeWalker>> spare; // a walker keeps its buffers and shared texts
    // The oldest page read joins the list; after a failure the pages behind it are dropped.
    const auto takeOldest = [&]() {
        std::unique_ptr<Page> page = std::move(reading.front());
        reading.pop_front();
        if (!failure) {
            if (records.isEmpty())
                records = std::move(page->records);
            else
                records.append(std::move(page->records));
            failure = page->failure;
            emit progress.recordsRead(spec.node, records.size());
        }
        spare.push_back(std::move(page->walker));
        return page->cursor;
    };
    // The next page, asked for before this one is read so that its transfer
    // overlaps the reading; dropped unanswered when the read ends first.
    std::optional<QCoro::Task<HttpResponse>> next;
    const auto pageUrl = [&spec](const std::optional<std::string>& from, int limit) {
        NodeSpec page = spec;
        page.query = {{QStringLiteral("orderBy"), QStringLiteral("\"$key\"")},
                      {QStringLiteral("limitToFirst"), QString::number(limit)}};
        if (from)
            page.query.append({QStringLiteral("startAt"), QString::fromUtf8(dumpJson(Json(*from)))});
        return page.url();
    };
    for (bool first = true;; first = false) {
        const int limit = startAt ? pageSize + 1 : pageSize;
        HttpResponse response;
        try {
            if (next) {
                QCoro::Task<HttpResponse> asked = std::move(*next);
                next.reset();
                response = co_await asked;
            } else {
                const QUrl url = pageUrl(startAt, limit);
                response = co_await CloudRequest::get(url);
            }
        } catch (...) {
            fetchFailure = std::current_exception();
        }
        if (fetchFailure)
            break;
        if (first && !spec.statusLogTag.isEmpty())
            logStatus(spec, response.status);
        if (spec.status == NodeSpec::Status::Require200 && response.status != 200) {
            if (first) {
                emit progress.finished(spec.node);
                co_return QList<Record>();
            }
            fetchFailure = std::make_exception_ptr(NodeReadError(NodeReadError::Kind::ErrorAnswer, spec.node));
            break;
        }
        emit progress.pageReceived(spec.node);
        const bool errorAnswer = isErrorAnswer(response);
        auto page = std::make_unique<Page>();
        if (spare.empty()) {
            page->walker = std::make_unique<FastNodeWalker>();
        } else {
            page->walker = std::move(spare.back());
            spare.pop_back();
        }
        // The page's keys tell whether another page follows, and where it starts.
        PageCursor look;
        look.startAt = startAt;
        bool keysRead = false;
        if (!errorAnswer && bodyShape(QByteArrayView(response.body)) == BodyShape::Object &&
            page->walker->keys(response.body, [&look](std::string_view key) { look.see(key); })) {
            keysRead = true;
            if (look.entries >= limit && look.last && look.last != startAt) {
                try {
                    next.emplace(CloudRequest::get(pageUrl(look.last, pageSize + 1)));
                } catch (...) {
                    // asked for again below, where its failure counts
                }
            }
        }
        page->body = std::move(response.body);
        page->cursor.startAt = startAt;
        Page* raw = page.get();
        page->done = runInPool([&spec, &keep, raw, errorAnswer, nullIsFailure = first && spec.nullIsFailure] {
            readPage<Record>(spec, std::move(raw->body), errorAnswer, nullIsFailure, keep, raw->records, raw->failure,
                             raw->cursor, raw->walker.get());
        });
        reading.push_back(std::move(page));
        PageCursor cursor = look;
        if (!keysRead) {
            // Only the reading of the page itself tells what it holds.
            while (!reading.empty()) {
                co_await reading.front()->done;
                cursor = takeOldest();
            }
        } else {
            while (int(reading.size()) > kPagesReadAtOnce || (!reading.empty() && reading.front()->done.isFinished())) {
                co_await reading.front()->done;
                takeOldest();
            }
        }
        if (failure || cursor.entries < limit || !cursor.last || cursor.last == startAt)
            break;
        const std::optional<std::string> asked = look.last;
        startAt = cursor.last;
        if (next && (!keysRead || asked != startAt))
            next.reset(); // not the page that follows: ask again
    }
    next.reset();
    while (!reading.empty()) {
        co_await reading.front()->done;
        takeOldest();
    }
    if (!failure)
        failure = fetchFailure;
    spare.clear(); // their buffers are as big as a page
    emit progress.finished(spec.node);
    if (failure)
        co_return endFailedRead<Record>(spec, std::move(records), failure);
    co_return records;
}

// GETs the node of `spec` and reads it into records of `Record`; `keep`, when
// given, chooses which records go into the list.
template <typename Record>
QCoro::Task<QList<Record>> readNode(NodeSpec spec, std::function<bool(const Record&)> keep = {}) {
    if constexpr (FastReadable<Record>) {
        // Big nodes: every list of sales, purchases, products, parties and journal entries.
        if (spec.query.isEmpty())
            co_return co_await readNodeInPages<Record>(std::move(spec), std::move(keep), kPageSize);
    }
    std::exception_ptr failure;
    HttpResponse response;
    try {
        const QUrl url = spec.url();
        response = co_await CloudRequest::get(url);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        co_return endFailedRead<Record>(spec, QList<Record>(), failure);
    if (!spec.statusLogTag.isEmpty())
        logStatus(spec, response.status);
    if (spec.status == NodeSpec::Status::Require200 && response.status != 200)
        co_return QList<Record>();
    QList<Record> records;
    PageCursor cursor;
    const bool errorAnswer = isErrorAnswer(response);
    readPage<Record>(spec, std::move(response.body), errorAnswer, spec.nullIsFailure, keep, records, failure, cursor);
    if (failure)
        co_return endFailedRead<Record>(spec, std::move(records), failure);
    co_return records;
}

} // namespace repository
} // namespace tindrel
