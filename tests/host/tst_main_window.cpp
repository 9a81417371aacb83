/*
 * Checks the main window around the application view: its starting size, its menu bar, its quit
 * shortcut and the library it loads. A MainAppWindow built with a path uses that library; built
 * without one, it is expected to load the real library from the program's folder. Load failures do
 * not stop the window from being built, so they are read afterwards from viewController().
 */
#include "app_view_controller.h"
#include "main_app_window.h"

#include <QAction>
#include <QMenuBar>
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
        // Checked again after the pending events have run, since a late layout or start-up step
        // could still resize the window.
        QCOMPARE(window.geometry().size(), QSize(800, 600));
        QVERIFY(!window.isVisible()); // App decides when the window appears
    }

    // Without a global menu bar (as here) the window shows no menu strip, and Ctrl+Q still quits.
    void noMenuStripWithoutAGlobalMenuBar() {
        MainAppWindow window(QStringLiteral("/nonexistent/libApp.so"));
        // The rest of the test holds only where the menu bar is not a native one.
        QVERIFY(!window.menuBar()->isNativeMenuBar());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!window.menuBar()->isVisible());
        QCOMPARE(window.centralWidget()->geometry().top(), 0);
        QAction* quit = nullptr;
        // Qt ignores a shortcut whose action sits only on hidden widgets. With the menu bar
        // hidden, the quit action has to be attached to the window itself, so it is looked for
        // there.
        for (QAction* action : window.actions()) {
            if (action->shortcut() == QKeySequence(QStringLiteral("Ctrl+Q")))
                quit = action;
        }
        QVERIFY(quit);
        QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
        QTRY_VERIFY(!window.isVisible());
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
        // The reason has to be the path itself, not just a file that could not be found.
        QVERIFY(window.viewController()->loadError().contains("absolute"));
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
