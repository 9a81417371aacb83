// The settings file may hold a hosted deployment's keys: it is private to its owner,
// whether written at first start or found readable by others.
#include "app_harness.h"
#include "core/cloud_options.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

using namespace tindrel;

class TestSettingsFile : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void keptPrivate_data();
    void keptPrivate();

private:
    AppHarness m_app;
};

void TestSettingsFile::initTestCase() {
    ::umask(022); // the usual mask, under which new files are readable by all
    QVERIFY2(m_app.start(), qPrintable(m_app.errorString()));
}

void TestSettingsFile::keptPrivate_data() {
    QTest::addColumn<int>("foundMode"); // 0: no file yet
    QTest::newRow("first start") << 0;
    QTest::newRow("found readable by all") << 0644;
    QTest::newRow("found writable by all") << 0666;
    QTest::newRow("found complete and readable by all") << -0644; // nothing to add, still tightened
}

void TestSettingsFile::keptPrivate() {
    QFETCH(int, foundMode);
    QTemporaryDir dir;
    const QString path = dir.filePath("conf/settings.ini");
    const QByteArray previous = qgetenv("TINDREL_SETTINGS");
    qputenv("TINDREL_SETTINGS", path.toUtf8());
    if (foundMode != 0) {
        QVERIFY(QDir().mkpath(dir.filePath("conf")));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[cloud]\napiKey=deployment-key\n");
        f.close();
        if (foundMode < 0) { // every option present: nothing is written back
            QVERIFY(awaitTask(CloudCore::initializeApp()).apiKey == "deployment-key");
            QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(-foundMode)) == 0);
        } else {
            QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(foundMode)) == 0);
        }
    }
    const CloudOptions options = awaitTask(CloudCore::initializeApp());
    qputenv("TINDREL_SETTINGS", previous);
    awaitTask(CloudCore::initializeApp()); // back to the test cloud for what follows
    QVERIFY(QFileInfo::exists(path));
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 0777), 0600);
    if (foundMode != 0)
        QCOMPARE(options.apiKey, QString("deployment-key"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.readAll().contains("databaseUrl")); // the defaults were written in
}

QTEST_MAIN(TestSettingsFile)
#include "tst_settings_file.moc"
