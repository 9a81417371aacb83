/*
 * Runs the cancel and delete flows of the purchase lists as coroutines: check that the action is
 * allowed, ask for confirmation, call the service, report through onDone. The result travels in a
 * shared bool that starts false and is read once the dialog has ended, so declining and failing
 * both report false. Cancel and delete share serviceWrite and the confirm dialog, while the plain
 * delete drives its own save run. The context page can vanish during any wait, so it is held in a
 * QPointer.
 */
#include "screens/purchase_list/purchase_actions.h"

#include "core/connectivity.h"
#include "core/session.h"
#include "core/util/format.h"
#include "services/purchase_cancel_service.h"
#include "shell/dialogs/app_dialog.h"
#include "shell/dialogs/confirm_write.h"
#include "shell/kit/save_run.h"
#include "shell/overlay/app_overlay.h"

#include <QPointer>
#include <memory>

namespace tindrel::purchases {

using namespace tindrel::shell;

namespace {

using ServiceCall = std::function<QCoro::Task<PurchaseActionOutcome>(PurchaseBook, QString)>;

// Adapts a service call to the outcome the confirm dialog understands. Captures live in the lambda
// and not in the coroutine frame, so they are used only to start the call; after the co_await only
// the local out is read.
ConfirmedWrite serviceWrite(PurchaseBook book, QString purchaseKey, ServiceCall call) {
    return [book, purchaseKey, call]() -> QCoro::Task<SaveOutcome> {
        const PurchaseActionOutcome out = co_await call(book, purchaseKey);
        if (out.done())
            co_return SaveOutcome::done();
        co_return SaveOutcome::failed(out.message());
    };
}

// A sub-user never gets here through the menu; refused again all the same.
bool ownerOnly(const std::function<void(bool)>& onDone) {
    // On a refusal this has already shown the text and called onDone(false), so callers just
    // return and must not report a second time.
    if (!session().isSubUser)
        return true;
    AppOverlay::showError(QString::fromUtf8("Vous n'avez pas cette permission."));
    if (onDone)
        onDone(false);
    return false;
}

} // namespace

QString cancelMessage(const PurchaseTransactionModel& purchase) {
    return QString::fromUtf8("Les quantités achetées seront retirées du stock et l'achat n° ") +
           purchase.invoiceNumber.value_or(QString()) + QString::fromUtf8(" sera marqué annulé.");
}

QString deleteMessage(const PurchaseTransactionModel& purchase) {
    return QString::fromUtf8("L'achat n° ") + purchase.invoiceNumber.value_or(QString()) + QStringLiteral(" (") +
           formatMoney(purchase.totalAmount.value_or(0)) + QString::fromUtf8(") sera définitivement supprimé.");
}

QCoro::Task<> runCancelFlow(QWidget* context, PurchaseBook book, QString purchaseKey, PurchaseTransactionModel purchase,
                            std::function<void(bool done)> onDone) {
    QPointer<QWidget> where(context);
    if (!ownerOnly(onDone))
        co_return;
    // An already cancelled purchase is answered false before any dialog, so its quantities are not
    // taken out of stock twice. A missing flag counts as not cancelled.
    if (purchase.isCanceled.value_or(false)) {
        if (onDone)
            onDone(false);
        co_return;
    }
    // Shared because the write and this coroutine both need it: confirmedWrite receives it, and it
    // is read again after the dialog. Declining leaves it false.
    auto done = std::make_shared<bool>(false);
    ServiceCall call = [](PurchaseBook b, QString key) { return cancelPurchase(std::move(b), std::move(key)); };
    ConfirmAction onConfirm =
        confirmedWrite(serviceWrite(book, purchaseKey, call), QString::fromUtf8("Achat annulé"), done);
    co_await showAppConfirmDialog(where, QStringLiteral("Annuler l'achat"), cancelMessage(purchase),
                                  QString::fromUtf8("Confirmer l'annulation"), onConfirm, KitIcon::Refresh);
    if (onDone)
        onDone(*done);
}

QCoro::Task<> runDeleteFlow(QWidget* context, PurchaseBook book, QString purchaseKey, PurchaseTransactionModel purchase,
                            std::function<void(bool done)> onDone) {
    QPointer<QWidget> where(context);
    if (!ownerOnly(onDone))
        co_return;
    // The owner check comes before the connection here, the reverse of runPlainDeleteFlow.
    if (!co_await checkInternet()) {
        AppOverlay::showInfo(kOfflineText);
        if (onDone)
            onDone(false);
        co_return;
    }
    // The page may have been destroyed while the connection was being checked; there is then
    // nothing to show a dialog over.
    if (!where)
        co_return;
    auto done = std::make_shared<bool>(false);
    ServiceCall call = [](PurchaseBook b, QString key) { return deletePurchase(std::move(b), std::move(key)); };
    ConfirmAction onConfirm =
        confirmedWrite(serviceWrite(book, purchaseKey, call), QString::fromUtf8("Achat supprimé"), done);
    co_await showAppConfirmDialog(where, QStringLiteral("Supprimer l'achat"), deleteMessage(purchase),
                                  QStringLiteral("Supprimer"), onConfirm, KitIcon::Delete);
    if (onDone)
        onDone(*done);
}

QString deleteFailureText(const PurchaseActionOutcome& outcome) {
    using Status = PurchaseActionOutcome::Status;
    // Only a Failed status is explained by its HTTP code; the others carry their own message. For
    // a Failed one, 403 gives the access text, 500 gives "erreur 500", and 0 means that no answer
    // came. The 401 and 403 test must precede the general one, which would catch them too.
    if (outcome.status != Status::Failed)
        return outcome.message();
    if (outcome.httpStatus == 401 || outcome.httpStatus == 403)
        return QString::fromUtf8("Suppression refusée : accès non autorisé. L'achat est conservé.");
    if (outcome.httpStatus != 0)
        return QString::fromUtf8("Suppression refusée par le serveur (erreur %1). L'achat est conservé.")
            .arg(outcome.httpStatus);
    return QString::fromUtf8("Aucune réponse du serveur : l'achat n'a pas été supprimé. "
                             "Vérifiez votre connexion internet.");
}

QCoro::Task<> runPlainDeleteFlow(QWidget* context, PurchaseBook book, QString purchaseKey,
                                 std::function<void(bool done)> onDone) {
    QPointer<QWidget> where(context);
    // Offline comes first: an offline sub-user is told of the connection.
    if (!co_await checkInternet()) {
        AppOverlay::showInfo(kOfflineText);
        if (onDone)
            onDone(false);
        co_return;
    }
    // ownerOnly is evaluated first, so a sub-user is told of the refusal even when the page is
    // gone.
    if (!ownerOnly(onDone) || !where)
        co_return;
    auto done = std::make_shared<bool>(false);
    DialogAction onConfirm = [book, purchaseKey, done](DialogPage* page) {
        if (saveRunning(page))
            return; // one press, one delete
        auto run = [book, purchaseKey, done]() -> QCoro::Task<SaveOutcome> {
            // Copied into the coroutine's own frame before the wait, because the lambda holding
            // the capture may be gone when the answer arrives.
            const std::shared_ptr<bool> flag = done;
            const PurchaseActionOutcome out = co_await deletePurchase(book, purchaseKey);
            *flag = out.done();
            if (out.done())
                co_return SaveOutcome::done();
            co_return SaveOutcome::failed(deleteFailureText(out));
        };
        SaveRun save;
        save.form = page; // a second press while it runs sends nothing
        save.busyText = QStringLiteral("Suppression...");
        save.write = run;
        save.failureText = deleteFailureText(PurchaseActionOutcome{});
        save.successText = QStringLiteral("OK!");
        // The service reloads the purchases once the record is gone.
        save.close = [page] { closeDialogOf(page, true); };
        // The dialog can be destroyed during the run, so it is watched through a QPointer and
        // tested before it is closed.
        QPointer<DialogPage> dialog(page);
        // The lambda captures nothing: its arguments are passed by value and live in the coroutine
        // frame, which outlasts this temporary lambda.
        [](SaveRun s, QPointer<DialogPage> d) -> QCoro::Task<> {
            co_await runSave(std::move(s));
            // A success closes the dialog with true through save.close. A dialog still there after
            // the run is closed with false, so a failed delete does not leave it open for another
            // press.
            if (d)
                closeDialogOf(d, false);
        }(std::move(save), dialog);
    };
    DialogAction onCancel = [](DialogPage* page) { page->close(false); };
    co_await alertDialog(where, onConfirm, onCancel);
    // The report follows the flag, not the dialog's closing value: it is true only if the service
    // said the delete was done.
    if (onDone)
        onDone(*done);
}

} // namespace tindrel::purchases
