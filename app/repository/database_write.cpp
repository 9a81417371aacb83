/*
 * Turns one database request into a WriteResult. The three writes share send, which builds the
 * URL, sends the request and sorts the outcome; read takes the same steps for a GET and also hands
 * back the value. Nothing is repeated here, so after NoAnswer a write may or may not have been
 * applied.
 */
#include "repository/database_write.h"

#include "core/http/cloud_request.h"
#include "core/http/db_paths.h"

namespace tindrel::DatabaseWrite {

namespace {

enum class Verb { Post, Patch, Delete };

// The key a POST answer names ({"name": "-N..."}); empty when it names none.
QString pushedKey(const HttpResponse& r) {
    const std::optional<Json> body = parseJson(QByteArrayView(r.body));
    const Json* name = body ? findMember(*body, "name") : nullptr;
    return name && name->is_string() ? stringValue(*name) : QString();
}

QCoro::Task<WriteResult> send(Verb verb, Base base, QStringList path, Json value) {
    QUrl url;
    try {
        // Building the URL is what checks the path: a bad segment throws here, before any request
        // goes out.
        url = base == Base::Shop ? DbPath::shop(path) : DbPath::root(path);
    } catch (const InvalidPathError&) {
        co_return WriteResult::badInput();
    }
    // A null value becomes an empty body; remove passes one because its request carries none.
    const QByteArray body = value.is_null() ? QByteArray() : dumpJson(value);
    HttpResponse answer;
    try {
        switch (verb) {
        case Verb::Post:
            answer = co_await CloudRequest::post(url, body);
            break;
        case Verb::Patch:
            answer = co_await CloudRequest::patch(url, body);
            break;
        case Verb::Delete:
            answer = co_await CloudRequest::del(url);
            break;
        }
    } catch (const RequestError&) {
        co_return WriteResult::noAnswer();
    }
    if (!answer.ok())
        co_return WriteResult::refused(answer.status);
    // A patch of Products/abc gives "abc", but a POST path names only the parent, so its key comes
    // from the answer. That key can be empty although the write succeeded.
    const QString key = verb == Verb::Post ? pushedKey(answer) : (path.isEmpty() ? QString() : path.last());
    co_return WriteResult::written(answer.status, key);
}

} // namespace

QCoro::Task<WriteResult> post(Base base, QStringList path, Json value) {
    return send(Verb::Post, base, std::move(path), std::move(value));
}

QCoro::Task<WriteResult> patch(Base base, QStringList path, Json fields) {
    return send(Verb::Patch, base, std::move(path), std::move(fields));
}

QCoro::Task<WriteResult> remove(Base base, QStringList path) {
    return send(Verb::Delete, base, std::move(path), Json());
}

QCoro::Task<ValueRead> read(Base base, QStringList path) {
    ValueRead out;
    QUrl url;
    try {
        url = base == Base::Shop ? DbPath::shop(path) : DbPath::root(path);
    } catch (const InvalidPathError&) {
        out.result = WriteResult::badInput();
        co_return out;
    }
    HttpResponse answer;
    try {
        answer = co_await CloudRequest::get(url);
    } catch (const RequestError&) {
        out.result = WriteResult::noAnswer();
        co_return out;
    }
    if (!answer.ok()) {
        out.result = WriteResult::refused(answer.status);
        co_return out;
    }
    std::optional<Json> parsed = parseJson(QByteArrayView(answer.body));
    // A 200 answer holding 12 or a list ends as Refused with status 200, so callers must judge by
    // the outcome, not the status.
    if (!parsed || !(parsed->is_object() || parsed->is_null())) {
        out.result = WriteResult::refused(answer.status);
        co_return out;
    }
    // Filled only on success: a null value means nothing is stored only when the result is
    // written.
    out.value = std::move(*parsed);
    out.result = WriteResult::written(answer.status);
    co_return out;
}

} // namespace tindrel::DatabaseWrite
