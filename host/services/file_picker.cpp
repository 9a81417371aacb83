// Open dialog for files the user picks (pictures, workbooks). Only files with
// one of the allowed extensions are returned, whatever the dialog let through,
// and their bytes come along so App never opens a path itself.
#include "file_dialogs.h"
#include "method_service.h"
#include "services.h"

#include <tindrel/channels/channel_names.h>

#include <QCborArray>
#include <QCborMap>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMainWindow>
#include <QPointer>
#include <QStandardPaths>

namespace tindrel::host {

using namespace tindrel::channels;

namespace {

constexpr qint64 kMaxFileBytes = 64LL * 1024 * 1024;

QStringList allowedExtensions(const MethodCall& call)
{
    QStringList raw;
    for (const QCborValue& v : call.arg(QStringLiteral("allowedExtensions")).toArray())
        raw << v.toString();
    return cleanExtensions(raw);
}

} // namespace

void registerFilePickerPlugin(PluginRegistrar* registrar)
{
    auto* service = new MethodService(registrar, names::kFilePicker);
    QPointer<QMainWindow> window = registrar->window();

    // Answers null when the user cancels.
    service->on(QStringLiteral("pickFiles"), [window](const MethodCall& call, ResultSink result) {
        const QStringList extensions = allowedExtensions(call);
        const QString title = call.arg(QStringLiteral("dialogTitle")).toString();
        const bool withData = call.arg(QStringLiteral("withData")).toBool(true);

        // One file at a time: every caller picks a single picture or workbook.
        QStringList paths;
        if (const QString one = askForFile(window, FileDialogMode::Open, title, QString(), extensions); !one.isEmpty())
            paths << one;
        if (paths.isEmpty()) {
            result.success(QCborValue(nullptr));
            return;
        }

        QCborArray files;
        for (const QString& path : paths) {
            const QFileInfo info(path);
            if (!extensions.isEmpty() && !extensions.contains(info.suffix().toLower())) {
                result.error(QStringLiteral("bad-extension"), QStringLiteral("This kind of file cannot be chosen here"));
                return;
            }
            QCborMap file{{QStringLiteral("name"), info.fileName()},
                          {QStringLiteral("path"), info.absoluteFilePath()},
                          {QStringLiteral("size"), info.size()}};
            if (withData) {
                if (info.size() > kMaxFileBytes) {
                    result.error(QStringLiteral("file-too-large"), QStringLiteral("The file is too large"));
                    return;
                }
                QFile f(path);
                if (!f.open(QIODevice::ReadOnly)) {
                    result.error(QStringLiteral("unreadable"), QStringLiteral("The file cannot be read"));
                    return;
                }
                file.insert(QStringLiteral("bytes"), f.readAll());
            }
            files.append(file);
        }
        result.success(files);
    });
}

} // namespace tindrel::host
