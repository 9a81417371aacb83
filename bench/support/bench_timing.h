#pragma once

// The timing helpers of the list benchmarks: wall time, the main thread's own
// CPU time (on a busy machine the wall time also counts waiting for a core)
// and one summary line per measure.

#include <QElapsedTimer>
#include <QList>
#include <algorithm>
#include <cstdio>
#include <ctime>

namespace bench {

inline double threadMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

inline double ms(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e6;
}

inline void summary(const char* what, QList<double> v) {
    if (v.isEmpty())
        return;
    std::sort(v.begin(), v.end());
    std::printf("%s (%lld): median %.2f ms, p95 %.2f ms, worst %.2f ms\n", what, static_cast<long long>(v.size()),
                v[v.size() / 2], v[int(v.size() * 0.95)], v.last());
}

} // namespace bench
