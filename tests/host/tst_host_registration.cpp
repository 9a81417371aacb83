/*
 * Registers the host services on an in-memory pipe and calls them from its application end, as the
 * application would. Most tests follow one path: a fresh RecordingRegistry, registerHostPlugins on
 * it, then callAndWait on a named channel and a check of the MethodResult. The registry also notes
 * the order in which keys are asked for, which pins the list of services. One test uses the real
 * AppViewController instead, for its rule on repeated keys.
 */
#include "app_view_controller.h"
#include "register_host_plugins.h"

#include <QMainWindow>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <tindrel/channels/channel_names.h>
#include <tindrel/channels/method_channel.h>

using namespace tindrel::host;
using namespace tindrel::channels;

namespace {

// Accepts any key, even a repeated one, and hands out a new registrar each time; the refusal of
// duplicates is tested on AppViewController, not here.
class RecordingRegistry : public PluginRegistry {
public:
    class Registrar : public PluginRegistrar {
    public:
        explicit Registrar(RecordingRegistry* r)
            : m_registry(r) {}
        BinaryMessenger* messenger() override { return m_registry->pipe.hostEnd(); }
        QMainWindow* window() override { return &m_registry->window; }
        QObject* owner() override { return &m_registry->owner; }

    private:
        RecordingRegistry* m_registry;
    };

    PluginRegistrar* registrarForPlugin(const QString& key) override {
        keys << key;
        // The vector owns the registrars through pointers, so when it grows only the pointers move
        // and the addresses already handed out stay valid as long as the registry.
        registrars.push_back(std::make_unique<Registrar>(this));
        return registrars.back().get();
    }

    QStringList keys;
    std::vector<std::unique_ptr<Registrar>> registrars;
    ChannelPipe pipe;
    QMainWindow window;
    // Members are destroyed in reverse order, so owner goes first and deletes its child objects
    // while the window, the pipe and the registrars still exist.
    QObject owner;
};

// Turns an asynchronous call into a synchronous one: qWaitFor keeps the event loop running until
// the callback has filled result, or until 5000 ms have passed. In the second case the caller gets
// an error with the code "timeout".
MethodResult callAndWait(BinaryMessenger* m, const QString& channel, const QString& method,
                         const QCborValue& args = {}) {
    std::optional<MethodResult> result;
    // The channel object lives only for this statement, so the reply has to find its way back
    // without it.
    MethodChannel(m, channel).invokeMethod(method, args, [&](const MethodResult& r) { result = r; });
    if (!QTest::qWaitFor([&] { return result.has_value(); }, 5000))
        return MethodResult::error("timeout", "no answer");
    return *result;
}

} // namespace

class TestHostRegistration : public QObject {
    Q_OBJECT
private slots:
    // Test mode moves the QStandardPaths locations away from the user's real ones; it has to be on
    // before a service asks for a path.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void registersSixteenServicesInFixedOrder() {
        RecordingRegistry registry;
        registerHostPlugins(&registry);
        const QStringList expected{
            "ConnectivityPlugin",      "DeviceInfoPlugin", "FilePickerPlugin",     "FileSelectorPlugin",
            "HostedAuthPlugin",        "HostedCorePlugin", "InterfaceUtilsPlugin", "PackageInfoPlugin",
            "PathProviderPlugin",      "PrintingPlugin",   "ScreenInfoPlugin",     "SharePlugin",
            "SharedPreferencesPlugin", "SqlitePlugin",     "UrlLauncherPlugin",    "WindowControlPlugin",
        };
        // List comparison is sensitive to order, so a new service needs its key at the matching
        // place in expected, and hostPluginKeys() has to agree with what is really registered.
        QCOMPARE(registry.keys, expected);
        QCOMPARE(hostPluginKeys(), expected);
    }

    void viewControllerRefusesASecondRegistrationUnderOneKey() {
        QMainWindow window;
        // The library does not exist, which does not matter here: keys can be registered without a
        // loaded application.
        AppViewController view(&window, QStringLiteral("/nonexistent/libApp.so"));
        QVERIFY(view.registrarForPlugin("SqlitePlugin") != nullptr);
        // The second request gets null and leaves the key list as it was, with one entry and not
        // two.
        QVERIFY(view.registrarForPlugin("SqlitePlugin") == nullptr);
        QCOMPARE(view.registeredKeys(), QStringList{"SqlitePlugin"});
    }

    // Every registered service answers on its channel; the ones not built yet say
    // so with an error instead of a fake success.
    void everyChannelAnswers_data() {
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QString>("method");
        QTest::addColumn<bool>("works");
        QTest::newRow("window control") << names::kWindowControl << "isMaximized" << true;
        QTest::newRow("screen info") << names::kScreenInfo << "getPrimaryDisplay" << true;
        QTest::newRow("package info") << names::kPackageInfo << "getAll" << true;
        QTest::newRow("path provider") << names::kPathProvider << "getApplicationSupportDirectory" << true;
        QTest::newRow("connectivity") << names::kConnectivity << "check" << true;
        QTest::newRow("device info") << names::kDeviceInfo << "getInfo" << true;
        QTest::newRow("preferences") << names::kPreferences << "getAll" << true;
        QTest::newRow("cloud core") << names::kCloudCore << "initializeCore" << true;
        QTest::newRow("url opening") << names::kUrlLauncher << "canLaunch" << true;
        // An unknown method shows that somebody listens on the channel without starting the
        // service's real work: the answer must be kErrorNotImplemented, not kErrorUnavailable.
        QTest::newRow("file picker") << names::kFilePicker << "unknownMethod" << false;
        QTest::newRow("file selector") << names::kFileSelector << "unknownMethod" << false;
        QTest::newRow("cloud auth") << names::kCloudAuth << "currentUser" << true;
        QTest::newRow("interface utils") << names::kInterfaceUtils << "any" << false;
        QTest::newRow("printing") << names::kPrinting << "printingInfo" << true;
        QTest::newRow("share") << names::kShare << "unknownMethod" << false;
        QTest::newRow("sqlite") << names::kSqlite << "close" << true;
    }

    void everyChannelAnswers() {
        QFETCH(QString, channel);
        QFETCH(QString, method);
        QFETCH(bool, works);
        // Set before the services are registered. The variable stays set for the rest of the
        // process, so the test functions that run after this one see it too.
        qputenv("TINDREL_SETTINGS", QDir::temp().filePath("tindrel-test-settings.ini").toUtf8());
        RecordingRegistry registry;
        registerHostPlugins(&registry);
        const MethodResult r = callAndWait(registry.pipe.appEnd(), channel, method);
        if (works) {
            // A working service may still refuse a call without arguments, but
            // never as "not implemented" or "nobody listens".
            QVERIFY2(r.ok() || (r.code != kErrorNotImplemented && r.code != kErrorUnavailable),
                     qPrintable(r.code + ": " + r.message));
        } else {
            QVERIFY(!r.ok());
            QCOMPARE(r.code, QString(kErrorNotImplemented));
        }
    }

    void unknownMethodOfAWorkingServiceIsAnError() {
        RecordingRegistry registry;
        registerHostPlugins(&registry);
        const MethodResult r = callAndWait(registry.pipe.appEnd(), names::kWindowControl, "flyAway");
        QVERIFY(!r.ok());
        QCOMPARE(r.code, QString(kErrorNotImplemented));
    }

    void preferencesKeepTheirTypes() {
        RecordingRegistry registry;
        registerHostPlugins(&registry);
        auto* m = registry.pipe.appEnd();
        // Values left by an earlier run would otherwise still be there when getAll is read below.
        QVERIFY(callAndWait(m, names::kPreferences, "clear").ok());
        QVERIFY(callAndWait(m, names::kPreferences, "set", QCborMap{{"key", "isSubUser"}, {"value", true}}).ok());
        QVERIFY(
            callAndWait(m, names::kPreferences, "set", QCborMap{{"key", "low_stock_threshold"}, {"value", 7}}).ok());
        QVERIFY(callAndWait(m, names::kPreferences, "set", QCborMap{{"key", "userId"}, {"value", "abc"}}).ok());

        // A second service instance reads the file anew.
        RecordingRegistry again;
        // The two registries have separate pipes and services, so the values read here must have
        // passed through storage.
        registerHostPlugins(&again);
        const QCborMap all = callAndWait(again.pipe.appEnd(), names::kPreferences, "getAll").value.toMap();
        QVERIFY(all.value("isSubUser").isBool());
        QCOMPARE(all.value("isSubUser").toBool(), true);
        // The type is checked as well as the value, because toInteger would also turn a stored 7.0
        // into 7 and hide the change of type.
        QVERIFY(all.value("low_stock_threshold").isInteger());
        QCOMPARE(all.value("low_stock_threshold").toInteger(), 7);
        QCOMPARE(all.value("userId").toString(), QString("abc"));

        QVERIFY(callAndWait(m, names::kPreferences, "remove", QCborMap{{"key", "userId"}}).ok());
        // Asking for a key that is gone gives a null value.
        QVERIFY(callAndWait(m, names::kPreferences, "get", QCborMap{{"key", "userId"}}).value.isNull());
    }

    void urlOpeningRefusesLocalFilesAndOddSchemes_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https") << "https://wa.me/22500000000" << true;
        QTest::newRow("http") << "http://example.com/app.dmg" << true;
        QTest::newRow("mail") << "mailto:contact@example.com" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("bare path") << "/usr/bin/xterm" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        // An accepted scheme is not enough: a web address without a host is refused too.
        QTest::newRow("no host") << "https://" << false;
    }

    void urlOpeningRefusesLocalFilesAndOddSchemes() {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        RecordingRegistry registry;
        registerHostPlugins(&registry);
        const MethodResult r =
            callAndWait(registry.pipe.appEnd(), names::kUrlLauncher, "canLaunch", QCborMap{{"url", url}});
        // A refused address is not a failed call: the call succeeds and its value is false.
        QVERIFY(r.ok());
        QCOMPARE(r.value.toBool(), allowed);
    }
};

QTEST_MAIN(TestHostRegistration)
#include "tst_host_registration.moc"
