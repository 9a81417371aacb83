#pragma once

// An amount written out in French words, as the printed invoices show it
// under "Montant en lettres". The wording is the shop's own, kept as the
// invoices have always printed it: one is "une" everywhere ("une mille"),
// hundreds join their rest with "et" ("deux cent et cinquante"), tens and
// units are joined by a blank ("vingt une", "quatre-vingt dix neuf") and
// scale words never take a plural.

#include <QString>
#include <optional>

namespace tindrel {

// Words of a whole number from 0 up to below 10^18; 0 gives an empty text.
// None for a value out of that range.
std::optional<QString> frenchWholeNumberWords(qint64 value);

// The amount's whole part in words, then, when it has a fraction, " virgule "
// and the fraction's digits read as a whole number with each leading zero
// said as "zéro" (1500.05 ends "virgule zéro cinq", 1500.5 "virgule cinq").
// Lower case, no currency word. A negative amount starts with "moins". None
// when the amount is not finite or its whole part reaches 10^18.
std::optional<QString> frenchAmountInWords(double amount);

} // namespace tindrel
