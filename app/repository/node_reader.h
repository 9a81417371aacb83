#pragma once

// The one walk behind every list repository: GET one whole node, read each
// entry into a record, and end a failed read by the method's own rule.

#include "core/http/cloud_request.h"
#include "core/http/db_paths.h"
#include "core/util/json.h"

#include <QList>
#include <QLoggingCategory>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <exception>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <stdexcept>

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

template <typename Record> void setKey(Record& record, const std::string& key) {
    if constexpr (requires { record.keyId; })
        record.keyId = fromStdString(key);
}

// Reads the answer's entries into records; on a failure `failure` is set and
// the records read before it are kept.
template <typename Record>
QList<Record> readEntries(const NodeSpec& spec, const HttpResponse& response,
                          const std::function<bool(const Record&)>& keep, std::exception_ptr& failure) {
    QList<Record> records;
    WalkCount count;
    try {
        if (isErrorAnswer(response))
            throw NodeReadError(NodeReadError::Kind::ErrorAnswer, spec.node);
        const auto visit = [&](const std::string& key, Json&& value) {
            if (!value.is_object())
                return false;
            try {
                Record record = Record::fromJson(value);
                if (spec.keepKey)
                    setKey(record, key);
                if (!keep || keep(record))
                    records.append(std::move(record));
                return true;
            } catch (const std::exception&) {
                return false; // one bad entry does not hide the ones after it
            }
        };
        walkEntries(spec.node, QByteArrayView(response.body), spec.nullIsFailure, visit, count);
    } catch (...) {
        failure = std::current_exception();
    }
    if (count.skipped > 0)
        logSkipped(spec, count.skipped);
    return records;
}

// Applies the node's failure rule to a read that failed with `records` read so far.
template <typename Record>
QList<Record> endFailedRead(const NodeSpec& spec, QList<Record> records, std::exception_ptr failure) {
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

// GETs the node of `spec` and reads it into records of `Record`; `keep`, when
// given, chooses which records go into the list.
template <typename Record>
QCoro::Task<QList<Record>> readNode(NodeSpec spec, std::function<bool(const Record&)> keep = {}) {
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
    QList<Record> records = readEntries<Record>(spec, response, keep, failure);
    if (failure)
        co_return endFailedRead<Record>(spec, std::move(records), failure);
    co_return records;
}

} // namespace repository
} // namespace tindrel
