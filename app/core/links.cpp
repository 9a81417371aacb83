#include "links.h"

#include "core/cloud_options.h"
#include "core/platform/platform_services.h"

#include <QUrl>

namespace tindrel {

bool isWebAddress(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) &&
           !url.host().isEmpty();
}

QCoro::Task<> launchWaInBrowser(QString link) {
    const QString address = link.isEmpty() ? cloudOptions().supportLink : link;
    if (!isWebAddress(address))
        throw PlatformError(QString::fromLatin1("unsupported-url"),
                            QString::fromLatin1("Only web addresses can be opened"));
    const bool opened = co_await UrlLauncher::launch(address);
    if (!opened)
        throw PlatformError(QString::fromLatin1("launch-failed"), QString::fromLatin1("The link could not be opened"));
}

} // namespace tindrel
