/*
 * Runs the app's cloud, plugin and sign-in layers inside a test program, against a test cloud
 * started along with it. The constructor gives the program a private home; start() then writes
 * settings with the test cloud's addresses, joins app and host plugins by a message pipe and
 * initialises the cloud core. The sign-in helpers depend on a start() that returned true.
 * Asynchronous work is waited for with awaitTask, and exceptions from initialisation, sign-in and
 * sign-out become plain return values or are dropped.
 */
#include "app_harness.h"

#include "core/auth/cloud_auth.h"
#include "core/cloud_options.h"
#include "core/platform/platform.h"
#include "core/session.h"
#include "core/util/big_buffers.h"
#include "register_host_plugins.h"
#include "screens/auth/login_repo.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <QUrl>
#include <QWidget>
#include <map>
#include <qcoro/qcorotask.h>

using namespace tindrel;

// Gives each plugin key its own registrar, while all of them share the harness's pipe and window.
// The harness pointer is borrowed: the harness owns the registry and drops it in its destructor.
class AppHarness::Registry : public host::PluginRegistry {
public:
    class Registrar : public host::PluginRegistrar {
    public:
        Registrar(AppHarness* h)
            : m_h(h) {}
        channels::BinaryMessenger* messenger() override { return m_h->m_pipe.hostEnd(); }
        QMainWindow* window() override { return &m_h->m_window; }
        QObject* owner() override { return &m_owner; }

    private:
        AppHarness* m_h;
        // One per registrar, so whatever a plugin parents to it is deleted together with that
        // registrar.
        QObject m_owner;
    };
    explicit Registry(AppHarness* h)
        : m_h(h) {}
    host::PluginRegistrar* registrarForPlugin(const QString& key) override {
        auto& slot = m_registrars[key];
        // Asking again for the same key destroys the earlier registrar and its owner object, so a
        // pointer handed out before is no longer valid.
        slot = std::make_unique<Registrar>(m_h);
        return slot.get();
    }

private:
    AppHarness* m_h;
    std::map<QString, std::unique_ptr<Registrar>> m_registrars;
};

AppHarness::AppHarness() {
    keepBigBuffersApart(); // as the app does, so that what is measured here is what it holds
    // Test-mode paths still sit under the home folder, shared by every test
    // program running at the same time: a private home keeps each program's
    // preferences its own.
    const QString home = m_dir.filePath("home");
    QDir().mkpath(home);
    qputenv("HOME", home.toUtf8());
    QStandardPaths::setTestModeEnabled(true);
}

AppHarness::~AppHarness() {
    // The app side loses its messenger before the plugins go, so nothing is sent to handlers that
    // no longer exist.
    Platform::setMessenger(nullptr);
    m_registry.reset();
}

bool AppHarness::start(const QStringList& cloudArgs) {
    // Comes first because the settings below need the addresses of the running cloud.
    if (!m_cloud.start(cloudArgs)) {
        m_error = m_cloud.errorString();
        return false;
    }
    const QString settingsPath = m_dir.filePath("settings.ini");
    {
        // The block matters: QSettings writes to disk at the latest when it is destroyed, so the
        // file is complete before the core is pointed at it.
        QSettings s(settingsPath, QSettings::IniFormat);
        s.beginGroup("cloud");
        s.setValue("apiKey", "test-key");
        s.setValue("databaseUrl", m_cloud.databaseUrl().toString());
        s.setValue("storageUrl", m_cloud.storageUrl().toString());
        // Two auth services share one server and are told apart by the host name placed at the
        // start of the path.
        s.setValue("authUrl", m_cloud.authUrl().toString() + "/identitytoolkit.googleapis.com");
        s.setValue("secureTokenUrl", m_cloud.authUrl().toString() + "/securetoken.googleapis.com");
        s.setValue("accountServerUrl", m_cloud.accountsUrl().toString());
        s.endGroup();
    }
    qputenv("TINDREL_SETTINGS", settingsPath.toUtf8());

    // Plugins are registered before the app receives its end of the pipe, so messages sent during
    // initialisation find a receiver.
    m_registry = std::make_unique<Registry>(this);
    host::registerHostPlugins(m_registry.get());
    Platform::setMessenger(m_pipe.appEnd());
    try {
        awaitTask(CloudCore::initializeApp());
    } catch (const std::exception& e) {
        m_error = QString::fromUtf8(e.what());
        return false;
    }
    CloudAuth::instance().startListening();
    return QTest::qWaitFor([] { return CloudAuth::instance().stateKnown(); }, 5000);
}

QString AppHarness::signIn(const QString& email, const QString& password) {
    try {
        return awaitTask(CloudAuth::instance().signInWithEmailAndPassword(email, password)).user.uid;
    } catch (const std::exception&) {
        return {};
    }
}

CloudFixture::Account AppHarness::signInNewOwner() {
    const CloudFixture::Account owner = m_cloud.createAccount();
    if (!owner.valid()) {
        m_error = QStringLiteral("no account could be created");
        return {};
    }
    // A failed sign-in returns an empty uid, which differs from the new account's, so failure and
    // a wrong user are caught by one comparison.
    if (signIn(owner.email, QStringLiteral("secret123")) != owner.uid) {
        m_error = QStringLiteral("the new owner could not sign in");
        return {};
    }
    // An owner's shop is keyed by the owner's own uid.
    session().userKey = owner.uid;
    return owner;
}

bool AppHarness::signInSubUser(const QString& email, const QString& password, const QString& shopKey) {
    // Drops the cloud user of an earlier sign-in, so the login below starts without one.
    signOut();
    LogInRepo& repo = logInProvider();
    repo.email = email;
    repo.password = password;
    // The login code wants a screen to act on; this bare widget outlives the awaited call.
    QWidget screen;
    if (!awaitTask(repo.signIn(QPointer<QWidget>(&screen))))
        return false;
    // A login that succeeds as an owner, or for another shop, still counts as failure.
    return session().isSubUser && session().userKey == shopKey;
}

QStringList AppHarness::shopRequests(const QString& shopKey) {
    QStringList out;
    const QString shop = "/" + shopKey + "/";
    for (const QJsonValue& v : m_cloud.requestLog()) {
        const QJsonObject o = v.toObject();
        // For shop-1, a GET of "/shop-1/Products.json?shallow=true" is cut at the question mark,
        // loses the shop prefix and the ".json" ending, and is listed as "GET Products". A path
        // outside the shop keeps its leading slash, so the two stay distinguishable.
        QString path = QUrl::fromPercentEncoding(o.value("path").toString().toUtf8()).section('?', 0, 0);
        if (path.startsWith(shop))
            path = path.mid(shop.size());
        if (path.endsWith(".json"))
            path.chop(5);
        out << o.value("method").toString() + " " + path;
    }
    return out;
}

void AppHarness::signOut() {
    try {
        // A failure is swallowed, so callers can sign out first without knowing whether anyone is
        // signed in.
        awaitTask(CloudAuth::instance().signOut());
    } catch (const std::exception&) {
    }
}
