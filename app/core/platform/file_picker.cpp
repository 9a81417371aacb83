#include "file_picker.h"

#include "platform_services.h"

#include <QCborArray>
#include <QFileInfo>
#include <tindrel/channels/channel_names.h>

namespace tindrel::FilePicker {

QCoro::Task<std::optional<PickedFile>> pickOne(QStringList extensions, QString dialogTitle) {
    QCborArray allowed;
    for (const QString& e : extensions)
        allowed.append(e);
    QCborMap args;
    args.insert(QString::fromLatin1("allowedExtensions"), allowed);
    args.insert(QString::fromLatin1("allowMultiple"), false);
    args.insert(QString::fromLatin1("withData"), true);
    args.insert(QString::fromLatin1("dialogTitle"), dialogTitle);
    const QCborValue v = co_await callPlatform(QString::fromLatin1(channels::names::kFilePicker),
                                               QString::fromLatin1("pickFiles"), args);
    const QCborArray files = v.toArray();
    if (files.isEmpty())
        co_return std::nullopt;
    const QCborMap f = files.at(0).toMap();
    PickedFile file{f.value(QString::fromLatin1("name")).toString(), f.value(QString::fromLatin1("path")).toString(),
                    f.value(QString::fromLatin1("bytes")).toByteArray()};
    // The picker filters already; a file of another kind is still refused here.
    if (!extensions.contains(QFileInfo(file.name).suffix().toLower()))
        throw PlatformError(QString::fromLatin1("bad-extension"),
                            QString::fromLatin1("This kind of file cannot be chosen here"));
    co_return file;
}

} // namespace tindrel::FilePicker
