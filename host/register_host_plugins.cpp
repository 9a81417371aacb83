#include "register_host_plugins.h"

#include "services/services.h"

namespace tindrel::host {

namespace {

struct Entry {
    const char* key;
    void (*registerWith)(PluginRegistrar*);
};

// Fixed order: services that watch one another's channels may rely on it.
constexpr Entry kPlugins[] = {
    {"ConnectivityPlugin", registerConnectivityPlugin},
    {"DeviceInfoPlugin", registerDeviceInfoPlugin},
    {"FilePickerPlugin", registerFilePickerPlugin},
    {"FileSelectorPlugin", registerFileSelectorPlugin},
    {"HostedAuthPlugin", &HostedAuthPlugin::registerWithRegistrar},
    {"HostedCorePlugin", &HostedCorePlugin::registerWithRegistrar},
    {"InterfaceUtilsPlugin", registerInterfaceUtilsPlugin},
    {"PackageInfoPlugin", &PackageInfoPlugin::registerWithRegistrar},
    {"PathProviderPlugin", registerPathProviderPlugin},
    {"PrintingPlugin", registerPrintingPlugin},
    {"ScreenInfoPlugin", registerScreenInfoPlugin},
    {"SharePlugin", registerSharePlugin},
    {"SharedPreferencesPlugin", registerSharedPreferencesPlugin},
    {"SqlitePlugin", &SqlitePlugin::registerWithRegistrar},
    {"UrlLauncherPlugin", registerUrlLauncherPlugin},
    {"WindowControlPlugin", registerWindowControlPlugin},
};

} // namespace

QStringList hostPluginKeys() {
    QStringList keys;
    for (const Entry& e : kPlugins)
        keys << QString::fromLatin1(e.key);
    return keys;
}

void registerHostPlugins(PluginRegistry* registry) {
    for (const Entry& e : kPlugins) {
        if (PluginRegistrar* registrar = registry->registrarForPlugin(QString::fromLatin1(e.key)))
            e.registerWith(registrar);
    }
}

} // namespace tindrel::host
