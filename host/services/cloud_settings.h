#pragma once

#include <QCborMap>
#include <QString>

namespace tindrel::host {

// The cloud options from the settings file, written with the local-cloud
// defaults for every option the file lacks. Empty map when the file is unusable.
QCborMap loadCloudSettings(QString* error = nullptr);

// The settings file in force: $TINDREL_SETTINGS, else settings.ini in the
// program's config folder.
QString cloudSettingsFile();

} // namespace tindrel::host
