#pragma once

#include "plugin_registry.h"

#include <QHash>
#include <QObject>
#include <functional>
#include <tindrel/channels/method_channel.h>

namespace tindrel::host {

// A platform service answering one method channel: a table from method name to
// handler. A method outside the table answers "not-implemented".
class MethodService : public QObject {
public:
    using Handler = std::function<void(const tindrel::channels::MethodCall&, tindrel::channels::ResultSink)>;

    MethodService(PluginRegistrar* registrar, const QString& channel);
    ~MethodService() override;

    void on(const QString& method, Handler handler) { m_handlers.insert(method, std::move(handler)); }
    tindrel::channels::BinaryMessenger* messenger() const { return m_channel.messenger(); }

private:
    tindrel::channels::MethodChannel m_channel;
    QHash<QString, Handler> m_handlers;
};

// Opens `channels` and answers every call on them with a "not-implemented" error:
// the service is registered in its place but does not work yet.
void registerUnavailableService(PluginRegistrar* registrar, const QString& key, const QStringList& channels);

// Reads an integer argument, accepting any CBOR number.
inline qint64 intArg(const tindrel::channels::MethodCall& call, const QString& key, qint64 fallback = 0) {
    const QCborValue v = call.arg(key);
    if (v.isInteger())
        return v.toInteger();
    if (v.isDouble())
        return qint64(v.toDouble());
    return fallback;
}

} // namespace tindrel::host
