#include "core/util/numbers.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace tindrel {

namespace {

bool isAsciiDigit(QChar c) {
    return c.unicode() >= '0' && c.unicode() <= '9';
}

// Power of ten of the first significant digit of a checked plain-notation
// number (sign stripped): enough to tell an overflow from an underflow.
long decimalMagnitude(const char* first, const char* last) {
    long integerDigits = 0; // significant digits before the point
    long zerosAfterPoint = 0;
    bool seenPoint = false;
    bool significant = false;
    long exponent = 0;
    for (const char* p = first; p != last; ++p) {
        if (*p == '.') {
            seenPoint = true;
        } else if (*p == 'e' || *p == 'E') {
            exponent = std::clamp(std::strtol(p + 1, nullptr, 10), -100000L, 100000L);
            break;
        } else if (!seenPoint) {
            if (significant || *p != '0') {
                significant = true;
                ++integerDigits;
            }
        } else if (!significant) {
            if (*p == '0')
                ++zerosAfterPoint;
            else
                significant = true;
        }
    }
    return (integerDigits > 0 ? integerDigits - 1 : -(zerosAfterPoint + 1)) + exponent;
}

// Checks the plain notation [sign] digits [. digits] [e [sign] digits] (at
// least one mantissa digit) and parses it; the text holds no blanks here.
std::optional<double> parsePlainNotation(QStringView text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    if (i < n && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    qsizetype digits = 0;
    while (i < n && isAsciiDigit(text[i])) {
        ++i;
        ++digits;
    }
    if (i < n && text[i] == u'.') {
        ++i;
        while (i < n && isAsciiDigit(text[i])) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return std::nullopt;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        if (i < n && (text[i] == u'+' || text[i] == u'-'))
            ++i;
        qsizetype expDigits = 0;
        while (i < n && isAsciiDigit(text[i])) {
            ++i;
            ++expDigits;
        }
        if (expDigits == 0)
            return std::nullopt;
    }
    if (i != n)
        return std::nullopt;

    // from_chars rejects a leading '+'; the text is all ASCII by now.
    std::string ascii;
    ascii.reserve(size_t(n));
    for (QChar c : text)
        ascii.push_back(char(c.unicode()));
    const char* first = ascii.data();
    const char* last = ascii.data() + ascii.size();
    if (*first == '+')
        ++first;
    double value = 0;
    const auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
    if (ptr != last)
        return std::nullopt;
    if (ec == std::errc::result_out_of_range) {
        // Too large reads as infinity and too small as zero, as a double parse does.
        const bool negative = ascii.front() == '-';
        return (decimalMagnitude(first, last) >= 0)
                   ? (negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity())
                   : (negative ? -0.0 : 0.0);
    }
    if (ec != std::errc())
        return std::nullopt;
    return value;
}

} // namespace

QString plainDecimalText(double value) {
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    if (value == 0)
        return std::signbit(value) ? QStringLiteral("-0.0") : QStringLiteral("0.0");

    // Shortest round-trip digits, then laid out as fixed or exponent form.
    std::array<char, 64> buf{};
    const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::scientific);
    const std::string sci(buf.data(), res.ptr);
    const bool negative = sci.front() == '-';
    const size_t mantissaStart = negative ? 1 : 0;
    const size_t ePos = sci.find('e');
    std::string digits;
    for (size_t i = mantissaStart; i < ePos; ++i) {
        if (sci[i] != '.')
            digits.push_back(sci[i]);
    }
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    const int exponent = std::stoi(sci.substr(ePos + 1));
    const int k = int(digits.size());
    const int pointPos = exponent + 1; // value = 0.digits x 10^pointPos

    std::string out = negative ? "-" : "";
    if (k <= pointPos && pointPos <= 21) {
        out += digits;
        out.append(size_t(pointPos - k), '0');
        out += ".0";
    } else if (0 < pointPos && pointPos <= 21) {
        out += digits.substr(0, size_t(pointPos));
        out += '.';
        out += digits.substr(size_t(pointPos));
    } else if (-6 < pointPos && pointPos <= 0) {
        out += "0.";
        out.append(size_t(-pointPos), '0');
        out += digits;
    } else {
        out += digits.substr(0, 1);
        if (k > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += 'e';
        out += (pointPos - 1 >= 0) ? '+' : '-';
        out += std::to_string(std::abs(pointPos - 1));
    }
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

QString plainNumberText(double value) {
    if (!std::isfinite(value) || value == 0)
        return QStringLiteral("0");
    // Fixed notation with the shortest round-trip digits: 1e+05 is written 100000.
    std::array<char, 400> buf{};
    const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed);
    if (res.ec != std::errc())
        return QStringLiteral("0");
    return QString::fromLatin1(buf.data(), qsizetype(res.ptr - buf.data()));
}

QString oneDecimalText(double value) {
    if (!std::isfinite(value))
        return QStringLiteral("0.0");
    double rounded = roundHalfAwayFromZero(value * 10) / 10;
    if (rounded == 0)
        rounded = 0; // no "-0.0"
    std::array<char, 400> buf{};
    const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), rounded, std::chars_format::fixed, 1);
    if (res.ec != std::errc())
        return QStringLiteral("0.0");
    return QString::fromLatin1(buf.data(), qsizetype(res.ptr - buf.data()));
}

qint64 readWholeNumber(QStringView text) {
    if (text.isEmpty())
        return 0;
    qint64 value = 0;
    for (QChar c : text) {
        if (!isAsciiDigit(c))
            return 0;
        const int d = c.unicode() - '0';
        if (value > (std::numeric_limits<qint64>::max() - d) / 10)
            return 0;
        value = value * 10 + d;
    }
    return value;
}

std::optional<double> readDecimal(QStringView text) {
    const std::optional<double> value = parsePlainNotation(text.trimmed());
    if (value && !std::isfinite(*value))
        return std::nullopt;
    return value;
}

std::optional<double> readTypedNumber(QStringView text) {
    QString cleaned;
    cleaned.reserve(text.size());
    int commas = 0;
    bool point = false;
    for (const QChar c : text) {
        // QChar::isSpace covers U+00A0 and U+202F, which French grouping uses.
        if (c.isSpace())
            continue;
        if (c == u',') {
            ++commas;
            cleaned.append(u'.');
            continue;
        }
        if (c == u'.')
            point = true;
        cleaned.append(c);
    }
    if (commas > 1 || (commas == 1 && point))
        return std::nullopt;
    return readDecimal(cleaned);
}

double readDecimalOrZero(QStringView text) {
    return readDecimal(text).value_or(0.0);
}

std::optional<double> parseNumberText(QStringView text) {
    const QStringView t = text.trimmed();
    QStringView word = t;
    bool negative = false;
    if (!word.isEmpty() && (word.front() == u'+' || word.front() == u'-')) {
        negative = word.front() == u'-';
        word = word.mid(1);
    }
    if (word == u"NaN")
        return std::numeric_limits<double>::quiet_NaN();
    if (word == u"Infinity")
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    return parsePlainNotation(t);
}

std::optional<qint64> parseIntegerText(QStringView text) {
    QStringView t = text.trimmed();
    bool negative = false;
    if (!t.isEmpty() && (t.front() == u'+' || t.front() == u'-')) {
        negative = t.front() == u'-';
        t = t.mid(1);
    }
    if (t.isEmpty())
        return std::nullopt;
    quint64 magnitude = 0;
    const quint64 limit =
        negative ? quint64(std::numeric_limits<qint64>::max()) + 1 : quint64(std::numeric_limits<qint64>::max());
    for (QChar c : t) {
        if (!isAsciiDigit(c))
            return std::nullopt;
        const quint64 d = quint64(c.unicode() - '0');
        if (magnitude > (limit - d) / 10)
            return std::nullopt;
        magnitude = magnitude * 10 + d;
    }
    if (negative)
        return magnitude == quint64(std::numeric_limits<qint64>::max()) + 1 ? std::numeric_limits<qint64>::min()
                                                                            : -qint64(magnitude);
    return qint64(magnitude);
}

double toNum(QStringView text) {
    QString cleaned = text.toString();
    cleaned.remove(u' ');
    cleaned.replace(u',', u'.');
    const double value = parseNumberText(cleaned).value_or(0.0);
    return std::isfinite(value) ? value : 0.0;
}

double toNum(const QString& text) {
    return toNum(QStringView(text));
}

double toNum(const Json& value) {
    if (value.is_null())
        return 0.0;
    if (value.is_number()) {
        const double number = value.get<double>();
        return std::isfinite(number) ? number : 0.0;
    }
    return toNum(QStringView(textualForm(value)));
}

double toNum(const Json* value) {
    return value ? toNum(*value) : 0.0;
}

double toNum(const std::optional<QString>& text) {
    return text ? toNum(QStringView(*text)) : 0.0;
}

double toNum(const std::optional<double>& value) {
    return value ? toNum(*value) : 0.0;
}

double toNum(const std::optional<Json>& value) {
    return value ? toNum(*value) : 0.0;
}

double roundHalfAwayFromZero(double value) {
    return std::round(value);
}

double moneyAmount(double value) {
    if (!std::isfinite(value) || std::fabs(value) >= 1e9)
        return value;
    const double cut = std::round(value * 1e6) / 1e6;
    return cut == 0 ? 0.0 : cut; // no "-0"
}

Json moneyJson(double value) {
    if (!std::isfinite(value))
        return Json(std::int64_t(0));
    const double amount = moneyAmount(value);
    if (amount == std::round(amount) && std::fabs(amount) < 9e15)
        return Json(std::int64_t(amount));
    return Json(amount);
}

} // namespace tindrel
