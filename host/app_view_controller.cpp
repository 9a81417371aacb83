#include "app_view_controller.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QMetaObject>
#include <QVBoxLayout>

namespace tindrel::host {

class AppViewController::Registrar : public PluginRegistrar {
public:
    Registrar(AppViewController* controller, const QString& key)
        : m_controller(controller) {
        m_owner.setObjectName(key);
    }
    tindrel::channels::BinaryMessenger* messenger() override { return m_controller->m_pipe.hostEnd(); }
    QMainWindow* window() override { return m_controller->m_window; }
    QObject* owner() override { return &m_owner; }

private:
    AppViewController* m_controller;
    QObject m_owner;
};

AppViewController::AppViewController(QMainWindow* window, const QString& libraryPath)
    : m_window(window) {
    setObjectName(QStringLiteral("appView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    load(libraryPath.isEmpty() ? defaultLibraryPath() : libraryPath);
}

AppViewController::~AppViewController() {
    // Services go first: they hold handlers on the pipe and may refer to the window.
    m_registrars.clear();
}

QString AppViewController::defaultLibraryPath() {
    // Always an absolute path beside the program: never the working directory
    // or the loader's search path, which someone else could control.
    const QDir dir(QCoreApplication::applicationDirPath());
#if defined(Q_OS_MACOS)
    return QDir::cleanPath(
        dir.absoluteFilePath(QStringLiteral("../Frameworks/") + QStringLiteral(TINDREL_APP_LIBRARY_FILE)));
#else
    return QDir::cleanPath(dir.absoluteFilePath(QStringLiteral(TINDREL_APP_LIBRARY_FILE)));
#endif
}

void AppViewController::load(const QString& path) {
    const QFileInfo info(path);
    if (!info.isAbsolute()) {
        m_loadError = QStringLiteral("The App library path must be absolute: %1").arg(path);
        return;
    }
    if (!info.exists()) {
        m_loadError = QStringLiteral("The App library is missing: %1").arg(path);
        return;
    }
    m_library.setFileName(info.absoluteFilePath());
    if (!m_library.load()) {
        m_loadError = QStringLiteral("The App library cannot be loaded: %1").arg(m_library.errorString());
        return;
    }
    m_entry = reinterpret_cast<TindrelAppEntry>(m_library.resolve(kTindrelAppEntrySymbol));
    if (!m_entry)
        m_loadError = QStringLiteral("The App library has no entry point: %1").arg(path);
}

void AppViewController::start() {
    if (!m_entry)
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_host = TindrelAppHost{kTindrelAppAbiVersion, m_pipe.appEnd(), this};
            const int code = m_entry(&m_host);
            if (code != 0)
                emit startFailed(QStringLiteral("The App library refused to start (code %1)").arg(code));
        },
        Qt::QueuedConnection);
}

PluginRegistrar* AppViewController::registrarForPlugin(const QString& key) {
    if (key.isEmpty() || m_registrars.count(key)) {
        qWarning("Platform service %s registered twice", qPrintable(key));
        return nullptr;
    }
    auto registrar = std::make_unique<Registrar>(this, key);
    PluginRegistrar* raw = registrar.get();
    m_registrars.emplace(key, std::move(registrar));
    m_order << key;
    return raw;
}

} // namespace tindrel::host
