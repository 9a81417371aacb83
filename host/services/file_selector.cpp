// Workbooks and documents the user opens or saves. The bytes travel through the
// channel in both directions, so App never opens or writes a path itself.
#include "file_dialogs.h"
#include "method_service.h"
#include "services.h"

#include <QCborArray>
#include <QCborMap>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QPointer>
#include <QSaveFile>
#include <tindrel/channels/channel_names.h>

namespace tindrel::host {

using namespace tindrel::channels;

void saveChosenFile(QWidget* parent, const MethodCall& call, ResultSink result) {
    const QStringList extensions = extensionsArgument(call, QStringLiteral("extensions"));
    // Keeps only the last path component, so "a/b/report.xlsx" suggests "report.xlsx" and cannot
    // shift the dialog to another folder.
    const QString suggested = QFileInfo(call.arg(QStringLiteral("suggestedName")).toString()).fileName();
    QString path = askForFile(parent, FileDialogMode::Save, call.arg(QStringLiteral("dialogTitle")).toString(),
                              suggested, extensions);
    if (path.isEmpty()) {
        result.success(QCborValue(nullptr));
        return;
    }
    // With "xlsx" and "xls" allowed, "budget" becomes "budget.xlsx", "budget.XLS" stays as typed
    // and "budget.v2" becomes "budget.v2.xlsx".
    if (!extensions.isEmpty() && !extensions.contains(QFileInfo(path).suffix().toLower()))
        path += QLatin1Char('.') + extensions.first();
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves an earlier file of that name intact.
    QSaveFile file(path);
    const QByteArray bytes = call.arg(QStringLiteral("bytes")).toByteArray();
    // The order matters: commit runs only once the file has opened and taken every byte. If an
    // earlier test fails, the destructor discards the temporary file.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        result.error(QStringLiteral("write-failed"), QStringLiteral("The file could not be written"));
        return;
    }
    result.success(QFileInfo(path).absoluteFilePath());
}

void registerFileSelectorPlugin(PluginRegistrar* registrar) {
    auto* service = new MethodService(registrar, names::kFileSelector);
    // The handlers hold this guarded pointer, which turns null if the window is destroyed; the
    // dialog then simply has no parent.
    QPointer<QMainWindow> window = registrar->window();

    service->on(QStringLiteral("openFile"), [window](const MethodCall& call, ResultSink result) {
        const QStringList extensions = extensionsArgument(call, QStringLiteral("extensions"));
        const QString path = askForFile(window, FileDialogMode::Open,
                                        call.arg(QStringLiteral("dialogTitle")).toString(), QString(), extensions);
        if (path.isEmpty()) {
            result.success(QCborValue(nullptr));
            return;
        }
        // On failure readChosenFile has already answered the call with its error, so nothing more
        // may be sent here.
        if (std::optional<QCborMap> file = readChosenFile(path, extensions, true, result))
            result.success(*file);
    });

    service->on(QStringLiteral("saveFile"), [window](const MethodCall& call, ResultSink result) {
        saveChosenFile(window, call, std::move(result));
    });
}

} // namespace tindrel::host
