#include "app_harness.h"
#include "screens/invoice_preview/view_invoice_pdf.h"
#include "services/file_dialogs.h"
#include "services/printing.h"
#include "shell/frame/navigator.h"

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

using namespace tindrel;
using namespace tindrel::shell;
using tindrel::host::FileDialogMode;

namespace {

// An A4 document of `pages` pages, as the document generators give.
QByteArray a4Pdf(int pages) {
    // The PDF is built in memory: the writer sends its output to the buffer, which must be open
    // for writing before painting starts.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    QPainter painter(&writer);
    for (int i = 0; i < pages; ++i) {
        // A new writer already has its first page, so a break is added before the second page and
        // later ones: 2 pages need one break.
        if (i > 0)
            writer.newPage();
        painter.drawText(QPointF(300, 300), QStringLiteral("Page %1").arg(i + 1));
    }
    // Ending the painter finishes the PDF. Reading the buffer before this would give an incomplete
    // document.
    painter.end();
    return buffer.data();
}

// Makes a generator for any record type that fails with the given text. The unreached co_return
// turns the lambda into a coroutine, so the exception travels in the task and reaches whoever
// awaits it, as a failure in a real generator would.
template <typename Record> InvoiceDocumentGenerator<Record> failingWith(QString text) {
    return [text](Record, PersonalInformationModel) -> QCoro::Task<QByteArray> {
        throw std::runtime_error(text.toStdString());
        co_return QByteArray();
    };
}

PersonalInformationModel shop() {
    PersonalInformationModel profile;
    profile.companyName = QStringLiteral("Boutique Awa");
    return profile;
}

SaleTransactionModel sale() {
    SaleTransactionModel s;
    s.invoiceNumber = QStringLiteral("17");
    return s;
}

PurchaseTransactionModel purchase() {
    PurchaseTransactionModel p;
    p.invoiceNumber = QStringLiteral("P-9");
    return p;
}

PurchaseArticleTransactionModel articlePurchase() {
    PurchaseArticleTransactionModel p;
    p.invoiceNumber = QStringLiteral("A-3");
    return p;
}

DueTransactionModel due() {
    DueTransactionModel d;
    d.invoiceNumber = QStringLiteral("D-4");
    return d;
}

QString numberOf(const SaleTransactionModel& r) {
    return r.invoiceNumber.value_or(QString());
}
QString numberOf(const PurchaseTransactionModel& r) {
    return r.invoiceNumber.value_or(QString());
}
QString numberOf(const PurchaseArticleTransactionModel& r) {
    return r.invoiceNumber.value_or(QString());
}
// This record holds its number as a plain string where the other three have an optional. The
// overloads hide that difference from the generic recorder in screen().
QString numberOf(const DueTransactionModel& r) {
    return r.invoiceNumber;
}

// Builds one of the four screens with a generator that records what it was given.
PdfPreviewPage* screen(int kind, std::shared_ptr<QStringList> asked, int pages) {
    auto record = [asked, pages](auto r, PersonalInformationModel profile) -> QCoro::Task<QByteArray> {
        asked->append(numberOf(r) + "/" + profile.companyName);
        co_return a4Pdf(pages);
    };
    switch (kind) {
    case 0:
        return new ViewSalePDF(sale(), shop(),
                               [record](SaleTransactionModel r, PersonalInformationModel p) { return record(r, p); });
    case 1:
        return new ViewPurchasePDF(
            purchase(), shop(),
            [record](PurchaseTransactionModel r, PersonalInformationModel p) { return record(r, p); });
    case 2:
        return new ViewPurchaseArticlePDF(
            articlePurchase(), shop(),
            [record](PurchaseArticleTransactionModel r, PersonalInformationModel p) { return record(r, p); });
    default:
        return new ViewDuePDF(due(), shop(),
                              [record](DueTransactionModel r, PersonalInformationModel p) { return record(r, p); });
    }
}

// Same kinds as screen(), so that a row of addKinds() means the same record in each builder.
PdfPreviewPage* failingScreen(int kind, const QString& text) {
    switch (kind) {
    case 0:
        return new ViewSalePDF(sale(), shop(), failingWith<SaleTransactionModel>(text));
    case 1:
        return new ViewPurchasePDF(purchase(), shop(), failingWith<PurchaseTransactionModel>(text));
    case 2:
        return new ViewPurchaseArticlePDF(articlePurchase(), shop(),
                                          failingWith<PurchaseArticleTransactionModel>(text));
    default:
        return new ViewDuePDF(due(), shop(), failingWith<DueTransactionModel>(text));
    }
}

// The screen with no generator handed in (the documents' code not loaded).
PdfPreviewPage* unsetScreen(int kind) {
    switch (kind) {
    case 0:
        return new ViewSalePDF(sale(), shop());
    case 1:
        return new ViewPurchasePDF(purchase(), shop());
    case 2:
        return new ViewPurchaseArticlePDF(articlePurchase(), shop());
    default:
        return new ViewDuePDF(due(), shop());
    }
}

// Settled means Ready or Failed, so callers still compare the state themselves. The result is
// false if the preview is still building after 10 seconds.
bool waitSettled(PdfPreview* preview) {
    return QTest::qWaitFor([preview] { return preview->state() != PdfPreview::State::Building; }, 10000);
}

// Each kind must match the switch cases of the builders, and each number the invoiceNumber of the
// record made for that kind.
void addKinds() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("number");
    QTest::newRow("sale") << 0 << "17";
    QTest::newRow("purchase") << 1 << "P-9";
    QTest::newRow("article purchase") << 2 << "A-3";
    QTest::newRow("due") << 3 << "D-4";
}

} // namespace

// The four invoice previews: the document their generator makes for the record,
// whatever format or orientation is picked; the error view when the generator
// fails or is missing; print, share and "Fermer", with the real printing service.
class TestInvoicePreviews : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY2(m_app.start(), qPrintable(m_app.errorString()));
        QVERIFY(m_dir.isValid());
        // Comes after start(), which installs the real documents. Emptied any earlier, they would
        // be filled again and the tests for a missing generator would find one.
        setInvoiceDocuments({});
    }

    void cleanup() {
        host::setFileDialogStandIn({});
        host::setPrintDialogStandIn({});
    }

    void showsTheGeneratorsDocument_data() { addKinds(); }

    // Follows one page through three builds: the first, one after a new format and one after a new
    // orientation. Each is awaited before the next change, so the recorder must end with the same
    // entry three times.
    void showsTheGeneratorsDocument() {
        QFETCH(int, kind);
        QFETCH(QString, number);
        auto asked = std::make_shared<QStringList>();
        std::unique_ptr<PdfPreviewPage> page(screen(kind, asked, 2));
        QCOMPARE(page->title(), QString("FACTURE"));
        QCOMPARE(page->closeButton()->text(), QString("Fermer"));
        QVERIFY(waitSettled(page->preview()));
        QCOMPARE(page->preview()->state(), PdfPreview::State::Ready);
        QCOMPARE(page->preview()->pageCount(), 2);
        QCOMPARE(*asked, QStringList{number + "/Boutique Awa"});
        // Another format or orientation asks again for the same record's document.
        page->preview()->setPageFormat(page->preview()->pageFormatName() == "A4" ? "Letter" : "A4");
        QVERIFY(waitSettled(page->preview()));
        page->preview()->setOrientation(QPageLayout::Landscape);
        QVERIFY(waitSettled(page->preview()));
        QCOMPARE(*asked, QStringList(3, number + "/Boutique Awa"));
        QCOMPARE(page->preview()->state(), PdfPreview::State::Ready);
    }

    void failingGeneratorShowsItsText_data() { addKinds(); }

    // The text of the exception must reach the error label unchanged. With no document there is
    // nothing to print or share, so those buttons are disabled, while closing stays possible.
    void failingGeneratorShowsItsText() {
        QFETCH(int, kind);
        const QString text = QString::fromUtf8("Le logo de la boutique est illisible.");
        std::unique_ptr<PdfPreviewPage> page(failingScreen(kind, text));
        QVERIFY(waitSettled(page->preview()));
        QCOMPARE(page->preview()->state(), PdfPreview::State::Failed);
        auto* label = page->preview()->findChild<QLabel*>("pdfError");
        QVERIFY(label);
        QCOMPARE(label->text(), text);
        QVERIFY(!page->preview()->printButton()->isEnabled());
        QVERIFY(!page->preview()->shareButton()->isEnabled());
        QVERIFY(page->closeButton()->isEnabled());
    }

    void missingGeneratorShowsAFrenchError_data() { addKinds(); }

    // These pages get no generator and the installed documents are empty, so the preview has to
    // fail with its own message and not wait for a document.
    void missingGeneratorShowsAFrenchError() {
        QFETCH(int, kind);
        std::unique_ptr<PdfPreviewPage> page(unsetScreen(kind));
        QVERIFY(waitSettled(page->preview()));
        QCOMPARE(page->preview()->state(), PdfPreview::State::Failed);
        QCOMPARE(page->preview()->errorText(), QString::fromUtf8("Ce document n'est pas disponible."));
    }

    // A page built without a generator takes the one installed through setInvoiceDocuments(),
    // which therefore has to be set before the page is made.
    void handedInGeneratorIsUsedByDefault() {
        auto asked = std::make_shared<QStringList>();
        InvoiceDocuments documents;
        documents.dueDocument = [asked](DueTransactionModel d, PersonalInformationModel) -> QCoro::Task<QByteArray> {
            asked->append(d.invoiceNumber);
            co_return a4Pdf(1);
        };
        setInvoiceDocuments(documents);
        ViewDuePDF page(due(), shop());
        QVERIFY(waitSettled(page.preview()));
        // Emptied before the comparisons, because a failed QCOMPARE returns from the function at
        // once.
        setInvoiceDocuments({});
        QCOMPARE(page.preview()->state(), PdfPreview::State::Ready);
        QCOMPARE(*asked, QStringList{"D-4"});
    }

    // The stack goes from the opening page to the invoice and then the preview, depth 3. Depth 2
    // after the click means that just the preview was closed.
    void fermerClosesThePreviewOnly() {
        Navigator navigator([](const QString&, const QVariant&) { return new QWidget; });
        navigator.setAnimated(false);
        navigator.pushNamed("/");
        navigator.pushPage(new QWidget); // the invoice
        auto* page = screen(0, std::make_shared<QStringList>(), 1);
        navigator.pushPage(page);
        QTest::mouseClick(page->closeButton(), Qt::LeftButton);
        QCOMPARE(navigator.depth(), 2);
    }

    void printAndShareTheShownDocument() {
        const QString printed = m_dir.filePath("printed.pdf");
        const QString shared = m_dir.filePath("shared.pdf");
        QString jobName;
        QString suggested;
        host::setPrintDialogStandIn([&](QPrinter& printer) {
            jobName = printer.docName();
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(printed);
            return true;
        });
        host::setFileDialogStandIn([&](FileDialogMode, const QString&, const QString& s, const QStringList&) {
            suggested = s;
            return shared;
        });
        std::unique_ptr<PdfPreviewPage> page(screen(3, std::make_shared<QStringList>(), 1));
        PdfPreview* preview = page->preview();
        QVERIFY(waitSettled(preview));
        // The preview learns what it can do some time after it is built, so the buttons are
        // clicked once that is known.
        QVERIFY(QTest::qWaitFor([&] { return preview->capabilitiesKnown(); }, 5000));
        QTest::mouseClick(preview->printButton(), Qt::LeftButton);
        // A file can exist before it is fully written. The button being enabled again marks the
        // end of the job, so both conditions are awaited, here and for sharing.
        QVERIFY(QTest::qWaitFor([&] { return QFile::exists(printed) && preview->printButton()->isEnabled(); }, 20000));
        // The job name and the suggested file name are fixed texts: the number D-4 of the record
        // appears in neither.
        QCOMPARE(jobName, QString("Document"));
        QTest::mouseClick(preview->shareButton(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return QFile::exists(shared) && preview->shareButton()->isEnabled(); }, 10000));
        QCOMPARE(suggested, QString("document.pdf"));
        QFile f(shared);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The shared file must hold the very bytes of the document on show, not a new rendering of
        // it.
        QCOMPARE(f.readAll(), preview->documentBytes());
    }

private:
    AppHarness m_app;
    // Removed with its contents when the test object is destroyed; initTestCase() checks that it
    // could be created.
    QTemporaryDir m_dir;
};

QTEST_MAIN(TestInvoicePreviews)
#include "tst_invoice_previews.moc"
