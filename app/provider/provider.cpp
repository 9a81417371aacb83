#include "provider.h"

#include "core/http/cloud_request.h"
#include "provider/provider_container.h"
#include "repository/node_reader.h"

#include <algorithm>

namespace tindrel {

namespace {

// Installed once: an answer from the cloud after it was out of reach brings
// back every list that failed meanwhile.
void watchReachability() {
    static const bool installed = [] {
        CloudRequest::onReachableAgain([] { ProviderBase::retryWaitingForTheCloud(); });
        return true;
    }();
    (void)installed;
}

} // namespace

ProviderBase::ProviderBase(QString name, Disposal disposal)
    : m_name(std::move(name))
    , m_disposal(disposal) {
    ProviderContainer::instance().add(this);
    watchReachability();
}

bool ProviderBase::isUnreachable(std::exception_ptr failure) {
    if (!failure)
        return false;
    try {
        std::rethrow_exception(failure);
    } catch (const RequestError& e) {
        return e.kind() != RequestError::Kind::Client;
    } catch (const NodeReadError& e) {
        return e.kind() == NodeReadError::Kind::Truncated;
    } catch (...) {
    }
    return false;
}

void ProviderBase::noteOutcome(std::exception_ptr failure) {
    m_waitsForCloud = isUnreachable(failure);
    if (!m_waitsForCloud) {
        m_retries = 0;
        if (m_retryTimer)
            m_retryTimer->stop();
        return;
    }
    if (!m_retryTimer) {
        m_retryTimer = new QTimer(this);
        m_retryTimer->setSingleShot(true);
        connect(m_retryTimer, &QTimer::timeout, this, [this] { retryTick(); });
    }
    // 5 s, 10 s, 20 s, 40 s, then every minute.
    const int pause = m_retries >= 4 ? 60000 : 5000 << m_retries;
    ++m_retries;
    m_retryTimer->start(pause);
}

void ProviderBase::retryTick() {
    if (!m_waitsForCloud || m_phase != Phase::Settled)
        return;
    if (m_watchers.empty()) {
        // Nobody looks: the next watcher loads it anyway.
        m_retries = 0;
        return;
    }
    invalidate();
}

void ProviderBase::retryWaitingForTheCloud() {
    for (ProviderBase* p : ProviderContainer::instance().providers()) {
        if (p->m_waitsForCloud && p->m_phase == Phase::Settled && !p->m_watchers.empty()) {
            p->m_retries = 0;
            p->invalidate();
        }
    }
}

ProviderBase::~ProviderBase() {
    ++m_generation; // a load still running finds itself stale
    for (const Watch& w : m_watchers)
        disconnect(w.onDestroyed);
    ProviderContainer::instance().remove(this);
}

bool ProviderBase::isWatched(const QObject* watcher) const {
    return std::any_of(m_watchers.begin(), m_watchers.end(), [&](const Watch& w) { return w.watcher == watcher; });
}

bool ProviderBase::addWatcher(QObject* watcher, std::function<void()> notify) {
    Q_ASSERT(watcher);
    for (Watch& w : m_watchers) {
        if (w.watcher == watcher) {
            w.notify = std::move(notify);
            return m_phase == Phase::Idle;
        }
    }
    Watch w;
    w.watcher = watcher;
    w.notify = std::move(notify);
    // The watcher is half destroyed when this fires: only its address is used.
    w.onDestroyed = connect(watcher, &QObject::destroyed, this, [this, watcher] { removeWatcher(watcher, false); });
    m_watchers.push_back(std::move(w));
    return m_phase == Phase::Idle;
}

void ProviderBase::unwatch(QObject* watcher) {
    removeWatcher(watcher, true);
}

void ProviderBase::removeWatcher(QObject* watcher, bool disconnectSignal) {
    const auto it =
        std::find_if(m_watchers.begin(), m_watchers.end(), [&](const Watch& w) { return w.watcher == watcher; });
    if (it == m_watchers.end())
        return;
    if (disconnectSignal)
        disconnect(it->onDestroyed);
    m_watchers.erase(it);
    disposeIfUnused();
}

void ProviderBase::notifyWatchers() {
    emit changed();
    // A callback may unwatch, watch or destroy watchers: walk a snapshot and
    // skip those that left meanwhile.
    std::vector<QObject*> snapshot;
    snapshot.reserve(m_watchers.size());
    for (const Watch& w : m_watchers)
        snapshot.push_back(w.watcher);
    for (QObject* watcher : snapshot) {
        const auto it =
            std::find_if(m_watchers.begin(), m_watchers.end(), [&](const Watch& w) { return w.watcher == watcher; });
        if (it == m_watchers.end())
            continue;
        const std::function<void()> notify = it->notify; // the callback may replace itself
        if (notify)
            notify();
    }
}

quint64 ProviderBase::beginLoad() {
    ++m_loads;
    m_phase = Phase::Loading;
    return ++m_generation;
}

void ProviderBase::invalidate() {
    ++m_generation; // the running load, if any, no longer counts
    if (!m_watchers.empty() || m_holds > 0) {
        startLoad();
        return;
    }
    m_phase = Phase::Idle;
    dropValue();
    emit changed();
}

void ProviderBase::reset() {
    dropValue();
    invalidate();
}

void ProviderBase::release() {
    if (m_holds > 0)
        --m_holds;
    disposeIfUnused();
}

void ProviderBase::disposeIfUnused() {
    if (m_disposal != Disposal::AutoDispose || !m_watchers.empty() || m_holds > 0 || m_phase == Phase::Idle)
        return;
    ++m_generation;
    m_phase = Phase::Idle;
    dropValue();
    emit changed();
}

} // namespace tindrel
