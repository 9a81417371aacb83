#include "method_service.h"
#include "services.h"

#include <QDesktopServices>
#include <QUrl>
#include <tindrel/channels/channel_names.h>

namespace tindrel::host {

using namespace tindrel::channels;

namespace {

// Only web and mail addresses are opened: an address that comes from the
// database must never run a local file or an arbitrary handler.
bool allowed(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (((scheme == "http" || scheme == "https") && !url.host().isEmpty()) || scheme == "mailto");
}

} // namespace

void registerUrlLauncherPlugin(PluginRegistrar* registrar) {
    auto* service = new MethodService(registrar, names::kUrlLauncher);
    service->on(QStringLiteral("canLaunch"), [](const MethodCall& call, ResultSink result) {
        result.success(allowed(QUrl(call.arg(QStringLiteral("url")).toString(), QUrl::StrictMode)));
    });
    service->on(QStringLiteral("launch"), [](const MethodCall& call, ResultSink result) {
        const QUrl url(call.arg(QStringLiteral("url")).toString(), QUrl::StrictMode);
        if (!allowed(url)) {
            result.error(QStringLiteral("unsupported-url"),
                         QStringLiteral("Only web and mail addresses can be opened"));
            return;
        }
        result.success(QDesktopServices::openUrl(url));
    });
}

} // namespace tindrel::host
