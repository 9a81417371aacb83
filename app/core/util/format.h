#pragma once

// The one visible form of money, quantities and transaction dates in lists,
// tables, cards and figures. Pure, and never failing.

#include <QString>
#include <QStringView>
#include <concepts>

namespace tindrel {

// Whole amount, halves away from zero, grouped by three with plain spaces,
// then " XOF": 1234567.5 -> "1 234 568 XOF". A value that is no finite
// number gives "— XOF".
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
