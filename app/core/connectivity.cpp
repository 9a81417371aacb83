#include "connectivity.h"

#include "core/platform/platform_services.h"

#include <QDebug>

namespace tindrel {

QCoro::Task<bool> checkInternet() {
    try {
        const QString first = co_await Connectivity::check();
        qDebug().noquote() << QString::fromLatin1(":::::::") + first;
        const QString second = co_await Connectivity::check();
        co_return second != QLatin1String("none") && !second.isEmpty();
    } catch (...) {
        co_return false;
    }
}

} // namespace tindrel
