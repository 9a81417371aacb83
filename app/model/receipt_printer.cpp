/*
 * Recognises receipt printers by words in their model name and chooses one from a list. pick asks
 * isReceiptPrinter about each name, which tries the exact-case words first and then the fragments
 * in any case.
 */
#include "receipt_printer.h"

namespace tindrel::ReceiptPrinterRule {

const QStringList& modelFragments() {
    static const QStringList fragments{
        QStringLiteral("DYMO"),          QStringLiteral("Bixolon"),      QStringLiteral("Zebra"),
        QStringLiteral("Citizen"),       QStringLiteral("CITIZEN"),      QStringLiteral("Posiflex "),
        QStringLiteral("Aura"),          QStringLiteral("IBM SureMark"), QStringLiteral("NCR RealPOS"),
        QStringLiteral("Thermal"),       QStringLiteral("Receipt"),      QStringLiteral("58mm Bluetooth"),
        QStringLiteral("MobilePrinter"), QStringLiteral("GX420t"),       QStringLiteral("POS-80C"),
    };
    return fragments;
}

const QStringList& exactCaseWords() {
    static const QStringList words{QStringLiteral("Star"), QStringLiteral("TSP"), QStringLiteral("EPSON"),
                                   QStringLiteral("Xprinter")};
    return words;
}

bool isReceiptPrinter(const std::optional<QString>& model) {
    if (!model)
        return false;
    // The words match anywhere in the name but only as written: "star" in small letters is not
    // found here.
    for (const QString& word : exactCaseWords()) {
        if (model->contains(word, Qt::CaseSensitive))
            return true;
    }
    // Both sides are lower-cased, so "THERMAL" matches the fragment "Thermal".
    const QString lower = model->toLower();
    for (const QString& fragment : modelFragments()) {
        if (lower.contains(fragment.toLower()))
            return true;
    }
    return false;
}

std::optional<qsizetype> pick(const QList<std::optional<QString>>& models) {
    // The whole list is walked: when several match, the last one listed wins.
    std::optional<qsizetype> found;
    // Matches at positions 0 and 2 give 2; an empty list or one without a match gives no value.
    for (qsizetype i = 0; i < models.size(); ++i) {
        if (isReceiptPrinter(models.at(i)))
            found = i;
    }
    return found;
}

} // namespace tindrel::ReceiptPrinterRule
