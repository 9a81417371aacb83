#include "app_harness.h"
#include "core/platform/file_selector.h"
#include "core/platform/platform.h"
#include "services/file_dialogs.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tindrel;
using tindrel::host::FileDialogMode;

// Opening and saving files through the host, with the dialogs answered by the test.
class TestFileServices : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY2(m_app.start(), qPrintable(m_app.errorString()));
        QVERIFY(m_dir.isValid());
        host::setFileDialogStandIn(
            [this](FileDialogMode mode, const QString&, const QString& suggested, const QStringList& exts) {
                m_lastSuggested = suggested;
                m_lastExtensions = exts;
                return mode == FileDialogMode::Open ? m_openAnswer : m_saveAnswer;
            });
    }

    void cleanupTestCase() { host::setFileDialogStandIn({}); }

    void openReturnsTheBytes() {
        m_openAnswer = write("stock.xlsx", "PK-bytes");
        const auto file = awaitTask(FileSelector::openFile(FileSelector::kWorkbookExtensions));
        QVERIFY(file);
        QCOMPARE(file->name, QString("stock.xlsx"));
        QCOMPARE(file->bytes, QByteArray("PK-bytes"));
        QCOMPARE(m_lastExtensions, (QStringList{"xlsx", "xls"}));
    }

    void openRefusesAnotherKind() {
        m_openAnswer = write("photo.gif", "GIF89a");
        QVERIFY_THROWS_EXCEPTION(PlatformError, awaitTask(FileSelector::openFile(FileSelector::kWorkbookExtensions)));
        m_openAnswer = write("picture.webp", "RIFF");
        QVERIFY_THROWS_EXCEPTION(PlatformError, awaitTask(FilePicker::pickOne(FilePicker::kPictureExtensions)));
    }

    void cancelGivesNothing() {
        // An empty path stands for a cancelled dialog; earlier tests may have left paths here.
        m_openAnswer.clear();
        m_saveAnswer.clear();
        QVERIFY(!awaitTask(FileSelector::openFile(FileSelector::kWorkbookExtensions)));
        QVERIFY(!awaitTask(FilePicker::pickOne(FilePicker::kPictureExtensions)));
        QVERIFY(!awaitTask(FileSelector::saveFile("export.xlsx", {"xlsx"}, "data")));
    }

    void saveWritesWhereChosenWithTheExtension() {
        // Chosen without an extension: "rapport" has to come back as "rapport.xlsx".
        m_saveAnswer = m_dir.filePath("rapport");
        const auto path =
            awaitTask(FileSelector::saveFile("../../etc/rapport_ventes.xlsx", {"xlsx"}, "workbook-bytes"));
        QVERIFY(path);
        QCOMPARE(*path, m_dir.filePath("rapport.xlsx"));
        QCOMPARE(m_lastSuggested, QString("rapport_ventes.xlsx")); // only the name is proposed
        QFile f(*path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("workbook-bytes"));
    }

    void shareSavesACopy() {
        m_saveAnswer = m_dir.filePath("Proforma_12.pdf");
        const auto path = awaitTask(ShareSheet::shareFile("Proforma_12.pdf", "%PDF-1.4"));
        QVERIFY(path);
        QFile f(*path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("%PDF-1.4"));
    }

private:
    // Returns the full path; the file closes on return, which flushes the bytes before a service
    // reads them.
    QString write(const QString& name, const QByteArray& bytes) {
        QFile f(m_dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return f.fileName();
    }

    AppHarness m_app;
    QTemporaryDir m_dir;
    QString m_openAnswer;
    QString m_saveAnswer;
    QString m_lastSuggested;
    QStringList m_lastExtensions;
};

QTEST_MAIN(TestFileServices)
#include "tst_file_services.moc"
