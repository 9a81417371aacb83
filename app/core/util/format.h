#pragma once

// The one visible form of money, quantities and transaction dates in lists,
// tables, cards and figures. Pure, and never failing.

#include <QString>
#include <QStringView>
#include <concepts>

namespace tindrel {

// The one text of an amount of money, on screens, tickets and documents alike:
// rounded to the cent (halves away from zero, from the shortest digits of the
// value, so 3153.4000000000015 is 3153.4), the whole part grouped by three
// with plain spaces, then a point and the decimals that are not zero:
// 3153.4 -> "3 153.4", 1500 -> "1 500", -0.004 -> "0". No currency; a value
// that is no finite number gives "—".
QString moneyText(double amount);
// The value moneyText shows (3153.4000000000015 -> 3153.4): figures summed
// from it add up to the sum shown under them. Not finite: 0.
double moneyShown(double amount);

// moneyText followed by " XOF": 1234567.5 -> "1 234 567.5 XOF", "— XOF" when
// the value is no finite number.
QString formatMoney(double amount);
QString formatMoney(qint64 amount);
template <std::integral T> QString formatMoney(T amount) {
    return formatMoney(qint64(amount));
}

// A whole quantity grouped like money without the suffix ("12 500"); any
// other quantity with exactly two decimals, no grouping ("1234.50").
QString formatQty(double quantity);
QString formatQty(qint64 quantity);
template <std::integral T> QString formatQty(T quantity) {
    return formatQty(qint64(quantity));
}

// A stored date text as "5 janv. 2025 · 09:05"; "—" when it is no date.
QString formatTxDate(QStringView text);

// Digits grouped by three from the right with `separator`, a leading "-" for
// negatives. Shared by the money and grouped-number texts.
QString groupDigits(qint64 value, QChar separator);
// The same for a whole-valued double of any size ("-0" is written "0").
QString groupWholeNumber(double wholeValue, QChar separator);

} // namespace tindrel
