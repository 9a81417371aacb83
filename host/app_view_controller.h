#pragma once

#include "plugin_registry.h"

#include <QLibrary>
#include <QStringList>
#include <QWidget>
#include <map>
#include <memory>
#include <tindrel/channels/app_entry.h>
#include <tindrel/channels/pipe.h>

class QMainWindow;

namespace tindrel::host {

// The application view: loads the App library from the program's own folder,
// holds the channel pipe and the service registrars, and hands App its end of
// the pipe and this view to draw in.
class AppViewController : public QWidget, public PluginRegistry {
    Q_OBJECT
public:
    // `libraryPath` empty: App next to the program (or in the bundle's Frameworks).
    explicit AppViewController(QMainWindow* window, const QString& libraryPath = QString());
    ~AppViewController() override;

    static QString defaultLibraryPath();

    bool isLoaded() const { return m_entry != nullptr; }
    QString loadError() const { return m_loadError; }

    // Runs App's entry on the next turn of the event loop, after the services are registered.
    void start();

    PluginRegistrar* registrarForPlugin(const QString& key) override;
    QStringList registeredKeys() const { return m_order; }
    tindrel::channels::BinaryMessenger* hostMessenger() { return m_pipe.hostEnd(); }
    tindrel::channels::BinaryMessenger* appMessenger() { return m_pipe.appEnd(); }

signals:
    void startFailed(const QString& message);

private:
    class Registrar;

    void load(const QString& path);

    QMainWindow* m_window;
    tindrel::channels::ChannelPipe m_pipe;
    std::map<QString, std::unique_ptr<Registrar>> m_registrars;
    QStringList m_order;
    QLibrary m_library;
    TindrelAppEntry m_entry = nullptr;
    TindrelAppHost m_host{};
    QString m_loadError;
};

} // namespace tindrel::host
