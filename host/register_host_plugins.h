#pragma once

#include "plugin_registry.h"

#include <QStringList>

namespace tindrel::host {

// The service keys in the order they are registered.
QStringList hostPluginKeys();

// Registers the sixteen platform services with `registry`, in their fixed order.
void registerHostPlugins(PluginRegistry* registry);

} // namespace tindrel::host
