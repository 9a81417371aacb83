#pragma once

// The low-stock threshold, a whole number kept in the preferences under
// "low_stock_threshold" (5 when nothing is stored, never negative once stored).

#include <qcoro/qcorotask.h>

namespace tindrel {

class StockSettings {
public:
    static constexpr int kDefaultThreshold = 5;
    static QCoro::Task<int> lowStockThreshold();
    static QCoro::Task<> setLowStockThreshold(int value);
};

} // namespace tindrel
