#include "exact_writes.h"

#include "core/http/cloud_request.h"
#include "core/http/db_paths.h"
#include "core/util/clock.h"
#include "core/util/numbers.h"

#include <QMutex>
#include <QRandomGenerator>
#include <cmath>

namespace tindrel::ExactWrites {

namespace {

// Conditional rounds of one change: conflicts with other writers and unclear attempts together.
constexpr int kMaxRounds = 8;
// Rounds that got no answer at all (each already tried twice by the request helper).
constexpr int kMaxUnclearRounds = 2;

const QByteArray kNullEtag("null_etag");

QString text(const char* s) {
    return QString::fromLatin1(s);
}

struct Versioned {
    int status = 0;  // of the read
    Json value;      // the location's value, null when absent
    QByteArray etag; // empty when the answer had none or did not read
    bool ok() const { return status == 200 && !etag.isEmpty(); }
};

Versioned fromAnswer(const HttpResponse& r) {
    Versioned v;
    v.status = r.status;
    const std::optional<Json> parsed = parseJson(QByteArrayView(r.body));
    if (!parsed)
        return v;
    v.value = *parsed;
    v.etag = r.header("ETag");
    return v;
}

QCoro::Task<Versioned> readVersioned(QUrl url) {
    HttpHeaders headers;
    headers.append({QByteArray("X-Firebase-ETag"), QByteArray("true")});
    const HttpResponse r = co_await CloudRequest::get(url, headers);
    Versioned v = fromAnswer(r);
    if (r.status != 200)
        v.etag.clear();
    co_return v;
}

// The note our change left in the location's ring, if it is there.
std::optional<Json> noteOf(const Json& location, const std::string& id) {
    const Json* ring = findMember(location, kRingKey);
    if (!ring || !ring->is_object())
        return std::nullopt;
    const auto it = ring->find(id);
    if (it == ring->end() || !it->is_object())
        return std::nullopt;
    const Json* note = findMember(*it, "v");
    return note ? *note : Json();
}

// The location with the field set and the change's id added to the ring,
// the oldest ids beyond ringSize dropped.
Json withChange(Json location, const std::string& field, const std::string& id, const Step& step, int ringSize) {
    if (!location.is_object())
        location = Json::object();
    location[field] = step.value;
    Json ring = Json::object();
    if (const Json* old = findMember(location, kRingKey); old && old->is_object())
        ring = *old;
    std::vector<std::pair<qint64, std::string>> order;
    qint64 last = 0;
    for (auto it = ring.begin(); it != ring.end(); ++it) {
        const Json* n = findMember(it.value(), "n");
        const qint64 seq = n && n->is_number_integer() ? n->get<qint64>() : 0;
        order.emplace_back(seq, it.key());
        last = std::max(last, seq);
    }
    std::sort(order.begin(), order.end());
    for (size_t i = 0; i + size_t(ringSize) <= order.size(); ++i)
        ring.erase(order[i].second);
    Json entry = Json::object();
    entry["n"] = last + 1;
    entry["v"] = step.note;
    ring[id] = entry;
    location[kRingKey] = ring;
    return location;
}

// The value as the database keeps it: members without order, nulls dropped.
nlohmann::json stored(const Json& value) {
    if (value.is_object()) {
        nlohmann::json out = nlohmann::json::object();
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!it.value().is_null())
                out[it.key()] = stored(it.value());
        }
        return out;
    }
    if (value.is_array()) {
        nlohmann::json out = nlohmann::json::array();
        for (const Json& item : value)
            out.push_back(stored(item));
        return out;
    }
    return nlohmann::json::parse(value.dump());
}

WriteResult unclearOr(bool unclear, WriteResult definite) {
    return unclear ? WriteResult::noAnswer() : definite;
}

std::optional<double> numberOf(const Json& value) {
    if (value.is_null())
        return std::nullopt;
    const std::optional<double> n = readDecimal(textualForm(value));
    if (!n || !std::isfinite(*n))
        return std::nullopt;
    return n;
}

QStringList profile() {
    return DbPath::node(text("Personal Information"));
}

bool isProfileCounter(const QString& key) {
    return key == QLatin1String("invoiceCounter") || key == QLatin1String("purchaseInvoiceCounter") ||
           key == QLatin1String("purchaseArticleInvoiceCounter") || key == QLatin1String("dueInvoiceCounter");
}

// The number the next record takes when the profile has no counter yet, as the profile reader counts.
qint64 counterDefault(const QString& key) {
    return key == QLatin1String("dueInvoiceCounter") ? 0 : 1;
}

Compute textAmountMove(double delta, Reading reading) {
    return [delta, reading](const Json& current) -> std::optional<Step> {
        std::optional<double> now = numberOf(current);
        // Lenient: a field never stored counts as 0 (the record itself is
        // checked to exist by the caller's change).
        if (!now && reading == Reading::Lenient)
            now = current.is_null() ? 0.0 : toNum(current);
        if (!now)
            return std::nullopt;
        double next = *now + delta;
        // Binary sums of decimal amounts drift (4000.7 - 3950.5 gives
        // 50.19999999999982): stored amounts never need more than six decimals.
        if (std::fabs(next) < 1e9)
            next = std::round(next * 1e6) / 1e6;
        return Step{jsonString(amountText(next)), Json(next)};
    };
}

} // namespace

QString newKey() {
    static const char kChars[] = "-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz";
    static QMutex mutex;
    static qint64 lastTime = 0;
    static int lastRandom[12] = {};
    QMutexLocker lock(&mutex);
    qint64 now = Clock::currentMSecsSinceEpoch();
    if (now < lastTime)
        now = lastTime; // never go back, or keys would sort before older ones
    if (now != lastTime) {
        for (int& r : lastRandom)
            r = int(QRandomGenerator::system()->bounded(64));
        lastRandom[0] &= 31; // room to count up within the millisecond
    } else {
        int i = 11;
        for (; i >= 0 && lastRandom[i] == 63; --i)
            lastRandom[i] = 0;
        if (i >= 0)
            ++lastRandom[i];
    }
    lastTime = now;
    QString key(20, QLatin1Char('-'));
    qint64 t = now;
    for (int i = 7; i >= 0; --i) {
        key[i] = QLatin1Char(kChars[t % 64]);
        t /= 64;
    }
    for (int i = 0; i < 12; ++i)
        key[8 + i] = QLatin1Char(kChars[lastRandom[i]]);
    return key;
}

QString amountText(double amount) {
    if (std::isfinite(amount) && amount == std::round(amount) && std::fabs(amount) < 9e15)
        return QString::number(qint64(amount));
    return QString::number(amount, 'g', 15);
}

QCoro::Task<ChangeResult> change(QStringList location, QString field, QString changeId, Compute compute, int ringSize,
                                 bool recordMustExist) {
    ChangeResult out;
    QUrl url;
    try {
        url = DbPath::shop(location);
    } catch (const InvalidPathError&) {
        out.result = WriteResult::badInput();
        co_return out;
    }
    if (!isValidKey(changeId) || !isValidKey(field)) {
        out.result = WriteResult::badInput();
        co_return out;
    }
    const std::string id = changeId.toStdString();
    const std::string key = field.toStdString();
    bool unclear = false; // an attempt may have been applied without our hearing of it
    int unclearRounds = 0;
    std::optional<Versioned> known; // the state a 412 answer came with
    for (int round = 0; round < kMaxRounds; ++round) {
        Versioned current;
        if (known) {
            current = *known;
            known.reset();
        } else {
            try {
                current = co_await readVersioned(url);
            } catch (const RequestError&) {
                out.result = WriteResult::noAnswer();
                co_return out;
            }
            if (!current.ok()) {
                out.result = unclearOr(unclear, WriteResult::refused(current.status));
                co_return out;
            }
        }
        // Checked every round, not only after an unclear attempt: a later retry of
        // a kept movement reuses its id.
        if (std::optional<Json> note = noteOf(current.value, id)) {
            out.result = WriteResult::written(200);
            out.note = std::move(*note);
            co_return out;
        }
        if (recordMustExist && !current.value.is_object()) {
            out.result = unclearOr(unclear, WriteResult::badInput());
            co_return out;
        }
        const Json* value = findMember(current.value, key);
        const std::optional<Step> step = compute(value ? *value : Json());
        if (!step) {
            out.result = unclearOr(unclear, WriteResult::badInput());
            co_return out;
        }
        HttpHeaders headers;
        headers.append({QByteArray("if-match"), current.etag});
        HttpResponse answer;
        try {
            answer =
                co_await CloudRequest::put(url, dumpJson(withChange(current.value, key, id, *step, ringSize)), headers);
        } catch (const RequestError&) {
            unclear = true;
            if (++unclearRounds >= kMaxUnclearRounds) {
                out.result = WriteResult::noAnswer();
                co_return out;
            }
            continue;
        }
        if (answer.ok()) {
            out.result = WriteResult::written(answer.status);
            out.note = step->note;
            co_return out;
        }
        if (answer.status == 412) {
            // Another writer got in first, or the helper re-sent our own applied
            // attempt: the answer holds the current state, whose ring tells which.
            Versioned state = fromAnswer(answer);
            state.status = 200;
            if (state.ok())
                known = std::move(state);
            continue;
        }
        out.result = unclearOr(unclear, WriteResult::refused(answer.status));
        co_return out;
    }
    out.result = unclearOr(unclear, WriteResult::refused(412));
    co_return out;
}

QCoro::Task<ChangeResult> moveBalance(double delta, QString changeId) {
    Compute compute = [delta](const Json& current) -> std::optional<Step> {
        const std::optional<double> balance = numberOf(current);
        if (!balance)
            return std::nullopt;
        // Kept to its decimals, whole when whole: rounding each movement would
        // drift the balance away from the money that moved.
        const double next = moneyAmount(*balance + delta);
        return Step{moneyJson(next), moneyJson(next)};
    };
    return change(profile(), text("remainingShopBalance"), std::move(changeId), std::move(compute), kProfileRing);
}

QCoro::Task<ChangeResult> takeNumber(QString counterKey, QString changeId) {
    if (!isProfileCounter(counterKey))
        co_return ChangeResult{WriteResult::badInput(), {}};
    const qint64 fallback = counterDefault(counterKey);
    Compute compute = [fallback](const Json& current) -> std::optional<Step> {
        qint64 number = fallback;
        if (!current.is_null()) {
            const std::optional<double> stored = numberOf(current);
            if (!stored)
                return std::nullopt;
            number = qint64(*stored);
        }
        return Step{Json(std::int64_t(number + 1)), Json(std::int64_t(number))};
    };
    co_return co_await change(profile(), counterKey, std::move(changeId), std::move(compute), kProfileRing);
}

QCoro::Task<ChangeResult> advanceCounter(QString counterKey, qint64 value, QString changeId) {
    if (!isProfileCounter(counterKey))
        co_return ChangeResult{WriteResult::badInput(), {}};
    Compute compute = [value](const Json& current) -> std::optional<Step> {
        qint64 next = value + 1;
        // Never move a counter back: another till may already have gone further.
        if (const std::optional<double> stored = numberOf(current); stored && *stored > double(next))
            next = qint64(*stored);
        return Step{Json(std::int64_t(next)), Json(std::int64_t(next))};
    };
    co_return co_await change(profile(), counterKey, std::move(changeId), std::move(compute), kProfileRing);
}

QCoro::Task<ChangeResult> advanceProformaCounter(qint64 number) {
    ChangeResult out;
    const QUrl url = DbPath::shop(QStringList(text("proformaInvoiceCounter")));
    bool unclear = false;
    for (int round = 0; round < kMaxRounds; ++round) {
        Versioned current;
        try {
            current = co_await readVersioned(url);
        } catch (const RequestError&) {
            out.result = WriteResult::noAnswer();
            co_return out;
        }
        if (!current.ok()) {
            out.result = unclearOr(unclear, WriteResult::refused(current.status));
            co_return out;
        }
        const std::optional<double> stored = numberOf(current.value);
        if (stored && *stored >= double(number)) {
            // Already there: by this change's earlier attempt or by a later proforma.
            out.result = WriteResult::written(200);
            out.note = Json(std::int64_t(*stored));
            co_return out;
        }
        HttpHeaders headers;
        headers.append({QByteArray("if-match"), current.etag});
        HttpResponse answer;
        try {
            answer = co_await CloudRequest::put(url, QByteArray::number(number), headers);
        } catch (const RequestError&) {
            unclear = true;
            continue;
        }
        if (answer.ok()) {
            out.result = WriteResult::written(answer.status);
            out.note = Json(std::int64_t(number));
            co_return out;
        }
        if (answer.status != 412) {
            out.result = unclearOr(unclear, WriteResult::refused(answer.status));
            co_return out;
        }
    }
    out.result = unclearOr(unclear, WriteResult::refused(412));
    co_return out;
}

QCoro::Task<ChangeResult> moveProductStock(QString productKey, double delta, QString changeId, Reading reading) {
    if (!isValidKey(productKey))
        co_return ChangeResult{WriteResult::badInput(), {}};
    QStringList location(text("Products"));
    location.append(productKey);
    co_return co_await change(location, text("productStock"), std::move(changeId), textAmountMove(delta, reading),
                              kRecordRing, true);
}

QCoro::Task<ChangeResult> moveCustomerDue(QString customerKey, double delta, QString changeId, Reading reading) {
    if (!isValidKey(customerKey))
        co_return ChangeResult{WriteResult::badInput(), {}};
    QStringList location(text("Customers"));
    location.append(customerKey);
    co_return co_await change(location, text("due"), std::move(changeId), textAmountMove(delta, reading), kRecordRing,
                              true);
}

QCoro::Task<WriteResult> create(QStringList node, QString key, Json record) {
    QUrl url;
    try {
        if (!isValidKey(key))
            co_return WriteResult::badInput();
        node.append(key);
        url = DbPath::shop(node);
    } catch (const InvalidPathError&) {
        co_return WriteResult::badInput();
    }
    const QByteArray body = dumpJson(record);
    QByteArray condition = kNullEtag; // nothing there yet
    bool unclear = false;
    int unclearRounds = 0;
    for (int round = 0; round < kMaxRounds; ++round) {
        HttpHeaders headers;
        headers.append({QByteArray("if-match"), condition});
        HttpResponse answer;
        try {
            answer = co_await CloudRequest::put(url, body, headers);
        } catch (const RequestError&) {
            // The next round's conditional write finds out whether this one was applied.
            unclear = true;
            if (++unclearRounds >= kMaxUnclearRounds)
                co_return WriteResult::noAnswer();
            continue;
        }
        if (answer.ok())
            co_return WriteResult::written(answer.status, key);
        if (answer.status != 412)
            co_return unclearOr(unclear, WriteResult::refused(answer.status));
        // Something is under our key: only an earlier attempt of this create can
        // have put it there (keys are never reused).
        const Versioned there = fromAnswer(answer);
        if (!there.etag.isEmpty() && stored(there.value) == stored(record))
            co_return WriteResult::written(200, key);
        if (there.etag.isEmpty())
            co_return unclearOr(unclear, WriteResult::refused(412));
        // The form changed between two presses: what it holds now replaces the
        // unanswered attempt's record, conditional on the state just seen.
        condition = there.etag;
    }
    co_return unclearOr(unclear, WriteResult::refused(412));
}

} // namespace tindrel::ExactWrites
