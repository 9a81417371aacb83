#pragma once

// Moments of stored date texts, read quickly: the stored form
// "yyyy-MM-dd HH:mm:ss.zzz" (three more digits allowed) is read digit by digit
// and the local time of each day (or, on a day the clock moves, each hour) is
// worked out once; any other text takes the lenient reader (parseDateTime). A
// big node's dates then cost a few nanoseconds each. One reader per load.

#include <QHash>
#include <QString>
#include <optional>

namespace tindrel {

class StoredMoments {
public:
    // Milliseconds since the epoch; none when the text is no date.
    std::optional<qint64> read(const QString& text);

private:
    std::optional<qint64> stored(const QString& text);

    QHash<qint64, qint64> m_days;
    QHash<qint64, qint64> m_hours;
};

} // namespace tindrel
