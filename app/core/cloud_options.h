#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

namespace tindrel {

// Addresses and identifiers of the cloud services, read once at start-up from
// the settings file through the cloud services core.
struct CloudOptions {
    QString apiKey;
    QString appId;
    QString messagingSenderId;
    QString projectId;
    QString databaseUrl;
    QString storageBucket;
    QString storageUrl;
    QString authUrl;
    QString secureTokenUrl;
    QString accountServerUrl;
    QString clientId;
    QString bundleId;
    QString updateUrl;      // default download address of a newer version
    QString creditFirmName; // firm whose credit the sidebar's credit line drops
    QString supportLink;    // messaging link of the support contact
};

// The options in force (empty until the cloud services core is initialised).
const CloudOptions& cloudOptions();
void setCloudOptions(const CloudOptions& options);

namespace CloudCore {
// Initialises the cloud services core and keeps the options it answers.
QCoro::Task<CloudOptions> initializeApp();
} // namespace CloudCore

} // namespace tindrel
