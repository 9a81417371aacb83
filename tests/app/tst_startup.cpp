/*
 * Runs the application's start against a fake host and checks the window calls it makes, the
 * widgets it builds and what it shows when the cloud core answers with an error. Each test sets
 * the fields of a FakeHost, then calls appMain; the app's channel calls cross the pipe to the
 * fake's handlers, which append window calls to one ordered list. The fields are read when a call
 * arrives, so they must be set before appMain runs. The tests inspect the list and the view only
 * after "focus" appears in it, which marks the end of the window sequence.
 */
#include "core/app_store.h"
#include "core/cloud_options.h"
#include "core/platform/platform.h"
#include "core/store_binding.h"
#include "startup.h"

#include <QCborMap>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <tindrel/channels/channel_names.h>
#include <tindrel/channels/method_channel.h>
#include <tindrel/channels/pipe.h>

// smallDisplayRule passes this type through a QTest data table, which looks column types up in the
// meta-type system.
Q_DECLARE_METATYPE(std::optional<QCborMap>)

using namespace tindrel;
using namespace tindrel::channels;

namespace {

// Stand-ins for the host's services: a window that records what it is asked,
// a display of a chosen size and a cloud core that answers options or fails.
struct FakeHost {
    ChannelPipe pipe;
    QStringList calls;
    bool fullScreen = false;
    bool maximized = false;
    bool minimized = false;
    // Unset, the screen channel answers with an error; an empty map is a successful answer that
    // has no sizes. The rule is tested with both.
    std::optional<QCborMap> display;
    bool coreFails = false;

    FakeHost() {
        MethodChannel(pipe.hostEnd(), names::kWindowControl)
            .setMethodCallHandler([this](const MethodCall& c, ResultSink r) {
                // The entry is the method name plus the arguments the tests compare, for example
                // "setSize(1366x820)". A colour is cut to its low 32 bits and padded to eight hex
                // digits, so it reads the same whether it was sent signed or unsigned.
                QString entry = c.method;
                if (c.method == "setSize" || c.method == "setMinimumSize")
                    entry += QString("(%1x%2)").arg(c.arg("width").toInteger()).arg(c.arg("height").toInteger());
                else if (c.method == "setBackgroundColor")
                    entry += QString("(%1)").arg(quint32(c.arg("color").toInteger()), 8, 16, QChar('0')).toUpper();
                else if (c.method == "setTitle")
                    entry += "(" + c.arg("title").toString() + ")";
                else if (c.method == "setFullScreen")
                    entry += c.arg("isFullScreen").toBool() ? "(true)" : "(false)";
                calls << entry;
                // The answers come straight from the fields, and no call changes them: after
                // setFullScreen(false) the fake would still report full screen if asked again.
                if (c.method == "isFullScreen")
                    r.success(fullScreen);
                else if (c.method == "isMaximized")
                    r.success(maximized);
                else if (c.method == "isMinimized")
                    r.success(minimized);
                else
                    r.success(true);
            });
        MethodChannel(pipe.hostEnd(), names::kScreenInfo).setMethodCallHandler([this](const MethodCall&, ResultSink r) {
            if (display)
                r.success(*display);
            else
                r.error("no-display", "none");
        });
        // Whatever the method, the answer is the same. The databaseUrl ends in a slash on purpose:
        // windowSequenceInOrder expects it without one.
        MethodChannel(pipe.hostEnd(), names::kCloudCore).setMethodCallHandler([this](const MethodCall&, ResultSink r) {
            if (coreFails)
                r.error("settings-unreadable", "bad file");
            else
                r.success(QCborMap{{"databaseUrl", "http://127.0.0.1:9000/"}, {"apiKey", "k"}});
        });
        Platform::setMessenger(pipe.appEnd());
    }
    // The body runs before the members are destroyed, so the platform layer is detached while the
    // pipe still exists.
    ~FakeHost() { Platform::setMessenger(nullptr); }

    static QCborMap size(int w, int h) { return QCborMap{{"width", w}, {"height", h}}; }
};

// The wait turns the event loop until "focus" is recorded, and gives false after five seconds
// without it.
bool runUntilFocused(FakeHost& host, QWidget& view) {
    appMain(&view);
    return QTest::qWaitFor([&] { return host.calls.contains("focus"); }, 5000);
}

} // namespace

class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void smallDisplayRule_data() {
        QTest::addColumn<std::optional<QCborMap>>("display");
        QTest::addColumn<bool>("maximized");
        // The full size is 40 taller than the visible one, so a row can tell which of the two the
        // rule reads. With 1440x850 visible the full height is 890: the row expects maximising,
        // which a rule reading 890 against the passing 860 would not do.
        auto both = [](int w, int h) {
            return std::optional<QCborMap>(
                QCborMap{{"size", FakeHost::size(w, h + 40)}, {"visibleSize", FakeHost::size(w, h)}});
        };
        QTest::newRow("1400x900") << both(1400, 900) << true;
        QTest::newRow("1440x900") << both(1440, 900) << false;
        // The smallest size expected to stay unmaximised: 40 more each way than the 1366x820
        // window. One pixel less in width, 1405, maximises however tall the display is.
        QTest::newRow("1406x860") << both(1406, 860) << false;
        QTest::newRow("1440x850") << both(1440, 850) << true;
        QTest::newRow("1405x2000") << both(1405, 2000) << true;
        QTest::newRow("full size when no visible size")
            << std::optional<QCborMap>(QCborMap{{"size", FakeHost::size(1300, 1000)}}) << true;
        // With no known size the window is not maximised, and the start must still get as far as
        // "focus".
        QTest::newRow("unreadable display") << std::optional<QCborMap>() << false;
        QTest::newRow("display without sizes") << std::optional<QCborMap>(QCborMap{}) << false;
    }

    void smallDisplayRule() {
        QFETCH(std::optional<QCborMap>, display);
        QFETCH(bool, maximized);
        FakeHost host;
        host.display = display;
        // Declared after the host, so the view and its children are destroyed first, while the
        // messenger is still attached.
        QWidget view;
        QVERIFY(runUntilFocused(host, view));
        QCOMPARE(host.calls.contains("maximize"), maximized);
        // indexOf gives -1 for a missing entry, so this also fails when "show" was not called at
        // all.
        if (maximized)
            QVERIFY(host.calls.indexOf("maximize") < host.calls.indexOf("show"));
    }

    void windowSequenceInOrder() {
        FakeHost host;
        host.display = QCborMap{{"size", FakeHost::size(1920, 1080)}, {"visibleSize", FakeHost::size(1920, 1050)}};
        QWidget view;
        QVERIFY(runUntilFocused(host, view));
        const QStringList expected{"ensureInitialized",
                                   "waitUntilReadyToShow",
                                   "isFullScreen",
                                   "isMaximized",
                                   "isMinimized",
                                   "setSize(1366x820)",
                                   "center",
                                   "setMinimumSize(1000x600)",
                                   "setBackgroundColor(FFF4F6FA)",
                                   "setTitle(Tindrel)",
                                   "show",
                                   "focus"};
        // The whole list is compared, so an extra, repeated or moved call fails too. The 1920x1050
        // visible area is above both limits, hence no "maximize" entry.
        QCOMPARE(host.calls, expected);
        QCOMPARE(cloudOptions().databaseUrl, QString("http://127.0.0.1:9000"));
    }

    void windowLeavesFullScreenAndMaximisedStateBeforeSizing() {
        FakeHost host;
        host.fullScreen = true;
        host.maximized = true;
        host.minimized = true;
        host.display = QCborMap{{"visibleSize", FakeHost::size(1920, 1050)}};
        QWidget view;
        QVERIFY(runUntilFocused(host, view));
        const int leave = host.calls.indexOf("setFullScreen(false)");
        const int unmax = host.calls.indexOf("unmaximize");
        const int restore = host.calls.indexOf("restore");
        const int size = host.calls.indexOf("setSize(1366x820)");
        // The chain starts from leave >= 0 and each later index must be greater, so a missing call
        // (-1) fails as surely as a misplaced one.
        QVERIFY(leave >= 0 && unmax > leave && restore > unmax && size > restore);
        QVERIFY(!host.calls.contains("maximize")); // only the small-display rule maximises again
    }

    void rootViewIsBuiltAndControllersBound() {
        FakeHost host;
        host.display = QCborMap{{"visibleSize", FakeHost::size(1920, 1050)}};
        QWidget view;
        QVERIFY(runUntilFocused(host, view));
        QVERIFY(view.findChild<QWidget*>("rootPage") != nullptr);
        QVERIFY(productController() != nullptr);
    }

    // The error answer must not stop the window sequence: "focus" is still reached, but the view
    // holds a label with the message in place of the root page.
    void cloudCoreFailureStillShowsAWindowWithAMessage() {
        FakeHost host;
        host.coreFails = true;
        host.display = QCborMap{{"visibleSize", FakeHost::size(1920, 1050)}};
        QWidget view;
        appMain(&view);
        QVERIFY(QTest::qWaitFor([&] { return host.calls.contains("focus"); }, 5000));
        QVERIFY(view.findChild<QWidget*>("rootPage") == nullptr);
        const auto labels = view.findChildren<QLabel*>();
        QVERIFY(!labels.isEmpty());
        QVERIFY(labels.first()->text().contains("n'a pas pu démarrer"));
    }
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
