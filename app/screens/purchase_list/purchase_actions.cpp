#include "screens/purchase_list/purchase_actions.h"

#include "core/connectivity.h"
#include "core/session.h"
#include "core/util/format.h"
#include "services/purchase_cancel_service.h"
#include "shell/dialogs/app_dialog.h"
#include "shell/dialogs/confirm_write.h"
#include "shell/overlay/app_overlay.h"

#include <QPointer>
#include <memory>

namespace tindrel::purchases {

using namespace tindrel::shell;

namespace {

using ServiceCall = std::function<QCoro::Task<PurchaseActionOutcome>(PurchaseBook, QString)>;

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
    if (purchase.isCanceled.value_or(false)) {
        if (onDone)
            onDone(false);
        co_return;
    }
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
    if (!co_await checkInternet()) {
        AppOverlay::showInfo(kOfflineText);
        if (onDone)
            onDone(false);
        co_return;
    }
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

} // namespace tindrel::purchases
