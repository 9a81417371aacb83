#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace tindrel {

// Which installed printer takes the 80 mm tickets, told by its model name.
namespace ReceiptPrinterRule {

// Maker and model words of receipt printers, matched in any case. Some carry a
// trailing blank on purpose: it keeps unrelated model numbers from matching.
const QStringList& modelFragments();

// Words matched only in this exact case, before the fragments above.
const QStringList& exactCaseWords();

// Whether a printer with this model name is a receipt printer; a printer
// without a model name never is.
bool isReceiptPrinter(const std::optional<QString>& model);

// The position of the receipt printer in `models` (in the order the printing
// service listed them): the last one that matches, or none.
std::optional<qsizetype> pick(const QList<std::optional<QString>>& models);

} // namespace ReceiptPrinterRule
} // namespace tindrel
