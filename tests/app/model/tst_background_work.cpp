/*
 * Checks work done off the calling thread in three forms: a holder that delivers only its newest
 * result, a plain future, and a set of parts the caller waits for. Atomic flags hold a computation
 * back until the test has made the state it wants, such as a newer start or a deleted receiver.
 * Deliveries need the event loop, so the tests wait with qWaitFor, which keeps it running.
 */
#include "core/util/background.h"

#include <QPointer>
#include <QTest>
#include <QThread>
#include <atomic>
#include <stdexcept>

using namespace tindrel;

// A screen's computations on the pool: the result comes back on the screen's
// thread, a newer computation supersedes an older one, a screen gone
// meanwhile never receives its result, and a failed one delivers nothing.
class TestBackgroundWork : public QObject {
    Q_OBJECT
private slots:
    void theResultComesBackOnTheScreensThread() {
        QObject screen;
        LatestWork work;
        QThread* ranOn = nullptr;
        QThread* deliveredOn = nullptr;
        int result = 0;
        work.start(
            &screen,
            [&ranOn] {
                ranOn = QThread::currentThread();
                return 42;
            },
            [&](int value) {
                deliveredOn = QThread::currentThread();
                result = value;
            });
        QVERIFY(work.busy());
        // 0 stands for not delivered yet, which works because the computation returns 42. ranOn is
        // written on another thread and read only after the delivery.
        QVERIFY(QTest::qWaitFor([&] { return result != 0; }, 5000));
        QCOMPARE(result, 42);
        QVERIFY(ranOn && ranOn != QThread::currentThread());
        QCOMPARE(deliveredOn, QThread::currentThread());
        QVERIFY(!work.busy());
    }

    void aNewerComputationSupersedesAnOlderOne() {
        QObject screen;
        LatestWork work;
        QList<int> delivered;
        std::atomic<bool> release = false;
        // Held in its loop until release, so it is sure to end after the newer one. If it were not
        // superseded, its 1 would follow the 2 in delivered.
        work.start(
            &screen,
            [&release] {
                while (!release)
                    QThread::msleep(1);
                return 1;
            },
            [&](int value) { delivered << value; });
        work.start(
            &screen, [] { return 2; }, [&](int value) { delivered << value; });
        QVERIFY(QTest::qWaitFor([&] { return !delivered.isEmpty(); }, 5000));
        release = true;
        QVERIFY(QTest::qWaitFor([&] { return !work.busy(); }, 5000));
        // Gives a delivery that is still queued its chance before the list is compared.
        QCoreApplication::processEvents();
        QCOMPARE(delivered, QList<int>{2});

        // Dropped: a result started before never arrives.
        work.start(
            &screen, [] { return 3; }, [&](int value) { delivered << value; });
        work.drop();
        QVERIFY(QTest::qWaitFor([&] { return !work.busy(); }, 5000));
        QCOMPARE(delivered, QList<int>{2});
    }

    void aScreenGoneNeverReceivesItsResult() {
        auto* screen = new QObject;
        auto work = std::make_unique<LatestWork>();
        std::atomic<bool> release = false;
        std::atomic<bool> finished = false;
        int delivered = 0;
        work->start(
            screen,
            [&] {
                while (!release)
                    QThread::msleep(1);
                finished = true;
                return 7;
            },
            [&](int) { ++delivered; });
        // Receiver and holder are both gone before the computation may end. The flags are captured
        // by reference, so the test waits for finished before it leaves; the 50 ms then give a
        // stray delivery time to show.
        delete screen;
        work.reset();
        release = true;
        QVERIFY(QTest::qWaitFor([&] { return finished.load(); }, 5000));
        QTest::qWait(50);
        QCOMPARE(delivered, 0);
    }

    void aFailedComputationDeliversNothing() {
        QObject screen;
        LatestWork work;
        int delivered = 0;
        // Set before the start, since the warning may come at once. The test also fails if this
        // message is not printed.
        QTest::ignoreMessage(QtWarningMsg, "A background computation failed: no figures");
        // The return type is written out because a body that only throws would be deduced as void,
        // and the receiver takes an int. busy() must clear after a failure too, or the wait below
        // runs out.
        work.start(
            &screen, []() -> int { throw std::runtime_error("no figures"); }, [&](int) { ++delivered; });
        QVERIFY(QTest::qWaitFor([&] { return !work.busy(); }, 5000));
        QCOMPARE(delivered, 0);

        // Awaited directly, the failure reaches the caller.
        QFuture<int> failed = runInPool([]() -> int { throw std::runtime_error("no figures"); });
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, failed.waitForFinished());
    }

    // Parts run side by side and are all done on return, even from pool
    // threads that fill the whole pool; a part's failure reaches the caller.
    void partsAreAllDoneOnReturn() {
        std::vector<int> seen(16, 0);
        // Each part writes its own slot, so no lock is needed, and part + 1 tells a slot that was
        // filled from the initial 0.
        runParts(16, [&seen](int part) { seen[size_t(part)] = part + 1; });
        for (int part = 0; part < 16; ++part)
            QCOMPARE(seen[size_t(part)], part + 1);

        // Two callers more than the pool has threads: 10 callers for 8 threads. Every thread may
        // then be held by a caller waiting for its four parts, so runParts must get them done
        // without counting on a free thread.
        const int callers = QThreadPool::globalInstance()->maxThreadCount() + 2;
        std::atomic<int> sums = 0;
        QList<QFuture<void>> all;
        for (int c = 0; c < callers; ++c)
            all << runInPool([&sums] {
                std::atomic<int> parts = 0;
                runParts(4, [&parts](int) { ++parts; });
                if (parts == 4)
                    ++sums;
            });
        for (QFuture<void>& f : all)
            f.waitForFinished();
        QCOMPARE(sums.load(), callers);

        QVERIFY_THROWS_EXCEPTION(std::runtime_error, runParts(3, [](int part) {
                                     if (part == 2)
                                         throw std::runtime_error("part");
                                 }));
    }
};

QTEST_GUILESS_MAIN(TestBackgroundWork)
#include "tst_background_work.moc"
