#pragma once

#include <QString>
#include <tindrel/channels/messenger.h>

class QMainWindow;
class QObject;

namespace tindrel::host {

// What a platform service receives when it registers: the host's end of the
// channels, the main window for the services that act on it, and a parent that
// keeps the service's objects alive for the whole run.
class PluginRegistrar {
public:
    virtual ~PluginRegistrar() = default;
    virtual tindrel::channels::BinaryMessenger* messenger() = 0;
    virtual QMainWindow* window() = 0;
    virtual QObject* owner() = 0;
};

class PluginRegistry {
public:
    virtual ~PluginRegistry() = default;
    // One registrar per service key; asking twice for the same key is a programming error.
    virtual PluginRegistrar* registrarForPlugin(const QString& key) = 0;
};

} // namespace tindrel::host
