#include "printer_detection.h"

#include "model/receipt_printer.h"

#include <QDebug>
#include <exception>

namespace tindrel {

ReceiptPrinterDetection& ReceiptPrinterDetection::shared() {
    static ReceiptPrinterDetection detection;
    return detection;
}

ReceiptPrinterDetection::ReceiptPrinterDetection(PrinterSource source)
    : m_source(std::move(source)) {}

void ReceiptPrinterDetection::setPrinterSource(PrinterSource source) {
    m_source = std::move(source);
}

QCoro::Task<> ReceiptPrinterDetection::loadPrinters() {
    QList<PrinterDescriptor> printers;
    try {
        if (m_source) {
            const PrinterSource source = m_source;
            printers = co_await source();
        } else {
            printers = co_await Printing::listPrinters();
        }
    } catch (const std::exception& e) {
        // Not finding the receipt printer is no reason to stop a save.
        qDebug() << "listPrinter::::: failed:" << e.what();
        co_return;
    }
    QList<std::optional<QString>> models;
    models.reserve(printers.size());
    for (const PrinterDescriptor& p : printers)
        models.append(p.model);
    if (const auto index = ReceiptPrinterRule::pick(models))
        m_printer = printers.at(*index);
    QStringList described;
    for (const PrinterDescriptor& p : printers)
        described << QStringLiteral("%1 (%2)").arg(p.name, p.model.value_or(QStringLiteral("sans modèle")));
    qDebug().noquote() << "listPrinter:::::" << described.join(QStringLiteral(", "));
}

} // namespace tindrel
