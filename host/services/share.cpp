// The share sheet. This desktop has no system-wide one, so sharing a document
// means saving a copy where the user chooses, to send it from there.
#include "file_dialogs.h"
#include "method_service.h"
#include "services.h"

#include <QMainWindow>
#include <QPointer>
#include <tindrel/channels/channel_names.h>

namespace tindrel::host {

using namespace tindrel::channels;

void registerSharePlugin(PluginRegistrar* registrar) {
    auto* service = new MethodService(registrar, names::kShare);
    QPointer<QMainWindow> window = registrar->window();
    service->on(QStringLiteral("shareFile"), [window](const MethodCall& call, ResultSink result) {
        saveChosenFile(window, call, std::move(result));
    });
}

} // namespace tindrel::host
