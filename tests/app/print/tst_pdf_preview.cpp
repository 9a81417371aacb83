#include "app_harness.h"
#include "core/platform/platform.h"
#include "core/platform/printing.h"
#include "screens/product/view_products_pdf.h"
#include "services/file_dialogs.h"
#include "services/printing.h"
#include "shell/frame/navigator.h"
#include "shell/print/pdf_preview.h"

#include <QBuffer>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QtPrintSupport/QPrinter>
#include <memory>
#include <qcoro/qcorotimer.h>
#include <tindrel/channels/channel_names.h>

using namespace tindrel;
using namespace tindrel::shell;
using tindrel::host::FileDialogMode;

namespace {

// The writer starts with a page already open, so newPage() runs just between pages: pdfOf(3) calls
// it twice. The cases use the page count to tell one document from another.
QByteArray pdfOf(int pages) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    QPainter painter(&writer);
    for (int i = 0; i < pages; ++i) {
        if (i > 0)
            writer.newPage();
        painter.drawText(QPointF(300, 300), QStringLiteral("Page %1").arg(i + 1));
    }
    // Ending the painter writes the closing tables of the PDF; a buffer read before that would
    // hold a truncated file.
    painter.end();
    return buffer.data();
}

// QCoro tasks start eagerly, so this one has run to its end by the time the caller receives it.
QCoro::Task<QByteArray> ready(QByteArray bytes) {
    co_return bytes;
}

// Both parameters are taken by value because the coroutine must own them across the 150 ms pause,
// when the caller's temporaries are gone. The flag is shared with the test, which can then see
// that the slow task has ended even if the preview ignores its bytes.
QCoro::Task<QByteArray> later(QByteArray bytes, std::shared_ptr<bool> done) {
    co_await QCoro::sleepFor(std::chrono::milliseconds(150));
    *done = true;
    co_return bytes;
}

// The co_return is never reached, but it makes this function a coroutine: the exception is kept in
// the task and comes out where the task is awaited. Without it the throw would leave the plain
// call itself.
QCoro::Task<QByteArray> failing(QString text) {
    throw std::runtime_error(text.toStdString());
    co_return QByteArray();
}

// A count of 0 gives an empty list. Stock and prices are text in the model, which lets a case pass
// a decimal such as 12.5.
QList<ProductModel> products(int count, const QString& purchasePrice = QStringLiteral("300")) {
    QList<ProductModel> list;
    for (int i = 1; i <= count; ++i) {
        ProductModel p;
        p.productName = QStringLiteral("Produit %1").arg(i);
        p.productCategory = QStringLiteral("Divers");
        p.productStock = QStringLiteral("2");
        p.productSalePrice = QStringLiteral("500");
        p.productPurchasePrice = purchasePrice;
        list.append(p);
    }
    return list;
}

PersonalInformationModel shop() {
    PersonalInformationModel profile;
    profile.companyName = QStringLiteral("Boutique Awa");
    return profile;
}

// True once the state has left Building, whether for Ready or Failed, so callers check which one
// they got. The wait runs the event loop, which pending tasks need to make progress, and gives up
// with false after 10 seconds.
bool waitSettled(PdfPreview* preview) {
    return QTest::qWaitFor([preview] { return preview->state() != PdfPreview::State::Building; }, 10000);
}

} // namespace

// The PDF preview and the product list screen, with the real printing service
// answering on the channel (its dialogs answered by the test) and no printer.
class TestPdfPreview : public QObject {
    Q_OBJECT
private slots:
    void startingPageFormat_data() {
        QTest::addColumn<QLocale::Territory>("territory");
        QTest::addColumn<QString>("format");
        QTest::newRow("no region named") << QLocale::AnyTerritory << "A4";
        QTest::newRow("France") << QLocale::France << "A4";
        QTest::newRow("Senegal") << QLocale::Senegal << "A4";
        QTest::newRow("United States") << QLocale::UnitedStates << "Letter";
        QTest::newRow("Canada") << QLocale::Canada << "Letter";
        QTest::newRow("Mexico") << QLocale::Mexico << "Letter";
    }
    void startingPageFormat() {
        QFETCH(QLocale::Territory, territory);
        QFETCH(QString, format);
        QCOMPARE(defaultPreviewFormatName(territory), format);
    }

    // Qt Test runs this once before the cases; a failed check here keeps them all from running.
    void initTestCase() {
        QVERIFY2(m_app.start(), qPrintable(m_app.errorString()));
        QVERIFY(m_dir.isValid());
    }

    void cleanup() {
        host::setFileDialogStandIn({});
        host::setPrintDialogStandIn({});
        host::setPrinterChooserStandIn({});
    }

    void productListShowsItsPages_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("pages");
        QTest::newRow("31 products") << 31 << 3;
        QTest::newRow("15 products") << 15 << 1;
        // An empty list must settle as Ready with 0 pages, not as Failed.
        QTest::newRow("no product") << 0 << 0;
    }

    void productListShowsItsPages() {
        QFETCH(int, count);
        QFETCH(int, pages);
        ViewProductsPDF screen(products(count), shop());
        QCOMPARE(screen.title(), QString("Produits"));
        QCOMPARE(screen.closeButton()->text(), QString("Fermer"));
        QVERIFY(waitSettled(screen.preview()));
        QCOMPARE(screen.preview()->state(), PdfPreview::State::Ready);
        QCOMPARE(screen.preview()->pageCount(), pages);
        // The document and the system's capabilities are waited for separately; the buttons depend
        // on both, so they are read last.
        QVERIFY(QTest::qWaitFor([&] { return screen.preview()->capabilitiesKnown(); }, 5000));
        // Nothing to print or share in a document without pages.
        QCOMPARE(screen.preview()->printButton()->isEnabled(), pages > 0);
        QCOMPARE(screen.preview()->shareButton()->isEnabled(), pages > 0);
    }

    void fermerClosesThePage() {
        Navigator navigator([](const QString&, const QVariant&) { return new QWidget; });
        // With animation off, the depth can be compared right after the click without waiting for
        // a transition.
        navigator.setAnimated(false);
        navigator.pushNamed("/");
        auto* screen = new ViewProductsPDF(products(2), shop());
        navigator.pushPage(screen);
        QCOMPARE(navigator.depth(), 2);
        QTest::mouseClick(screen->closeButton(), Qt::LeftButton);
        QCOMPARE(navigator.depth(), 1);
    }

    // All three products get the purchase price 12.5 here, and the document must come out with at
    // least one page and no error text.
    void decimalPricesStillGiveTheDocument() {
        // One product priced with decimals no longer fails the whole list.
        ViewProductsPDF screen(products(3, "12.5"), shop());
        QVERIFY(waitSettled(screen.preview()));
        QCOMPARE(screen.preview()->state(), PdfPreview::State::Ready);
        QVERIFY(screen.preview()->errorText().isEmpty());
        QVERIFY(screen.preview()->pageCount() > 0);
        QVERIFY(screen.closeButton()->isEnabled());
    }

    void sourceFailureTextIsShown() {
        // The text given to the exception must reach the label unchanged. Plain text format keeps
        // a character such as < in a message from being read as markup.
        PdfPreview preview([](QPageLayout) { return failing(QStringLiteral("Logo introuvable.")); });
        QVERIFY(waitSettled(&preview));
        QCOMPARE(preview.state(), PdfPreview::State::Failed);
        QCOMPARE(preview.errorText(), QString("Logo introuvable."));
        auto* label = preview.findChild<QLabel*>("pdfError");
        QVERIFY(label);
        QCOMPARE(label->text(), QString("Logo introuvable."));
        QCOMPARE(label->textFormat(), Qt::PlainText);
    }

    void formatOrOrientationChangeRebuilds_data() {
        QTest::addColumn<bool>("changeFormat");
        QTest::newRow("page format") << true;
        QTest::newRow("orientation") << false;
    }

    void formatOrOrientationChangeRebuilds() {
        QFETCH(bool, changeFormat);
        // The source keeps its own copy of the pointer, so the test sees each layout the preview
        // asks for. The page count follows the number of requests: the first document has 1 page,
        // the second has 2.
        auto asked = std::make_shared<QList<QPageLayout>>();
        PdfPreview preview([asked](QPageLayout layout) {
            asked->append(layout);
            return ready(pdfOf(asked->size()));
        });
        QVERIFY(waitSettled(&preview));
        QCOMPARE(asked->size(), 1);
        QCOMPARE(preview.pageCount(), 1);
        // The starting format depends on the machine's region, so the test reads it and switches
        // to the other one rather than assuming A4.
        const QString first = preview.pageFormatName();
        QVERIFY(first == "A4" || first == "Letter");
        const QString other = first == "A4" ? QStringLiteral("Letter") : QStringLiteral("A4");
        if (changeFormat)
            preview.formatBox()->setCurrentText(other);
        else
            preview.orientationBox()->setCurrentText("Paysage");
        // This wait returns at once if the state is not Building, so the checks below also require
        // that the change of selection has already begun the rebuild.
        QVERIFY(waitSettled(&preview));
        QCOMPARE(asked->size(), 2);
        QCOMPARE(preview.pageCount(), 2); // the new document is the one shown
        const QPageLayout last = asked->last();
        // Starting from A4, the format row expects Letter in portrait and the orientation row
        // expects A4 in landscape: changing one setting must leave the other alone.
        const QPageSize::PageSizeId expected =
            (changeFormat ? other : first) == "A4" ? QPageSize::A4 : QPageSize::Letter;
        QCOMPARE(last.pageSize().id(), expected);
        QCOMPARE(last.orientation(), changeFormat ? QPageLayout::Portrait : QPageLayout::Landscape);
    }

    // A slow first document arriving after the reader changed the format is dropped.
    void onlyTheLatestDocumentIsShown() {
        // The first request gets a 1-page document after 150 ms, later ones a 2-page document at
        // once. A page count of 1 at the end would mean that the stale answer had replaced the
        // newer one.
        auto slowDone = std::make_shared<bool>(false);
        auto calls = std::make_shared<int>(0);
        PdfPreview preview(
            [calls, slowDone](QPageLayout) { return ++*calls == 1 ? later(pdfOf(1), slowDone) : ready(pdfOf(2)); });
        preview.setOrientation(QPageLayout::Landscape);
        QVERIFY(waitSettled(&preview));
        QCOMPARE(preview.pageCount(), 2);
        // The slow task must really have ended before the final checks, or they would pass without
        // testing anything. Processing events then runs whatever its arrival has queued.
        QVERIFY(QTest::qWaitFor([&] { return *slowDone; }, 5000));
        QCoreApplication::processEvents();
        QCOMPARE(preview.state(), PdfPreview::State::Ready);
        QCOMPARE(preview.pageCount(), 2);
    }

    void pageFormatsAreTheNamedOnes() {
        const QList<PreviewPageFormat> formats = previewPageFormats();
        QCOMPARE(formats.size(), 2);
        QCOMPARE(formats[0].name, QString("A4"));
        QCOMPARE(formats[0].layout.fullRect(QPageLayout::Point).size(), QSizeF(595, 842)); // whole points
        // 20 mm is 20 / 25.4 * 72 = 56.69 points, a rounded figure, hence the tolerance. The
        // Letter margin is exactly one inch, 72 points, and is compared directly.
        QVERIFY(qAbs(formats[0].layout.margins(QPageLayout::Point).left() - 56.69) < 0.01);
        QCOMPARE(formats[1].name, QString("Letter"));
        QCOMPARE(formats[1].layout.fullRect(QPageLayout::Point).size(), QSizeF(612, 792));
        QCOMPARE(formats[1].layout.margins(QPageLayout::Point).left(), 72.0);
    }

    void actionsFollowWhatTheSystemCanDo_data() {
        QTest::addColumn<bool>("canPrint");
        QTest::addColumn<bool>("canShare");
        QTest::newRow("cannot print") << false << true;
        QTest::newRow("cannot share") << true << false;
    }

    void actionsFollowWhatTheSystemCanDo() {
        QFETCH(bool, canPrint);
        QFETCH(bool, canShare);
        // A stand-in printing service on its own channel pipe.
        channels::ChannelPipe pipe;
        channels::MethodChannel(pipe.hostEnd(), channels::names::kPrinting)
            .setMethodCallHandler([&](const channels::MethodCall&, channels::ResultSink result) {
                // The same two flags answer whatever method is called, since the preview is
                // expected to ask for nothing else here.
                result.success(QCborMap{{"canPrint", canPrint}, {"canShare", canShare}});
            });
        channels::BinaryMessenger* real = Platform::messenger();
        Platform::setMessenger(pipe.appEnd());
        {
            PdfPreview preview([](QPageLayout) { return ready(pdfOf(1)); });
            QVERIFY(QTest::qWaitFor([&] { return preview.capabilitiesKnown(); }, 5000));
            // The preview is never shown, so isVisible() would be false for both buttons;
            // isHidden() tells whether a button was hidden explicitly.
            QCOMPARE(!preview.printButton()->isHidden(), canPrint);
            QCOMPARE(!preview.shareButton()->isHidden(), canShare);
        }
        Platform::setMessenger(real);
    }

    void printOpensTheDialogWithTheShownDocument() {
        const QString out = m_dir.filePath("printed.pdf");
        QString jobName;
        // Sends the job to a PDF file, so no printer is needed, and returns true as if the user
        // had accepted the dialog.
        host::setPrintDialogStandIn([&](QPrinter& printer) {
            jobName = printer.docName();
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(out);
            return true;
        });
        ViewProductsPDF screen(products(31), shop());
        QVERIFY(waitSettled(screen.preview()));
        QVERIFY(QTest::qWaitFor([&] { return screen.preview()->capabilitiesKnown(); }, 5000));
        QVERIFY(!screen.preview()->printButton()->isHidden()); // the real service can always print
        QTest::mouseClick(screen.preview()->printButton(), Qt::LeftButton);
        // The file can exist while it is still being written, so the wait also asks for the button
        // to be enabled again.
        QVERIFY(
            QTest::qWaitFor([&] { return QFile::exists(out) && screen.preview()->printButton()->isEnabled(); }, 20000));
        QCOMPARE(jobName, QString("Document"));
    }

    void shareSavesDocumentPdf() {
        QString suggested;
        const QString target = m_dir.filePath("liste.pdf");
        // Returning a path plays the user's choice of file; the name proposed by the service is
        // kept for the check below.
        host::setFileDialogStandIn([&](FileDialogMode, const QString&, const QString& s, const QStringList&) {
            suggested = s;
            return target;
        });
        ViewProductsPDF screen(products(4), shop());
        QVERIFY(waitSettled(screen.preview()));
        QVERIFY(QTest::qWaitFor([&] { return screen.preview()->capabilitiesKnown(); }, 5000));
        QTest::mouseClick(screen.preview()->shareButton(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return QFile::exists(target) && screen.preview()->shareButton()->isEnabled(); },
                                10000));
        QCOMPARE(suggested, QString("document.pdf"));
        QFile f(target);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), screen.preview()->documentBytes());
    }

    // The typed client against the real service, where no printer is installed
    // in the test machine (or one is: the answers keep their shape either way).
    void clientListsPrinters() {
        const QList<PrinterDescriptor> printers = awaitTask(Printing::listPrinters());
        // With no printer installed this loop checks nothing, yet both flags below must still be
        // true.
        for (const PrinterDescriptor& p : printers)
            QVERIFY(!p.url.isEmpty());
        const PrintingInfo info = awaitTask(Printing::info());
        QVERIFY(info.canPrint);
        QVERIFY(info.canShare);
    }

    void clientDirectPrintToAnUnknownPrinterThrows() {
        PrinterDescriptor ghost;
        ghost.url = QStringLiteral("no-such-printer-xyz");
        ghost.name = QStringLiteral("Fantôme");
        // A job that goes through reaches QFAIL. An exception of another type is not caught here
        // and fails the case as well.
        try {
            awaitTask(Printing::directPrint(ghost, pdfOf(1)));
            QFAIL("a job for an unknown printer was accepted");
        } catch (const PlatformError& e) {
            QCOMPARE(e.code(), QString("unknown-printer"));
            QCOMPARE(e.message(), QString("Cette imprimante est introuvable."));
        }
    }

    void clientDismissedChooserGivesNone() {
        // An index of -1 stands for a dismissed chooser, which the client must turn into an empty
        // result rather than an error.
        host::setPrinterChooserStandIn([](const QStringList&) { return -1; });
        QVERIFY(!awaitTask(Printing::pickPrinter()));
    }

private:
    AppHarness m_app;
    // Removed with its contents when the test object is destroyed; the print and share cases write
    // under different names in it.
    QTemporaryDir m_dir;
};

QTEST_MAIN(TestPdfPreview)
#include "tst_pdf_preview.moc"
