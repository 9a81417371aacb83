/*
 * Runs a copy of the host program from a temporary folder and checks how it ends when the
 * libApp.so beside it is absent, is plain text, or is a real shared library without the expected
 * entry. The data rows share one path: copy the program, perhaps create the library, run the
 * process off screen, then check its exit status, exit code and error text. TINDREL_HOST_BIN has
 * to name the built program before the test starts.
 */
#include "host_main.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Starts the real program from a folder whose App library is missing or broken:
// it must explain and leave with an error, never crash or hang.
class TestHostLaunch : public QObject {
    Q_OBJECT
private slots:
    void missingOrBrokenAppExitsWithAMessage_data() {
        QTest::addColumn<QByteArray>("libraryContent");
        QTest::addColumn<QString>("copyFrom");
        QTest::newRow("missing") << QByteArray() << QString();
        QTest::newRow("not a library") << QByteArray("this is not a shared library") << QString();
        QTest::newRow("library without entry") << QByteArray() << QStringLiteral("/lib/x86_64-linux-gnu/libz.so.1");
    }

    void missingOrBrokenAppExitsWithAMessage() {
        QFETCH(QByteArray, libraryContent);
        QFETCH(QString, copyFrom);
        const QString host = qEnvironmentVariable("TINDREL_HOST_BIN");
        QVERIFY2(QFile::exists(host), "TINDREL_HOST_BIN must name the tindrel program");
        if (!copyFrom.isEmpty() && !QFile::exists(copyFrom))
            QSKIP("no stand-in library on this machine");

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString program = dir.filePath("tindrel");
        // QFile::copy carries the permissions over, so the copy can be executed from the new
        // folder.
        QVERIFY(QFile::copy(host, program));
        if (!libraryContent.isEmpty()) {
            QFile lib(dir.filePath("libApp.so"));
            QVERIFY(lib.open(QIODevice::WriteOnly));
            lib.write(libraryContent);
        } else if (!copyFrom.isEmpty()) {
            QVERIFY(QFile::copy(copyFrom, dir.filePath("libApp.so")));
        }

        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // The settings folder lies in the temporary directory too, so the user's own configuration
        // plays no part in the result.
        env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
        process.setProcessEnvironment(env);
        // Started from another folder: the working directory must play no part.
        process.setWorkingDirectory(QCoreApplication::applicationDirPath());
        process.start(program, {});
        QVERIFY(process.waitForStarted());
        QVERIFY2(process.waitForFinished(30000), "the program hung");
        // The exit code means something only after a normal exit, so a crash has to be ruled out
        // first.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), tindrel::host::kExitAppMissing);
        const QString err = QString::fromUtf8(process.readAllStandardError());
        QVERIFY2(err.contains(QStringLiteral("bibliothèque de l'application")), qPrintable(err));
    }
};

QTEST_MAIN(TestHostLaunch)
#include "tst_host_launch.moc"
