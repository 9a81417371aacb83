#include "core/util/amount_words.h"

#include "core/util/numbers.h"

#include <QStringList>
#include <array>
#include <cmath>

namespace tindrel {

namespace {

constexpr qint64 kWordsLimit = 1'000'000'000'000'000'000LL; // 10^18

QString underHundred(int n) {
    static const std::array<const char*, 20> units = {
        "",    "une",  "deux",  "trois",  "quatre",   "cinq",   "six",   "sept",     "huit",     "neuf",
        "dix", "onze", "douze", "treize", "quatorze", "quinze", "seize", "dix-sept", "dix-huit", "dix-neuf"};
    static const std::array<const char*, 10> tens = {
        "",          "",         "vingt",        "trente",        "quarante",
        "cinquante", "soixante", "soixante-dix", "quatre-vingts", "quatre-vingt dix"};
    if (n < 20)
        return QString::fromUtf8(units[size_t(n)]);
    const QString ten = QString::fromUtf8(tens[size_t(n / 10)]);
    if (n % 10 == 0)
        return ten;
    return ten + QLatin1Char(' ') + QString::fromUtf8(units[size_t(n % 10)]);
}

QString group(int n) {
    const int hundreds = n / 100;
    const int rest = n % 100;
    QString words;
    if (hundreds != 0)
        words = underHundred(hundreds) + QStringLiteral(" cent");
    if (rest != 0) {
        if (!words.isEmpty())
            words += QStringLiteral(" et ");
        words += underHundred(rest);
    }
    return words;
}

} // namespace

std::optional<QString> frenchWholeNumberWords(qint64 value) {
    if (value < 0 || value >= kWordsLimit)
        return std::nullopt;
    static const std::array<const char*, 6> scales = {"", "mille", "million", "milliard", "billion", "quadrillion"};
    QStringList parts;
    for (size_t scale = 0; value > 0; ++scale, value /= 1000) {
        const int g = int(value % 1000);
        if (g == 0)
            continue;
        QString words = group(g);
        if (scale > 0)
            words += QLatin1Char(' ') + QString::fromLatin1(scales[scale]);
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
    QString words = *wholeWords;
    if (!words.isEmpty())
        words += QLatin1Char(' ');
    return words + QStringLiteral("virgule ") + fractionWords.join(QLatin1Char(' '));
}

} // namespace tindrel
