#pragma once

#include "core/platform/file_picker.h"

#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

namespace tindrel {

// Pictures in cloud storage: one multipart upload, then a check of the download
// address built from the token the upload returns.
namespace StorageUpload {

inline const QString kProductFolder = QStringLiteral("Product Picture");
inline const QString kProfileFolder = QStringLiteral("Profile Picture");

// The storage REST address of the bucket's objects, ending in "/o/".
QString storageBase();

// Uploads `file` as folder/objectName and answers the checked download
// address; none when the upload or the check is answered with anything but
// 200. Throws RequestError when no answer comes.
QCoro::Task<std::optional<QString>> uploadPicture(QString folder, QString objectName, PickedFile file);

// The part's file name as sent: the picked name reduced to safe characters.
QString safeFileName(const QString& name);

} // namespace StorageUpload
} // namespace tindrel
