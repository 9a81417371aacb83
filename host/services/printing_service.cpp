// The printing channel. Its printing methods live in the printing module, with
// the print system's and the PDF reader's libraries, loaded at the first of
// them; sharing a document saves a copy, as the share service does.
#include "file_dialogs.h"
#include "method_service.h"
#include "printing.h"
#include "services.h"

#include <QCborArray>
#include <QCborMap>
#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QMainWindow>
#include <QPointer>
#include <memory>
#include <tindrel/channels/channel_names.h>

namespace tindrel::host {

using namespace tindrel::channels;

namespace {

const QString kDefaultShareName = QStringLiteral("document.pdf");

QString modulePath() {
    // Beside the program, as the App library: never the loader's search path.
    const QDir dir(QCoreApplication::applicationDirPath());
#if defined(Q_OS_MACOS)
    return QDir::cleanPath(
        dir.absoluteFilePath(QStringLiteral("../Frameworks/") + QStringLiteral(TINDREL_PRINTING_LIBRARY_FILE)));
#else
    return QDir::cleanPath(dir.absoluteFilePath(QStringLiteral(TINDREL_PRINTING_LIBRARY_FILE)));
#endif
}

// Loaded once and kept for the life of the program.
PrintingHandlersEntry printingEntry() {
    static PrintingHandlersEntry entry = [] {
        auto* library = new QLibrary(modulePath());
        const auto found = reinterpret_cast<PrintingHandlersEntry>(library->resolve(kPrintingHandlersSymbol));
        if (!found)
            qWarning("The printing module cannot be loaded: %s", qPrintable(library->errorString()));
        return found;
    }();
    return entry;
}

} // namespace

void registerPrintingPlugin(PluginRegistrar* registrar) {
    auto* service = new MethodService(registrar, names::kPrinting);
    QPointer<QMainWindow> window = registrar->window();

    auto handlers = std::make_shared<QHash<QString, MethodService::Handler>>(); // filled at the first call
    for (const char* method : {"printingInfo", "listPrinters", "pickPrinter", "directPrint", "layoutPdf"}) {
        const QString name = QString::fromLatin1(method);
        service->on(name, [window, handlers, name](const MethodCall& call, ResultSink result) {
            if (handlers->isEmpty()) {
                const PrintingHandlersEntry entry = printingEntry();
                if (!entry) {
                    result.error(QStringLiteral("print-failed"),
                                 QStringLiteral("L'impression n'est pas disponible : le module d'impression est "
                                                "absent ou endommagé. Réinstallez Tindrel."));
                    return;
                }
                entry(handlers.get(), window);
            }
            const auto it = handlers->constFind(name);
            if (it == handlers->constEnd()) {
                result.notImplemented(name);
                return;
            }
            // A copy: the handler runs even if the service goes while it works.
            const MethodService::Handler handler = *it;
            handler(call, std::move(result));
        });
    }

    service->on(QStringLiteral("sharePdf"), [window](const MethodCall& call, ResultSink result) {
        QString name = call.arg(QStringLiteral("name")).toString().trimmed();
        if (name.isEmpty())
            name = kDefaultShareName;
        const MethodCall share{QStringLiteral("shareFile"),
                               QCborMap{{QStringLiteral("suggestedName"), name},
                                        {QStringLiteral("extensions"), QCborArray{QStringLiteral("pdf")}},
                                        {QStringLiteral("bytes"), call.arg(QStringLiteral("bytes"))},
                                        {QStringLiteral("dialogTitle"), QString()}}};
        saveChosenFile(window, share, std::move(result));
    });
}

} // namespace tindrel::host
