/*
 * Builds the main window, fakes the display size the app asks for, starts the app and checks how
 * the window comes up. The settings test then reads the file that the window runs left behind, so
 * the order of the slots matters.
 */
#include "app_view_controller.h"
#include "main_app_window.h"

#include <QCborMap>
#include <QPalette>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <tindrel/channels/channel_names.h>
#include <tindrel/channels/method_channel.h>

using namespace tindrel::host;
using namespace tindrel::channels;

// The real program pieces together: host window and services, the App library
// loaded from disk, only the display faked to a chosen size.
class TestWindowStartup : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
        // Set before the first window exists, so that the run uses a settings file in the
        // temporary folder.
        qputenv("TINDREL_SETTINGS", m_dir.filePath("settings.ini").toUtf8());
    }

    void windowComesUpSizedAndTitled_data() {
        QTest::addColumn<QSize>("display");
        QTest::addColumn<bool>("maximized");
        QTest::newRow("large display") << QSize(1920, 1080) << false;
        // 1280x800 is smaller than the normal 1366x820 window in both directions, so the window is
        // expected maximized.
        QTest::newRow("small display") << QSize(1280, 800) << true;
    }

    void windowComesUpSizedAndTitled() {
        QFETCH(QSize, display);
        QFETCH(bool, maximized);

        MainAppWindow window;
        AppViewController* view = window.viewController();
        QVERIFY2(view->isLoaded(), qPrintable(view->loadError()));
        // Installed before start(), so the app's first question about the screen already gets the
        // faked size.
        MethodChannel(view->hostMessenger(), names::kScreenInfo)
            .setMethodCallHandler([display](const MethodCall&, ResultSink r) {
                const QCborMap size{{"width", display.width()}, {"height", display.height()}};
                r.success(QCborMap{{"size", size}, {"visibleSize", size}, {"scaleFactor", 1.0}});
            });
        view->start();

        QVERIFY(QTest::qWaitFor([&] { return window.isVisible(); }, 10000));
        // Waited for separately, as the window state may settle only after the window is shown.
        QVERIFY(QTest::qWaitFor([&] { return window.isMaximized() == maximized; }, 5000));
        QCOMPARE(window.windowTitle(), QString("Tindrel"));
        QCOMPARE(window.minimumSize(), QSize(1000, 600));
        QCOMPARE(window.palette().color(QPalette::Window).rgba(), QRgb(0xFFF4F6FA));
        // A maximized window takes its size from the real platform screen, not from the faked one,
        // so only the normal size is fixed.
        if (!maximized)
            QCOMPARE(window.size(), QSize(1366, 820));
        QVERIFY(view->findChild<QWidget*>("rootPage") != nullptr);
    }

    // Creates no window itself: run alone, it finds no file in the fresh folder.
    void settingsFileIsWrittenWithLocalDefaults() {
        QFile file(m_dir.filePath("settings.ini"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        QVERIFY(text.contains("databaseUrl=http://127.0.0.1:9000"));
        QVERIFY(text.contains("accountServerUrl=http://127.0.0.1:9300"));
    }

private:
    QTemporaryDir m_dir;
};

QTEST_MAIN(TestWindowStartup)
#include "tst_window_startup.moc"
