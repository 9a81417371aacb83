/*
 * Tests the Excel import page from choosing a file to the result card, with workbooks built in
 * memory and a test cloud receiving the products. A handler on the file selector channel replies
 * with whatever the test last set, so a test first sets the answer, then awaits the pick, then
 * starts the import. The page is built anew in each test, while the session, the cloud and the
 * window are shared and put back in init(). Delays and faults in the cloud make the running and
 * the failing states visible.
 */
#include "app_harness.h"
#include "core/session.h"
#include "exchange/xlsx_writer.h"
#include "screens/product/excel_import_page.h"
#include "shell/frame/navigator.h"
#include "shell/frame/top_bar.h"
#include "shell/overlay/app_overlay.h"
#include "test_window.h"

#include <QCborMap>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <tindrel/channels/channel_names.h>
#include <tindrel/channels/method_channel.h>

using namespace tindrel;
using namespace tindrel::channels;
using shell::AppOverlay;

namespace {

// Makes a one-sheet workbook: a header row, then one row per name with a stock of 3. The header is
// not counted as a line, so three names give "1 / 3 lignes" as the first progress step.
QByteArray stockWorkbook(const QStringList& names) {
    XlsxWorkbook book;
    XlsxSheet& sheet = book.addSheet(QStringLiteral("Stock"));
    sheet.rows.append({XlsxCell::fromText("Produit"), XlsxCell::fromText("Stock")});
    for (const QString& name : names)
        sheet.rows.append({XlsxCell::fromText(name), XlsxCell::fromInteger(3)});
    return writeXlsx(book);
}

} // namespace

// The import page as the owner uses it, with the host's file dialog answered by the test.
class TestExcelImportPage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY2(m_app.start(), qPrintable(m_app.errorString()));
        showWithOverlay(m_window, {1100, 800});
        m_owner = m_app.signInNewOwner();
        QVERIFY2(m_owner.valid(), qPrintable(m_app.errorString()));
        // The handler reads the members when it is called, so one registration serves all tests.
        // An empty name replies with null, which the page takes as a cancelled dialog; otherwise
        // the content travels as bytes and nothing is written at the given path.
        MethodChannel(m_app.hostMessenger(), names::kFileSelector)
            .setMethodCallHandler([this](const MethodCall&, ResultSink result) {
                if (m_answerName.isEmpty())
                    result.success(QCborValue(nullptr));
                else
                    result.success(
                        QCborMap{{"name", m_answerName}, {"path", "/tmp/" + m_answerName}, {"bytes", m_answerBytes}});
            });
    }

    void init() {
        // Delays and faults of the previous test are lifted first, so that they cannot affect the
        // delete below.
        QVERIFY(m_app.cloud().resetControl());
        QCOMPARE(m_app.cloud().del(m_app.cloud().dbUrl(m_owner.uid + "/Products", m_owner.idToken)).status, 200);
        // One test turns the shared session into a sub-user, so the flag is put back here for
        // whichever test comes next.
        session().isSubUser = false;
        // Back to the cancelled dialog. The old bytes may stay, as they are not looked at while
        // the name is empty.
        m_answerName.clear();
        AppOverlay::instance(&m_window)->hideToast();
    }

    void startsWithNothingChosen() {
        // The page is a child of the window but lives on the stack. It is destroyed first, at the
        // end of the test, and its destructor takes it off the window's list of children.
        ExcelImportPage page(&m_window);
        QCOMPARE(page.dropZoneText()->text(), QString("Cliquer pour sélectionner un fichier Excel"));
        QVERIFY(!page.importButton()->isEnabled());
        QCOMPARE(page.importButton()->text(), QString("Lancer l'import"));
        QVERIFY(page.fileCard()->isHidden());
        QVERIFY(page.progressCard()->isHidden());
        QVERIFY(page.resultCard()->isHidden());
        QVERIFY(page.errorCard()->isHidden());

        awaitTask(page.startImport()); // nothing chosen: nothing happens
        QVERIFY(!page.lastResult());
        awaitTask(page.pickFile()); // cancelled
        QVERIFY(!page.hasFile());
        QVERIFY(!page.importButton()->isEnabled());
    }

    void choosingAFileShowsItsCard() {
        ExcelImportPage page(&m_window);
        // The size is shown in units of 1024 bytes: 2560 / 1024 = 2.5, hence "2.5 Ko". The bytes
        // are no workbook, which shows that choosing a file does not yet read it.
        answer("stock.xlsx", QByteArray(2560, 'x'));
        awaitTask(page.pickFile());
        QVERIFY(page.hasFile());
        QCOMPARE(page.fileName(), QString("stock.xlsx"));
        QCOMPARE(page.dropZoneText()->text(), QString("Fichier sélectionné"));
        QVERIFY(!page.fileCard()->isHidden());
        QCOMPARE(page.fileSizeLabel()->text(), QString("2.5 Ko"));
        QCOMPARE(page.removeFileButton()->toolTip(), QString("Supprimer"));
        QVERIFY(page.importButton()->isEnabled());

        page.removeFileButton()->click();
        QVERIFY(!page.hasFile());
        QVERIFY(page.fileCard()->isHidden());
        QVERIFY(!page.importButton()->isEnabled());
    }

    void anotherKindOfFileIsRefused() {
        ExcelImportPage page(&m_window);
        answer("notes.csv", "abc;1");
        awaitTask(page.pickFile());
        QVERIFY(!page.hasFile());
        QCOMPARE(overlay()->toastText(), QString("Choisissez un fichier Excel (.xlsx ou .xls)."));
    }

    void progressWhileRunningThenAGreenResult() {
        ExcelImportPage page(&m_window);
        answer("stock.xlsx", stockWorkbook({"Pain", "Lait", "Miel"}));
        awaitTask(page.pickFile());
        // Set after the pick and before the import. Slowing the requests for Products leaves time
        // to observe the progress line between two of them.
        m_app.cloud().delayRequests("database", "Products", 150);

        // The coroutine runs up to its first suspension within this call, so the running state can
        // be checked at once. The task is kept and awaited below because the import uses the page,
        // which must not go out of scope before it ends.
        QCoro::Task<> running = page.startImport();
        QVERIFY(page.isImporting());
        QVERIFY(!page.progressCard()->isHidden());
        QVERIFY(!page.importButton()->isEnabled());
        QVERIFY(page.resultCard()->isHidden());
        QVERIFY(QTest::qWaitFor([&] { return page.progressLabel()->text() == "1 / 3 lignes"; }, 10000));
        // After one line out of three the import has to be still under way.
        QVERIFY(page.isImporting());
        awaitTask(std::move(running));

        QVERIFY(!page.isImporting());
        QVERIFY(page.progressCard()->isHidden());
        QVERIFY(!page.resultCard()->isHidden());
        QVERIFY(page.importButton()->isEnabled());
        QCOMPARE(text(page, "importResultTitle"), QString("Import terminé avec succès"));
        QCOMPARE(page.resultCard()->property("warning").toBool(), false);
        QCOMPARE(text(page, "importSheets"), QString("1"));
        QCOMPARE(text(page, "importCreated"), QString("3"));
        QCOMPARE(text(page, "importUpdated"), QString("0"));
        // Without errors the list label is not created at all, so a null result is expected.
        QVERIFY(!page.resultCard()->findChild<QLabel*>("importErrorList"));

        // "Nouvel import" goes back to the start.
        auto* again = page.resultCard()->findChild<QPushButton*>("newImportButton");
        QVERIFY(again);
        again->click();
        QVERIFY(!page.hasFile());
        QVERIFY(!page.lastResult());
        QVERIFY(page.resultCard()->isHidden());
        QVERIFY(!page.importButton()->isEnabled());
    }

    void failuresGiveAnAmberResult() {
        ExcelImportPage page(&m_window);
        answer("stock.xlsx", stockWorkbook({"Pain", "Lait"}));
        // Only the pick happens before the fault is set, so the requests counted on the next line
        // are those of the import.
        awaitTask(page.pickFile());
        m_app.cloud().failNth("database", "Products", 2, 503); // the GET, then the first POST
        awaitTask(page.startImport());
        QCOMPARE(text(page, "importResultTitle"), QString("Import terminé avec des avertissements"));
        QCOMPARE(page.resultCard()->property("warning").toBool(), true);
        // The failed POST for "Pain" does not stop the import: "Lait" is still created, which
        // makes one creation and one error.
        QCOMPARE(text(page, "importCreated"), QString("1"));
        QCOMPARE(text(page, "importErrorCount"), QString("1 erreur(s) :"));
        auto* list = page.resultCard()->findChild<QLabel*>("importErrorList");
        QVERIFY(list);
        // Product names come from the file, so plain text keeps a name containing markup from
        // being rendered as such.
        QCOMPARE(list->textFormat(), Qt::PlainText);
        QCOMPARE(list->text(), QString("• POST [Pain] → 503: erreur du serveur"));
        QVERIFY(page.errorCard()->isHidden());
    }

    void aDamagedFileIsToldOnTheResultCard() {
        ExcelImportPage page(&m_window);
        const QByteArray good = stockWorkbook({"Pain"});
        // Half of the bytes are cut off. An xlsx file is a zip archive with its directory at the
        // end, so it can no longer be opened, though its name still passes the pick.
        answer("stock.xlsx", good.left(good.size() / 2));
        awaitTask(page.pickFile());
        awaitTask(page.startImport());
        QCOMPARE(text(page, "importResultTitle"), QString("Import terminé avec des avertissements"));
        // The failure appears in the list of the result card and names the file, with no sheet
        // counted as read.
        QCOMPARE(page.resultCard()->findChild<QLabel*>("importErrorList")->text(),
                 QString("• Le fichier « stock.xlsx » est endommagé et ne peut pas être lu."));
        QCOMPARE(text(page, "importSheets"), QString("0"));
    }

    void aNewFileClearsTheLastResult() {
        ExcelImportPage page(&m_window);
        answer("a.xlsx", stockWorkbook({"Pain"}));
        awaitTask(page.pickFile());
        awaitTask(page.startImport());
        QVERIFY(page.lastResult());
        // The pick goes by the name's extension, so "b.xls" is accepted although the bytes are an
        // xlsx workbook. The import is not run on it here.
        answer("b.xls", stockWorkbook({"Lait"}));
        awaitTask(page.pickFile());
        QCOMPARE(page.fileName(), QString("b.xls"));
        QVERIFY(!page.lastResult());
        QVERIFY(page.resultCard()->isHidden());
    }

    void aSubUserIsRefused() {
        ExcelImportPage page(&m_window);
        answer("stock.xlsx", stockWorkbook({"Pain"}));
        awaitTask(page.pickFile());
        // The role changes after the pick, so it is the start of the import that has to refuse.
        // The log is cleared next, and its staying empty proves that the refusal comes before any
        // request.
        session().isSubUser = true;
        QVERIFY(m_app.cloud().clearLog());
        awaitTask(page.startImport());
        QCOMPARE(overlay()->toastText(), QString("Vous n'avez pas cette permission."));
        QVERIFY(!page.lastResult());
        QVERIFY(!page.isImporting());
        QVERIFY(m_app.cloud().requestLog().isEmpty());
    }

    void backArrowClosesThePage() {
        // Uses a navigator of its own, since this window has none. The named page gives it a first
        // level, so that the back arrow has something to return to: depth 2 before the click, 1
        // after.
        shell::Navigator navigator([](const QString&, const QVariant&) { return new QWidget; });
        navigator.setAnimated(false);
        navigator.pushNamed("/");
        auto* page = new ExcelImportPage;
        navigator.pushPage(page);
        QCOMPARE(navigator.depth(), 2);
        auto* header = page->findChild<shell::ScreenHeaderBar*>();
        QVERIFY(header);
        QCOMPARE(header->findChild<QLabel*>("headerTitle")->text(), QString("Import Stock — Excel"));
        QTest::mouseClick(header->backButton(), Qt::LeftButton);
        QCOMPARE(navigator.depth(), 1);
    }

private:
    // Sets what the file dialog replies from now on. The answer holds for every later pick until
    // it is changed or init() clears the name.
    void answer(const QString& name, const QByteArray& bytes) {
        m_answerName = name;
        m_answerBytes = bytes;
    }
    static QString text(const ExcelImportPage& page, const char* name) {
        auto* label = page.resultCard()->findChild<QLabel*>(name);
        return label ? label->text() : QString("<none>");
    }
    AppOverlay* overlay() { return AppOverlay::instance(&m_window); }

    AppHarness m_app;
    QWidget m_window;
    CloudFixture::Account m_owner;
    QString m_answerName;
    QByteArray m_answerBytes;
};

QTEST_MAIN(TestExcelImportPage)
#include "tst_excel_import_page.moc"
