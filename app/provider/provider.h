#pragma once

// A provider holds one asynchronous value (usually a list read from one
// database node) for every screen that watches it:
//
//   productProvider().watch(this, [this](const AsyncValue<QList<ProductModel>>& v) { show(v); });
//   ...after a write: productProvider().invalidate();   // every watcher reloads
//
// The first watch starts a load; watchers share that one load. Invalidation
// drops the value and, while someone watches, loads again (watchers see
// loading, then data or error). An auto-disposing provider drops its value when
// its last watcher goes (a watcher goes when it is destroyed or unwatches); a
// kept-alive one keeps it until invalidated. Everything runs on the UI thread.

#include "provider/async_value.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <exception>
#include <functional>
#include <optional>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>
#include <stdexcept>
#include <vector>

namespace tindrel {

// The part of a provider that does not depend on its value type: watchers,
// load generations and disposal. Subclass Provider<T>, not this.
class ProviderBase : public QObject {
    Q_OBJECT
public:
    enum class Disposal { AutoDispose, KeepAlive };

    ~ProviderBase() override;

    const QString& name() const { return m_name; }
    Disposal disposal() const { return m_disposal; }
    int watcherCount() const { return int(m_watchers.size()); }
    bool isWatched(const QObject* watcher) const;
    // Whether a value (data or error) is held or a load is running.
    bool isActive() const { return m_phase != Phase::Idle; }
    // How many loads this provider has started (for tests and diagnostics).
    quint64 loadCount() const { return m_loads; }

    // Stops `watcher` watching; the last watcher going drops an auto-disposing value.
    void unwatch(QObject* watcher);
    // Drops the value; while watched (or awaited through future()), loads again.
    // Watchers keep the old data at hand (latestValue) until the new load ends.
    void invalidate();
    // As invalidate, but the old data goes too: for a change of shop or user,
    // when nothing of the old one may stay on screen.
    void reset();

    // The last load failed because the cloud could not be reached (no answer,
    // or an answer cut short). Such a provider loads again by itself while it
    // is watched: at once when another request is answered, and otherwise
    // after a pause that grows from 5 s to 60 s.
    bool waitsForTheCloud() const { return m_waitsForCloud; }
    // Every watched provider that waits for the cloud loads again now.
    static void retryWaitingForTheCloud();
    // Whether `failure` is the cloud being out of reach rather than a refusal.
    static bool isUnreachable(std::exception_ptr failure);

signals:
    // The state changed (loading, data, error, or dropped).
    void changed();
    // A load ended with data or an error.
    void settled();

protected:
    enum class Phase { Idle, Loading, Settled };

    ProviderBase(QString name, Disposal disposal);

    // Registers or replaces the watcher's notification; true when a load must start.
    bool addWatcher(QObject* watcher, std::function<void()> notify);
    void notifyWatchers();
    // Starts a new load generation and answers its number.
    quint64 beginLoad();
    bool isCurrent(quint64 generation) const { return generation == m_generation; }
    // Keeps the value of an auto-disposing provider while future() awaits it.
    void hold() { ++m_holds; }
    void release();

    // Called by a load as it settles: schedules the retry of an unreachable cloud.
    void noteOutcome(std::exception_ptr failure);

    virtual void startLoad() = 0;
    virtual void setLoading() = 0;
    virtual void dropValue() = 0;

    Phase m_phase = Phase::Idle;

private:
    struct Watch {
        QObject* watcher;
        std::function<void()> notify;
        QMetaObject::Connection onDestroyed;
    };
    void disposeIfUnused();
    void removeWatcher(QObject* watcher, bool disconnect);

    void retryTick();

    QString m_name;
    Disposal m_disposal;
    bool m_waitsForCloud = false;
    int m_retries = 0;
    QTimer* m_retryTimer = nullptr;
    std::vector<Watch> m_watchers;
    int m_holds = 0;
    quint64 m_generation = 0;
    quint64 m_loads = 0;
};

template <typename T> class Provider : public ProviderBase {
public:
    using Value = AsyncValue<T>;
    using Loader = std::function<QCoro::Task<T>()>;
    using Callback = std::function<void(const Value&)>;

    Provider(QString name, Disposal disposal, Loader loader)
        : ProviderBase(std::move(name), disposal)
        , m_loader(std::move(loader)) {}

    // Watches for `watcher` (a screen, usually `this`) until it is destroyed or
    // unwatches; watching again replaces its callback. Starts a load when
    // nothing is held. Answers the current value; `callback` gets every later
    // change (never during this call).
    Value watch(QObject* watcher, Callback callback) {
        Callback cb = std::move(callback);
        const bool mustLoad = addWatcher(watcher, [this, cb] {
            if (cb)
                cb(m_value);
        });
        if (mustLoad)
            startLoad();
        return m_value;
    }

    // The current value, without loading or watching; loading when nothing is held.
    Value read() const { return m_value; }

    // The loaded value, loading it first when nothing is held, for code that
    // awaits instead of watching. Throws the failure of an error state.
    QCoro::Task<T> future() {
        QPointer<ProviderBase> alive(this);
        hold();
        if (m_phase == Phase::Idle)
            startLoad();
        while (alive && m_phase == Phase::Loading)
            co_await qCoro(static_cast<ProviderBase*>(this), &ProviderBase::settled);
        if (!alive)
            throw std::runtime_error("The provider was destroyed during the load");
        const Value value = m_value;
        release();
        if (value.hasError())
            std::rethrow_exception(value.error());
        co_return *value.value();
    }

    // Invalidates and awaits the new value.
    QCoro::Task<T> refresh() {
        invalidate();
        return future();
    }

protected:
    void startLoad() override {
        const quint64 generation = beginLoad();
        setLoading();
        notifyWatchers();
        run(generation);
    }
    void setLoading() override { m_value = Value::loading(latest()); }
    void dropValue() override { m_value = Value(); }

private:
    std::optional<T> latest() const {
        const T* v = m_value.latestValue();
        return v ? std::optional<T>(*v) : std::nullopt;
    }

    // One load; its result counts only while its generation is the current one.
    QCoro::Task<> run(quint64 generation) {
        QPointer<ProviderBase> alive(this);
        const Loader loader = m_loader; // the frame keeps the loader (and its captures) alive
        std::optional<T> result;
        std::exception_ptr failure;
        try {
            result.emplace(co_await loader());
        } catch (...) {
            failure = std::current_exception();
        }
        if (!alive || !isCurrent(generation))
            co_return;
        if (failure)
            m_value = Value::error(failure, describe(failure), latest());
        else
            m_value = Value::data(std::move(*result));
        m_phase = Phase::Settled;
        noteOutcome(failure);
        notifyWatchers();
        emit settled();
    }

    static QString describe(std::exception_ptr failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        } catch (...) {
            return QString::fromLatin1("unknown failure");
        }
    }

    Loader m_loader;
    Value m_value;
};

} // namespace tindrel
