#pragma once

// The one run behind every save button: one press (the button stays disabled
// to the end, so a second click or Enter sends nothing), the offline check,
// the form's own checks, the write under the busy notice (closed on every way
// out), a fixed French text on failure, then the list refresh and the close.

#include "core/write_result.h"
#include "shell/overlay/app_overlay.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <qcoro/qcorotask.h>

class QAbstractButton;

namespace tindrel::shell {

// What the write of one save gave: done, or the French text to show.
struct SaveOutcome {
    bool ok = false;
    QString failure;

    static SaveOutcome done() { return {true, {}}; }
    static SaveOutcome failed(QString text) { return {false, std::move(text)}; }
    // A write of the repository layer: no answer reads as the connection text,
    // any other failure as `refused`.
    static SaveOutcome of(const WriteResult& result, const QString& refused);
};

struct SaveRun {
    enum class FailureShown { Toast, SnackBar };

    // The form (page or dialog content): once it is gone, the run stops touching it.
    QWidget* form = nullptr;
    // Disabled from the press to the end, and left disabled when the form
    // closes. May be null (a menu action): the form then guards the one press.
    QAbstractButton* button = nullptr;
    QString busyText = QStringLiteral("Chargement...");
    // The form's own checks, after the offline check; false stops the run (the
    // fields show their messages) and gives the button back.
    std::function<bool()> validate;
    // The write; a failure carries its French text. A RequestError thrown reads
    // as the connection text, any other exception as `failureText`.
    std::function<QCoro::Task<SaveOutcome>()> write;
    QString failureText = QStringLiteral("Oups, erreur");
    FailureShown failureShown = FailureShown::Toast;
    // Shown on success when not empty.
    QString successText;
    int successMs = AppOverlay::kToastMs;
    // Reloads the lists the write changed; runs on success even when the form is gone.
    std::function<void()> refresh;
    // Closes the form on success (while it lives); without it the button comes back.
    std::function<void()> close;
};

// True when the write succeeded.
QCoro::Task<bool> runSave(SaveRun run);

// Whether a save of `form` (or of its button) is running.
bool saveRunning(const QWidget* form, const QAbstractButton* button = nullptr);

// Closes the dialog page holding `form` with `value`, unless it is closing already.
void closeDialogOf(QWidget* form, const QVariant& value = true);

} // namespace tindrel::shell
