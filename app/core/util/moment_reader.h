#pragma once

#include <QHash>
#include <QString>
#include <limits>
#include <optional>

namespace tindrel {

// Moments of stored date texts, read quickly: the stored form
// "yyyy-MM-dd HH:mm:ss.zzz" (three more digits allowed) is read digit by digit
// and the local time of each hour is worked out once; any other text takes the
// lenient reader (parseDateTime). A big node's dates then cost a few
// nanoseconds each. One reader per thread.
class MomentReader {
public:
    // Milliseconds since the epoch, as parseDateTime reads the text; none when it is no date.
    std::optional<qint64> read(const QString& text);

private:
    std::optional<qint64> stored(const QString& text);

    static constexpr qint64 kUneven = std::numeric_limits<qint64>::min();
    QHash<qint64, qint64> m_days;
    QHash<qint64, qint64> m_hours;
};

} // namespace tindrel
