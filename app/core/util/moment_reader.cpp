#include "core/util/moment_reader.h"

#include "core/util/dates.h"

#include <QDateTime>

namespace tindrel {

std::optional<qint64> MomentReader::read(const QString& text) {
    if (auto fast = stored(text))
        return fast;
    const auto moment = parseDateTime(text);
    if (!moment || !moment->isValid())
        return std::nullopt;
    return moment->toMSecsSinceEpoch();
}

namespace {
int momentDigits(const QChar* p, int n) {
    int v = 0;
    for (int i = 0; i < n; ++i) {
        const ushort c = p[i].unicode();
        if (c < '0' || c > '9')
            return -1;
        v = v * 10 + (c - '0');
    }
    return v;
}

} // namespace

std::optional<qint64> MomentReader::stored(const QString& text) {
    if (text.size() != 23 && text.size() != 26)
        return std::nullopt;
    const QChar* p = text.constData();
    if (p[4] != u'-' || p[7] != u'-' || p[10] != u' ' || p[13] != u':' || p[16] != u':' || p[19] != u'.')
        return std::nullopt;
    const int y = momentDigits(p, 4), mo = momentDigits(p + 5, 2), d = momentDigits(p + 8, 2),
              h = momentDigits(p + 11, 2), mi = momentDigits(p + 14, 2), se = momentDigits(p + 17, 2),
              ms = momentDigits(p + 20, 3);
    if (y < 0 || mo < 0 || d < 0 || h < 0 || mi < 0 || se < 0 || ms < 0 || mi > 59 || se > 59 || h > 23)
        return std::nullopt;
    if (text.size() == 26 && momentDigits(p + 23, 3) < 0)
        return std::nullopt;
    // Local midnight of the day, worked out once per day; a day whose length is not
    // 24 hours (the clock moved) has each of its hours worked out.
    const qint64 dayKey = (qint64(y) * 100 + mo) * 100 + d;
    auto day = m_days.constFind(dayKey);
    if (day == m_days.constEnd()) {
        const QDate date(y, mo, d);
        if (!date.isValid())
            return std::nullopt;
        const QDateTime midnight = date.startOfDay();
        const QDateTime next = date.addDays(1).startOfDay();
        const bool plain = midnight.time() == QTime(0, 0) && midnight.msecsTo(next) == qint64(24) * 3600 * 1000;
        day = m_days.insert(dayKey, plain ? midnight.toMSecsSinceEpoch() : kUneven);
    }
    if (*day != kUneven)
        return *day + qint64(h) * 3600000 + qint64(mi) * 60000 + qint64(se) * 1000 + ms;
    const qint64 hourKey = dayKey * 100 + h;
    auto it = m_hours.constFind(hourKey);
    if (it == m_hours.constEnd()) {
        const QDateTime at(QDate(y, mo, d), QTime(h, 0));
        // A local hour that does not exist (a clock moved forward) takes the lenient reader.
        if (!at.isValid() || at.time().hour() != h)
            return std::nullopt;
        it = m_hours.insert(hourKey, at.toMSecsSinceEpoch());
    }
    return *it + qint64(mi) * 60000 + qint64(se) * 1000 + ms;
}

} // namespace tindrel
