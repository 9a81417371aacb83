#include "core/util/amount_words.h"

#include "core/util/numbers.h"

#include <QStringList>
#include <array>
#include <cmath>

namespace tindrel {

namespace {

constexpr qint64 kWordsLimit = 1'000'000'000'000'000'000LL; // 10^18

const std::array<const char*, 20> kUnits = {"",         "un",     "deux",  "trois",    "quatre",   "cinq",    "six",
                                            "sept",     "huit",   "neuf",  "dix",      "onze",     "douze",   "treize",
                                            "quatorze", "quinze", "seize", "dix-sept", "dix-huit", "dix-neuf"};

QString word(const char* text) {
    return QString::fromUtf8(text);
}

// 1 to 99. `ends` is true when nothing but a plural noun follows, so that
// eighty takes its s ("quatre-vingts", "quatre-vingts millions") but not before
// "mille" or another number ("quatre-vingt mille", "quatre-vingt-un").
QString underHundred(int n, bool ends) {
    static const std::array<const char*, 7> tens = {"", "", "vingt", "trente", "quarante", "cinquante", "soixante"};
    if (n < 20)
        return word(kUnits[size_t(n)]);
    if (n < 70) {
        const QString ten = word(tens[size_t(n / 10)]);
        const int unit = n % 10;
        if (unit == 0)
            return ten;
        if (unit == 1)
            return ten + QStringLiteral(" et un");
        return ten + QLatin1Char('-') + word(kUnits[size_t(unit)]);
    }
    if (n < 80) // soixante-dix to soixante-dix-neuf, with "soixante et onze"
        return n == 71 ? QStringLiteral("soixante et onze")
                       : QStringLiteral("soixante-") + word(kUnits[size_t(n - 60)]);
    if (n == 80)
        return ends ? QStringLiteral("quatre-vingts") : QStringLiteral("quatre-vingt");
    return QStringLiteral("quatre-vingt-") + word(kUnits[size_t(n - 80)]);
}

// 1 to 999, `ends` as for underHundred ("deux cents", "deux cent mille").
QString group(int n, bool ends) {
    const int hundreds = n / 100;
    const int rest = n % 100;
    QString words;
    if (hundreds == 1)
        words = QStringLiteral("cent");
    else if (hundreds > 1)
        words = word(kUnits[size_t(hundreds)]) + QStringLiteral(" cent") +
                (rest == 0 && ends ? QStringLiteral("s") : QString());
    if (rest != 0) {
        if (!words.isEmpty())
            words += QLatin1Char(' ');
        words += underHundred(rest, ends);
    }
    return words;
}

} // namespace

std::optional<QString> frenchWholeNumberWords(qint64 value) {
    if (value < 0 || value >= kWordsLimit)
        return std::nullopt;
    // Long scale, as French counts: 10^12 a billion, 10^15 a billiard.
    static const std::array<const char*, 6> scales = {"", "mille", "million", "milliard", "billion", "billiard"};
    QStringList parts;
    for (size_t scale = 0; value > 0; ++scale, value /= 1000) {
        const int g = int(value % 1000);
        if (g == 0)
            continue;
        QString words;
        if (scale == 0)
            words = group(g, true);
        else if (scale == 1) // "mille", never "un mille", never plural
            words = g == 1 ? QStringLiteral("mille") : group(g, false) + QStringLiteral(" mille");
        else
            words = group(g, true) + QLatin1Char(' ') + QString::fromLatin1(scales[scale]) +
                    (g > 1 ? QStringLiteral("s") : QString());
        parts.prepend(words);
    }
    return parts.join(QLatin1Char(' '));
}

std::optional<QString> frenchAmountInWords(double amount) {
    if (!std::isfinite(amount))
        return std::nullopt;
    if (amount < 0) {
        const auto words = frenchAmountInWords(-amount);
        if (!words)
            return std::nullopt;
        return words->isEmpty() ? *words : QStringLiteral("moins ") + *words;
    }
    // The shortest digits that read back as the amount, never in exponent form.
    const QString text = plainNumberText(amount);
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    const QString whole = point < 0 ? text : text.left(point);
    QString fraction = point < 0 ? QString() : text.mid(point + 1);
    while (fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);

    if (whole.size() > 18)
        return std::nullopt;
    const auto wholeWords = frenchWholeNumberWords(whole.toLongLong());
    if (!wholeWords)
        return std::nullopt;
    if (fraction.isEmpty())
        return wholeWords;

    // Leading zeros are said, so .05 and .5 never read the same.
    QStringList fractionWords;
    qsizetype firstDigit = 0;
    while (firstDigit < fraction.size() && fraction[firstDigit] == QLatin1Char('0')) {
        fractionWords.append(QStringLiteral("zéro"));
        ++firstDigit;
    }
    const QString significant = fraction.mid(firstDigit);
    if (significant.size() > 18)
        return std::nullopt;
    const auto rest = frenchWholeNumberWords(significant.toLongLong());
    if (!rest)
        return std::nullopt;
    fractionWords.append(*rest);
    const QString words = wholeWords->isEmpty() ? QStringLiteral("zéro") : *wholeWords;
    return words + QStringLiteral(" virgule ") + fractionWords.join(QLatin1Char(' '));
}

} // namespace tindrel
