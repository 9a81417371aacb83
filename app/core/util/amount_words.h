#pragma once

// An amount written out in French words, as the printed invoices show it
// under "Montant en lettres", in the usual spelling of amounts: "mille"
// alone for a thousand, "un million", "vingt et un", "soixante et onze",
// "quatre-vingt-un", "quarante-six", hundreds followed directly by their rest
// ("deux cent cinquante"), "cents" and "quatre-vingts" only when they end the
// number or come before "millions"/"milliards", and plural scale nouns
// ("deux millions"). "mille" never takes a plural.

#include <QString>
#include <optional>

namespace tindrel {

// Words of a whole number from 0 up to below 10^18; 0 gives an empty text.
// None for a value out of that range.
std::optional<QString> frenchWholeNumberWords(qint64 value);

// The amount's whole part in words, then, when it has a fraction, " virgule "
// and the fraction's digits read as a whole number with each leading zero
// said as "zéro" (1500.05 ends "virgule zéro cinq", 1500.5 "virgule cinq");
// a whole part of 0 before a fraction is "zéro" (0.5 is "zéro virgule cinq").
// Lower case, no currency word. A negative amount starts with "moins". None
// when the amount is not finite or its whole part reaches 10^18.
std::optional<QString> frenchAmountInWords(double amount);

} // namespace tindrel
