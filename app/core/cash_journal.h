#pragma once

#include "model/journal_models.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <deque>
#include <functional>

namespace tindrel {

// Owner of the two background writes every money movement ends with: the
// cash-journal entry with the shop's cash balance, and the invoice counters.
// It lives for the whole run, so a page that closes never cuts a write short.
// Writes run one after another, and each read-modify-write of the balance or a
// counter is conditional on the value read (ETag), so two sellers on two
// machines never overwrite each other's movement.
class CashJournal : public QObject {
    Q_OBJECT
public:
    static CashJournal& instance();

    // Queues the journal entry; never fails towards the caller.
    void postDailyTransaction(DailyTransactionModel entry);
    // Queues the counter advance to value + 1; never fails towards the caller.
    void updateInvoice(qint64 value, QString counterKey);

    bool isIdle() const { return !m_running && m_jobs.empty(); }

signals:
    // The queue ran dry (tests wait for it).
    void idle();

private:
    CashJournal() = default;
    void enqueue(std::function<QCoro::Task<>()> job);
    QCoro::Task<> drain();

    std::deque<std::function<QCoro::Task<>()>> m_jobs;
    bool m_running = false;
};

// The money-in types; every other type takes money out.
bool isMoneyIn(const QString& type);

// The stored balance: rounded up to a whole number (-2.5 gives -2).
qint64 storedBalance(double balance);

void postDailyTransaction(DailyTransactionModel entry);
void updateInvoice(qint64 value, QString counterKey);

} // namespace tindrel
