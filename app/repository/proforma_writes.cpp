#include "repository/proforma_writes.h"

#include "core/http/cloud_request.h"
#include "core/http/db_paths.h"
#include "repository/database_write.h"
#include "repository/exact_writes.h"
#include "repository/sale_writes.h"

namespace tindrel::ProformaWrites {

namespace {

// Conflicts with other tills and unclear attempts together, then give up.
constexpr int kMaxRounds = 8;
constexpr int kMaxUnclearRounds = 2;

QString node() {
    return QStringLiteral("Proforma");
}

// The shop's location, none when it cannot be addressed (no shop signed in).
std::optional<QUrl> shopUrl(const QStringList& path) {
    try {
        return DbPath::shop(path);
    } catch (const InvalidPathError&) {
        return std::nullopt;
    }
}

std::optional<QUrl> counterUrl() {
    return shopUrl(QStringList(QStringLiteral("proformaInvoiceCounter")));
}

QStringList entry(const QString& key) {
    QStringList path(node());
    path.append(key);
    return path;
}

// A plain read: the answer when it is 2xx, else the failure it ended in.
struct Fetched {
    WriteResult result;
    HttpResponse answer;
};
QCoro::Task<Fetched> fetch(std::optional<QUrl> url) {
    Fetched out;
    if (!url) {
        out.result = WriteResult::badInput();
        co_return out;
    }
    try {
        out.answer = co_await CloudRequest::get(*url);
    } catch (const RequestError&) {
        out.result = WriteResult::noAnswer();
        co_return out;
    }
    out.result = out.answer.ok() ? WriteResult::written(out.answer.status) : WriteResult::refused(out.answer.status);
    co_return out;
}

} // namespace

QCoro::Task<ReadAll> readAll() {
    ReadAll out;
    const Fetched fetched = co_await fetch(shopUrl(QStringList(node())));
    if (!fetched.result.ok()) {
        out.result = fetched.result;
        co_return out;
    }
    const HttpResponse& answer = fetched.answer;
    out.list = readProformaList(QByteArrayView(answer.body));
    out.result = out.list.ok ? WriteResult::written(answer.status) : WriteResult::badInput();
    co_return out;
}

QCoro::Task<Counter> readCounter() {
    Counter out;
    const Fetched fetched = co_await fetch(counterUrl());
    if (!fetched.result.ok()) {
        out.result = fetched.result;
        co_return out;
    }
    const HttpResponse& answer = fetched.answer;
    const std::optional<qint64> value = proformaCounterFor(QByteArrayView(answer.body), true);
    if (!value) {
        out.result = WriteResult::badInput();
        co_return out;
    }
    out.value = *value;
    out.result = WriteResult::written(answer.status);
    co_return out;
}

QCoro::Task<Counter> takeNumber() {
    Counter out;
    const std::optional<QUrl> location = counterUrl();
    if (!location) {
        out.result = WriteResult::badInput();
        co_return out;
    }
    const QUrl url = *location;
    int unclearRounds = 0;
    for (int round = 0; round < kMaxRounds; ++round) {
        HttpHeaders readHeaders;
        readHeaders.append({QByteArray("X-Firebase-ETag"), QByteArray("true")});
        HttpResponse current;
        try {
            current = co_await CloudRequest::get(url, readHeaders);
        } catch (const RequestError&) {
            out.result = WriteResult::noAnswer();
            co_return out;
        }
        const QByteArray etag = current.header("ETag");
        if (!current.ok() || etag.isEmpty()) {
            out.result = WriteResult::refused(current.status);
            co_return out;
        }
        const std::optional<qint64> next = proformaCounterFor(QByteArrayView(current.body), false);
        if (!next) {
            out.result = WriteResult::badInput();
            co_return out;
        }
        HttpHeaders writeHeaders;
        writeHeaders.append({QByteArray("if-match"), etag});
        HttpResponse answer;
        try {
            answer = co_await CloudRequest::put(url, QByteArray::number(*next), writeHeaders);
        } catch (const RequestError&) {
            // Perhaps applied: the next round takes the number after whatever is
            // stored then, so this one is skipped rather than given twice.
            if (++unclearRounds >= kMaxUnclearRounds) {
                out.result = WriteResult::noAnswer();
                co_return out;
            }
            continue;
        }
        if (answer.ok()) {
            out.value = *next;
            out.result = WriteResult::written(answer.status);
            co_return out;
        }
        if (answer.status != 412) {
            out.result = WriteResult::refused(answer.status);
            co_return out;
        }
        // Another till took this number first: read again and take the next.
    }
    out.result = WriteResult::refused(412);
    co_return out;
}

QCoro::Task<WriteResult> create(QString key, ProformaModel record) {
    co_return co_await ExactWrites::create(QStringList(node()), key, record.toJson());
}

QCoro::Task<WriteResult> update(QString key, ProformaModel record) {
    co_return co_await DatabaseWrite::patch(DatabaseWrite::Base::Shop, entry(key), record.toJson());
}

QCoro::Task<WriteResult> remove(QString key) {
    co_return co_await DatabaseWrite::remove(DatabaseWrite::Base::Shop, entry(key));
}

QCoro::Task<WriteResult> confirm(QString key) {
    co_return co_await SaleWrites::confirmProforma(std::move(key));
}

QCoro::Task<ReadOne> read(QString key) {
    ReadOne out;
    const Fetched fetched = co_await fetch(shopUrl(entry(key)));
    if (!fetched.result.ok()) {
        out.result = fetched.result;
        co_return out;
    }
    const HttpResponse& answer = fetched.answer;
    out.result = WriteResult::written(answer.status, key);
    const std::optional<Json> value = parseJson(QByteArrayView(answer.body));
    if (value && value->is_object()) {
        try {
            out.record = ProformaModel::fromJson(key, *value);
        } catch (const std::exception&) {
            out.record.reset();
        }
    }
    co_return out;
}

} // namespace tindrel::ProformaWrites
