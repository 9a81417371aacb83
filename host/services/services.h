#pragma once

#include "plugin_registry.h"

// The sixteen platform services. Each registers under its own key (the name of
// its plug-in class) and opens its named channels. Four register through a class
// method, the others through a function, as their platform counterparts do.
namespace tindrel::host {

void registerConnectivityPlugin(PluginRegistrar* registrar);
void registerDeviceInfoPlugin(PluginRegistrar* registrar);
void registerFilePickerPlugin(PluginRegistrar* registrar);
void registerFileSelectorPlugin(PluginRegistrar* registrar);

struct HostedAuthPlugin {
    static void registerWithRegistrar(PluginRegistrar* registrar);
};
struct HostedCorePlugin {
    static void registerWithRegistrar(PluginRegistrar* registrar);
};

void registerInterfaceUtilsPlugin(PluginRegistrar* registrar);

struct PackageInfoPlugin {
    static void registerWithRegistrar(PluginRegistrar* registrar);
};

void registerPathProviderPlugin(PluginRegistrar* registrar);
void registerPrintingPlugin(PluginRegistrar* registrar);
void registerScreenInfoPlugin(PluginRegistrar* registrar);
void registerSharePlugin(PluginRegistrar* registrar);
void registerSharedPreferencesPlugin(PluginRegistrar* registrar);

struct SqlitePlugin {
    static void registerWithRegistrar(PluginRegistrar* registrar);
};

void registerUrlLauncherPlugin(PluginRegistrar* registrar);
void registerWindowControlPlugin(PluginRegistrar* registrar);

} // namespace tindrel::host
