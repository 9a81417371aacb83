#include "cloud_settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace tindrel::host {

namespace {

// Defaults: the local tindrel-cloud. Nothing secret is compiled in; a deployment
// on the hosted services writes its own values in the settings file.
struct Option {
    const char* key;
    const char* fallback;
};
constexpr Option kOptions[] = {
    {"apiKey", "local"},
    {"appId", "tindrel-local"},
    {"messagingSenderId", "0"},
    {"projectId", "tindrel-local"},
    {"databaseUrl", "http://127.0.0.1:9000"},
    {"storageBucket", "tindrel-local.appspot.com"},
    {"storageUrl", "http://127.0.0.1:9199"},
    {"authUrl", "http://127.0.0.1:9099/identitytoolkit.googleapis.com"},
    {"secureTokenUrl", "http://127.0.0.1:9099/securetoken.googleapis.com"},
    {"accountServerUrl", "http://127.0.0.1:9300"},
    {"clientId", ""},
    {"bundleId", "com.tindrel.app"},
    // Deployment texts and addresses shown by the app.
    {"updateUrl", ""},
    {"creditFirmName", ""},
    {"supportLink", ""},
};

// The file may hold a hosted deployment's keys: only its owner may read it. Created
// private before anything is written to it, and tightened when found wider.
void keepPrivate(const QString& path) {
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                            QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    QFile file(path);
    if (!file.exists()) {
        file.open(QIODevice::WriteOnly | QIODevice::NewOnly, ownerOnly);
        return;
    }
    if (file.permissions() & others)
        file.setPermissions(ownerOnly);
}

} // namespace

QString cloudSettingsFile() {
    const QString overridden = qEnvironmentVariable("TINDREL_SETTINGS");
    if (!overridden.isEmpty())
        return QFileInfo(overridden).absoluteFilePath();
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/settings.ini");
}

QCborMap loadCloudSettings(QString* error) {
    const QString path = cloudSettingsFile();
    QDir().mkpath(QFileInfo(path).absolutePath());
    keepPrivate(path);
    QSettings settings(path, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError) {
        if (error)
            *error = QStringLiteral("The settings file cannot be read");
        return {};
    }
    // Write the defaults once so the owner finds every option in the file.
    bool added = false;
    settings.beginGroup(QStringLiteral("cloud"));
    QCborMap options;
    for (const Option& o : kOptions) {
        const QString key = QString::fromLatin1(o.key);
        if (!settings.contains(key)) {
            settings.setValue(key, QString::fromLatin1(o.fallback));
            added = true;
        }
        options.insert(key, settings.value(key).toString().trimmed());
    }
    settings.endGroup();
    if (added) {
        settings.sync();
        keepPrivate(path); // in case the save replaced the file
    }
    return options;
}

} // namespace tindrel::host
