/*
 * Connects a channel to a table of handlers and looks each call up by its method name at call
 * time, so handlers can be added after construction. Channels without a working service get a
 * handler that answers with an error.
 */
#include "method_service.h"

#include <QStringList>

namespace tindrel::host {

using namespace tindrel::channels;

MethodService::MethodService(PluginRegistrar* registrar, const QString& channel)
    : QObject(registrar->owner())
    , m_channel(registrar->messenger(), channel) {
    m_channel.setMethodCallHandler([this](const MethodCall& call, ResultSink result) {
        const auto it = m_handlers.constFind(call.method);
        if (it == m_handlers.constEnd()) {
            result.notImplemented(call.method);
            return;
        }
        (*it)(call, std::move(result));
    });
}

MethodService::~MethodService() {
    // The handler captured this and reads the table, so it is detached before the members are
    // destroyed.
    m_channel.setMethodCallHandler({});
}

void registerUnavailableService(PluginRegistrar* registrar, const QString& key, const QStringList& channels) {
    for (const QString& name : channels) {
        MethodChannel(registrar->messenger(), name)
            .setMethodCallHandler([key](const MethodCall& call, ResultSink result) {
                result.error(kErrorNotImplemented,
                             QStringLiteral("%1 is not available in this version (method %2)").arg(key, call.method));
            });
    }
}

} // namespace tindrel::host
