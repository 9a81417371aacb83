#include "core/util/clock.h"

#include <QMutex>
#include <QMutexLocker>
#include <optional>

namespace tindrel {

namespace {

struct ClockState {
    QMutex mutex;
    std::optional<QDateTime> fixed;
    std::function<QDateTime()> source;
};

ClockState& state() {
    static ClockState s;
    return s;
}

} // namespace

QDateTime Clock::now() {
    ClockState& s = state();
    std::function<QDateTime()> source;
    {
        QMutexLocker lock(&s.mutex);
        if (s.fixed)
            return s.fixed->toLocalTime();
        source = s.source;
    }
    if (source)
        return source().toLocalTime();
    return QDateTime::currentDateTime();
}

qint64 Clock::currentMSecsSinceEpoch() {
    return now().toMSecsSinceEpoch();
}

void Clock::setFixed(const QDateTime& moment) {
    ClockState& s = state();
    QMutexLocker lock(&s.mutex);
    s.fixed = moment;
    s.source = nullptr;
}

void Clock::advance(qint64 msecs) {
    ClockState& s = state();
    QMutexLocker lock(&s.mutex);
    if (s.fixed)
        s.fixed = s.fixed->addMSecs(msecs);
}

void Clock::setSource(std::function<QDateTime()> source) {
    ClockState& s = state();
    QMutexLocker lock(&s.mutex);
    s.fixed.reset();
    s.source = std::move(source);
}

void Clock::reset() {
    ClockState& s = state();
    QMutexLocker lock(&s.mutex);
    s.fixed.reset();
    s.source = nullptr;
}

bool Clock::isFixed() {
    ClockState& s = state();
    QMutexLocker lock(&s.mutex);
    return s.fixed.has_value() || bool(s.source);
}

} // namespace tindrel
