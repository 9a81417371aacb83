/*
 * Turns the three outcomes of one picture upload (an exception, an empty result, an address) into
 * one notice each, and returns an address only for the last.
 */
#include "picture_upload.h"

#include "core/connectivity.h"
#include "core/storage_upload.h"
#include "shell/overlay/app_overlay.h"

namespace tindrel {

QCoro::Task<std::optional<QString>> uploadPictureWithNotices(QString folder, QString name, PickedFile file) {
    std::optional<QString> address;
    bool answered = true;
    {
        // The busy notice ends before the outcome is shown.
        shell::BusyScope busy(QString::fromUtf8("Téléchargement... "));
        try {
            address = co_await StorageUpload::uploadPicture(folder, name, file);
        } catch (const std::exception&) {
            // Only noted here: the busy scope is still open, and its notice must end before the
            // error is shown.
            answered = false;
        }
    }
    if (!answered) {
        shell::AppOverlay::showError(kOfflineText);
        co_return std::nullopt;
    }
    if (!address) {
        shell::AppOverlay::showError(QString::fromUtf8("Erreur de téléchargement."));
        co_return std::nullopt;
    }
    shell::AppOverlay::showSuccess(QString::fromUtf8("Téléchargement réussi!"));
    co_return address;
}

} // namespace tindrel
