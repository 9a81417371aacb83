#pragma once

// The one source of the current time. Periods, "today" and the "time" stamp of
// records read it, so tests can pin it to a fixed moment.

#include <QDateTime>
#include <functional>

namespace tindrel {

class Clock {
public:
    // The current moment, in local time.
    static QDateTime now();
    static qint64 currentMSecsSinceEpoch();

    // Process-wide: every later call of now() answers this moment.
    static void setFixed(const QDateTime& moment);
    // Moves a fixed clock on (no effect on the system clock).
    static void advance(qint64 msecs);
    // Any source, e.g. a clock that ticks on every call.
    static void setSource(std::function<QDateTime()> source);
    // Back to the system clock.
    static void reset();
    static bool isFixed();
};

// Pins the clock for the life of the object (a test's scope).
class FixedClock {
public:
    explicit FixedClock(const QDateTime& moment) { Clock::setFixed(moment); }
    ~FixedClock() { Clock::reset(); }
    FixedClock(const FixedClock&) = delete;
    FixedClock& operator=(const FixedClock&) = delete;

    void set(const QDateTime& moment) { Clock::setFixed(moment); }
    void advance(qint64 msecs) { Clock::advance(msecs); }
};

} // namespace tindrel
