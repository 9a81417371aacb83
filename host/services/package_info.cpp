/*
 * Answers getAll with the application's names and version, read from the Qt application object on
 * each call, so values set after registration still show.
 */
#include "method_service.h"
#include "services.h"

#include <QCborMap>
#include <QCoreApplication>
#include <QGuiApplication>
#include <tindrel/channels/channel_names.h>

namespace tindrel::host {

using namespace tindrel::channels;

void PackageInfoPlugin::registerWithRegistrar(PluginRegistrar* registrar) {
    auto* service = new MethodService(registrar, names::kPackageInfo);
    service->on(QStringLiteral("getAll"), [](const MethodCall&, ResultSink result) {
        // Qt gives the application name as display name when none was set. The build number is a
        // fixed text, not a number.
        result.success(QCborMap{{QStringLiteral("appName"), QGuiApplication::applicationDisplayName()},
                                {QStringLiteral("packageName"), QCoreApplication::applicationName()},
                                {QStringLiteral("version"), QCoreApplication::applicationVersion()},
                                {QStringLiteral("buildNumber"), QStringLiteral("1")}});
    });
}

} // namespace tindrel::host
