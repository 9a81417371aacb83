// Services registered in their place but not working yet: every call answers a
// clear "not-implemented" error instead of pretending to succeed.
#include "method_service.h"
#include "services.h"

#include <tindrel/channels/channel_names.h>

namespace tindrel::host {

namespace n = tindrel::channels::names;

void registerInterfaceUtilsPlugin(PluginRegistrar* r) {
    registerUnavailableService(r, "InterfaceUtilsPlugin", {n::kInterfaceUtils});
}

} // namespace tindrel::host
