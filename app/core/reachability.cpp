#include "core/reachability.h"

#include "core/platform/platform.h"

#include <QPointer>
#include <tindrel/channels/channel_names.h>
#include <tindrel/channels/event_channel.h>

namespace tindrel {

namespace n = channels::names;

ReachabilityWatch::ReachabilityWatch(QObject* parent)
    : QObject(parent) {
    if (!Platform::messenger())
        return;
    m_listening = true;
    QPointer<ReachabilityWatch> self(this);
    channels::EventChannel(Platform::messenger(), QString::fromLatin1(n::kConnectivityStatus))
        .listen(
            {},
            [self](const QCborValue& event) {
                if (self)
                    emit self->statusChanged(event.toString());
            },
            [self](const QString&, const QString&) {
                if (self)
                    emit self->statusChanged(QString());
            });
}

ReachabilityWatch::~ReachabilityWatch() {
    if (m_listening && Platform::messenger())
        channels::EventChannel(Platform::messenger(), QString::fromLatin1(n::kConnectivityStatus)).cancel();
}

} // namespace tindrel
