/*
 * Answers the device-info channel with a single method, getInfo, which builds a map of text values
 * from QSysInfo at the moment of each call. The method ignores its arguments and has no error path
 * of its own. The registration function only creates the service and adds the handler.
 */
#include "method_service.h"
#include "services.h"

#include <QCborMap>
#include <QSysInfo>
#include <tindrel/channels/channel_names.h>

namespace tindrel::host {

using namespace tindrel::channels;

void registerDeviceInfoPlugin(PluginRegistrar* registrar) {
    // No delete is needed: MethodService hands the registrar's owner to QObject as its parent.
    auto* service = new MethodService(registrar, names::kDeviceInfo);
    service->on(QStringLiteral("getInfo"), [](const MethodCall&, ResultSink result) {
        result.success(QCborMap{{QStringLiteral("computerName"), QSysInfo::machineHostName()},
                                {QStringLiteral("hostName"), QSysInfo::machineHostName()},
                                {QStringLiteral("arch"), QSysInfo::currentCpuArchitecture()},
                                {QStringLiteral("kernelType"), QSysInfo::kernelType()},
                                {QStringLiteral("kernelVersion"), QSysInfo::kernelVersion()},
                                {QStringLiteral("osName"), QSysInfo::productType()},
                                {QStringLiteral("osVersion"), QSysInfo::productVersion()},
                                {QStringLiteral("osRelease"), QSysInfo::prettyProductName()}});
    });
}

} // namespace tindrel::host
