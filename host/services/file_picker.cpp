// Open dialog for files the user picks (pictures, workbooks). Only files with
// one of the allowed extensions are returned, whatever the dialog let through,
// and their bytes come along so App never opens a path itself.
#include "file_dialogs.h"
#include "method_service.h"
#include "services.h"

#include <QCborArray>
#include <QCborMap>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMainWindow>
#include <QPointer>
#include <QStandardPaths>
#include <tindrel/channels/channel_names.h>

namespace tindrel::host {

using namespace tindrel::channels;

void registerFilePickerPlugin(PluginRegistrar* registrar) {
    auto* service = new MethodService(registrar, names::kFilePicker);
    QPointer<QMainWindow> window = registrar->window();

    // Answers null when the user cancels.
    service->on(QStringLiteral("pickFiles"), [window](const MethodCall& call, ResultSink result) {
        const QStringList extensions = extensionsArgument(call, QStringLiteral("allowedExtensions"));
        const QString title = call.arg(QStringLiteral("dialogTitle")).toString();
        const bool withData = call.arg(QStringLiteral("withData")).toBool(true);

        // One file at a time: every caller picks a single picture or workbook.
        const QString path = askForFile(window, FileDialogMode::Open, title, QString(), extensions);
        if (path.isEmpty()) {
            result.success(QCborValue(nullptr));
            return;
        }
        std::optional<QCborMap> file = readChosenFile(path, extensions, withData, result);
        if (!file)
            return;
        file->insert(QStringLiteral("size"), QFileInfo(path).size());
        QCborArray files;
        files.append(*file);
        result.success(files);
    });
}

} // namespace tindrel::host
