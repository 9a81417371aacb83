#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <qcoro/qcorotask.h>

namespace tindrel {

struct PickedFile {
    QString name; // last segment of the path
    QString path;
    QByteArray bytes;
};

namespace FilePicker {

inline const QStringList kPictureExtensions{QStringLiteral("jpg"), QStringLiteral("png"), QStringLiteral("jpeg")};

// Lets the user pick one file with one of `extensions`; none when cancelled.
// Throws PlatformError when the picker fails or the file cannot be read.
QCoro::Task<std::optional<PickedFile>> pickOne(QStringList extensions, QString dialogTitle = QString());

} // namespace FilePicker
} // namespace tindrel
