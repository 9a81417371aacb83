#include "cloud_settings.h"
#include "method_service.h"
#include "services.h"

#include <QHostAddress>
#include <QNetworkInterface>
#include <QTimer>
#include <QUrl>
#include <memory>
#include <tindrel/channels/channel_names.h>
#include <tindrel/channels/event_channel.h>

namespace tindrel::host {

using namespace tindrel::channels;

namespace {

// "wifi", "ethernet", "other" or "none", from the interfaces that are up and
// carry an address; loopback does not count as a connection.
QString currentStatus() {
    QString best = QStringLiteral("none");
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        const auto flags = iface.flags();
        if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning) ||
            (flags & QNetworkInterface::IsLoopBack) || iface.addressEntries().isEmpty())
            continue;
        switch (iface.type()) {
        case QNetworkInterface::Wifi:
            return QStringLiteral("wifi");
        case QNetworkInterface::Ethernet:
            best = QStringLiteral("ethernet");
            break;
        default:
            if (best == QLatin1String("none"))
                best = QStringLiteral("other");
        }
    }
    // A cloud on this very machine is reachable without any network.
    if (best == QLatin1String("none")) {
        const QString name = QUrl(loadCloudSettings().value(QStringLiteral("databaseUrl")).toString()).host();
        if (QHostAddress(name).isLoopback() || name == QLatin1String("localhost"))
            best = QStringLiteral("other");
    }
    return best;
}

// Watches the interfaces while someone listens and reports each change.
class ConnectivityWatcher : public QObject {
public:
    explicit ConnectivityWatcher(QObject* parent)
        : QObject(parent) {
        m_timer.setInterval(3000);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const QString now = currentStatus();
            if (now != m_last && m_sink) {
                m_last = now;
                m_sink->success(now);
            }
        });
    }

    void listen(std::shared_ptr<EventSink> sink) {
        m_sink = std::move(sink);
        m_last = currentStatus();
        m_sink->success(m_last); // the present state comes first
        m_timer.start();
    }

    void cancel() {
        m_timer.stop();
        m_sink.reset();
    }

private:
    QTimer m_timer;
    std::shared_ptr<EventSink> m_sink;
    QString m_last;
};

} // namespace

void registerConnectivityPlugin(PluginRegistrar* registrar) {
    auto* service = new MethodService(registrar, names::kConnectivity);
    service->on(QStringLiteral("check"), [](const MethodCall&, ResultSink result) { result.success(currentStatus()); });

    auto* watcher = new ConnectivityWatcher(registrar->owner());
    EventChannel(registrar->messenger(), names::kConnectivityStatus)
        .setStreamHandler(
            {[watcher](const QCborValue&, std::shared_ptr<EventSink> sink) -> std::optional<MethodResult> {
                 watcher->listen(std::move(sink));
                 return std::nullopt;
             },
             [watcher](const QCborValue&) { watcher->cancel(); }});
}

} // namespace tindrel::host
