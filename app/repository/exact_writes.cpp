#include "exact_writes.h"

#include "core/http/cloud_request.h"
#include "core/http/db_paths.h"
#include "core/util/clock.h"
#include "core/util/numbers.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QMutex>
#include <QRandomGenerator>
#include <algorithm>
#include <cmath>
#include <coroutine>
#include <deque>
#include <map>
#include <vector>

namespace tindrel::ExactWrites {

namespace {

// Rounds of one change: conflicts with other writers and unclear attempts together.
constexpr int kMaxRounds = 12;
// Rounds that got no answer at all (each already tried twice by the request helper).
constexpr int kMaxUnclearRounds = 2;

const QByteArray kNullEtag("null_etag");

// Other tills' markers this much older than the record's latest one are
// dropped by its next change: no till keeps a change unsettled that long.
constexpr qint64 kMarkerLifeMs = 7LL * 24 * 3600 * 1000;
// Changes of one record this process remembers as applied, the latest ones.
constexpr size_t kRememberedChanges = 1000;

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

// A till's marker in a record: the last change that till applied to it.
struct Marker {
    std::string id;
    Json note;
};

std::optional<Marker> markerOf(const Json& location, const std::string& till) {
    const Json* markers = findMember(location, kMarkersKey);
    if (!markers || !markers->is_object())
        return std::nullopt;
    const Json* mine = findMember(*markers, till);
    if (!mine || !mine->is_object())
        return std::nullopt;
    const Json* id = findMember(*mine, "id");
    if (!id || !id->is_string())
        return std::nullopt;
    const Json* note = findMember(*mine, "v");
    return Marker{id->get<std::string>(), note ? *note : Json()};
}

// The PATCH of one change: the field, the count moved on by one, the till's
// marker, and null for the markers that are no longer needed (entries of the
// former ring, which carry "n", and other tills' markers past their life).
Json changeBody(const Json& location, const std::string& field, const std::string& till, const std::string& id,
                const Step& step, qint64 seq) {
    Json body = Json::object();
    if (step.also.is_object()) {
        for (auto it = step.also.begin(); it != step.also.end(); ++it)
            body[it.key()] = it.value();
    }
    body[field] = step.value;
    const std::string prefix = std::string(kMarkersKey) + "/";
    body[prefix + "seq"] = seq + 1;
    Json marker = Json::object();
    marker["id"] = id;
    marker["v"] = step.note;
    // The database's own clock: a till whose clock is wrong neither ages its
    // markers early nor has others' pruned too soon.
    marker["t"] = Json{{".sv", "timestamp"}};
    body[prefix + till] = marker;
    const Json* markers = findMember(location, kMarkersKey);
    if (!markers || !markers->is_object())
        return body;
    // A marker's age counts from the record's latest marker, not from this till's clock.
    double latest = 0;
    for (auto it = markers->begin(); it != markers->end(); ++it) {
        const Json* t = it.value().is_object() ? findMember(it.value(), "t") : nullptr;
        if (t && t->is_number())
            latest = std::max(latest, t->get<double>());
    }
    for (auto it = markers->begin(); it != markers->end(); ++it) {
        if (it.key() == "seq" || it.key() == till || !isValidKey(fromStdString(it.key())))
            continue;
        const Json& entry = it.value();
        bool stale = !entry.is_object() || findMember(entry, "n") != nullptr;
        if (!stale) {
            const Json* t = findMember(entry, "t");
            stale = t && t->is_number() && t->get<double>() < latest - double(kMarkerLifeMs);
        }
        if (stale)
            body[prefix + it.key()] = nullptr;
    }
    return body;
}

// What this process knows about one record for one till: the changes are made
// one at a time (the others wait their turn here), and the changes whose
// outcome stayed unknown are looked for by every later read.
struct Location {
    bool busy = false;
    std::deque<std::coroutine_handle<>> waiting;
    std::vector<std::string> unknown;    // sent, no answer: perhaps applied
    std::map<std::string, Json> applied; // changes known applied, with their notes
    std::deque<std::string> appliedOrder;

    // A later call with the same id (a second press, a kept movement tried
    // again) answers from here once the record's marker has moved on.
    void remember(const std::string& id, const Json& note) {
        if (!applied.emplace(id, note).second)
            return;
        appliedOrder.push_back(id);
        if (appliedOrder.size() > kRememberedChanges) {
            applied.erase(appliedOrder.front());
            appliedOrder.pop_front();
        }
    }
};

std::map<QString, Location>& locations() {
    static std::map<QString, Location> all;
    return all;
}

// Awaited for the record's turn: ready at once when no change of it runs.
struct Turn {
    Location* location;
    bool await_ready() const noexcept {
        if (location->busy)
            return false;
        location->busy = true;
        return true;
    }
    void await_suspend(std::coroutine_handle<> waiter) { location->waiting.push_back(waiter); }
    void await_resume() const noexcept {}
};

// Ends a change's turn: the next waiting change of the record goes on from
// the event loop (not inside the one ending), else the record is free.
class TurnHolder {
public:
    explicit TurnHolder(QString key)
        : m_key(std::move(key)) {}
    TurnHolder(const TurnHolder&) = delete;
    TurnHolder& operator=(const TurnHolder&) = delete;
    ~TurnHolder() {
        auto& all = locations();
        const auto it = all.find(m_key);
        if (it == all.end())
            return;
        Location& location = it->second;
        if (location.waiting.empty()) {
            location.busy = false;
            if (location.unknown.empty() && location.applied.empty())
                all.erase(it);
            return;
        }
        const std::coroutine_handle<> next = location.waiting.front();
        location.waiting.pop_front();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [next] { next.resume(); }, Qt::QueuedConnection);
    }

private:
    QString m_key;
};

// A read of the record: an unknown change of ours found as the till's marker
// was applied (and, one change at a time, the others were not).
void learnFrom(Location& location, const Json& value, const std::string& till) {
    if (location.unknown.empty())
        return;
    const std::optional<Marker> marker = markerOf(value, till);
    if (!marker)
        return;
    if (std::find(location.unknown.begin(), location.unknown.end(), marker->id) == location.unknown.end())
        return;
    location.remember(marker->id, marker->note);
    location.unknown.clear();
}

QString& tillOverride() {
    static QString id;
    return id;
}

// The value as the database keeps it: members without order, nulls dropped,
// and so are empty lists and objects (a line without serial numbers).
nlohmann::json stored(const Json& value) {
    if (value.is_object()) {
        nlohmann::json out = nlohmann::json::object();
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (it.value().is_null())
                continue;
            nlohmann::json member = stored(it.value());
            if ((member.is_object() || member.is_array()) && member.empty())
                continue;
            out[it.key()] = std::move(member);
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

qint64 sequenceOf(const Json& location) {
    const Json* markers = findMember(location, kMarkersKey);
    const Json* seq = markers ? findMember(*markers, "seq") : nullptr;
    if (!seq || !seq->is_number())
        return 0;
    return seq->is_number_integer() ? seq->get<qint64>() : qint64(seq->get<double>());
}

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

QString tillId() {
    static const QString own = newKey();
    const QString& other = tillOverride();
    return other.isEmpty() ? own : other;
}

void setTillIdForTests(QString id) {
    tillOverride() = std::move(id);
}

QCoro::Task<ChangeResult> change(QStringList location, QString field, QString changeId, Compute compute,
                                 bool recordMustExist) {
    const std::string key = field.toStdString();
    RecordCompute fromRecord = [key, compute = std::move(compute)](const Json& record) {
        const Json* value = findMember(record, key);
        return compute(value ? *value : Json());
    };
    return changeRecord(std::move(location), std::move(field), std::move(changeId), std::move(fromRecord),
                        recordMustExist);
}

QCoro::Task<ChangeResult> changeRecord(QStringList location, QString field, QString changeId, RecordCompute compute,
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
    // Taken before the first suspension: the till making the change is the one asked.
    const QString till = tillId();
    const std::string tillKey = till.toStdString();
    const std::string id = changeId.toStdString();
    const std::string key = field.toStdString();
    const QString locationKey = till + QLatin1Char('|') + url.path();

    Location* state = &locations()[locationKey];
    co_await Turn{state};
    const TurnHolder turn(locationKey);
    if (const auto found = state->applied.find(id); found != state->applied.end()) {
        out.result = WriteResult::written(200);
        out.note = found->second;
        co_return out;
    }

    bool unclear = false; // an attempt may have been applied without our hearing of it
    int unclearRounds = 0;
    std::optional<qint64> refusedAt; // the count a refused attempt was based on
    int refusedStatus = 0;
    // Ends the change without knowing whether an attempt was applied: later reads look for it.
    auto unknownOr = [&](WriteResult definite) {
        if (!unclear)
            return definite;
        if (std::find(state->unknown.begin(), state->unknown.end(), id) == state->unknown.end())
            state->unknown.push_back(id);
        return definite.outcome == WriteResult::Outcome::Refused && refusedAt ? definite : WriteResult::noAnswer();
    };
    for (int round = 0; round < kMaxRounds; ++round) {
        HttpResponse read;
        try {
            read = co_await CloudRequest::get(url);
        } catch (const RequestError&) {
            out.result = unknownOr(WriteResult::noAnswer());
            co_return out;
        }
        const std::optional<Json> parsed = read.status == 200 ? parseJson(QByteArrayView(read.body)) : std::nullopt;
        if (!parsed) {
            out.result = unknownOr(WriteResult::refused(read.status));
            co_return out;
        }
        const Json& current = *parsed;
        learnFrom(*state, current, tillKey);
        // Checked every round, not only after an unclear attempt: a later retry of
        // a kept movement reuses its id.
        if (const std::optional<Marker> marker = markerOf(current, tillKey); marker && marker->id == id) {
            state->remember(id, marker->note);
            out.result = WriteResult::written(200);
            out.note = marker->note;
            co_return out;
        }
        if (const auto found = state->applied.find(id); found != state->applied.end()) {
            out.result = WriteResult::written(200);
            out.note = found->second;
            co_return out;
        }
        const qint64 seq = sequenceOf(current);
        if (refusedAt && *refusedAt == seq) {
            // Refused while nobody else changed the record: the rules do not let us.
            out.result = unknownOr(WriteResult::refused(refusedStatus));
            co_return out;
        }
        refusedAt.reset();
        if (recordMustExist && !current.is_object()) {
            out.result = unknownOr(WriteResult::badInput());
            co_return out;
        }
        const std::optional<Step> step = compute(current);
        if (!step) {
            out.result = unknownOr(WriteResult::badInput());
            co_return out;
        }
        const QByteArray body = dumpJson(changeBody(current, key, tillKey, id, *step, seq));
        HttpResponse answer;
        try {
            answer = co_await CloudRequest::patch(url, body);
        } catch (const RequestError&) {
            unclear = true;
            if (++unclearRounds >= kMaxUnclearRounds) {
                out.result = unknownOr(WriteResult::noAnswer());
                co_return out;
            }
            continue; // the next read tells whether it was applied
        }
        if (answer.ok()) {
            // Ours is the marker now: an earlier unknown change can no longer be applied.
            state->unknown.clear();
            state->remember(id, step->note);
            out.result = WriteResult::written(answer.status);
            out.note = step->note;
            co_return out;
        }
        if (answer.status == 401 || answer.status == 403) {
            // A write based on a stale count is refused too: the next read tells which.
            refusedAt = seq;
            refusedStatus = answer.status;
            continue;
        }
        out.result = unknownOr(WriteResult::refused(answer.status));
        co_return out;
    }
    out.result = unknownOr(WriteResult::refused(refusedStatus ? refusedStatus : 409));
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
    return change(profile(), text("remainingShopBalance"), std::move(changeId), std::move(compute));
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
    co_return co_await change(profile(), counterKey, std::move(changeId), std::move(compute));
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
    co_return co_await change(profile(), counterKey, std::move(changeId), std::move(compute));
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
                              true);
}

QCoro::Task<ChangeResult> moveStockWith(QStringList location, double delta, Json also, QString changeId,
                                        Reading reading) {
    if (location.isEmpty() || !isValidKey(location.last()) || !also.is_object())
        co_return ChangeResult{WriteResult::badInput(), {}};
    const Compute moved = textAmountMove(delta, reading);
    Compute compute = [moved, also](const Json& current) -> std::optional<Step> {
        std::optional<Step> step = moved(current);
        if (step)
            step->also = also;
        return step;
    };
    co_return co_await change(std::move(location), text("productStock"), std::move(changeId), std::move(compute), true);
}

QCoro::Task<ChangeResult> takeStockIfHeld(QStringList location, double quantity, QString changeId) {
    if (location.isEmpty() || !isValidKey(location.last()))
        co_return ChangeResult{WriteResult::badInput(), {}};
    const Compute moved = textAmountMove(-quantity, Reading::Lenient);
    Compute compute = [moved, quantity](const Json& current) -> std::optional<Step> {
        const double held = current.is_null() ? 0.0 : toNum(current);
        if (held < quantity)
            return std::nullopt;
        return moved(current);
    };
    co_return co_await change(std::move(location), text("productStock"), std::move(changeId), std::move(compute), true);
}

QCoro::Task<ChangeResult> setProductStock(QString productKey, QString stock, QString changeId) {
    if (!isValidKey(productKey))
        co_return ChangeResult{WriteResult::badInput(), {}};
    QStringList location(text("Products"));
    location.append(productKey);
    Compute compute = [stock](const Json&) -> std::optional<Step> {
        return Step{jsonString(stock), jsonString(stock)};
    };
    co_return co_await change(location, text("productStock"), std::move(changeId), std::move(compute), true);
}

QCoro::Task<ChangeResult> moveCustomerDue(QString customerKey, double delta, QString changeId, Reading reading) {
    if (!isValidKey(customerKey))
        co_return ChangeResult{WriteResult::badInput(), {}};
    QStringList location(text("Customers"));
    location.append(customerKey);
    co_return co_await change(location, text("due"), std::move(changeId), textAmountMove(delta, reading), true);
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
        // have put it there (keys are never reused). What this user may not read
        // comes back as null: stored all the same.
        const Versioned there = fromAnswer(answer);
        if (there.value.is_null() || stored(there.value) == stored(record))
            co_return WriteResult::written(200, key);
        if (there.etag.isEmpty())
            co_return unclearOr(unclear, WriteResult::refused(412)); // not the database's condition answer
        // The form changed between two presses: what it holds now replaces the
        // unanswered attempt's record, conditional on the state just seen.
        condition = there.etag;
    }
    co_return unclearOr(unclear, WriteResult::refused(412));
}

} // namespace tindrel::ExactWrites
