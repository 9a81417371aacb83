#include "stock_settings.h"

#include "core/platform/platform_services.h"
#include "core/session.h"

#include <QCborValue>
#include <limits>

namespace tindrel {

QCoro::Task<int> StockSettings::lowStockThreshold() {
    try {
        const QCborValue value = co_await Preferences::get(PrefKeys::lowStockThreshold);
        if (value.isInteger()) {
            const qint64 n = value.toInteger();
            if (n >= 0 && n <= std::numeric_limits<int>::max())
                co_return static_cast<int>(n);
        }
    } catch (const std::exception&) {
        // An unreadable preference store falls back to the default.
    }
    co_return kDefaultThreshold;
}

QCoro::Task<> StockSettings::setLowStockThreshold(int value) {
    const QCborValue stored(static_cast<qint64>(value < 0 ? 0 : value));
    co_await Preferences::set(PrefKeys::lowStockThreshold, stored);
}

} // namespace tindrel
