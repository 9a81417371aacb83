#pragma once

#include "method_service.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>

class QMainWindow;
class QPrinter;

namespace tindrel::host {

// The printer chooser and the system print dialog, behind seams so that tests
// can answer them without a person at the screen.
//   chooser: the labels in the order shown; answers the chosen index, or -1 when dismissed.
//   print dialog: may change the printer's settings; answers false when cancelled.
using PrinterChooserStandIn = std::function<int(const QStringList& labels)>;
using PrintDialogStandIn = std::function<bool(QPrinter& printer)>;
void setPrinterChooserStandIn(PrinterChooserStandIn standIn);
void setPrintDialogStandIn(PrintDialogStandIn standIn);

// Paints every page of the PDF `pdf` onto `printer` as one job. With
// `adoptPageSize` each sheet takes its page's own size (receipt rolls); without
// it the pages are fitted to the paper the printer was set up with. Answers an
// empty text on success, else a French text saying what went wrong.
QString printPdf(QPrinter& printer, const QByteArray& pdf, bool adoptPageSize);

// The printing channel's methods that need the print system, by name, for the
// service of `window`. The printing module's entry point
// (kPrintingHandlersSymbol) hands them out.
void printingHandlers(QHash<QString, MethodService::Handler>& into, QMainWindow* window);
using PrintingHandlersEntry = void (*)(QHash<QString, MethodService::Handler>* into, QMainWindow* window);
inline constexpr const char* kPrintingHandlersSymbol = "tindrelPrintingHandlers";

} // namespace tindrel::host
