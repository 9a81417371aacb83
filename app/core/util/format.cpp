#include "core/util/format.h"

#include "core/util/dates.h"
#include "core/util/numbers.h"

#include <array>
#include <charconv>
#include <cmath>
#include <vector>

namespace tindrel {

namespace {

const QChar kPlainSpace(0x0020);

// Groups a text of ASCII digits, with an optional leading '-'.
QString groupDigitText(const std::string& digits, QChar separator) {
    const bool negative = !digits.empty() && digits.front() == '-';
    const std::string body = negative ? digits.substr(1) : digits;
    QString out;
    out.reserve(qsizetype(body.size() + body.size() / 3 + 1));
    if (negative)
        out += u'-';
    const size_t n = body.size();
    for (size_t i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += separator;
        out += QChar(body[i]);
    }
    return out;
}

// The exact decimal digits of a whole-valued double (no exponent form).
std::string wholeDigits(double wholeValue) {
    if (wholeValue == 0)
        return "0"; // never "-0"
    std::array<char, 400> buf{};
    const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), wholeValue, std::chars_format::fixed, 0);
    return std::string(buf.data(), res.ptr);
}

} // namespace

QString groupDigits(qint64 value, QChar separator) {
    return groupDigitText(std::to_string(value), separator);
}

QString groupWholeNumber(double wholeValue, QChar separator) {
    return groupDigitText(wholeDigits(wholeValue), separator);
}

QString formatMoney(double amount) {
    if (!std::isfinite(amount))
        return QStringLiteral("— XOF");
    return groupDigitText(wholeDigits(roundHalfAwayFromZero(amount)), kPlainSpace) + QStringLiteral(" XOF");
}

QString formatMoney(qint64 amount) {
    return groupDigits(amount, kPlainSpace) + QStringLiteral(" XOF");
}

QString formatQty(double quantity) {
    if (std::isnan(quantity))
        return QStringLiteral("NaN");
    if (std::isinf(quantity))
        return quantity > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    if (quantity == std::round(quantity))
        return groupDigitText(wholeDigits(quantity), kPlainSpace);

    // Two decimals from the exact value of the double; a tie goes away from
    // zero, so the third exact decimal alone decides.
    std::vector<char> buf(1500);
    const auto res =
        std::to_chars(buf.data(), buf.data() + buf.size(), std::fabs(quantity), std::chars_format::fixed, 1100);
    std::string exact(buf.data(), res.ptr);
    const size_t point = exact.find('.');
    std::string whole = exact.substr(0, point);
    std::string decimals = exact.substr(point + 1, 2);
    const bool roundUp = exact[point + 3] >= '5';
    std::string digits = whole + decimals;
    if (roundUp) {
        int i = int(digits.size()) - 1;
        while (i >= 0 && digits[size_t(i)] == '9') {
            digits[size_t(i)] = '0';
            --i;
        }
        if (i < 0)
            digits.insert(digits.begin(), '1');
        else
            ++digits[size_t(i)];
    }
    const std::string text = digits.substr(0, digits.size() - 2) + "." + digits.substr(digits.size() - 2);
    return (quantity < 0 ? QStringLiteral("-") : QString()) + QString::fromLatin1(text.data(), qsizetype(text.size()));
}

QString formatQty(qint64 quantity) {
    return groupDigits(quantity, kPlainSpace);
}

QString formatTxDate(QStringView text) {
    static const char* const kMonths[] = {"janv.", "févr.", "mars",  "avr.", "mai",  "juin",
                                          "juil.", "août",  "sept.", "oct.", "nov.", "déc."};
    const auto moment = parseDateTime(text);
    if (!moment)
        return QStringLiteral("—");
    const QDate d = moment->date();
    const QTime t = moment->time();
    return QStringLiteral("%1 %2 %3 · %4:%5")
        .arg(d.day())
        .arg(QString::fromUtf8(kMonths[d.month() - 1]))
        .arg(d.year())
        .arg(t.hour(), 2, 10, QLatin1Char('0'))
        .arg(t.minute(), 2, 10, QLatin1Char('0'));
}

} // namespace tindrel
