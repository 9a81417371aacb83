/*
 * Runs cash movements and invoice counter advances in the background, one at a time and in queue
 * order. The public calls wrap each request in a Job and enqueue it, drain works through m_jobs,
 * and run performs one attempt. A job that still fails moves to m_pending, from where the next
 * enqueue, the timer or retryPending puts it back in the queue. The job itself carries its key and
 * its progress, so a later attempt resumes where the last one stopped. m_running keeps a second
 * drain from starting.
 */
#include "cash_journal.h"

#include "core/http/db_paths.h"
#include "core/notices.h"
#include "core/session.h"
#include "core/util/numbers.h"
#include "repository/exact_writes.h"

#include <array>
#include <qcoro/qcorotimer.h>

namespace tindrel {

namespace {

constexpr std::chrono::milliseconds kDefaultRetryInterval{60000};
// Pauses between the attempts of one run before a write is kept for later:
// a passing refusal (503) or a dropped connection often mends within seconds.
constexpr std::array<std::chrono::milliseconds, 2> kPauses{std::chrono::milliseconds(500),
                                                           std::chrono::milliseconds(2000)};

// The timer lives in the coroutine frame, so it exists until the wait is over, and the event loop
// keeps running meanwhile.
QCoro::Task<> pause(std::chrono::milliseconds length) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(length);
    co_await timer;
}

} // namespace

bool isMoneyIn(const QString& type) {
    // Decides the sign of the balance move in run: a "Vente" with paymentIn 1500 adds 1500, while
    // a type not listed here with paymentOut 200 takes 200 off.
    return type == QLatin1String("Vente") || type == QLatin1String("Encaissement") || type == QLatin1String("Revenu");
}

Json storedBalance(double balance) {
    return moneyJson(balance);
}

CashJournal& CashJournal::instance() {
    // Allocated once and never deleted, so no static destructor tears down the timer and queues
    // while the program exits.
    static CashJournal* journal = new CashJournal();
    return *journal;
}

CashJournal::CashJournal() {
    // Fires once per start; drain starts it again whenever it ends with kept jobs.
    m_retry.setSingleShot(true);
    m_retry.setInterval(kDefaultRetryInterval);
    m_pauses = kPauses;
    connect(&m_retry, &QTimer::timeout, this, &CashJournal::retryPending);
}

void CashJournal::setRetryInterval(std::chrono::milliseconds interval) {
    m_retry.setInterval(interval);
}

void CashJournal::setAttemptPauses(std::chrono::milliseconds first, std::chrono::milliseconds second) {
    m_pauses = {first, second};
}

void CashJournal::postDailyTransaction(DailyTransactionModel entry, QString key) {
    Job job;
    job.kind = Job::Kind::Movement;
    // Recorded when queued, not when written, because the user may switch shops before the job
    // runs.
    job.shop = session().userKey;
    // Chosen before the first attempt: every retry reuses it.
    job.key = isValidKey(key) ? key : ExactWrites::newKey();
    job.entry = std::move(entry);
    enqueue(std::move(job));
}

void CashJournal::updateInvoice(qint64 value, QString counterKey) {
    Job job;
    job.kind = Job::Kind::Counter;
    job.shop = session().userKey;
    job.key = ExactWrites::newKey();
    job.value = value;
    job.counterKey = std::move(counterKey);
    enqueue(std::move(job));
}

void CashJournal::retryPending() {
    // A manual retry makes the waiting timer pointless; drain restarts it if something is still
    // left.
    m_retry.stop();
    while (!m_pending.empty()) {
        m_jobs.push_back(std::move(m_pending.front()));
        m_pending.pop_front();
    }
    // When a drain is already running, moving the jobs is enough: its loop picks them up.
    if (!m_running && !m_jobs.empty())
        drain();
}

void CashJournal::enqueue(Job job) {
    // The kept ones go first: a new movement is a sign the connection is back.
    while (!m_pending.empty()) {
        m_jobs.push_back(std::move(m_pending.front()));
        m_pending.pop_front();
    }
    m_jobs.push_back(std::move(job));
    // The drain coroutine is started without being awaited. It runs at once up to its first
    // suspension, so m_running is already set when a further job is queued.
    if (!m_running)
        drain();
}

void CashJournal::keep(Job job) {
    // The flag travels with the job through both queues, so a write that fails on several rounds
    // is announced once.
    if (!job.announced) {
        job.announced = true;
        notify(NoticeKind::Error, job.kind == Job::Kind::Movement ? kMovementKeptText : kCounterKeptText);
    }
    m_pending.push_back(std::move(job));
}

QCoro::Task<bool> CashJournal::run(Job& job) {
    if (job.shop.isEmpty())
        co_return true; // nobody was signed in: there is no shop to write to
    if (session().userKey != job.shop)
        co_return false; // waits for its own shop's session
    if (job.kind == Job::Kind::Counter) {
        const ExactWrites::ChangeResult r = co_await ExactWrites::advanceCounter(job.counterKey, job.value, job.key);
        // Bad input counts as done, since repeating the same advance cannot succeed; it would
        // otherwise circle in the queue.
        co_return r.ok() || r.result.outcome == WriteResult::Outcome::BadInput;
    }
    // Skipped when an earlier attempt moved the balance and only the journal entry failed. Only
    // the entry is then written again.
    if (!job.balanceMoved) {
        const double delta = isMoneyIn(job.entry.type) ? job.entry.paymentIn : -job.entry.paymentOut;
        const ExactWrites::ChangeResult moved = co_await ExactWrites::moveBalance(delta, job.key);
        if (moved.result.outcome == WriteResult::Outcome::BadInput) {
            // No readable balance: no retry mends it, and nothing was written.
            notify(NoticeKind::Error, kNoBalanceText);
            // Cleared so that drain does not follow this error with the message saying the kept
            // movement was stored.
            job.announced = false;
            co_return true;
        }
        if (!moved.ok())
            co_return false;
        // The entry records the balance that resulted from its own move. It is saved in the job,
        // so a retry that skips the move still writes the same figure.
        if (moved.note.is_number())
            job.entry.remainingBalance = moved.note.get<double>();
        job.balanceMoved = true;
    }
    const QStringList journal(QString::fromLatin1("Daily Transaction"));
    const WriteResult entry = co_await ExactWrites::create(journal, job.key, job.entry.toJson());
    co_return entry.ok();
}

QCoro::Task<> CashJournal::drain() {
    m_running = true;
    while (!m_jobs.empty()) {
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        bool done = false;
        // Another shop's job gets a single attempt, which run turns down, and is kept without the
        // pauses, so it does not hold up the jobs behind it.
        const bool ownShop = job.shop.isEmpty() || session().userKey == job.shop;
        // With two pauses there are three attempts: at once, after 500 ms, and after another 2000
        // ms with the default values.
        for (size_t attempt = 0; !done && attempt <= m_pauses.size(); ++attempt) {
            if (attempt > 0) {
                if (!ownShop)
                    break;
                co_await pause(m_pauses[attempt - 1]);
            }
            try {
                done = co_await run(job);
            } catch (const std::exception&) {
                // An exception counts as a failed attempt. Left uncaught, it would end the loop
                // with m_running still true, and no later job would start a drain.
                done = false;
            }
        }
        if (!done)
            keep(std::move(job));
        else if (job.announced && job.kind == Job::Kind::Movement)
            notify(NoticeKind::Success, kMovementStoredText);
    }
    // Reset before idle() is emitted, so a slot that queues a new job from there starts a fresh
    // drain.
    m_running = false;
    if (!m_pending.empty() && !m_retry.isActive())
        m_retry.start();
    emit idle();
}

void postDailyTransaction(DailyTransactionModel entry, QString key) {
    CashJournal::instance().postDailyTransaction(std::move(entry), std::move(key));
}
void updateInvoice(qint64 value, QString counterKey) {
    CashJournal::instance().updateInvoice(value, std::move(counterKey));
}

} // namespace tindrel
