#include "cloud_settings.h"
#include "method_service.h"
#include "services.h"

#include <tindrel/channels/channel_names.h>

namespace tindrel::host {

using namespace tindrel::channels;

void HostedCorePlugin::registerWithRegistrar(PluginRegistrar* registrar) {
    auto* service = new MethodService(registrar, names::kCloudCore);
    service->on(QStringLiteral("initializeCore"), [](const MethodCall&, ResultSink result) {
        QString error;
        const QCborMap options = loadCloudSettings(&error);
        if (options.isEmpty())
            result.error(QStringLiteral("settings-unreadable"), error);
        else
            result.success(options);
    });
}

} // namespace tindrel::host
