#include "app_wide.h"

#include "kit/wheel_guard.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QPointer>
#include <QStringList>
#include <QTranslator>

#ifdef __linux__
#include <cerrno>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace tindrel::shell {

namespace {

bool loadQtFrench() {
    static QPointer<QTranslator> loaded;
    if (loaded)
        return true;
    auto* translator = new QTranslator(qApp);
    // "qt_fr" pulls in qtbase_fr and the other modules' French files that are installed.
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!translator->load(QStringLiteral("qt_fr"), folder) && !translator->load(QStringLiteral("qtbase_fr"), folder)) {
        qWarning("Qt's French texts were not found in %s", qPrintable(folder));
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    loaded = translator;
    return true;
}

// The window's threads (the window thread and the one reading the window system's events,
// started with the application) ask for short turns on the CPU: on a machine busy with other
// programs, a thread of short turns that wakes (a key pressed, a frame to paint) takes its
// core at once instead of at the end of the running program's turn. Their share of the CPU
// is the same. Threads they start afterwards (a long search shared among threads) inherit
// the short turns. A kernel that does not know the request keeps the usual turns.
void askShortTurns() {
#ifdef __linux__
    // The kernel's sched_attr, first version (its own header clashes with <sched.h>).
    struct Request {
        quint32 size, policy;
        quint64 flags;
        qint32 nice;
        quint32 priority;
        quint64 runtime, deadline, period;
    };
    constexpr quint64 kTurnNs = 300 * 1000;
    const QStringList threads = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : threads) {
        bool isNumber = false;
        const pid_t tid = pid_t(name.toInt(&isNumber));
        if (!isNumber || sched_getscheduler(tid) != SCHED_OTHER)
            continue; // gone, or given another policy on purpose: kept
        errno = 0;
        const int nice = getpriority(PRIO_PROCESS, id_t(tid));
        if (errno != 0)
            continue;
        Request request{};
        request.size = sizeof request;
        request.policy = SCHED_OTHER;
        request.nice = nice;
        request.runtime = kTurnNs;
        syscall(SYS_sched_setattr, tid, &request, 0);
    }
#endif
}

} // namespace

bool prepareApplication() {
    if (!qApp)
        return false;
    askShortTurns();
    WheelGuard::install();
    return loadQtFrench();
}

} // namespace tindrel::shell
