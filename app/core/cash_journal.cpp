#include "cash_journal.h"

#include "core/http/cloud_request.h"
#include "core/http/db_paths.h"
#include "core/util/json.h"
#include "core/util/numbers.h"

#include <cmath>

namespace tindrel {

namespace {

// How often a conditional write is tried again after another writer got in first.
constexpr int kMaxConflicts = 8;

struct Versioned {
    bool ok = false;          // the read worked
    std::optional<Json> value; // none when the stored value is absent
    QByteArray etag;
};

QCoro::Task<Versioned> readVersioned(QUrl url)
{
    HttpHeaders headers;
    headers.append(qMakePair(QByteArray("X-Firebase-ETag"), QByteArray("true")));
    const HttpResponse r = co_await CloudRequest::get(url, headers);
    Versioned v;
    if (r.status != 200)
        co_return v;
    v.etag = r.header("ETag");
    const std::optional<Json> parsed = parseJson(QByteArrayView(r.body));
    if (!parsed || v.etag.isEmpty())
        co_return v;
    v.ok = true;
    if (!parsed->is_null())
        v.value = *parsed;
    co_return v;
}

// PUT conditional on the ETag read: true when written, false on a conflict;
// throws nothing, a refusal counts as "not written" with `failed` set.
QCoro::Task<bool> putIfUnchanged(QUrl url, QByteArray body, QByteArray etag, bool* failed)
{
    HttpHeaders headers;
    headers.append(qMakePair(QByteArray("if-match"), etag));
    const HttpResponse r = co_await CloudRequest::put(url, body, headers);
    if (r.status == 412)
        co_return false;
    *failed = !r.ok();
    co_return r.ok();
}

QCoro::Task<> writeJournalEntry(DailyTransactionModel entry)
{
    try {
        QStringList balancePath = DbPath::node(QString::fromLatin1("Personal Information"));
        balancePath.append(QString::fromLatin1("remainingShopBalance"));
        const QUrl balanceUrl = DbPath::shop(balancePath);
        bool written = false;
        for (int attempt = 0; attempt < kMaxConflicts && !written; ++attempt) {
            const Versioned current = co_await readVersioned(balanceUrl);
            if (!current.ok || !current.value)
                co_return; // no readable balance: neither balance nor journal change
            const std::optional<double> balance = readDecimal(textualForm(*current.value));
            if (!balance)
                co_return;
            const double next = isMoneyIn(entry.type) ? *balance + entry.paymentIn : *balance - entry.paymentOut;
            entry.remainingBalance = next;
            bool failed = false;
            written = co_await putIfUnchanged(balanceUrl, QByteArray::number(storedBalance(next)), current.etag, &failed);
            if (failed)
                co_return;
        }
        if (!written)
            co_return;
        const QUrl journalUrl = DbPath::shop(DbPath::node(QString::fromLatin1("Daily Transaction")));
        co_await CloudRequest::post(journalUrl, dumpJson(entry.toJson()));
    } catch (...) {
        // Silent by design: the movement itself is already stored.
    }
}

QCoro::Task<> advanceCounter(qint64 value, QString key)
{
    try {
        QStringList path = DbPath::node(QString::fromLatin1("Personal Information"));
        path.append(key);
        const QUrl url = DbPath::shop(path);
        for (int attempt = 0; attempt < kMaxConflicts; ++attempt) {
            const Versioned current = co_await readVersioned(url);
            if (!current.ok)
                co_return;
            // Never move a counter back: another seller may already have gone further.
            qint64 next = value + 1;
            if (current.value) {
                const std::optional<double> stored = readDecimal(textualForm(*current.value));
                if (stored && *stored > double(next))
                    next = qint64(*stored);
            }
            bool failed = false;
            if (co_await putIfUnchanged(url, QByteArray::number(next), current.etag, &failed) || failed)
                co_return;
        }
    } catch (...) {
    }
}

} // namespace

bool isMoneyIn(const QString& type)
{
    return type == QLatin1String("Vente") || type == QLatin1String("Encaissement") || type == QLatin1String("Revenu");
}

qint64 storedBalance(double balance) { return qint64(std::ceil(balance)); }

CashJournal& CashJournal::instance()
{
    static CashJournal* journal = new CashJournal();
    return *journal;
}

void CashJournal::postDailyTransaction(DailyTransactionModel entry)
{
    enqueue([entry]() { return writeJournalEntry(entry); });
}

void CashJournal::updateInvoice(qint64 value, QString counterKey)
{
    enqueue([value, counterKey]() { return advanceCounter(value, counterKey); });
}

void CashJournal::enqueue(std::function<QCoro::Task<>()> job)
{
    m_jobs.push_back(std::move(job));
    if (!m_running)
        drain();
}

QCoro::Task<> CashJournal::drain()
{
    m_running = true;
    while (!m_jobs.empty()) {
        auto job = std::move(m_jobs.front());
        m_jobs.pop_front();
        co_await job();
    }
    m_running = false;
    emit idle();
}

void postDailyTransaction(DailyTransactionModel entry) { CashJournal::instance().postDailyTransaction(std::move(entry)); }
void updateInvoice(qint64 value, QString counterKey) { CashJournal::instance().updateInvoice(value, std::move(counterKey)); }

} // namespace tindrel
