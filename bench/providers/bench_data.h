#pragma once

// Synthetic shop data for the provider benchmark: entries shaped as the app
// writes them, under push-like keys that sort in creation order.

#include <QByteArray>

namespace bench {

// The JSON object text {key: entry, ...} of entries first .. first+count-1.
QByteArray salesBatch(int first, int count);
QByteArray productsBatch(int first, int count);

} // namespace bench
