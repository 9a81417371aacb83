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

QString moneyText(double amount) {
    if (!std::isfinite(amount))
        return QStringLiteral("—");
    // The shortest digits that read back as the value, never in exponent form.
    std::array<char, 400> buf{};
    const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), std::fabs(amount), std::chars_format::fixed);
    const std::string digits(buf.data(), res.ptr);
    const size_t point = digits.find('.');
    std::string whole = digits.substr(0, point);
    std::string cents = point == std::string::npos ? std::string() : digits.substr(point + 1);
    const bool roundUp = cents.size() > 2 && cents[2] >= '5';
    cents.resize(2, '0');
    if (roundUp) {
        // Adds one cent to the digits, carrying into the whole part.
        std::string all = whole + cents;
        size_t i = all.size();
        while (i > 0 && all[i - 1] == '9')
            all[--i] = '0';
        if (i == 0)
            all.insert(all.begin(), '1');
        else
            ++all[i - 1];
        whole = all.substr(0, all.size() - 2);
        cents = all.substr(all.size() - 2);
    }
    while (!cents.empty() && cents.back() == '0')
        cents.pop_back();
    const bool zero = cents.empty() && whole.find_first_not_of('0') == std::string::npos;
    QString text = groupDigitText((amount < 0 && !zero ? "-" : "") + whole, kPlainSpace);
    if (!cents.empty())
        text += QLatin1Char('.') + QString::fromLatin1(cents.data(), qsizetype(cents.size()));
    return text;
}

double moneyShown(double amount) {
    if (!std::isfinite(amount))
        return 0;
    return readDecimal(moneyText(amount).remove(kPlainSpace)).value_or(0.0);
}

QString formatMoney(double amount) {
    return moneyText(amount) + QStringLiteral(" XOF");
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
