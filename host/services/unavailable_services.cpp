// Services registered in their place but not working yet: every call answers a
// clear "not-implemented" error instead of pretending to succeed.
#include "method_service.h"
#include "services.h"

#include <tindrel/channels/channel_names.h>

namespace tindrel::host {

namespace n = tindrel::channels::names;

void registerFileSelectorPlugin(PluginRegistrar* r)
{
    registerUnavailableService(r, "FileSelectorPlugin", {n::kFileSelector});
}
void registerInterfaceUtilsPlugin(PluginRegistrar* r)
{
    registerUnavailableService(r, "InterfaceUtilsPlugin", {n::kInterfaceUtils});
}
void registerPrintingPlugin(PluginRegistrar* r) { registerUnavailableService(r, "PrintingPlugin", {n::kPrinting}); }
void registerSharePlugin(PluginRegistrar* r) { registerUnavailableService(r, "SharePlugin", {n::kShare}); }

} // namespace tindrel::host
