/*
 * Stores typed key-value preferences in one JSON file through QSettings, using a custom format
 * made of a read and a write function. All handlers share one settings object. Changes go through
 * answerStatus, which forces them to disk before the caller is told of success; reads go to the
 * same object.
 */
#include "method_service.h"
#include "services.h"

#include <QCborMap>
#include <QCborValue>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QStandardPaths>
#include <tindrel/channels/channel_names.h>

namespace tindrel::host {

using namespace tindrel::channels;

namespace {

// Preferences keep their types (a flag stays a flag, a count an integer), so the
// file is JSON rather than the untyped INI form.
bool readJson(QIODevice& device, QSettings::SettingsMap& map) {
    const QByteArray data = device.readAll();
    // An empty or blank file counts as no preferences. Treating it as invalid JSON would put the
    // settings into an error state.
    if (data.trimmed().isEmpty())
        return true;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    // The detour through CBOR brings whole numbers back as integers: 3 becomes an integer and 2.5
    // stays a double.
    const QCborMap values = QCborValue::fromJsonValue(doc.object()).toMap();
    for (auto it = values.begin(); it != values.end(); ++it)
        map.insert(it.key().toString(), it.value().toVariant());
    return true;
}

bool writeJson(QIODevice& device, const QSettings::SettingsMap& map) {
    QCborMap values;
    for (auto it = map.begin(); it != map.end(); ++it)
        values.insert(it.key(), QCborValue::fromVariant(it.value()));
    // write gives -1 on failure, which makes this function report false to QSettings.
    return device.write(QJsonDocument(values.toJsonObject()).toJson(QJsonDocument::Indented)) >= 0;
}

QSettings::Format jsonFormat() {
    // Static because every registerFormat call takes up another of QSettings' limited custom
    // format slots.
    static const QSettings::Format format = QSettings::registerFormat(QStringLiteral("json"), readJson, writeJson);
    return format;
}

QString preferencesFile() {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    QDir().mkpath(dir);
    return dir + QStringLiteral("/preferences.json");
}

} // namespace

void registerSharedPreferencesPlugin(PluginRegistrar* registrar) {
    auto* service = new MethodService(registrar, names::kPreferences);
    // Each handler copies the shared pointer, so the settings live as long as the last handler
    // that uses them.
    auto settings = std::make_shared<QSettings>(preferencesFile(), jsonFormat());

    auto answerStatus = [settings](ResultSink& result) {
        // setValue, remove and clear first change memory only. The status can tell about the file
        // only after sync has tried to write it.
        settings->sync();
        if (settings->status() != QSettings::NoError)
            result.error(QStringLiteral("write-failed"), QStringLiteral("The preferences could not be saved"));
        else
            result.success(true);
    };

    service->on(QStringLiteral("getAll"), [settings](const MethodCall&, ResultSink result) {
        // Also picks up changes that another process has made to the file.
        settings->sync();
        QCborMap all;
        for (const QString& key : settings->allKeys())
            all.insert(key, QCborValue::fromVariant(settings->value(key)));
        result.success(all);
    });
    service->on(QStringLiteral("get"), [settings](const MethodCall& call, ResultSink result) {
        const QString key = call.arg(QStringLiteral("key")).toString();
        // An absent key gives null instead of an error.
        result.success(settings->contains(key) ? QCborValue::fromVariant(settings->value(key)) : QCborValue(nullptr));
    });
    service->on(QStringLiteral("set"), [settings, answerStatus](const MethodCall& call, ResultSink result) {
        const QString key = call.arg(QStringLiteral("key")).toString();
        // Refused here because QSettings ignores an empty key, and the call would otherwise seem
        // to have succeeded.
        if (key.isEmpty()) {
            result.error(QStringLiteral("bad-key"), QStringLiteral("A preference needs a key"));
            return;
        }
        settings->setValue(key, call.arg(QStringLiteral("value")).toVariant());
        answerStatus(result);
    });
    service->on(QStringLiteral("remove"), [settings, answerStatus](const MethodCall& call, ResultSink result) {
        // QSettings treats "/" as nesting, so removing "a" also removes "a/b". Removing an absent
        // key is not an error.
        settings->remove(call.arg(QStringLiteral("key")).toString());
        answerStatus(result);
    });
    service->on(QStringLiteral("clear"), [settings, answerStatus](const MethodCall&, ResultSink result) {
        settings->clear();
        answerStatus(result);
    });
}

} // namespace tindrel::host
