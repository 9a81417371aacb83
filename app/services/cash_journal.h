#pragma once

#include "model/journal_models.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <array>
#include <chrono>
#include <deque>
#include <qcoro/qcorotask.h>

namespace tindrel {

// Owner of the two background writes every money movement ends with: the
// cash-journal entry with the shop's cash balance, and the invoice counters.
// It lives for the whole run, so a page that closes never cuts a write short.
//
// Each movement gets its key before the first attempt. The balance moves
// exactly once under that key (the key is the change id of the balance's
// read-modify-write), then the journal entry is created under the same key, so
// a retry finds what an attempt without answer already did and finishes the
// rest: the balance and its entry end up written together, each once. A
// movement or counter advance that cannot be written after the retries is
// announced in French (notify) and kept for another try while the program
// runs: at the next movement, and on a timer.
class CashJournal : public QObject {
    Q_OBJECT
public:
    static CashJournal& instance();

    // Queues the journal entry and the balance move; never fails towards the caller.
    // `key`, when given, is the movement's id and its entry's key: a caller that
    // may hand the same movement over again (a save pressed twice) passes the
    // same key each time, so it still lands once.
    void postDailyTransaction(DailyTransactionModel entry, QString key = {});
    // Queues the counter advance to value + 1; never fails towards the caller.
    void updateInvoice(qint64 value, QString counterKey);

    bool isIdle() const { return !m_running && m_jobs.empty(); }
    // Movements and advances written neither yet nor for good.
    int pendingCount() const { return int(m_pending.size()); }
    // Tries the kept ones again now.
    void retryPending();
    // How long a kept write waits before it is tried again (tests shorten it).
    void setRetryInterval(std::chrono::milliseconds interval);
    // The pauses between the attempts of one run (tests shorten them).
    void setAttemptPauses(std::chrono::milliseconds first, std::chrono::milliseconds second);

signals:
    // The queue ran dry (tests wait for it).
    void idle();

private:
    struct Job {
        enum class Kind { Movement, Counter } kind = Kind::Movement;
        QString shop; // the shop it belongs to: kept writes wait for that shop's session
        QString key;  // the change id; for a movement also its journal entry's key
        DailyTransactionModel entry;
        bool balanceMoved = false; // the balance part is known to be stored
        qint64 value = 0;
        QString counterKey;
        bool announced = false; // the user was told it is not stored yet
    };

    CashJournal();
    void enqueue(Job job);
    QCoro::Task<> drain();
    // True when the job is done for good (stored, or refused for a reason no retry mends).
    QCoro::Task<bool> run(Job& job);
    void keep(Job job);

    std::deque<Job> m_jobs;
    std::deque<Job> m_pending;
    bool m_running = false;
    QTimer m_retry;
    std::array<std::chrono::milliseconds, 2> m_pauses;
};

// The money-in types; every other type takes money out.
bool isMoneyIn(const QString& type);

// The stored balance: its decimals kept, whole when whole (44987.5, 1500).
Json storedBalance(double balance);

// The French texts shown when a movement or counter cannot be stored.
inline const QString kMovementKeptText =
    QString::fromUtf8("Le mouvement de caisse n'a pas pu être enregistré. Il sera renvoyé automatiquement.");
inline const QString kMovementStoredText = QString::fromUtf8("Le mouvement de caisse en attente a été enregistré.");
inline const QString kNoBalanceText =
    QString::fromUtf8("Le solde de caisse de la boutique est illisible : le mouvement n'a pas été enregistré.");
inline const QString kCounterKeptText =
    QString::fromUtf8("Le numéro de facture n'a pas pu être avancé. Il sera renvoyé automatiquement.");

void postDailyTransaction(DailyTransactionModel entry, QString key = {});
void updateInvoice(qint64 value, QString counterKey);

} // namespace tindrel
