/*
 * Drives the printing service through method calls on an in-memory channel, and calls printPdf
 * directly for the job that needs a printer prepared by the test. One registry is filled in
 * initTestCase and shared by the test functions, so the services live for the whole run. Callbacks
 * take the place of the print, printer and file dialogs; each test installs the ones it needs and
 * cleanup removes them. Documents come from makePdf, and printed files are checked by loading them
 * again with readBack.
 */
#include "register_host_plugins.h"
#include "services/file_dialogs.h"
#include "services/printing.h"
#include "test_plugin_registry.h"

#include <QBuffer>
#include <QCborArray>
#include <QCborMap>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtPdf/QPdfDocument>
#include <QtPrintSupport/QPrinter>
#include <tindrel/channels/channel_names.h>
#include <tindrel/channels/method_channel.h>

using namespace tindrel::host;
using namespace tindrel::channels;

namespace {

// A PDF of `pages` pages of `sizeMm`, each with a line of text.
QByteArray makePdf(int pages, QSizeF sizeMm = QSizeF(210, 297)) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(sizeMm, QPageSize::Millimeter));
    // Without margins the drawing origin is the corner of the paper. At the writer's default 1200
    // dots per inch, the point (200, 400) used below lies about 4 mm from the left and 8 mm from
    // the top, which also fits on an 80 mm roll.
    writer.setPageMargins(QMarginsF());
    QPainter painter(&writer);
    for (int i = 0; i < pages; ++i) {
        // The first page is open as soon as painting begins, so three pages take two calls to
        // newPage.
        if (i > 0)
            writer.newPage();
        painter.drawText(QPointF(200, 400), QStringLiteral("Page %1").arg(i + 1));
    }
    // Ending the painter writes the closing part of the PDF; the buffer holds no complete document
    // before that.
    painter.end();
    return buffer.data();
}

struct ReadBack {
    // Stays at -1 when the file cannot be loaded, so a missing or broken file never matches an
    // expected page count.
    int pages = -1;
    // In points, 72 to the inch.
    QSizeF firstPagePoints;
};

ReadBack readBack(const QString& path) {
    QPdfDocument document;
    if (document.load(path) != QPdfDocument::Error::None)
        return {};
    return {document.pageCount(), document.pagePointSize(0)};
}

} // namespace

// The printing service through its channel. No printer is needed: jobs that
// would reach a printer go to a PDF file chosen in the stand-in print dialog.
class TestPrintingService : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
        registerHostPlugins(&m_registry);
    }

    // Runs after each test function, failed ones included. The callbacks hold references to local
    // variables of the test that set them, so none may remain once that test has returned.
    void cleanup() {
        setPrintDialogStandIn({});
        setPrinterChooserStandIn({});
        setFileDialogStandIn({});
    }

    void infoSaysWhatTheSystemCanDo() {
        const MethodResult r = call("printingInfo");
        QVERIFY2(r.ok(), qPrintable(r.message));
        QCOMPARE(r.value.toMap().value("canPrint").toBool(), true); // the print dialog is always there
        QCOMPARE(r.value.toMap().value("canShare").toBool(), true);
    }

    void printersAreDescribed() {
        const MethodResult r = call("listPrinters");
        QVERIFY2(r.ok(), qPrintable(r.message));
        QVERIFY(r.value.isArray()); // empty where no printer is installed
        const QStringList keys{"url", "name", "model", "location", "comment", "isDefault", "isAvailable"};
        for (const QCborValue& entry : r.value.toArray()) {
            const QCborMap d = entry.toMap();
            for (const QString& key : keys)
                QVERIFY2(d.contains(key), qPrintable(key));
            QVERIFY(!d.value("url").toString().isEmpty());
        }
    }

    void directPrintToAnUnknownPrinterIsRefused_data() {
        QTest::addColumn<QCborValue>("printer");
        QTest::newRow("unknown queue") << QCborValue(QCborMap{{"url", "no-such-printer-xyz"}, {"name", "Fantôme"}});
        // A name alone does not identify a printer: without a url the answer is the same as for an
        // unknown queue.
        QTest::newRow("no address") << QCborValue(QCborMap{{"name", "Fantôme"}});
        QTest::newRow("no printer") << QCborValue();
    }

    void directPrintToAnUnknownPrinterIsRefused() {
        QFETCH(QCborValue, printer);
        const MethodResult r =
            call("directPrint", QCborMap{{"printer", printer}, {"bytes", makePdf(1)}, {"name", "Document"}});
        QVERIFY(!r.ok());
        QCOMPARE(r.code, QString("unknown-printer"));
        QCOMPARE(r.message, QString("Cette imprimante est introuvable."));
    }

    void dismissedChooserGivesNoPrinter() {
        int shown = 0;
        setPrinterChooserStandIn([&](const QStringList&) {
            ++shown;
            // A negative index means that nothing was chosen. The service reports this as a
            // successful call with a null value, not as an error.
            return -1;
        });
        const MethodResult r = call("pickPrinter");
        QVERIFY2(r.ok(), qPrintable(r.message));
        QVERIFY(r.value.isNull());
        QCOMPARE(shown, 1); // shown even where there is no printer, empty then
    }

    void printDialogPrintsEveryPage() {
        const QString out = m_dir.filePath("dialog.pdf");
        QString jobName;
        // The callback gets the very printer the job is then painted on, so switching it to PDF
        // output here sends the pages to a file. Returning true stands for pressing Print. The job
        // name is read at this point because it has to be set before the dialog opens.
        setPrintDialogStandIn([&](QPrinter& printer) {
            jobName = printer.docName();
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(out);
            return true;
        });
        const MethodResult r = call("layoutPdf", QCborMap{{"bytes", makePdf(3)}, {"name", "Document"}});
        QVERIFY2(r.ok(), qPrintable(r.message));
        QCOMPARE(r.value.toBool(), true);
        QCOMPARE(jobName, QString("Document"));
        QCOMPARE(readBack(out).pages, 3);
    }

    void cancelledPrintDialogPrintsNothing() {
        const QString out = m_dir.filePath("cancelled.pdf");
        setPrintDialogStandIn([&](QPrinter& printer) {
            // The output is set up even though the dialog is cancelled: if the service printed
            // anyway, the file would appear and the last check would fail.
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(out);
            return false;
        });
        const MethodResult r = call("layoutPdf", QCborMap{{"bytes", makePdf(1)}});
        QVERIFY2(r.ok(), qPrintable(r.message));
        QCOMPARE(r.value.toBool(), false);
        QVERIFY(!QFile::exists(out));
    }

    void unprintableBytesAreRefused_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << QByteArray() << "Le document à imprimer est vide.";
        QTest::newRow("not a pdf") << QByteArray("bonjour") << "Le document à imprimer est illisible.";
    }

    // The callback would accept the job, so only the service's own check of the bytes can stop it.
    // That check has to come before the dialog, and it tells an empty document from an unreadable
    // one.
    void unprintableBytesAreRefused() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        bool asked = false;
        setPrintDialogStandIn([&](QPrinter&) {
            asked = true;
            return true;
        });
        const MethodResult r = call("layoutPdf", QCborMap{{"bytes", bytes}});
        QVERIFY(!r.ok());
        QCOMPARE(r.code, QString("print-failed"));
        QCOMPARE(r.message, message);
        QVERIFY(!asked); // nobody is asked to print what cannot be printed
    }

    // A direct job takes the document's own paper: an 80 mm roll stays 80 mm wide.
    void directJobsKeepThePageSize() {
        const QString out = m_dir.filePath("roll.pdf");
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(out);
        // Called without the channel, because the printer has to be prepared here. An empty string
        // means that the job went through.
        QCOMPARE(printPdf(printer, makePdf(2, QSizeF(80, 200)), true), QString());
        const ReadBack back = readBack(out);
        QCOMPARE(back.pages, 2);
        // 80 mm is 80 * 72 / 25.4 = 226.8 points and 200 mm is 566.9. The tolerance of one point,
        // about 0.35 mm, leaves room for rounding but not for another paper size.
        QVERIFY2(qAbs(back.firstPagePoints.width() - 80 * 72 / 25.4) < 1,
                 qPrintable(QString::number(back.firstPagePoints.width())));
        QVERIFY(qAbs(back.firstPagePoints.height() - 200 * 72 / 25.4) < 1);
    }

    void shareSavesACopyUnderTheGivenName() {
        QString suggested;
        QStringList extensions;
        const QString target = m_dir.filePath("copie");
        setFileDialogStandIn([&](FileDialogMode mode, const QString&, const QString& s, const QStringList& e) {
            suggested = s;
            extensions = e;
            // An empty path counts as a cancelled dialog, so a service that asked in any other
            // mode would save nothing and fail the checks below.
            return mode == FileDialogMode::Save ? target : QString();
        });
        const QByteArray pdf = makePdf(1);
        const MethodResult r = call("sharePdf", QCborMap{{"bytes", pdf}, {"name", "../../etc/document.pdf"}});
        QVERIFY2(r.ok(), qPrintable(r.message));
        QCOMPARE(suggested, QString("document.pdf")); // only the name is proposed
        QCOMPARE(extensions, QStringList{"pdf"});
        // The chosen path, "copie", has no extension; the service adds ".pdf" and returns the path
        // it really wrote.
        QCOMPARE(r.value.toString(), target + ".pdf");
        QFile f(target + ".pdf");
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The saved copy is the document byte for byte, not one rendered again.
        QCOMPARE(f.readAll(), pdf);
    }

    void cancelledShareSavesNothing() {
        setFileDialogStandIn(
            [](FileDialogMode, const QString&, const QString&, const QStringList&) { return QString(); });
        const MethodResult r = call("sharePdf", QCborMap{{"bytes", makePdf(1)}, {"name", "document.pdf"}});
        QVERIFY2(r.ok(), qPrintable(r.message));
        // As with the printer chooser, cancelling gives success with a null value.
        QVERIFY(r.value.isNull());
    }

private:
    // Sends one call to the printing channel and runs the event loop until the reply arrives.
    // After 20000 ms it gives up with the code "test-timeout", which no test expects, so a missing
    // answer shows up as a failure.
    MethodResult call(const QString& method, const QCborValue& args = {}) {
        std::optional<MethodResult> result;
        MethodChannel(m_registry.pipe.appEnd(), names::kPrinting)
            .invokeMethod(method, args, [&](const MethodResult& r) { result = r; });
        if (!QTest::qWaitFor([&] { return result.has_value(); }, 20000))
            return MethodResult::error("test-timeout", "no answer");
        return *result;
    }

    TestPluginRegistry m_registry;
    QTemporaryDir m_dir;
};

QTEST_MAIN(TestPrintingService)
#include "tst_printing_service.moc"
