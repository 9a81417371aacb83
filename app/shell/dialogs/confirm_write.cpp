/*
 * Turns a write into a confirm action: it runs as a save on the dialog's page, its result is kept
 * in `done`, and the dialog, if it still exists, is then closed with that flag.
 */
#include "shell/dialogs/confirm_write.h"

#include <QPointer>

namespace tindrel::shell {

// `done` must not be null, and keeps the opener's starting value if the write never finishes.
ConfirmAction confirmedWrite(ConfirmedWrite write, QString successText, std::shared_ptr<bool> done) {
    return [write, successText, done](DialogPage* page) -> QCoro::Task<> {
        // Copies: the lambda may be gone once the dialog closes.
        const std::shared_ptr<bool> doneFlag = done;
        const ConfirmedWrite call = write;
        QPointer<DialogPage> dialog(page);
        auto run = [call, doneFlag]() -> QCoro::Task<SaveOutcome> {
            const std::shared_ptr<bool> flag = doneFlag;
            const SaveOutcome out = co_await call();
            *flag = out.ok;
            co_return out;
        };
        SaveRun save;
        save.form = page;
        save.write = run;
        save.failureText = QString::fromUtf8("Vérifiez votre connexion internet.");
        save.successText = successText;
        co_await runSave(std::move(save));
        if (dialog)
            closeDialogOf(dialog, *doneFlag);
    };
}

} // namespace tindrel::shell
