#include "cloud_options.h"

#include "core/platform/platform_services.h"
#include "core/util/helpers.h"

#include <tindrel/channels/channel_names.h>

namespace tindrel {

namespace {
CloudOptions g_options;

// Base addresses are joined with paths later: no trailing slash.
QString trimmedUrl(const QCborMap& m, const char* key) {
    QString v = m.value(QString::fromLatin1(key)).toString().trimmed();
    while (v.endsWith(QLatin1Char('/')))
        v.chop(1);
    return v;
}
} // namespace

const CloudOptions& cloudOptions() {
    return g_options;
}
void setCloudOptions(const CloudOptions& options) {
    g_options = options;
}

namespace CloudCore {
QCoro::Task<CloudOptions> initializeApp() {
    const QCborValue v =
        co_await callPlatform(QString::fromLatin1(channels::names::kCloudCore), QString::fromLatin1("initializeCore"));
    const QCborMap m = v.toMap();
    auto text = [&m](const char* key) { return m.value(QString::fromLatin1(key)).toString().trimmed(); };
    CloudOptions o;
    o.apiKey = text("apiKey");
    o.appId = text("appId");
    o.messagingSenderId = text("messagingSenderId");
    o.projectId = text("projectId");
    o.databaseUrl = trimmedUrl(m, "databaseUrl");
    o.storageBucket = text("storageBucket");
    o.storageUrl = trimmedUrl(m, "storageUrl");
    o.authUrl = trimmedUrl(m, "authUrl");
    o.secureTokenUrl = trimmedUrl(m, "secureTokenUrl");
    o.accountServerUrl = trimmedUrl(m, "accountServerUrl");
    o.clientId = text("clientId");
    o.bundleId = text("bundleId");
    o.updateUrl = text("updateUrl");
    o.creditFirmName = text("creditFirmName");
    o.supportLink = text("supportLink");
    setCloudOptions(o);
    setCreditFirmName(o.creditFirmName);
    co_return o;
}
} // namespace CloudCore

} // namespace tindrel
