#pragma once

// Work that would hold the window up (a big shop's figures, a page of a node
// read into records) runs on the shared thread pool; its result comes back to
// the thread that asked. The work takes copies of what it reads: the lists
// are shared, never changed in place while it runs.

#include <QFuture>
#include <QFutureWatcher>
#include <QLoggingCategory>
#include <QObject>
#include <QPromise>
#include <QThreadPool>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

namespace tindrel {

// Runs `work` on the shared pool; the future holds its result, or its exception.
template <typename Work> auto runInPool(Work work) -> QFuture<std::invoke_result_t<Work&>> {
    using Result = std::invoke_result_t<Work&>;
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, work = std::move(work)]() mutable {
        try {
            if constexpr (std::is_void_v<Result>)
                work();
            else
                promise->addResult(work());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

// Runs `work(part)` for every part in [0, parts) side by side and returns
// once all are done: the pool takes the parts it has threads for, the calling
// thread the others, so a caller on the pool never waits for a free thread.
// The first exception of a part reaches the caller.
template <typename Work> void runParts(int parts, const Work& work) {
    if (parts <= 1) {
        if (parts == 1)
            work(0);
        return;
    }
    struct Shared {
        explicit Shared(int n)
            : claimed(size_t(n)) {}
        std::vector<std::atomic<bool>> claimed;
        std::mutex mutex;
        std::condition_variable doneChanged;
        int done = 0;
        std::exception_ptr failure;
        const Work* work = nullptr; // read only by a part that was claimed, while the caller waits
    };
    auto shared = std::make_shared<Shared>(parts);
    shared->work = &work;
    const auto runClaimed = [](Shared& s, int part) {
        if (s.claimed[size_t(part)].exchange(true))
            return;
        std::exception_ptr failure;
        try {
            (*s.work)(part);
        } catch (...) {
            failure = std::current_exception();
        }
        std::lock_guard lock(s.mutex);
        if (failure && !s.failure)
            s.failure = failure;
        ++s.done;
        s.doneChanged.notify_all();
    };
    for (int part = 1; part < parts; ++part)
        QThreadPool::globalInstance()->start([shared, part, runClaimed] { runClaimed(*shared, part); });
    for (int part = 0; part < parts; ++part)
        runClaimed(*shared, part);
    std::unique_lock lock(shared->mutex);
    shared->doneChanged.wait(lock, [&] { return shared->done == parts; });
    if (shared->failure)
        std::rethrow_exception(shared->failure);
}

// A screen's latest computation in the background: the result reaches the
// screen on its own thread, unless the screen is gone by then or a newer
// computation was started meanwhile (an older result is dropped unseen).
class LatestWork {
public:
    template <typename Work, typename Deliver> void start(QObject* owner, Work work, Deliver deliver) {
        using Result = std::invoke_result_t<Work&>;
        const quint64 ticket = ++m_ticket;
        ++m_running;
        // A child of the screen: gone with it, and its answer with it.
        auto* watcher = new QFutureWatcher<Result>(owner);
        QObject::connect(watcher, &QFutureWatcherBase::finished, owner,
                         [this, watcher, ticket, deliver = std::move(deliver)]() mutable {
                             watcher->deleteLater();
                             --m_running;
                             if (ticket != m_ticket)
                                 return;
                             QFuture<Result> future = watcher->future();
                             try {
                                 if constexpr (std::is_void_v<Result>) {
                                     future.waitForFinished();
                                     deliver();
                                 } else {
                                     deliver(future.takeResult());
                                 }
                             } catch (const std::exception& e) {
                                 qWarning("A background computation failed: %s", e.what());
                             }
                         });
        watcher->setFuture(runInPool(std::move(work)));
    }
    // Drops the result of every computation started so far.
    void drop() { ++m_ticket; }
    // Whether a computation started has not answered yet.
    bool busy() const { return m_running > 0; }

private:
    quint64 m_ticket = 0;
    int m_running = 0;
};

} // namespace tindrel
