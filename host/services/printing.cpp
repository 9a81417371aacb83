// Printing: the installed printers, the printer chooser, and printing a PDF
// straight to a printer or through the system print dialog. Built as its own
// module, loaded at the first printing call (printing_service.cpp): the print
// system's libraries are not loaded at start.
// Only document bytes cross the channel: no path from App is ever opened.
#include "printing.h"

#include "method_service.h"

#include <QBuffer>
#include <QCborArray>
#include <QCborMap>
#include <QCoreApplication>
#include <QDebug>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QPageLayout>
#include <QPainter>
#include <QPdfDocument>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <tindrel/channels/channel_names.h>

#ifdef TINDREL_HAVE_CUPS
#include <cups/cups.h>
#endif

namespace tindrel::host {

using namespace tindrel::channels;

namespace {

constexpr qint64 kMaxPdfBytes = 64LL * 1024 * 1024;
constexpr int kMaxRenderDpi = 300;
constexpr int kLoadTimeoutMs = 10000;
#if QT_CONFIG(printdialog)
constexpr bool kHasPrintDialog = true;
#else
constexpr bool kHasPrintDialog = false;
#endif

const QString kDefaultJobName = QStringLiteral("Document");

PrinterChooserStandIn& chooserStandIn() {
    static PrinterChooserStandIn s;
    return s;
}

PrintDialogStandIn& dialogStandIn() {
    static PrintDialogStandIn s;
    return s;
}

// One installed printer as the print system describes it. `queue` is the name a
// job is sent to.
struct InstalledPrinter {
    QString queue;
    QString model;
    QString location;
    QString comment;
    bool isDefault = false;
    bool isAvailable = false;
};

QCborMap descriptor(const InstalledPrinter& p) {
    QCborMap map;
    map.insert(QStringLiteral("url"), p.queue);
    map.insert(QStringLiteral("name"), p.queue);
    map.insert(QStringLiteral("model"), p.model.isEmpty() ? QCborValue(nullptr) : QCborValue(p.model));
    map.insert(QStringLiteral("location"), p.location);
    map.insert(QStringLiteral("comment"), p.comment);
    map.insert(QStringLiteral("isDefault"), p.isDefault);
    map.insert(QStringLiteral("isAvailable"), p.isAvailable);
    return map;
}

QString label(const InstalledPrinter& p) {
    return p.comment.trimmed().isEmpty() ? p.queue : p.comment;
}

#ifdef TINDREL_HAVE_CUPS

// Asked of the print server directly: its printer-make-and-model is the model
// name the drivers give, the same one the receipt-printer rule reads.
QString option(const cups_dest_t& dest, const char* name) {
    return QString::fromUtf8(cupsGetOption(name, dest.num_options, dest.options));
}

QList<InstalledPrinter> installedPrinters() {
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    QList<InstalledPrinter> out;
    for (int i = 0; i < count; ++i) {
        const cups_dest_t& d = dests[i];
        if (d.instance)
            continue; // an instance is the same queue with saved options
        InstalledPrinter p;
        p.queue = QString::fromUtf8(d.name);
        p.model = option(d, "printer-make-and-model");
        p.location = option(d, "printer-location");
        p.comment = option(d, "printer-info");
        p.isDefault = d.is_default != 0;
        // 5 is "stopped"; a queue that refuses jobs cannot take a ticket either.
        p.isAvailable = option(d, "printer-state") != QLatin1String("5") &&
                        option(d, "printer-is-accepting-jobs") != QLatin1String("false");
        out.append(p);
    }
    cupsFreeDests(count, dests);
    return out;
}

// The paper a job asks for: the document's own page size, so that a queue
// whose default is A4 prints an 80 x 200 mm ticket on 80 x 200 mm.
QByteArray customMedia(const QSizeF& points) {
    const auto mm = [](qreal pt) { return QByteArray::number(qRound(pt * 25.4 / 72 * 100) / 100.0); };
    return "Custom." + mm(points.width()) + "x" + mm(points.height()) + "mm";
}

// Hands the PDF as it is to the queue as one job, on paper of `pagePoints`
// (none: the queue's own). Answers an empty text once the server has the whole
// document, else a French text saying what went wrong.
QString sendToQueue(const QString& queue, const QString& jobName, const QByteArray& pdf, const QSizeF& pagePoints,
                    int copies = 1) {
    const QByteArray name = queue.toUtf8();
    const QByteArray title = jobName.toUtf8();
    cups_option_t* options = nullptr;
    int optionCount = 0;
    if (!pagePoints.isEmpty()) {
        const QByteArray media = customMedia(pagePoints);
        optionCount = cupsAddOption("media", media.constData(), optionCount, &options);
        optionCount = cupsAddOption("PageSize", media.constData(), optionCount, &options);
    }
    if (copies > 1)
        optionCount = cupsAddOption("copies", QByteArray::number(copies).constData(), optionCount, &options);
    const int job = cupsCreateJob(CUPS_HTTP_DEFAULT, name.constData(), title.constData(), optionCount, options);
    cupsFreeOptions(optionCount, options);
    const auto refused = [&queue] {
        // The server's own reason is in English (or the system's language): it goes to the log.
        qWarning().noquote() << "print server refused the job for" << queue << ":" << cupsLastErrorString();
        return QStringLiteral("L'imprimante n'a pas accepté le document.");
    };
    if (job <= 0)
        return refused();
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, name.constData(), job, title.constData(), CUPS_FORMAT_PDF, 1) !=
        HTTP_STATUS_CONTINUE) {
        const QString failure = refused();
        cupsCancelJob2(CUPS_HTTP_DEFAULT, name.constData(), job, 0);
        return failure;
    }
    constexpr qsizetype kChunk = 64 * 1024;
    for (qsizetype at = 0; at < pdf.size(); at += kChunk) {
        const size_t length = size_t(qMin(kChunk, pdf.size() - at));
        if (cupsWriteRequestData(CUPS_HTTP_DEFAULT, pdf.constData() + at, length) != HTTP_STATUS_CONTINUE) {
            cupsFinishDocument(CUPS_HTTP_DEFAULT, name.constData());
            cupsCancelJob2(CUPS_HTTP_DEFAULT, name.constData(), job, 0);
            return QStringLiteral("Le document n'a pas pu être transmis à l'imprimante.");
        }
    }
    if (cupsFinishDocument(CUPS_HTTP_DEFAULT, name.constData()) > IPP_STATUS_OK_EVENTS_COMPLETE) {
        const QString failure = refused();
        cupsCancelJob2(CUPS_HTTP_DEFAULT, name.constData(), job, 0);
        return failure;
    }
    return {};
}

// The print server may be slow to answer (a network printer asleep): its calls
// run aside and the answer comes back on the window's thread.
template <typename Work, typename Done> void runAside(Work work, Done done) {
    QThread* thread = QThread::create([work = std::move(work), done = std::move(done)]() mutable {
        auto value = work();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [done = std::move(done), value = std::move(value)]() mutable { done(std::move(value)); },
            Qt::QueuedConnection);
    });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

#else

QList<InstalledPrinter> installedPrinters() {
    QList<InstalledPrinter> out;
    for (const QPrinterInfo& info : QPrinterInfo::availablePrinters()) {
        InstalledPrinter p;
        p.queue = info.printerName();
        p.model = info.makeAndModel();
        p.location = info.location();
        p.comment = info.description();
        p.isDefault = info.isDefault();
        p.isAvailable = !info.isNull() && info.state() != QPrinter::Error;
        out.append(p);
    }
    return out;
}

QString sendToQueue(const QString& queue, const QString& jobName, const QByteArray& pdf, const QSizeF&,
                    int copies = 1) {
    const QPrinterInfo info = QPrinterInfo::printerInfo(queue);
    if (info.isNull())
        return QStringLiteral("Cette imprimante est introuvable.");
    QPrinter printer(info, QPrinter::HighResolution);
    printer.setDocName(jobName);
    printer.setCopyCount(copies);
    return printPdf(printer, pdf, true);
}

// Without a print server library the work uses Qt's printing, which belongs
// to the window's thread.
template <typename Work, typename Done> void runAside(Work work, Done done) {
    done(work());
}

#endif

// The printers the chooser offers: the usable ones, the default first.
QList<InstalledPrinter> forChoice(const QList<InstalledPrinter>& all) {
    QList<InstalledPrinter> out;
    for (const InstalledPrinter& p : all) {
        if (!p.isAvailable)
            continue;
        if (p.isDefault)
            out.prepend(p);
        else
            out.append(p);
    }
    return out;
}

int choosePrinter(QWidget* parent, const QStringList& labels) {
    if (chooserStandIn())
        return chooserStandIn()(labels);
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Select Printer"));
    dialog.setMinimumWidth(360);
    auto* column = new QVBoxLayout(&dialog);
    auto* list = new QListWidget(&dialog);
    list->addItems(labels);
    list->setCurrentRow(0);
    column->addWidget(list);
    if (labels.isEmpty()) {
        // Shown all the same, so that a ticket with nowhere to go does not vanish without a word.
        column->insertWidget(
            0, new QLabel(QStringLiteral("Aucune imprimante n'est installée sur cet ordinateur."), &dialog));
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setEnabled(!labels.isEmpty());
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Choisir"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annuler"));
    column->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
    if (dialog.exec() != QDialog::Accepted)
        return -1;
    return list->currentRow();
}

bool runPrintDialog(QWidget* parent, QPrinter& printer) {
    if (dialogStandIn())
        return dialogStandIn()(printer);
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

QString jobNameOf(const MethodCall& call) {
    const QString name = call.arg(QStringLiteral("name")).toString().trimmed();
    return name.isEmpty() ? kDefaultJobName : name;
}

// The document of a call, or a French reason why there is none to print.
QString checkBytes(const QByteArray& bytes) {
    if (bytes.isEmpty())
        return QStringLiteral("Le document à imprimer est vide.");
    if (bytes.size() > kMaxPdfBytes)
        return QStringLiteral("Le document à imprimer est trop volumineux.");
    return {};
}

bool loadPdf(QPdfDocument& document, QBuffer& buffer) {
    document.load(&buffer);
    if (document.status() == QPdfDocument::Status::Loading) {
        QEventLoop loop;
        QObject::connect(&document, &QPdfDocument::statusChanged, &loop, [&loop](QPdfDocument::Status s) {
            if (s != QPdfDocument::Status::Loading)
                loop.quit();
        });
        QTimer::singleShot(kLoadTimeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return document.status() == QPdfDocument::Status::Ready;
}

QPageLayout layoutForPage(const QSizeF& points) {
    const bool landscape = points.width() > points.height();
    const QSizeF portrait = landscape ? points.transposed() : points;
    return QPageLayout(QPageSize(portrait, QPageSize::Point, QString(), QPageSize::ExactMatch),
                       landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF());
}

// A document read from the call's bytes, or the French reason why it cannot be printed.
struct ReadPdf {
    QBuffer buffer;
    QPdfDocument document;
    QString error;

    explicit ReadPdf(const QByteArray& bytes) {
        error = checkBytes(bytes);
        if (!error.isEmpty())
            return;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        if (!loadPdf(document, buffer))
            error = QStringLiteral("Le document à imprimer est illisible.");
        else if (document.pageCount() == 0)
            error = QStringLiteral("Le document à imprimer n'a aucune page.");
    }
};

} // namespace

void setPrinterChooserStandIn(PrinterChooserStandIn s) {
    chooserStandIn() = std::move(s);
}
void setPrintDialogStandIn(PrintDialogStandIn s) {
    dialogStandIn() = std::move(s);
}

// Paints the read document's pages onto the printer as one job; see printPdf.
static QString paintPdf(QPrinter& printer, QPdfDocument& document, bool adoptPageSize) {
    const int pages = document.pageCount();
    if (adoptPageSize) {
        printer.setFullPage(true);
        printer.setPageLayout(layoutForPage(document.pagePointSize(0)));
    }
    QPainter painter;
    if (!painter.begin(&printer))
        return QStringLiteral("L'imprimante n'a pas accepté le document.");
    const int dpi = qMin(printer.resolution(), kMaxRenderDpi);
    for (int i = 0; i < pages; ++i) {
        const QSizeF points = document.pagePointSize(i);
        if (i > 0) {
            if (adoptPageSize)
                printer.setPageLayout(layoutForPage(points));
            printer.newPage();
        }
        const QImage image = document.render(i, (points * dpi / 72.0).toSize());
        if (image.isNull()) {
            painter.end();
            return QStringLiteral("Une page du document n'a pas pu être préparée pour l'impression.");
        }
        // The page keeps its proportions: fitted to the printable area, centred across, from the top.
        const QRectF area = painter.viewport();
        QSizeF size = points;
        size.scale(area.size(), Qt::KeepAspectRatio);
        const QRectF target(area.left() + (area.width() - size.width()) / 2, area.top(), size.width(), size.height());
        painter.drawImage(target, image);
    }
    if (!painter.end())
        return QStringLiteral("L'impression n'a pas pu être terminée.");
    return {};
}

// What the print dialog chose gets the document's own pages, their text and
// drawings kept as they are: written as they are for a print to a PDF file,
// handed as a PDF job to a print-server queue. Only where neither applies are
// the pages painted, fitted to the paper the dialog proposes.
static QString printChosen(QPrinter& printer, QPdfDocument& document, const QByteArray& pdf) {
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
        QFile file(printer.outputFileName());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(pdf) != pdf.size() || !file.flush())
            return QStringLiteral("Le document n'a pas pu être enregistré.");
        return {};
    }
#ifdef TINDREL_HAVE_CUPS
    if (printer.outputFormat() == QPrinter::NativeFormat && !printer.printerName().isEmpty())
        return sendToQueue(printer.printerName(), printer.docName(), pdf, document.pagePointSize(0),
                           printer.copyCount());
#endif
    return paintPdf(printer, document, false);
}

QString printPdf(QPrinter& printer, const QByteArray& pdf, bool adoptPageSize) {
    ReadPdf read(pdf);
    if (!read.error.isEmpty())
        return read.error;
    return paintPdf(printer, read.document, adoptPageSize);
}

void printingHandlers(QHash<QString, MethodService::Handler>& into, QMainWindow* parent) {
    QPointer<QMainWindow> window = parent;

    into.insert(QStringLiteral("printingInfo"), [](const MethodCall&, ResultSink result) {
        // The system print dialog is always there, even before a printer is installed;
        // sharing saves a copy through the share service.
        const bool canPrint = !QPrinterInfo::availablePrinterNames().isEmpty() || kHasPrintDialog;
        result.success(QCborMap{{QStringLiteral("canPrint"), canPrint}, {QStringLiteral("canShare"), true}});
    });

    into.insert(QStringLiteral("listPrinters"), [](const MethodCall&, ResultSink result) {
        runAside(installedPrinters, [result](QList<InstalledPrinter> printers) {
            QCborArray list;
            for (const InstalledPrinter& p : printers)
                list.append(descriptor(p));
            result.success(list);
        });
    });

    into.insert(QStringLiteral("pickPrinter"), [window](const MethodCall&, ResultSink result) {
        runAside(installedPrinters, [window, result](QList<InstalledPrinter> all) {
            // With no printer the chooser opens empty: dismissing it is the only way on.
            const QList<InstalledPrinter> printers = forChoice(all);
            QStringList labels;
            for (const InstalledPrinter& p : printers)
                labels << label(p);
            const int chosen = choosePrinter(window, labels);
            if (chosen < 0 || chosen >= printers.size()) {
                result.success(QCborValue(nullptr));
                return;
            }
            result.success(descriptor(printers.at(chosen)));
        });
    });

    into.insert(QStringLiteral("directPrint"), [](const MethodCall& call, ResultSink result) {
        const QString queue = call.arg(QStringLiteral("printer")).toMap().value(QStringLiteral("url")).toString();
        if (queue.isEmpty()) {
            result.error(QStringLiteral("unknown-printer"), QStringLiteral("Cette imprimante est introuvable."));
            return;
        }
        // Read first: what cannot be printed is refused here, not lost in the printer's queue.
        const QByteArray bytes = call.arg(QStringLiteral("bytes")).toByteArray();
        QSizeF pagePoints;
        {
            const ReadPdf read(bytes);
            if (!read.error.isEmpty()) {
                result.error(QStringLiteral("print-failed"), read.error);
                return;
            }
            pagePoints = read.document.pagePointSize(0);
        }
        const QString jobName = jobNameOf(call);
        struct Outcome {
            bool known = false;
            QString failure;
        };
        runAside(
            [queue, jobName, bytes, pagePoints] {
                Outcome outcome;
                for (const InstalledPrinter& p : installedPrinters())
                    outcome.known = outcome.known || p.queue == queue;
                if (outcome.known)
                    outcome.failure = sendToQueue(queue, jobName, bytes, pagePoints);
                return outcome;
            },
            [result](Outcome outcome) {
                if (!outcome.known)
                    result.error(QStringLiteral("unknown-printer"),
                                 QStringLiteral("Cette imprimante est introuvable."));
                else if (!outcome.failure.isEmpty())
                    result.error(QStringLiteral("print-failed"), outcome.failure);
                else
                    result.success(true);
            });
    });

    into.insert(QStringLiteral("layoutPdf"), [window](const MethodCall& call, ResultSink result) {
        // Read first: the dialog is not opened for a document that cannot be printed.
        ReadPdf read(call.arg(QStringLiteral("bytes")).toByteArray());
        if (!read.error.isEmpty()) {
            result.error(QStringLiteral("print-failed"), read.error);
            return;
        }
        QPrinter printer(QPrinter::HighResolution);
        printer.setDocName(jobNameOf(call));
        if (!runPrintDialog(window, printer)) {
            result.success(false);
            return;
        }
        const QString failure = printChosen(printer, read.document, call.arg(QStringLiteral("bytes")).toByteArray());
        if (!failure.isEmpty()) {
            result.error(QStringLiteral("print-failed"), failure);
            return;
        }
        result.success(true);
    });
}

} // namespace tindrel::host

// The module's entry point, looked up by name by the printing service.
extern "C" void tindrelPrintingHandlers(QHash<QString, tindrel::host::MethodService::Handler>* into,
                                        QMainWindow* window) {
    tindrel::host::printingHandlers(*into, window);
}
