#pragma once

// What the benchmarks read of their own memory and how they visit a parsed
// answer for the bare-GET baselines: one definition for every benchmark.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtGlobal>

namespace bench {

// A field of /proc/self/status in kB ("VmRSS:", "VmHWM:").
inline long statusKb(const char* field) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLong();
    return 0;
}

// Lets the high-water mark of resident memory start again from now.
inline void resetPeak() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

} // namespace bench
