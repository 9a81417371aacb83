/*
 * Builds ProformaDocument values from a stored proforma or from a sale still in the editor,
 * renders them with proformaPdf() and reads the text back. It then runs shareProforma() and
 * printProforma(), first with fake DocumentServices and later with the real ones, whose dialogs
 * are answered by callbacks. The tests share one temporary folder and one window carrying the
 * overlay on which errors appear. The services are set globally, so they are reset after each
 * test.
 */
#include "app_harness.h"
#include "documents/proforma_pdf.h"
#include "pdf_text.h"
#include "screens/proforma/proforma_actions.h"
#include "services/file_dialogs.h"
#include "services/printing.h"
#include "test_window.h"

#include <QFile>
#include <QPrinter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace tindrel;

namespace {

// subTotal carries the price of one unit, not of the line: "1500" with a quantity of 3 prints as 1
// 500 and 4 500. The price is passed as text, so a test can also store one that is not a number.
AddToCartModel line(const QString& name, const QString& price, qint64 quantity) {
    AddToCartModel l;
    l.productName = name;
    l.subTotal = jsonString(price);
    l.quantity = quantity;
    return l;
}

// countryName is what the document prints after "Adresse :", so the expected address is "Abidjan".
PersonalInformationModel shop() {
    PersonalInformationModel p;
    p.companyName = "Boutique Awa";
    p.countryName = "Abidjan";
    p.phoneNumber = std::string("0700000000");
    return p;
}

// The lines add up to 4500 + 1500.5 = 6000.5, and less the discount of 2500 that is 3500.5. The
// stored total is 3501, and the document must print that figure, not one worked out again from the
// lines.
ProformaModel stored() {
    ProformaModel p;
    p.key = "k1";
    p.proformaNumber = "PRO-007";
    p.customerName = "Koffi Yao";
    p.customerPhone = "0102030405";
    p.customerType = "Grossiste";
    p.purchaseDate = "2025-03-05 14:30:00.000";
    p.productList = {line("Riz parfumé 25 kg", "1500", 3), line("Huile", "1500.5", 1)};
    p.discountAmount = 2500;
    p.totalAmount = 3501;
    return p;
}

// A failed rendering comes back as text, so the caller's QVERIFY2 message shows the error. The Qt
// Test macros leave with a plain return and cannot be used in a function that returns a value.
QString text(const ProformaDocument& d) {
    const PdfResult r = proformaPdf(d, shop());
    if (!r.ok())
        return "FAILED: " + r.error;
    return pdf_test::normalisedText(r.bytes);
}

} // namespace

// The proforma document read back as text, and its print and share through
// stand-in services and through the real ones with their dialogs answered.
class TestProformaPdf : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // Redirects the standard paths to test locations, so the copy that the real share service
        // test writes does not land among the user's own application data.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
        // The failure tests look up the overlay of this window to read its toast, so it must be in
        // place before any of them runs.
        showWithOverlay(m_window, {800, 600});
    }

    // Qt Test calls this after every test function and every data row, also after a failed one.
    // The fakes hold references to local variables of the test, so they must not stay installed
    // for the next.
    void cleanup() { proforma::resetDocumentServices(); }

    void storedDocumentReadsBack() {
        const auto d = ProformaDocument::ofStored(stored());
        // ofStored() returns an empty value when it cannot read the proforma, so it is checked
        // before being dereferenced.
        QVERIFY(d);
        const QString t = text(*d);
        // 595 by 842 points is A4 in whole points.
        QCOMPARE(pdf_test::pageSize(proformaPdf(*d, shop()).bytes), QString("595 x 842 pts"));
        for (const QString& expected :
             {QString("Boutique Awa"), QString("Adresse : Abidjan"), QString::fromUtf8("Tél : 0700000000"),
              QString("PROFORMA"), QString("FACTURE PROFORMA"), QString::fromUtf8("Facturé à : Koffi Yao"),
              QString::fromUtf8("Téléphone : 0102030405"), QString("Type client : Grossiste"),
              QString::fromUtf8("N° Proforma : PRO-007"), QString("Date : 05/03/2025"),
              QString::fromUtf8("N° Article Qté Prix unit. (XOF) Total (XOF)"),
              QString::fromUtf8("1 Riz parfumé 25 kg 3 1 500 4 500"), QString("2 Huile 1 1 500.5 1 500.5"),
              QString::fromUtf8("Réduction : - 2 500"), QString("TOTAL XOF : 3 501"), QString("Signature du client"),
              QString::fromUtf8("Signature autorisée"), kProformaFooterNote}) {
            QVERIFY2(t.contains(expected), qPrintable(expected + "\n---\n" + t));
        }
        // Only the amounts above 0 have a row, and the list's document has no note.
        QVERIFY(!t.contains("TVA / TPS"));
        QVERIFY(!t.contains("Service /"));
        QVERIFY(!t.contains("Note :"));
    }

    void editorDocumentHasTheNoteAndItsOwnFields() {
        SaleTransactionModel sale;
        sale.productList = QList<AddToCartModel>{line("Savon", "250", 4)};
        sale.vat = 180;
        sale.serviceCharge = 1000;
        // The customer type is the text "null", which must count as missing: the document prints
        // the fallback "Détaillant".
        sale.customerType = QString("null");
        const ProformaDocument d =
            ProformaDocument::ofEditor(sale, QString::fromUtf8("Indéfini"), "", "PRO-???", QDate(2026, 1, 9));
        const QString t = text(d);
        // The total is 0 although the line comes to 4 x 250 = 1 000 and both charges are set. No
        // total was put into the sale, and the document prints the model's figure without adding
        // anything up.
        for (const QString& expected :
             {QString("PRO-???"), QString("Date : 09/01/2026"), QString::fromUtf8("Type client : Détaillant"),
              QString("1 Savon 4 250 1 000"), QString("TVA / TPS : 180"),
              QString::fromUtf8("Service / Expédition : 1 000"), QString("TOTAL XOF : 0"), QString("Note :"),
              QString::fromUtf8("Cette proforma est valable 30 jours")}) {
            QVERIFY2(t.contains(expected), qPrintable(expected + "\n---\n" + t));
        }
        // No discount was set in the sale, so its row is left out.
        QVERIFY(!t.contains(QString::fromUtf8("Réduction")));
    }

    void manyLinesRepeatHeaderAndFooter() {
        ProformaModel p = stored();
        p.productList.clear();
        for (int i = 1; i <= 80; ++i)
            p.productList.append(line(QString("Article %1").arg(i), "100", 1));
        const PdfResult r = proformaPdf(*ProformaDocument::ofStored(p), shop());
        QVERIFY(r.ok());
        const int pages = pdf_test::pageCount(r.bytes);
        QVERIFY(pages >= 2);
        for (int page = 1; page <= pages; ++page) {
            const QString t = pdf_test::normalisedPage(r.bytes, page);
            QVERIFY2(t.contains("FACTURE PROFORMA") && t.contains(kProformaFooterNote), qPrintable(t));
        }
        QVERIFY(pdf_test::normalisedPage(r.bytes, pages).contains("80 Article 80 1 100 100"));
    }

    // The two errors surface at different stages. A price that is not a number passes ofStored()
    // and makes proformaPdf() fail with empty bytes, whereas an unreadable date already makes
    // ofStored() return nothing.
    void unreadablePriceOrDateFails() {
        ProformaModel p = stored();
        p.productList.append(line("Cassé", "douze", 1));
        const PdfResult r = proformaPdf(*ProformaDocument::ofStored(p), shop());
        QVERIFY(!r.ok());
        QVERIFY(r.bytes.isEmpty());
        p = stored();
        p.purchaseDate = "hier";
        QVERIFY(!ProformaDocument::ofStored(p));
    }

    // Stand-in services: the file lands in the data folder under its sanitised name.
    void shareWritesTheFileThenShares() {
        QString sharedName;
        QByteArray sharedBytes;
        int shares = 0;
        proforma::DocumentServices fake;
        // The test does not create "support" itself, so sharing has to create the folder before
        // writing into it.
        fake.dataFolder = [this]() -> QCoro::Task<QString> { co_return m_dir.filePath("support"); };
        // Name and bytes are taken by value, so the coroutine owns them for as long as it runs.
        // The copies in the local variables are compared with the file on disk afterwards.
        fake.share = [&](QString name, QByteArray pdf) -> QCoro::Task<std::optional<QString>> {
            sharedName = name;
            sharedBytes = pdf;
            ++shares;
            co_return std::nullopt; // the user closed the sheet: nothing more happens
        };
        fake.logo = [](QString) -> QCoro::Task<QImage> { co_return QImage(); };
        proforma::setDocumentServices(fake);
        SaleTransactionModel sale;
        sale.productList = QList<AddToCartModel>{line("Savon", "250", 4)};
        const ProformaDocument d =
            ProformaDocument::ofEditor(sale, "Awa", "", kUnsavedProformaNumber, QDate::currentDate());
        const auto path = awaitTask(proforma::shareProforma(d, shop(), proforma::kEditorErrors.share));
        QVERIFY(path);
        QCOMPARE(*path, m_dir.filePath("support/Proforma_PRO-___.pdf"));
        QCOMPARE(sharedName, QString("Proforma_PRO-___.pdf"));
        QFile file(*path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), sharedBytes);
        QVERIFY(pdf_test::normalisedText(sharedBytes).contains("PRO-???"));
        // Shared again: the same file, overwritten.
        QVERIFY(awaitTask(proforma::shareProforma(d, shop(), proforma::kEditorErrors.share)));
        // Comparing the whole folder listing shows that the second share replaced the file and
        // left no second one beside it.
        QCOMPARE(QDir(m_dir.filePath("support")).entryList(QDir::Files), QStringList{"Proforma_PRO-___.pdf"});
        QCOMPARE(shares, 2);
    }

    void failuresAreShownAndNothingIsHanded_data() {
        QTest::addColumn<bool>("share");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("share") << true << QString::fromUtf8("Erreur lors de la génération : ");
        QTest::newRow("print") << false << QString("Erreur impression : ");
    }
    void failuresAreShownAndNothingIsHanded() {
        QFETCH(bool, share);
        QFETCH(QString, prefix);
        // Counts calls to either fake, since a failed document must reach neither the share sheet
        // nor the printer.
        int handed = 0;
        proforma::DocumentServices fake;
        fake.dataFolder = [this]() -> QCoro::Task<QString> { co_return m_dir.filePath("broken"); };
        fake.share = [&](QString, QByteArray) -> QCoro::Task<std::optional<QString>> {
            ++handed;
            co_return std::nullopt;
        };
        fake.print = [&](QByteArray, QString) -> QCoro::Task<bool> {
            ++handed;
            co_return true;
        };
        proforma::setDocumentServices(fake);
        ProformaModel p = stored();
        // This line passes ofStored() and fails only while the PDF is being made, so the error
        // arises inside the action under test.
        p.productList.append(line("Cassé", "douze", 1));
        const ProformaDocument d = *ProformaDocument::ofStored(p);
        if (share)
            QVERIFY(!awaitTask(proforma::shareProforma(d, shop(), prefix)));
        else
            QVERIFY(!awaitTask(proforma::printProforma(d, shop(), prefix)));
        QCOMPARE(handed, 0);
        // Rendering comes before writing, so a failure must not leave a file behind either.
        QVERIFY(!QFile::exists(m_dir.filePath("broken/Proforma_PRO-007.pdf")));
        // The actions are given no window, yet their error must appear on this one's overlay,
        // beginning with the prefix handed to the action.
        auto* overlay = shell::AppOverlay::instance(&m_window);
        QCOMPARE(overlay->toastKind(), shell::ToastKind::Error);
        QVERIFY2(overlay->toastText().startsWith(prefix), qPrintable(overlay->toastText()));
    }

    // The real print dialog and share service, answered by the test.
    void realServicesPrintAndSaveACopy() {
        AppHarness app;
        QVERIFY2(app.start(), qPrintable(app.errorString()));
        const QString printed = m_dir.filePath("printed.pdf");
        QString job;
        // Returning true stands for the user accepting the dialog. The job name is noted first,
        // then the output goes to a PDF file, so no printer is needed.
        host::setPrintDialogStandIn([&](QPrinter& printer) {
            job = printer.docName();
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(printed);
            return true;
        });
        const QString chosen = m_dir.filePath("envoi/Proforma_PRO-007.pdf");
        QDir().mkpath(m_dir.filePath("envoi"));
        // Gives the same path whatever the mode, title or filters, as if the user had picked that
        // file.
        host::setFileDialogStandIn(
            [&](host::FileDialogMode, const QString&, const QString&, const QStringList&) { return chosen; });
        const ProformaDocument d = *ProformaDocument::ofStored(stored());
        QVERIFY(awaitTask(proforma::printProforma(d, shop(), proforma::kListErrors.print)));
        QCOMPARE(job, QString("Proforma PRO-007"));
        QFile out(printed);
        QVERIFY(out.open(QIODevice::ReadOnly));
        QCOMPARE(pdf_test::pageCount(out.readAll()), 1); // the dialog's output holds the one page

        // Sharing leaves two files: the one in the application data folder, whose path is
        // returned, and the copy at the place chosen in the dialog. Both must hold the same bytes.
        const auto path = awaitTask(proforma::shareProforma(d, shop(), proforma::kListErrors.share));
        QVERIFY(path);
        QVERIFY2(path->endsWith("/Proforma_PRO-007.pdf"), qPrintable(*path));
        QVERIFY(path->startsWith(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)));
        QFile copy(chosen);
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QFile written(*path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), written.readAll());
        host::setPrintDialogStandIn({});
        host::setFileDialogStandIn({});
    }

private:
    // Removed with its contents when the test object is destroyed. The tests use different names
    // inside it, such as "support", "broken" and "envoi", so their files do not mix.
    QTemporaryDir m_dir;
    QWidget m_window;
};

QTEST_MAIN(TestProformaPdf)
#include "tst_proforma_pdf.moc"
