/*
 * Turns a request for a file into a path, and a path into the map sent back over the channel. A
 * caller first cleans its extension list, then asks for a path, then reads the chosen file against
 * that same list. Cleaned extensions are bare and lower-case, which the later comparison relies
 * on. An empty list means no restriction at each of these steps.
 */
#include "file_dialogs.h"

#include <QCborArray>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

namespace tindrel::host {

namespace {
FileDialogStandIn& standIn() {
    // Built on first use and then shared by the setter and askForFile; a default-constructed
    // std::function tests false, which selects the real dialogs.
    static FileDialogStandIn s;
    return s;
}
} // namespace

void setFileDialogStandIn(FileDialogStandIn s) {
    standIn() = std::move(s);
}

QStringList cleanExtensions(const QStringList& raw) {
    QStringList out;
    for (const QString& e : raw) {
        const QString ext = e.trimmed().toLower();
        // " PNG " comes out as "png", while "*.png", ".png" and "tar.gz" are dropped whole rather
        // than trimmed into shape.
        if (!ext.isEmpty() && !ext.contains(QLatin1Char('/')) && !ext.contains(QLatin1Char('*')) &&
            !ext.contains(QLatin1Char('.')))
            out << ext;
    }
    return out;
}

QStringList extensionsArgument(const tindrel::channels::MethodCall& call, const QString& key) {
    QStringList raw;
    for (const QCborValue& v : call.arg(key).toArray())
        raw << v.toString();
    return cleanExtensions(raw);
}

std::optional<QCborMap> readChosenFile(const QString& path, const QStringList& extensions, bool withData,
                                       tindrel::channels::ResultSink& result) {
    // Bytes cross the channel in one message; a larger file is refused, not cut.
    constexpr qint64 kMaxFileBytes = 64LL * 1024 * 1024;
    const QFileInfo info(path);
    // Only the part after the last dot counts, in lower case: "Report.XLSX" is compared as "xlsx".
    if (!extensions.isEmpty() && !extensions.contains(info.suffix().toLower())) {
        result.error(QStringLiteral("bad-extension"), QStringLiteral("This kind of file cannot be chosen here"));
        return std::nullopt;
    }
    QCborMap file{{QStringLiteral("name"), info.fileName()}, {QStringLiteral("path"), info.absoluteFilePath()}};
    if (!withData)
        return file;
    // Checked before opening, so an oversized file is never loaded into memory. The limit is
    // inclusive: 67,108,864 bytes pass.
    if (info.size() > kMaxFileBytes) {
        result.error(QStringLiteral("file-too-large"), QStringLiteral("The file is too large"));
        return std::nullopt;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        result.error(QStringLiteral("unreadable"), QStringLiteral("The file cannot be read"));
        return std::nullopt;
    }
    file.insert(QStringLiteral("bytes"), f.readAll());
    return file;
}

QString askForFile(QWidget* parent, FileDialogMode mode, const QString& title, const QString& suggested,
                   const QStringList& extensions) {
    if (standIn())
        return standIn()(mode, title, suggested, extensions);
    QStringList patterns;
    for (const QString& e : extensions)
        patterns << QStringLiteral("*.") + e;
    // For "png" and "jpg" this gives "Fichiers (*.png *.jpg)".
    const QString filter =
        patterns.isEmpty() ? QString() : QStringLiteral("Fichiers (%1)").arg(patterns.join(QLatin1Char(' ')));
    if (mode == FileDialogMode::Open) {
        const QString start = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        return QFileDialog::getOpenFileName(parent, title, start, filter);
    }
    // With a suggested name the dialog starts with that name filled in under the documents folder.
    const QString start =
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QLatin1Char('/') + suggested;
    return QFileDialog::getSaveFileName(parent, title, start, filter);
}

} // namespace tindrel::host
