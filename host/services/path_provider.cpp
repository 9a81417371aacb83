/*
 * Maps four method names to standard folders and answers each call with an absolute path. The
 * folder is looked up and, if missing, created on every call.
 */
#include "method_service.h"
#include "services.h"

#include <QDir>
#include <QStandardPaths>
#include <tindrel/channels/channel_names.h>

namespace tindrel::host {

using namespace tindrel::channels;

void registerPathProviderPlugin(PluginRegistrar* registrar) {
    auto* service = new MethodService(registrar, names::kPathProvider);
    auto answer = [service](const char* method, QStandardPaths::StandardLocation location) {
        // The stored handler copies only the location, so it does not depend on this helper after
        // registration.
        service->on(QString::fromLatin1(method), [location](const MethodCall&, ResultSink result) {
            const QString dir = QStandardPaths::writableLocation(location);
            // mkpath also succeeds when the folder already exists, so an error means there is no
            // location or it could not be created.
            if (dir.isEmpty() || !QDir().mkpath(dir)) {
                result.error(QStringLiteral("no-directory"), QStringLiteral("The folder is not available"));
                return;
            }
            result.success(QDir(dir).absolutePath());
        });
    };
    answer("getApplicationSupportDirectory", QStandardPaths::AppDataLocation);
    answer("getApplicationDocumentsDirectory", QStandardPaths::DocumentsLocation);
    answer("getDownloadsDirectory", QStandardPaths::DownloadLocation);
    answer("getTemporaryDirectory", QStandardPaths::TempLocation);
}

} // namespace tindrel::host
