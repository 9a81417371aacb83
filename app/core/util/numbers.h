#pragma once

// The number texts of the application: one writer and one reader per kind.
// Each screen picks the reader its field needs; none of them throws.

#include "core/util/json.h"

#include <QString>
#include <QStringView>
#include <cmath>
#include <optional>

namespace tindrel {

// Plain decimal form: the shortest text that reads back as the same double,
// always with a decimal point and a digit after it, no grouping
// (1500 -> "1500.0", 1250.5 -> "1250.5", 0 -> "0.0"). From 1e21 up and below
// 1e-6 the exponent form is used ("1e+21", "1.5e-7"); "NaN", "Infinity".
QString plainDecimalText(double value);

// A number as a person writes it: the digits of a whole number ("100000"),
// else the shortest decimal text that reads back as the same number ("12.5"),
// never an exponent, never "-0". Not finite: "0".
QString plainNumberText(double value);

// Exactly one decimal, halves away from zero, no grouping ("XOF 1500.0" on
// the point of sale): 1234.56 -> "1234.6", 0.25 -> "0.3", -0.04 -> "0.0".
// Not finite: "0.0".
QString oneDecimalText(double value);

// Whole-number reading: a text of one or more ASCII digits and nothing else
// gives its value; anything else (sign, point, blank, empty, "null", a value
// too large for 64 bits) gives 0.
qint64 readWholeNumber(QStringView text);

// Decimal reading: plain decimal notation with an optional sign, fraction and
// exponent, blanks around it allowed; a comma is no decimal point. None when
// the text is not such a number, or too large to be finite (callers choose
// between 0 and a refusal).
std::optional<double> readDecimal(QStringView text);
double readDecimalOrZero(QStringView text);

// What a person types for an amount or a quantity, French style: a comma or a
// point as decimal separator ("12,5"), blanks, no-break and narrow no-break
// spaces as group separators ("15 000"), an optional sign. None for anything
// else (both a comma and a point, two commas, words) and for a value too large
// to be finite.
std::optional<double> readTypedNumber(QStringView text);

// The number reading of stored records: as readDecimal, and also the words
// "NaN" and "Infinity" (with an optional sign). None when the text holds no
// number.
std::optional<double> parseNumberText(QStringView text);

// A whole decimal integer with an optional sign and blanks around it; none
// otherwise (and when it does not fit in 64 bits).
std::optional<qint64> parseIntegerText(QStringView text);

// The lenient reader of the screens: none is 0, a number is its value, any
// other value is taken as text, its U+0020 blanks removed and its commas read
// as points, then parsed as above; what does not parse is 0, and so is what
// reads as not finite (NaN, Infinity, 1e999), so no figure built on it breaks.
double toNum(const Json& value);
double toNum(const Json* value);
double toNum(QStringView text);
double toNum(const QString& text);
double toNum(const char* text) = delete; // a literal: say QStringLiteral or Json
inline double toNum(double value) {
    return std::isfinite(value) ? value : 0.0;
}
double toNum(const std::optional<QString>& text);
double toNum(const std::optional<double>& value);
double toNum(const std::optional<Json>& value);

// Rounds half away from zero (2.5 -> 3, -2.5 -> -3).
double roundHalfAwayFromZero(double value);

// A sum or difference of money amounts without the drift of binary sums
// (4000.7 - 3950.5 gives 50.19999999999982): amounts never need more than six
// decimals, so below a billion the value is cut to six; 44987.5 stays 44987.5.
double moneyAmount(double value);
// A money amount as a JSON number, whole when whole (1500, not 1500.0), its
// decimals kept otherwise (44987.5); not finite: 0.
Json moneyJson(double value);

} // namespace tindrel
