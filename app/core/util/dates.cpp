#include "core/util/dates.h"

#include "core/util/clock.h"

namespace tindrel {

namespace {

class Scanner {
public:
    explicit Scanner(QStringView text)
        : m_text(text) {}

    bool atEnd() const { return m_pos >= m_text.size(); }
    QChar peek() const { return atEnd() ? QChar() : m_text[m_pos]; }
    bool take(char16_t c) {
        if (peek() == QChar(c)) {
            ++m_pos;
            return true;
        }
        return false;
    }
    // Exactly `count` ASCII digits.
    bool digits(int count, int& value) {
        value = 0;
        for (int i = 0; i < count; ++i) {
            if (atEnd() || !isDigit(m_text[m_pos]))
                return false;
            value = value * 10 + (m_text[m_pos].unicode() - '0');
            ++m_pos;
        }
        return true;
    }
    bool isDigitAhead() const { return !atEnd() && isDigit(m_text[m_pos]); }
    void skip() { ++m_pos; }

private:
    static bool isDigit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }

    QStringView m_text;
    qsizetype m_pos = 0;
};

} // namespace

QString storedDateText(const QDateTime& moment, int microseconds) {
    const QDateTime local = moment.toLocalTime();
    const QDate d = local.date();
    const QTime t = local.time();
    QString text = QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d.%03d", d.year(), d.month(), d.day(), t.hour(),
                                     t.minute(), t.second(), t.msec());
    if (microseconds > 0 && microseconds < 1000)
        text += QString::asprintf("%03d", microseconds);
    return text;
}

QString storedDateTextNow() {
    return storedDateText(Clock::now());
}

std::optional<QDateTime> parseDateTime(QStringView text) {
    Scanner s(text.trimmed());
    int year = 0, month = 0, day = 0;
    if (!s.digits(4, year) || !s.take(u'-') || !s.digits(2, month) || !s.take(u'-') || !s.digits(2, day))
        return std::nullopt;
    const QDate date(year, month, day);
    if (!date.isValid())
        return std::nullopt;

    int hour = 0, minute = 0, second = 0, msec = 0;
    bool hasZone = false;
    int offsetSeconds = 0;
    if (!s.atEnd()) {
        if (!(s.take(u'T') || s.take(u't') || s.take(u' ')))
            return std::nullopt;
        if (!s.digits(2, hour) || !s.take(u':') || !s.digits(2, minute))
            return std::nullopt;
        if (s.take(u':')) {
            if (!s.digits(2, second))
                return std::nullopt;
            if (s.take(u'.') || s.take(u',')) {
                if (!s.isDigitAhead())
                    return std::nullopt;
                int place = 100;
                while (s.isDigitAhead()) {
                    int d = 0;
                    s.digits(1, d);
                    msec += d * place;
                    place /= 10;
                }
            }
        }
        // Zone: "Z", or a sign and hours with optional minutes; a blank may precede it.
        if (!s.atEnd()) {
            s.take(u' ');
            if (s.take(u'Z') || s.take(u'z')) {
                hasZone = true;
            } else if (s.peek() == u'+' || s.peek() == u'-') {
                const bool negative = s.peek() == u'-';
                s.skip();
                int oh = 0, om = 0;
                if (!s.digits(2, oh))
                    return std::nullopt;
                if (!s.atEnd()) {
                    s.take(u':');
                    if (!s.digits(2, om))
                        return std::nullopt;
                }
                if (oh > 23 || om > 59)
                    return std::nullopt;
                hasZone = true;
                offsetSeconds = (negative ? -1 : 1) * (oh * 3600 + om * 60);
            }
            if (!s.atEnd())
                return std::nullopt;
        }
    }
    const QTime time(hour, minute, second, msec);
    if (!time.isValid())
        return std::nullopt;

    if (hasZone) {
        QDateTime utc(date, time, Qt::UTC);
        return utc.addSecs(-offsetSeconds);
    }
    QDateTime local(date, time);
    if (!local.isValid())
        return std::nullopt;
    return local;
}

std::optional<QString> frenchDate(QStringView text) {
    const auto moment = parseDateTime(text);
    if (!moment)
        return std::nullopt;
    // Fixed digits, not the locale's names: the same on every machine.
    return moment->toLocalTime().date().toString(QStringLiteral("dd/MM/yyyy"));
}

std::optional<QString> frenchDateTime(QStringView text) {
    const auto moment = parseDateTime(text);
    if (!moment)
        return std::nullopt;
    return moment->toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

} // namespace tindrel
