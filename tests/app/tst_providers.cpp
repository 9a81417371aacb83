// The provider container: shared loads, invalidation, disposal, error state,
// and the real list providers reloading every watcher.

#include "app_harness.h"
#include "core/http/cloud_request.h"
#include "core/http/db_paths.h"
#include "core/session.h"
#include "model/product_models.h"
#include "provider/load_failure.h"
#include "provider/providers.h"
#include "repository/node_reader.h"

#include <QPointer>
#include <QTest>
#include <memory>
#include <stdexcept>

using namespace tindrel;
using namespace std::chrono_literals;

namespace {

// Loads wait until the gate opens, so a test decides when each load ends.
class Gate : public QObject {
    Q_OBJECT
signals:
    // One emission releases all loads waiting at that moment. It is not remembered: a load that
    // starts waiting later needs another emission.
    void opened();
};

// The loader keeps a reference to this, so it is declared before the provider in each test and is
// destroyed after it.
struct Source {
    Gate gate;
    // Loads started, whether or not they ever finish.
    int calls = 0;
    // Read after the gate opens, so the outcome of a load is decided at its end and not at its
    // start.
    bool fail = false;
};

// The first load gives 10, the second 20, and so on, so a value tells which load it came from. The
// captured reference lives in the lambda object, not in the coroutine, so that object must outlive
// a load still waiting at the gate.
Provider<int>::Loader gatedLoader(Source& source) {
    return [&source]() -> QCoro::Task<int> {
        // Counted before the first suspension, so a test can check calls as soon as watch() or
        // invalidate() returns. The local copy keeps the number of this load even if others start
        // while it waits.
        const int call = ++source.calls;
        co_await qCoro(&source.gate, &Gate::opened);
        if (source.fail)
            throw std::runtime_error("load failed");
        co_return call * 10;
    };
}

// What one watcher has seen.
struct Seen {
    // Holds each state passed to the callback, in order and with repeats, so a test can count how
    // often data was delivered. The state returned by watch() itself is not recorded.
    QList<AsyncValue<int>::State> states;
    AsyncValue<int> last;
    // The callback points at this object, which must therefore stay in place for as long as the
    // provider may call it.
    Provider<int>::Callback callback() {
        return [this](const AsyncValue<int>& v) {
            states << v.state();
            last = v;
        };
    }
};

// Returns JSON text, not an object, so that tests can either join it into a whole node or send it
// as one entry.
QByteArray productJson(const QString& name) {
    ProductModel p;
    p.productName = name;
    p.productCode = name;
    return dumpJson(p.toJson());
}

} // namespace

class TestProviders : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY2(m_app.start(), qPrintable(m_app.errorString()));
        m_account = m_app.signInNewOwner();
        QVERIFY2(m_account.valid(), qPrintable(m_app.errorString()));
        CloudRequest::config().timeout = 2000ms;
        CloudRequest::config().connectionRetryPause = 50ms;
    }

    // What a screen tells of a failed read, and whether the list then waits
    // for the cloud (reads again by itself once it answers).
    void failureReasons_data() {
        // An index into the failures array of the test below, so rows and array have to be kept in
        // the same order.
        QTest::addColumn<int>("failure");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("unreachable");
        QTest::newRow("no answer in time")
            << 0 << QString::fromUtf8("Le serveur ne répond pas. Vérifiez votre connexion internet.") << true;
        QTest::newRow("cannot be reached") << 1 << QString::fromUtf8("Vérifiez votre connexion internet.") << true;
        QTest::newRow("exchange failed") << 2 << QString::fromUtf8("L'échange avec le serveur a échoué.") << false;
        QTest::newRow("refused") << 3 << QString::fromUtf8("Le serveur a refusé la lecture.") << false;
        // Part of an answer did arrive, yet a read cut short is treated as a connection problem,
        // so the list waits for the cloud just as after a timeout.
        QTest::newRow("cut short") << 4
                                   << QString::fromUtf8(
                                          "La lecture a été interrompue. Vérifiez votre connexion internet.")
                                   << true;
        QTest::newRow("not JSON") << 5 << QString::fromUtf8("La réponse du serveur est illisible.") << false;
        QTest::newRow("nobody signed in") << 6 << QString::fromUtf8("Vous devez vous connecter.") << false;
        // An unrecognised exception gets this general text; its own message, "other" in this case,
        // is not shown to the user.
        QTest::newRow("anything else") << 7 << QString::fromUtf8("Erreur inconnue.") << false;
    }
    void failureReasons() {
        QFETCH(int, failure);
        QFETCH(QString, reason);
        QFETCH(bool, unreachable);
        // An element inserted in the middle would shift the ones after it and pair them with the
        // wrong rows, so a new case goes at the end.
        const std::exception_ptr failures[] = {
            std::make_exception_ptr(RequestError(RequestError::Kind::Timeout, "t")),
            std::make_exception_ptr(RequestError(RequestError::Kind::Connection, "c")),
            std::make_exception_ptr(RequestError(RequestError::Kind::Client, "x")),
            std::make_exception_ptr(NodeReadError(NodeReadError::Kind::ErrorAnswer, "Products")),
            std::make_exception_ptr(NodeReadError(NodeReadError::Kind::Truncated, "Products")),
            std::make_exception_ptr(NodeReadError(NodeReadError::Kind::NotJson, "Products")),
            std::make_exception_ptr(InvalidPathError("Nobody is signed in")),
            std::make_exception_ptr(std::runtime_error("other")),
        };
        QCOMPARE(loadFailureReason(failures[failure]), reason);
        QCOMPARE(ProviderBase::isUnreachable(failures[failure]), unreachable);
    }

    void watchersShareOneLoad() {
        Source source;
        Provider<int> provider("shared", ProviderBase::Disposal::AutoDispose, gatedLoader(source));
        QObject a, b;
        Seen seenA, seenB;
        QVERIFY(provider.watch(&a, seenA.callback()).isLoading());
        // The second watcher arrives while the first load is still waiting at the gate and joins
        // it, so calls stays at 1.
        QVERIFY(provider.watch(&b, seenB.callback()).isLoading());
        QCOMPARE(source.calls, 1);
        emit source.gate.opened();
        QVERIFY(QTest::qWaitFor([&] { return seenA.last.hasData() && seenB.last.hasData(); }));
        QCOMPARE(*seenA.last.value(), 10);
        QCOMPARE(*seenB.last.value(), 10);
        // read() returns the current state without registering a watcher or starting a load, as
        // the unchanged count below shows.
        QCOMPARE(provider.read().valueOr(0), 10);
        QCOMPARE(source.calls, 1);
    }

    void invalidateReloadsEveryWatcher() {
        Source source;
        Provider<int> provider("reload", ProviderBase::Disposal::AutoDispose, gatedLoader(source));
        QObject a, b;
        Seen seenA, seenB;
        provider.watch(&a, seenA.callback());
        provider.watch(&b, seenB.callback());
        emit source.gate.opened();
        QVERIFY(QTest::qWaitFor([&] { return seenA.last.hasData() && seenB.last.hasData(); }));

        // The provider has watchers, so it starts reloading at once. The checks that follow use no
        // wait: the new load has begun and both callbacks have run by the time invalidate()
        // returns.
        provider.invalidate();
        QCOMPARE(source.calls, 2);
        for (Seen* seen : {&seenA, &seenB}) {
            QVERIFY(seen->last.isLoading());
            QVERIFY(seen->last.isRefreshing()); // the old list stays at hand while reloading
            // latestValue() still gives 10 from the first load, although the state is already
            // loading again.
            QCOMPARE(*seen->last.latestValue(), 10);
        }
        emit source.gate.opened();
        QVERIFY(QTest::qWaitFor([&] { return seenA.last.hasData() && seenB.last.hasData(); }));
        QCOMPARE(*seenA.last.value(), 20);
        QCOMPARE(*seenB.last.value(), 20);
    }

    // A load overtaken by an invalidation never lands.
    void staleLoadIsDropped() {
        Source source;
        Provider<int> provider("stale", ProviderBase::Disposal::AutoDispose, gatedLoader(source));
        QObject a;
        Seen seen;
        provider.watch(&a, seen.callback());
        // The first load is still waiting at the gate, so two loads are now running and a single
        // emission ends both.
        provider.invalidate();
        QCOMPARE(source.calls, 2);
        emit source.gate.opened(); // both loads end; only the second counts
        QVERIFY(QTest::qWaitFor([&] { return seen.last.hasData(); }));
        QCOMPARE(*seen.last.value(), 20);
        // Looking at the last value alone would miss a brief appearance of 10. One Data state in
        // the whole history shows that the first load's result was never delivered.
        QCOMPARE(seen.states.count(AsyncValue<int>::State::Data), 1);
    }

    void autoDisposeDropsTheValueWithTheLastWatcher() {
        Source source;
        Provider<int> provider("auto", ProviderBase::Disposal::AutoDispose, gatedLoader(source));
        // Held by pointer so that the test can destroy the watcher in the middle, unlike b, which
        // leaves through unwatch().
        auto a = std::make_unique<QObject>();
        QObject b;
        // A watcher without a callback is allowed: it keeps the provider in use but is told
        // nothing.
        provider.watch(a.get(), nullptr);
        provider.watch(&b, nullptr);
        emit source.gate.opened();
        QVERIFY(QTest::qWaitFor([&] { return provider.read().hasData(); }));

        // Destroying the QObject is enough to end its watch. One watcher remains, so the value
        // must stay.
        a.reset();
        QCOMPARE(provider.watcherCount(), 1);
        QVERIFY(provider.read().hasData());
        provider.unwatch(&b);
        QCOMPARE(provider.watcherCount(), 0);
        QVERIFY(!provider.isActive());
        // Inactive also means that the old value is gone, so the next watcher sees plain loading
        // and not a refresh over old data.
        QVERIFY(!provider.read().latestValue());

        QObject c;
        QVERIFY(provider.watch(&c, nullptr).isLoading());
        QCOMPARE(source.calls, 2); // read again at the next watch
    }

    // The last watcher leaving while a load runs abandons that load.
    void autoDisposeAbandonsARunningLoad() {
        Source source;
        Provider<int> provider("abandon", ProviderBase::Disposal::AutoDispose, gatedLoader(source));
        {
            QObject a;
            provider.watch(&a, nullptr);
        }
        // The load is still waiting when its last watcher goes. Opening the gate lets it finish,
        // and the event round gives its result a chance to arrive; the checks then show that it
        // neither revives the provider nor fills in a value.
        emit source.gate.opened();
        QCoreApplication::processEvents();
        QVERIFY(!provider.isActive());
        QVERIFY(!provider.read().hasData());
    }

    void keepAliveKeepsTheValueUntilInvalidated() {
        Source source;
        Provider<int> provider("kept", ProviderBase::Disposal::KeepAlive, gatedLoader(source));
        {
            QObject a;
            provider.watch(&a, nullptr);
            emit source.gate.opened();
            QVERIFY(QTest::qWaitFor([&] { return provider.read().hasData(); }));
        }
        QCOMPARE(provider.watcherCount(), 0);
        QCOMPARE(provider.read().valueOr(0), 10);

        QObject b;
        // The held value comes back directly from watch(), with no loading state in between.
        QCOMPARE(provider.watch(&b, nullptr).valueOr(0), 10);
        QCOMPARE(source.calls, 1); // no second read
        // Has to come before invalidate(): with a watcher left, the provider would reload at once
        // instead of being dropped.
        provider.unwatch(&b);

        provider.invalidate(); // unwatched: dropped, read at the next watch
        QVERIFY(!provider.isActive());
        QVERIFY(provider.watch(&b, nullptr).isLoading());
        QCOMPARE(source.calls, 2);
    }

    void aFailedLoadIsTheErrorState() {
        Source source;
        source.fail = true;
        Provider<int> provider("failing", ProviderBase::Disposal::AutoDispose, gatedLoader(source));
        QObject a;
        Seen seen;
        provider.watch(&a, seen.callback());
        emit source.gate.opened();
        QVERIFY(QTest::qWaitFor([&] { return seen.last.hasError(); }));
        // The text is the what() of the exception thrown by the loader.
        QCOMPARE(seen.last.errorMessage(), QString("load failed"));
        QVERIFY(!seen.last.value());

        // refresh() starts a new load that has to be waiting before the gate opens, because an
        // earlier emission would be lost. The zero timer fires only once awaitTask runs the event
        // loop.
        QTimer::singleShot(0, &source.gate, [&] { emit source.gate.opened(); });
        // A failed refresh reaches the caller as the loader's own exception and the watchers as
        // the error state; neither replaces the other.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, awaitTask(provider.refresh()));
        QVERIFY(provider.read().hasError());
    }

    // future() loads without a watcher; the auto-disposing value goes once delivered.
    void futureLoadsAndReleases() {
        Source source;
        Provider<int> provider("future", ProviderBase::Disposal::AutoDispose, gatedLoader(source));
        // Delays the emission until the load started by future() is waiting at the gate.
        QTimer::singleShot(0, &source.gate, [&] { emit source.gate.opened(); });
        QCOMPARE(awaitTask(provider.future()), 10);
        QVERIFY(!provider.isActive());

        QObject a;
        // The first value was released after delivery, so this watch starts the second load, the
        // one that gives 20.
        provider.watch(&a, nullptr);
        emit source.gate.opened();
        QVERIFY(QTest::qWaitFor([&] { return provider.read().hasData(); }));
        QCOMPARE(awaitTask(provider.future()), 20); // held value, no new read
        QCOMPARE(source.calls, 2);
    }

    // A watcher may stop watching, or be destroyed, from its own callback.
    void callbacksMayUnwatch() {
        Source source;
        Provider<int> provider("unwatch", ProviderBase::Disposal::KeepAlive, gatedLoader(source));
        // Created with new because its own callback deletes it.
        auto a = new QObject;
        QObject b;
        int calledB = 0;
        // This runs while the provider is going through its watchers. b is registered after a, so
        // b being called shows that the round goes on after an entry has vanished from under it.
        provider.watch(a, [&](const AsyncValue<int>&) { delete a; });
        provider.watch(&b, [&](const AsyncValue<int>&) { ++calledB; });
        emit source.gate.opened();
        QVERIFY(QTest::qWaitFor([&] { return calledB == 1; }));
        QCOMPARE(provider.watcherCount(), 1);
    }

    void containerFindsAndInvalidates() {
        Source source;
        Provider<int> provider("named", ProviderBase::Disposal::KeepAlive, gatedLoader(source));
        // Constructing a provider is enough to register it under its name; no separate call is
        // made.
        QCOMPARE(ProviderContainer::instance().find("named"), &provider);
        QObject a;
        provider.watch(&a, nullptr);
        // The first load comes from the watch, the second from this call, which gives the 2
        // checked below.
        ProviderContainer::instance().invalidateAll();
        QCOMPARE(source.calls, 2);
        emit source.gate.opened();
        QVERIFY(QTest::qWaitFor([&] { return provider.read().hasData(); }));

        const QList<ProviderBase*> shop = shopProviders();
        // An exact count, to be changed together with the list whenever a shop provider is added
        // or removed.
        QCOMPARE(shop.size(), 19);
        // Looking each one up by its own name also shows that names are unique: with two providers
        // of the same name, at least one lookup would return the other.
        for (ProviderBase* p : shop)
            QCOMPARE(ProviderContainer::instance().find(p->name()), p);
        QCOMPARE(dueTransactionProvider().disposal(), ProviderBase::Disposal::KeepAlive);
        QCOMPARE(productProvider().disposal(), ProviderBase::Disposal::AutoDispose);
    }

    // After a change of shop nothing of the old one stays, not even while reloading.
    void resetDropsTheOldDataToo() {
        Source source;
        Provider<int> provider("reset", ProviderBase::Disposal::AutoDispose, gatedLoader(source));
        QObject a;
        Seen seen;
        provider.watch(&a, seen.callback());
        emit source.gate.opened();
        QVERIFY(QTest::qWaitFor([&] { return seen.last.hasData(); }));

        // Like an invalidation it reloads a watched provider at once, but it drops the held value
        // first. After invalidate() latestValue() would still give 10; here it gives nothing, so a
        // screen cannot show the former shop's data while it waits.
        ProviderContainer::instance().resetAll();
        QCOMPARE(source.calls, 2);
        QVERIFY(seen.last.isLoading());
        QVERIFY(!seen.last.latestValue());
        emit source.gate.opened();
        QVERIFY(QTest::qWaitFor([&] { return seen.last.hasData(); }));
        QCOMPARE(*seen.last.value(), 20);
    }

    // Two screens watch the products; after a write and an invalidation both
    // hold the new list.
    void invalidateReloadsEveryWatcherOfAList() {
        // Replaces the whole Products node, so what other cases left there does not matter.
        QVERIFY(m_app.cloud().put(shopUrl("Products"), "{\"p1\":" + productJson("Riz") + "}").status == 200);
        QObject catalogue, pointOfSale;
        AsyncValue<QList<ProductModel>> seenA, seenB;
        productProvider().watch(&catalogue, [&](const auto& v) { seenA = v; });
        productProvider().watch(&pointOfSale, [&](const auto& v) { seenB = v; });
        // The watches above have already started a load, which future() waits for. The next line
        // checks both watchers without waiting, so they must have been told before the future
        // delivers.
        QCOMPARE(awaitTask(productProvider().future()).size(), 1);
        QVERIFY(seenA.hasData() && seenB.hasData());

        QVERIFY(m_app.cloud().put(shopUrl("Products/p2"), productJson("Sucre")).status == 200);
        productProvider().invalidate();
        // Checked before the event loop runs again, so the callback has to come from within
        // invalidate().
        QVERIFY(seenA.isRefreshing());
        QCOMPARE(awaitTask(productProvider().future()).size(), 2);
        QCOMPARE(seenA.value()->size(), 2);
        QCOMPARE(seenB.value()->size(), 2);
        // The entries come in key order, p1 before p2, which puts Sucre at index 1.
        QCOMPARE(seenB.value()->at(1).productName, QString("Sucre"));
    }

    void keptAliveDueListOutlivesItsWatchers() {
        DueTransactionModel due;
        due.customerName = "Awa";
        QVERIFY(m_app.cloud().put(shopUrl("Due Transaction"), "{\"d1\":" + dumpJson(due.toJson()) + "}").status == 200);
        {
            QObject duesScreen;
            dueTransactionProvider().watch(&duesScreen, nullptr);
            QCOMPARE(awaitTask(dueTransactionProvider().future()).size(), 1);
        }
        QVERIFY(dueTransactionProvider().read().hasData());
        // Taken before the second watch, so an equal count afterwards proves that the list was
        // served from memory. The provider is shared by the whole process, so the number is
        // compared and not assumed to be 1.
        const quint64 loads = dueTransactionProvider().loadCount();
        QObject dashboard;
        QVERIFY(dueTransactionProvider().watch(&dashboard, nullptr).hasData());
        QCOMPARE(dueTransactionProvider().loadCount(), loads);

        {
            // The same steps with an auto-disposing provider, for contrast: here the end of the
            // scope drops the value.
            QObject screen;
            transitionProvider().watch(&screen, nullptr);
            awaitTask(transitionProvider().future());
        }
        QVERIFY(!transitionProvider().isActive()); // auto-disposing
    }

private:
    // Addresses a node of the signed-in account, the same shop that the real providers read from.
    QUrl shopUrl(const QString& node) { return m_app.cloud().dbUrl(m_account.uid + "/" + node, m_account.idToken); }

    AppHarness m_app;
    CloudFixture::Account m_account;
};

QTEST_MAIN(TestProviders)
#include "tst_providers.moc"
