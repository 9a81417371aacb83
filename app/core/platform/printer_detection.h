#pragma once

#include "printing.h"

#include <QList>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace tindrel {

// The receipt printer found among the installed printers, kept for the whole
// run. Saves of sales and purchases run the detection before writing; tickets
// read printer() at the moment they print and let the user pick one when it
// is still empty.
class ReceiptPrinterDetection {
public:
    using PrinterSource = std::function<QCoro::Task<QList<PrinterDescriptor>>()>;

    // The one holder of the run.
    static ReceiptPrinterDetection& shared();

    // By default the printing service's list; tests hand their own.
    explicit ReceiptPrinterDetection(PrinterSource source = {});

    const std::optional<PrinterDescriptor>& printer() const { return m_printer; }

    // Lists the printers and keeps the last receipt printer of the list. A list
    // without one, or a service that fails, leaves the printer found before.
    // Never throws.
    QCoro::Task<> loadPrinters();

    void setPrinterSource(PrinterSource source);

private:
    PrinterSource m_source;
    std::optional<PrinterDescriptor> m_printer;
};

} // namespace tindrel
