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

// Client of the host's printing service. Every call throws PlatformError when
// the service answers an error.
namespace Printing {

QCoro::Task<PrintingInfo> info();
// In the service's order; empty when no printer is installed.
QCoro::Task<QList<PrinterDescriptor>> listPrinters();
// The service's "Select Printer" chooser; none when dismissed or when there is no printer.
QCoro::Task<std::optional<PrinterDescriptor>> pickPrinter();
// Sends the PDF straight to `printer`, without a dialog; ends once the job is handed over.
QCoro::Task<> directPrint(PrinterDescriptor printer, QByteArray pdf, QString jobName = kDefaultPrintJobName);
// Opens the system print dialog for the PDF; false when the dialog was cancelled.
QCoro::Task<bool> layoutPdf(QByteArray pdf, QString jobName = kDefaultPrintJobName);
// Hands the PDF to the user under `fileName` (a copy saved where they choose);
// the saved path, or none when cancelled.
QCoro::Task<std::optional<QString>> sharePdf(QByteArray pdf, QString fileName = kDefaultSharedPdfName);

} // namespace Printing
} // namespace tindrel
