#pragma once

#include "core/platform/file_picker.h"

#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

namespace tindrel {

// Uploads a picked picture as `folder`/`name` with the notices every picture
// upload shows: "Téléchargement... " while the upload and its check run, then
// the connection notice when no answer came, "Erreur de téléchargement." when
// it was refused, else "Téléchargement réussi!". Gives the picture's address on success.
QCoro::Task<std::optional<QString>> uploadPictureWithNotices(QString folder, QString name, PickedFile file);

} // namespace tindrel
