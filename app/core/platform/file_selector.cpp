#include "file_selector.h"

#include "platform_services.h"

#include <QCborArray>
#include <QFileInfo>
#include <tindrel/channels/channel_names.h>

namespace tindrel {

namespace {

QCborArray extensionList(const QStringList& extensions) {
    QCborArray out;
    for (const QString& e : extensions)
        out.append(e);
    return out;
}

QCoro::Task<std::optional<QString>> saveThrough(QString channel, QString method, QString name, QStringList extensions,
                                                QByteArray bytes, QString title) {
    QCborMap args;
    args.insert(QString::fromLatin1("suggestedName"), name);
    args.insert(QString::fromLatin1("extensions"), extensionList(extensions));
    args.insert(QString::fromLatin1("bytes"), bytes);
    args.insert(QString::fromLatin1("dialogTitle"), title);
    const QCborValue v = co_await callPlatform(channel, method, args);
    if (!v.isString())
        co_return std::nullopt;
    co_return v.toString();
}

} // namespace

namespace FileSelector {

QCoro::Task<std::optional<PickedFile>> openFile(QStringList extensions, QString dialogTitle) {
    QCborMap args;
    args.insert(QString::fromLatin1("extensions"), extensionList(extensions));
    args.insert(QString::fromLatin1("dialogTitle"), dialogTitle);
    const QCborValue v = co_await callPlatform(QString::fromLatin1(channels::names::kFileSelector),
                                               QString::fromLatin1("openFile"), args);
    if (!v.isMap())
        co_return std::nullopt;
    const QCborMap f = v.toMap();
    PickedFile file{f.value(QString::fromLatin1("name")).toString(), f.value(QString::fromLatin1("path")).toString(),
                    f.value(QString::fromLatin1("bytes")).toByteArray()};
    if (!extensions.isEmpty() && !extensions.contains(QFileInfo(file.name).suffix().toLower()))
        throw PlatformError(QString::fromLatin1("bad-extension"),
                            QString::fromLatin1("This kind of file cannot be chosen here"));
    co_return file;
}

QCoro::Task<std::optional<QString>> saveFile(QString suggestedName, QStringList extensions, QByteArray bytes,
                                             QString dialogTitle) {
    return saveThrough(QString::fromLatin1(channels::names::kFileSelector), QString::fromLatin1("saveFile"),
                       suggestedName, extensions, bytes, dialogTitle);
}

} // namespace FileSelector

namespace ShareSheet {
QCoro::Task<std::optional<QString>> shareFile(QString name, QByteArray bytes) {
    const QString suffix = QFileInfo(name).suffix().toLower();
    QStringList extensions;
    if (!suffix.isEmpty())
        extensions.append(suffix);
    return saveThrough(QString::fromLatin1(channels::names::kShare), QString::fromLatin1("shareFile"), name, extensions,
                       bytes, QString());
}
} // namespace ShareSheet

} // namespace tindrel
