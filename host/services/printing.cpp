// Printing: the installed printers, the printer chooser, printing a PDF straight
// to a printer or through the system print dialog, and sharing the document.
// Only document bytes cross the channel: no path from App is ever opened.
#include "printing.h"

#include "file_dialogs.h"
#include "method_service.h"
#include "services.h"

#include <QBuffer>
#include <QCborArray>
#include <QCborMap>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEventLoop>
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
#include <QTimer>
#include <QVBoxLayout>
#include <tindrel/channels/channel_names.h>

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
const QString kDefaultShareName = QStringLiteral("document.pdf");

PrinterChooserStandIn& chooserStandIn() {
    static PrinterChooserStandIn s;
    return s;
}

PrintDialogStandIn& dialogStandIn() {
    static PrintDialogStandIn s;
    return s;
}

bool isUsable(const QPrinterInfo& info) {
    return !info.isNull() && info.state() != QPrinter::Error;
}

QCborMap descriptor(const QPrinterInfo& info) {
    const QString model = info.makeAndModel();
    QCborMap map;
    // The queue name is what identifies the printer when a job is sent to it.
    map.insert(QStringLiteral("url"), info.printerName());
    map.insert(QStringLiteral("name"), info.printerName());
    map.insert(QStringLiteral("model"), model.isEmpty() ? QCborValue(nullptr) : QCborValue(model));
    map.insert(QStringLiteral("location"), info.location());
    map.insert(QStringLiteral("comment"), info.description());
    map.insert(QStringLiteral("isDefault"), info.isDefault());
    map.insert(QStringLiteral("isAvailable"), isUsable(info));
    return map;
}

QString label(const QPrinterInfo& info) {
    return info.description().trimmed().isEmpty() ? info.printerName() : info.description();
}

// The printers the chooser offers: the usable ones, the default first.
QList<QPrinterInfo> printersForChoice() {
    QList<QPrinterInfo> out;
    for (const QPrinterInfo& info : QPrinterInfo::availablePrinters()) {
        if (!isUsable(info))
            continue;
        if (info.isDefault())
            out.prepend(info);
        else
            out.append(info);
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
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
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

QString printPdf(QPrinter& printer, const QByteArray& pdf, bool adoptPageSize) {
    ReadPdf read(pdf);
    if (!read.error.isEmpty())
        return read.error;
    return paintPdf(printer, read.document, adoptPageSize);
}

void registerPrintingPlugin(PluginRegistrar* registrar) {
    auto* service = new MethodService(registrar, names::kPrinting);
    QPointer<QMainWindow> window = registrar->window();

    service->on(QStringLiteral("printingInfo"), [](const MethodCall&, ResultSink result) {
        // The system print dialog is always there, even before a printer is installed;
        // sharing saves a copy through the share service.
        const bool canPrint = !QPrinterInfo::availablePrinterNames().isEmpty() || kHasPrintDialog;
        result.success(QCborMap{{QStringLiteral("canPrint"), canPrint}, {QStringLiteral("canShare"), true}});
    });

    service->on(QStringLiteral("listPrinters"), [](const MethodCall&, ResultSink result) {
        QCborArray list;
        for (const QPrinterInfo& info : QPrinterInfo::availablePrinters())
            list.append(descriptor(info));
        result.success(list);
    });

    service->on(QStringLiteral("pickPrinter"), [window](const MethodCall&, ResultSink result) {
        const QList<QPrinterInfo> printers = printersForChoice();
        if (printers.isEmpty()) {
            result.success(QCborValue(nullptr));
            return;
        }
        QStringList labels;
        for (const QPrinterInfo& info : printers)
            labels << label(info);
        const int chosen = choosePrinter(window, labels);
        if (chosen < 0 || chosen >= printers.size()) {
            result.success(QCborValue(nullptr));
            return;
        }
        result.success(descriptor(printers.at(chosen)));
    });

    service->on(QStringLiteral("directPrint"), [](const MethodCall& call, ResultSink result) {
        const QString queue = call.arg(QStringLiteral("printer")).toMap().value(QStringLiteral("url")).toString();
        const QPrinterInfo info = queue.isEmpty() ? QPrinterInfo() : QPrinterInfo::printerInfo(queue);
        if (info.isNull()) {
            result.error(QStringLiteral("unknown-printer"), QStringLiteral("Cette imprimante est introuvable."));
            return;
        }
        QPrinter printer(info, QPrinter::HighResolution);
        printer.setDocName(jobNameOf(call));
        const QString failure = printPdf(printer, call.arg(QStringLiteral("bytes")).toByteArray(), true);
        if (!failure.isEmpty()) {
            result.error(QStringLiteral("print-failed"), failure);
            return;
        }
        result.success(true);
    });

    service->on(QStringLiteral("layoutPdf"), [window](const MethodCall& call, ResultSink result) {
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
        // Whatever paper the dialog proposes, the same pages are printed, fitted to it.
        const QString failure = paintPdf(printer, read.document, false);
        if (!failure.isEmpty()) {
            result.error(QStringLiteral("print-failed"), failure);
            return;
        }
        result.success(true);
    });

    service->on(QStringLiteral("sharePdf"), [window](const MethodCall& call, ResultSink result) {
        QString name = call.arg(QStringLiteral("name")).toString().trimmed();
        if (name.isEmpty())
            name = kDefaultShareName;
        const MethodCall share{QStringLiteral("shareFile"),
                               QCborMap{{QStringLiteral("suggestedName"), name},
                                        {QStringLiteral("extensions"), QCborArray{QStringLiteral("pdf")}},
                                        {QStringLiteral("bytes"), call.arg(QStringLiteral("bytes"))},
                                        {QStringLiteral("dialogTitle"), QString()}}};
        saveChosenFile(window, share, std::move(result));
    });
}

} // namespace tindrel::host
