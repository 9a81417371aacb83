#include "app_harness.h"
#include "core/platform/printer_detection.h"
#include "core/platform/printing.h"
#include "cups_fixture.h"
#include "documents/invoice_documents.h"
#include "services/printing.h"

#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QTest>
#include <QUuid>
#include <cups/cups.h> // linked through the host library

using namespace tindrel;

namespace {

// Detection has to tell the two queues apart by model name alone, so the receipt model must be one
// it recognises and the office model one it does not.
const QString kReceiptQueue = QStringLiteral("caisse");
const QString kReceiptModel = QStringLiteral("POS-80C Thermal Receipt (PDF)");
const QString kOfficeQueue = QStringLiteral("bureau");
const QString kOfficeModel = QStringLiteral("Generic CUPS-PDF Printer (w/ options)");

// A small 80 x 200 mm ticket carrying `token`, so that its copy can be told
// apart. Its text is in the standard Helvetica, not embedded, so that it stays
// text through the print server's filters and can be read back.
QByteArray ticket(const QString& token) {
    // The token goes into a PDF string as it is, so it must hold no parenthesis or backslash; the
    // callers pass letters, digits and hyphens.
    const QByteArray content =
        "BT /F1 7 Tf 20 520 Td (Merci pour votre confiance!) Tj 0 -20 Td (" + token.toLatin1() + ") Tj ET";
    const QList<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 226.77 566.93] /Resources << /Font << /F1 4 0 R >> >> "
        "/Contents 5 0 R >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
    };
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    // The cross-reference table needs the byte position at which each object starts, so the size
    // is noted before the object is appended. The header takes 9 bytes, which puts object 1 at
    // offset 9.
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects.at(i) + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // Entry 0 is the mandatory free entry, so five objects make a table of 6. Each entry must be
    // exactly 20 bytes long, hence the ten-digit padding and the space before the newline.
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    // The size repeats the entry count of the table, and startxref gives the byte offset of the
    // table itself, which is where a reader begins.
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// The titles of the jobs the queue has seen, oldest first.
QStringList jobTitles(const QString& queue) {
    cups_job_t* jobs = nullptr;
    // The 0 asks for the jobs of all users, and the last argument includes finished ones, so a job
    // that has already printed still counts. On failure the count is -1, the loop does not run and
    // the list is empty.
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.toUtf8().constData(), 0, CUPS_WHICHJOBS_ALL);
    QStringList titles;
    for (int i = 0; i < count; ++i)
        titles << QString::fromUtf8(jobs[i].title);
    cupsFreeJobs(count, jobs);
    return titles;
}

} // namespace

// Tickets through a real print server: a cupsd of the test's own with two
// cups-pdf queues, one of which a receipt printer by its model name.
class TestTicketPrinting : public QObject {
    Q_OBJECT

private slots:
    // The order matters: the server must run before queues can be added, and CUPS_SERVER must be
    // set before the harness starts, so that its calls go to this server. A skip here skips the
    // whole class.
    void initTestCase() {
        QString why;
        if (!m_cups.start(&why))
            QSKIP(qPrintable(QStringLiteral("no print server of our own: %1").arg(why)));
        // Every print-server call of this process (the service's, the test's) goes to it.
        qputenv("CUPS_SERVER", m_cups.socketPath().toUtf8());
        // addQueue() must give back an empty string; comparing it, rather than testing it, puts
        // any other text into the failure message.
        QCOMPARE(m_cups.addQueue(kOfficeQueue, kOfficeModel), QString());
        QCOMPARE(m_cups.addQueue(kReceiptQueue, kReceiptModel), QString());
        QVERIFY2(m_harness.start(), qPrintable(m_harness.errorString()));
    }

    void cleanupTestCase() { m_cups.stop(); }

    // Reopens the receipt queue after the case that closes it, even if that case stopped early.
    // The result goes unchecked: after the last case the queue no longer exists.
    void cleanup() {
        host::setPrinterChooserStandIn({});
        m_cups.setAccepting(kReceiptQueue, true);
    }

    void printersCarryTheirModelName() {
        const QList<PrinterDescriptor> printers = awaitTask(Printing::listPrinters());
        QStringList seen;
        for (const PrinterDescriptor& p : printers)
            seen << p.url + QLatin1Char('=') + p.model.value_or(QString());
        QVERIFY2(seen.contains(kReceiptQueue + QLatin1Char('=') + kReceiptModel), qPrintable(seen.join(", ")));
        QVERIFY2(seen.contains(kOfficeQueue + QLatin1Char('=') + kOfficeModel), qPrintable(seen.join(", ")));
    }

    // Detection finds the receipt queue, and the ticket lands in the PDF cups-pdf writes.
    void ticketReachesTheReceiptPrinter() {
        ReceiptPrinterDetection detection;
        awaitTask(detection.loadPrinters());
        QVERIFY(detection.printer().has_value());
        QCOMPARE(detection.printer()->url, kReceiptQueue);

        // Twelve random hexadecimal digits make the token unique, so the PDF found below can only
        // come from this job and not from an earlier one.
        const QString token = QStringLiteral("TICKET-%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
        // Taken before the job is sent, so that a PDF written quickly is not missed by the search
        // below, which may wait up to two minutes.
        const QDateTime since = QDateTime::currentDateTime();
        const TicketOutcome outcome = awaitTask(Printing::printTicket(detection.printer(), ticket(token)));
        QVERIFY2(!outcome.failed(), qPrintable(outcome.error));
        QVERIFY(outcome.kind == TicketOutcome::Kind::Handed);
        QCOMPARE(jobTitles(kReceiptQueue).value(jobTitles(kReceiptQueue).size() - 1), QStringLiteral("Document"));

        const QString written = m_cups.waitForPdf(since, token, 120000);
        QVERIFY2(!written.isEmpty(), qPrintable(QStringLiteral("no PDF from cups-pdf in %1; server log: %2")
                                                    .arg(m_cups.outputFolders().join(", "), m_cups.errorLogTail())));
        QVERIFY(CupsFixture::textOf(written).contains(QStringLiteral("Merci pour votre confiance!")));
    }

    // A real sale ticket through the receipt queue: cups-pdf writes it on
    // 80 x 200 mm paper (not the queue's A4), and the ticket reads back with
    // each figure under its own label. The print server's filters turn the
    // ticket's embedded font into shapes, so its text is read from the job's
    // own document.
    void saleTicketKeepsItsPaperAndFigures() {
        // The figures add up: 2 x 1500 + 5 x 2646.1 = 16230.5, less the discount of 230.5, plus
        // 3200 and 500, gives 19700. Paying 20000 then leaves 300 to return. Change one and the
        // rows expected below must follow.
        PersonalInformationModel shop;
        shop.companyName = QStringLiteral("Boutique Ebene");
        AddToCartModel riz;
        riz.productName = QStringLiteral("Riz");
        riz.subTotal = jsonString(QStringLiteral("1500"));
        riz.quantity = 2;
        AddToCartModel huile;
        huile.productName = QStringLiteral("Huile");
        huile.subTotal = jsonString(QStringLiteral("2646.1"));
        huile.quantity = 5;
        SaleTransactionModel sale;
        sale.customerName = QStringLiteral("Awa");
        sale.purchaseDate = QStringLiteral("2026-12-16 14:03:00.000");
        sale.productList = QList<AddToCartModel>{riz, huile};
        sale.discountAmount = 230.5;
        sale.vat = 3200;
        sale.serviceCharge = 500;
        sale.totalAmount = 19700;
        sale.amountReceipt = 20000;
        sale.returnAmount = 300;
        sale.dueAmount = 0;
        const PdfResult ticketPdf = saleTicket(sale, shop);
        QVERIFY2(ticketPdf.ok(), qPrintable(ticketPdf.error));

        // The queue name in url is all this case fills in; name and model stay at their defaults.
        PrinterDescriptor printer;
        printer.url = kReceiptQueue;
        const QDateTime since = QDateTime::currentDateTime();
        const TicketOutcome outcome = awaitTask(Printing::printTicket(printer, ticketPdf.bytes));
        QVERIFY2(!outcome.failed(), qPrintable(outcome.error));
        // The text of this PDF has become shapes, so no token can be looked up in it; the next
        // file written after the start time is taken instead. This works as long as no other job
        // is under way.
        const QString written = m_cups.waitForNextPdf(since, 120000);
        QVERIFY2(!written.isEmpty(), qPrintable(m_cups.errorLogTail()));

        const QString infoText = CupsFixture::info(written);
        const auto size = QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+) pts")).match(infoText);
        QVERIFY2(size.hasMatch(), qPrintable(infoText));
        // The paper may differ from the ticket's own size by just under 2 points, about 0.7 mm,
        // which allows for rounding but still rules out A4.
        QVERIFY2(qAbs(size.captured(1).toDouble() - kTicketWidthPt) < 2 &&
                     qAbs(size.captured(2).toDouble() - kTicketHeightPt) < 2,
                 qPrintable(infoText));
        // The newline ends the number, so a count such as 10 does not pass for 1.
        QVERIFY2(infoText.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))), qPrintable(infoText));

        QTemporaryFile sent(QDir::temp().filePath(QStringLiteral("ticket-XXXXXX.pdf")));
        QVERIFY(sent.open());
        sent.write(ticketPdf.bytes);
        // Writes are buffered; without the flush pdftotext could read an empty or partial file.
        sent.flush();
        QProcess layout;
        layout.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), sent.fileName(), QStringLiteral("-")});
        QVERIFY(layout.waitForFinished(20000));
        QString text = QString::fromUtf8(layout.readAllStandardOutput());
        // The layout option pads columns with runs of spaces, so these are reduced to one before
        // the rows are searched.
        text.replace(QRegularExpression(QStringLiteral("[ \\t]+")), QStringLiteral(" "));
        // The closing newline makes a figure end where expected: "Remise 230.5" followed by more
        // digits would not match. The search is case-sensitive, which keeps "Total", the sum of
        // the products, apart from "TOTAL", the amount due after discount and charges.
        for (const QString& row :
             {QStringLiteral("Total 16 230.5\n"), QStringLiteral("Remise 230.5\n"), QStringLiteral("TVA 3 200\n"),
              QStringLiteral("Frais de service 500\n"), QStringLiteral("TOTAL 19 700\n"),
              QStringLiteral("Montant rendu 300\n"), QStringLiteral("16/12/2026 14:03")})
            QVERIFY2(text.contains(row), qPrintable(row + QStringLiteral(" missing in:\n") + text));
    }

    // An A4 invoice printed through the dialog reaches the queue as the PDF it
    // is: A4 pages whose text stays text (fonts, not a page-sized picture).
    void a4DocumentReachesTheQueueAsText() {
        PersonalInformationModel shop;
        shop.companyName = QStringLiteral("Boutique Ebene");
        SaleTransactionModel sale;
        sale.customerName = QStringLiteral("Awa");
        sale.invoiceNumber = QStringLiteral("1042");
        sale.purchaseDate = QStringLiteral("2026-12-16 14:03:00.000");
        sale.productList = QList<AddToCartModel>{};
        sale.totalAmount = 16846.6;
        const PdfResult a4 = saleInvoiceA4(sale, shop);
        QVERIFY2(a4.ok(), qPrintable(a4.error));

        QString chosenFormat;
        // Picks the office queue and leaves the rest of the setup alone. setPrinterName() can
        // itself change the output format, so the format is recorded after it: native means that
        // the job goes to the queue and not to a file.
        host::setPrintDialogStandIn([&chosenFormat](QPrinter& printer) {
            printer.setPrinterName(kOfficeQueue);
            chosenFormat =
                printer.outputFormat() == QPrinter::NativeFormat ? QStringLiteral("native") : QStringLiteral("pdf");
            return true;
        });
        const QDateTime since = QDateTime::currentDateTime();
        QVERIFY(awaitTask(Printing::layoutPdf(a4.bytes)));
        host::setPrintDialogStandIn({});
        QCOMPARE(chosenFormat, QStringLiteral("native"));
        const QString written = m_cups.waitForNextPdf(since, 120000);
        QVERIFY2(!written.isEmpty(), qPrintable(m_cups.errorLogTail()));
        const QString infoText = CupsFixture::info(written);
        // A4 is 595.28 x 841.89 points, and the pattern accepts it exact or rounded: 595 with or
        // without decimals, then 841 or 842.
        QVERIFY2(infoText.contains(QRegularExpression(QStringLiteral("Page size:\\s+595(\\.\\d+)? x 84[12]"))),
                 qPrintable(infoText));
        QProcess fonts;
        fonts.start(QStringLiteral("pdffonts"), {written});
        QVERIFY(fonts.waitForFinished(20000));
        const QStringList fontLines = QString::fromUtf8(fonts.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        QVERIFY2(fontLines.size() > 2, qPrintable(fontLines.join(u'\n'))); // two heading lines, then the fonts
    }

    // A queue that refuses jobs: the ticket comes back with a French text to show.
    void refusedTicketIsReportedInFrench() {
        QVERIFY(m_cups.setAccepting(kReceiptQueue, false));
        // Counted before and after, since the queue may hold jobs from earlier cases; an equal
        // count shows that the refused ticket left no job behind.
        const int before = jobTitles(kReceiptQueue).size();
        PrinterDescriptor printer;
        printer.url = kReceiptQueue;
        const TicketOutcome outcome = awaitTask(Printing::printTicket(printer, ticket(QStringLiteral("REFUS"))));
        QVERIFY(outcome.failed());
        QCOMPARE(outcome.error, QStringLiteral("L'imprimante n'a pas accepté le document."));
        QCOMPARE(jobTitles(kReceiptQueue).size(), before);
    }

    // An unknown queue must come back as a failed outcome carrying a text, not as an exception for
    // the caller to catch.
    void ticketToAVanishedPrinterIsReportedInFrench() {
        PrinterDescriptor printer;
        printer.url = QStringLiteral("debranchee");
        const TicketOutcome outcome = awaitTask(Printing::printTicket(printer, ticket(QStringLiteral("PERDU"))));
        QVERIFY(outcome.failed());
        QCOMPARE(outcome.error, QStringLiteral("Cette imprimante est introuvable."));
    }

    // Without a detected printer the chooser is asked; the one picked takes the ticket.
    void chosenPrinterTakesTheTicket() {
        QStringList offered;
        host::setPrinterChooserStandIn([&](const QStringList& labels) {
            offered = labels;
            // indexOf() gives -1 if the queue is not offered, which is the answer for a dismissed
            // chooser; the outcome would then not be Handed and the case would fail.
            return int(labels.indexOf(kOfficeQueue));
        });
        const int before = jobTitles(kOfficeQueue).size();
        const QDateTime since = QDateTime::currentDateTime();
        const QString token = QStringLiteral("CHOIX-%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
        const TicketOutcome outcome = awaitTask(Printing::printTicket(std::nullopt, ticket(token)));
        QVERIFY2(!outcome.failed(), qPrintable(outcome.error));
        QVERIFY(outcome.kind == TicketOutcome::Kind::Handed);
        QCOMPARE(offered.size(), 2);
        QCOMPARE(jobTitles(kOfficeQueue).size(), before + 1);
        QVERIFY2(!m_cups.waitForPdf(since, token, 120000).isEmpty(), qPrintable(m_cups.errorLogTail()));
    }

    void dismissedChooserPrintsNothing() {
        host::setPrinterChooserStandIn([](const QStringList&) { return -1; });
        // Both queues are counted together, so a ticket sent to either of them would show.
        const int before = jobTitles(kReceiptQueue).size() + jobTitles(kOfficeQueue).size();
        const TicketOutcome outcome = awaitTask(Printing::printTicket(std::nullopt, ticket(QStringLiteral("NON"))));
        QVERIFY(outcome.kind == TicketOutcome::Kind::NoPrinterChosen);
        QCOMPARE(jobTitles(kReceiptQueue).size() + jobTitles(kOfficeQueue).size(), before);
    }

    // Last: with every queue gone the chooser opens empty, and dismissing it prints nothing.
    void noPrinterLeavesAnEmptyChooser() {
        // Qt Test runs the cases in the order they are declared, and nothing puts the queues back
        // after this. A new case that prints must go above this one.
        QVERIFY(m_cups.removeQueue(kOfficeQueue));
        QVERIFY(m_cups.removeQueue(kReceiptQueue));
        // The optional tells a chooser that was never opened from one that opened with an empty
        // list.
        std::optional<QStringList> offered;
        host::setPrinterChooserStandIn([&](const QStringList& labels) {
            offered = labels;
            return -1;
        });
        const TicketOutcome outcome = awaitTask(Printing::printTicket(std::nullopt, ticket(QStringLiteral("VIDE"))));
        QVERIFY(outcome.kind == TicketOutcome::Kind::NoPrinterChosen);
        QVERIFY(offered.has_value());
        QVERIFY(offered->isEmpty());

        // A new detection object has no earlier match to fall back on, so with no queues it must
        // hold nothing.
        ReceiptPrinterDetection detection;
        awaitTask(detection.loadPrinters());
        QVERIFY(!detection.printer().has_value());
    }

private:
    CupsFixture m_cups; // stopped after the harness is gone
    AppHarness m_harness;
};

QTEST_MAIN(TestTicketPrinting)
#include "tst_ticket_printing.moc"
