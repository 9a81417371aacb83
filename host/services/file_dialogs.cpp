#include "file_dialogs.h"

#include <QFileDialog>
#include <QStandardPaths>

namespace tindrel::host {

namespace {
FileDialogStandIn& standIn()
{
    static FileDialogStandIn s;
    return s;
}
} // namespace

void setFileDialogStandIn(FileDialogStandIn s) { standIn() = std::move(s); }

QStringList cleanExtensions(const QStringList& raw)
{
    QStringList out;
    for (const QString& e : raw) {
        const QString ext = e.trimmed().toLower();
        if (!ext.isEmpty() && !ext.contains(QLatin1Char('/')) && !ext.contains(QLatin1Char('*')) && !ext.contains(QLatin1Char('.')))
            out << ext;
    }
    return out;
}

QString askForFile(QWidget* parent, FileDialogMode mode, const QString& title, const QString& suggested,
                   const QStringList& extensions)
{
    if (standIn())
        return standIn()(mode, title, suggested, extensions);
    QStringList patterns;
    for (const QString& e : extensions)
        patterns << QStringLiteral("*.") + e;
    const QString filter = patterns.isEmpty() ? QString() : QStringLiteral("Fichiers (%1)").arg(patterns.join(QLatin1Char(' ')));
    if (mode == FileDialogMode::Open) {
        const QString start = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        return QFileDialog::getOpenFileName(parent, title, start, filter);
    }
    const QString start = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QLatin1Char('/') + suggested;
    return QFileDialog::getSaveFileName(parent, title, start, filter);
}

} // namespace tindrel::host
