#include "app_view_controller.h"
#include "main_app_window.h"

#include <QStandardPaths>
#include <QTest>

using namespace tindrel::host;

class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // The frame given by the interface file survives the installation of the
    // application view; only App's start-up changes it.
    void keepsTheInterfaceFileFrame_data() {
        QTest::addColumn<QString>("library");
        QTest::newRow("real App") << QString();
        QTest::newRow("no App") << QStringLiteral("/nonexistent/libApp.so");
    }

    void keepsTheInterfaceFileFrame() {
        QFETCH(QString, library);
        MainAppWindow window(library);
        QCOMPARE(window.geometry().size(), QSize(800, 600));
        QCOMPARE(window.centralWidget(), static_cast<QWidget*>(window.viewController()));
        QCoreApplication::processEvents();
        QCOMPARE(window.geometry().size(), QSize(800, 600));
        QVERIFY(!window.isVisible()); // App decides when the window appears
    }

    void loadsAppFromTheProgramFolderOnly() {
        const QString path = AppViewController::defaultLibraryPath();
        QVERIFY(QFileInfo(path).isAbsolute());
        QCOMPARE(QFileInfo(path).absolutePath(), QCoreApplication::applicationDirPath());

        MainAppWindow window;
        QVERIFY2(window.viewController()->isLoaded(), qPrintable(window.viewController()->loadError()));
    }

    void aRelativeLibraryPathIsRefused() {
        MainAppWindow window(QStringLiteral("libApp.so"));
        QVERIFY(!window.viewController()->isLoaded());
        QVERIFY(window.viewController()->loadError().contains("absolute"));
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
