#pragma once

#include <QByteArray>
#include <QCborMap>
#include <QList>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

namespace tindrel {

// One installed printer as the printing service describes it. `url` identifies
// it when a job is sent; the model name may be missing.
struct PrinterDescriptor {
    QString url;
    QString name;
    std::optional<QString> model;
    QString location;
    QString comment;
    bool isDefault = false;
    bool isAvailable = false;

    QCborMap toCbor() const;
    static PrinterDescriptor fromCbor(const QCborMap& map);
};

struct PrintingInfo {
    bool canPrint = false;
    bool canShare = false;
};

inline const QString kDefaultPrintJobName = QStringLiteral("Document");
inline const QString kDefaultSharedPdfName = QStringLiteral("document.pdf");

// What became of a ticket handed to printTicket.
struct TicketOutcome {
    enum class Kind { Handed, NoPrinterChosen, Failed };
    Kind kind = Kind::Failed;
    QString error; // French, for the user, when Failed

    bool failed() const { return kind == Kind::Failed; }
};

// Client of the host's printing service. Every call throws PlatformError when
// the service answers an error; the printing calls throw it with a French text
// the caller can show as it is.
namespace Printing {

QCoro::Task<PrintingInfo> info();
// In the service's order; empty when no printer is installed.
QCoro::Task<QList<PrinterDescriptor>> listPrinters();
// The service's "Select Printer" chooser; none when dismissed or when there is no printer.
QCoro::Task<std::optional<PrinterDescriptor>> pickPrinter();
// Sends the PDF straight to `printer`, without a dialog; ends once the job is handed over.
QCoro::Task<> directPrint(PrinterDescriptor printer, QByteArray pdf, QString jobName = kDefaultPrintJobName);
// A ticket to the receipt printer, or, when there is none, to the printer the
// user picks in the chooser; dismissing the chooser prints nothing. Never throws:
// a ticket that could not be handed to a printer comes back Failed with its
// French text, so it is never lost in silence.
QCoro::Task<TicketOutcome> printTicket(std::optional<PrinterDescriptor> printer, QByteArray pdf);
// Opens the system print dialog for the PDF; false when the dialog was cancelled.
QCoro::Task<bool> layoutPdf(QByteArray pdf, QString jobName = kDefaultPrintJobName);
// Hands the PDF to the user under `fileName` (a copy saved where they choose);
// the saved path, or none when cancelled.
QCoro::Task<std::optional<QString>> sharePdf(QByteArray pdf, QString fileName = kDefaultSharedPdfName);

} // namespace Printing
} // namespace tindrel
