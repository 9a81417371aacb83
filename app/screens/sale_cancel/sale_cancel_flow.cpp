/*
 * Asks for confirmation before a sale is cancelled or deleted, runs the service call from the
 * confirm button, and tells the caller how it ended. Both flows take the same path: an owner
 * check, a text built from the sale, a dialog whose button runs the wrapped call, then onDone with
 * the flag that call was given. The sale list reaches them through two hooks set during static
 * initialisation.
 */
#include "screens/sale_cancel/sale_cancel_flow.h"

#include "core/session.h"
#include "core/util/format.h"
#include "model/cart.h"
#include "screens/sale_hooks/sale_hooks.h"
#include "services/sale_cancel_service.h"
#include "shell/dialogs/app_dialog.h"
#include "shell/dialogs/confirm_write.h"
#include "shell/kit/save_run.h"
#include "shell/overlay/app_overlay.h"

#include <QPointer>
#include <memory>

namespace tindrel::sales {

using namespace tindrel::shell;

namespace {

QString invoiceOf(const SaleTransactionModel& sale) {
    return sale.invoiceNumber.value_or(QString());
}

// The service's outcome as a save outcome, for the confirm button.
ConfirmedWrite serviceWrite(QString saleKey, std::function<QCoro::Task<SaleActionOutcome>(QString)> call) {
    // The captures live in the returned closure, not in the coroutine's frame, so nothing captured
    // is read after the await.
    return [saleKey, call]() -> QCoro::Task<SaveOutcome> {
        const SaleActionOutcome out = co_await call(saleKey);
        if (out.done())
            co_return SaveOutcome::done();
        co_return SaveOutcome::failed(out.message());
    };
}

// Lets the owner through. For a sub-user it shows the refusal and reports onDone(false) itself, so
// the caller just returns and must not report again.
bool ownerOnly(const QString& refusal, const std::function<void(bool)>& onDone) {
    if (!session().isSubUser)
        return true;
    AppOverlay::showError(refusal);
    if (onDone)
        onDone(false);
    return false;
}

} // namespace

QString cancelMessage(const SaleTransactionModel& sale) {
    QString text = QString::fromUtf8("Les quantités vendues seront remises en stock et la vente n° ") +
                   invoiceOf(sale) + QString::fromUtf8(" sera marquée annulée.");
    const double due = sale.dueAmount.value_or(0);
    // The sentence on the due needs a debt to lower: a sale owing 0, or one made to kWalkInName,
    // gets the first sentence alone.
    if (due > 0 && sale.customerName.value_or(QString()) != kWalkInName)
        text += QString::fromUtf8(" Le solde dû du client baissera de ") + formatMoney(due) + QStringLiteral(".");
    return text;
}

QString deleteMessage(const SaleTransactionModel& sale) {
    return QString::fromUtf8("La vente n° ") + invoiceOf(sale) + QStringLiteral(" (") +
           formatMoney(sale.totalAmount.value_or(0)) + QString::fromUtf8(") sera définitivement supprimée.");
}

QCoro::Task<> runCancelFlow(QWidget* context, QString saleKey, SaleTransactionModel sale,
                            std::function<void(bool done)> onDone) {
    QPointer<QWidget> where(context);
    if (!ownerOnly(QString::fromUtf8("Seul l'administrateur peut annuler une vente."), onDone))
        co_return;
    // A missing flag counts as not cancelled. Checking before the dialog keeps a sale already
    // marked from being confirmed a second time.
    if (sale.isCanceled.value_or(false)) {
        AppOverlay::showError(QString::fromUtf8("Cette vente est déjà annulée."));
        if (onDone)
            onDone(false);
        co_return;
    }
    // Shared by the confirm action and this coroutine, and read once the dialog has returned. It
    // starts false, so declining reports false.
    auto done = std::make_shared<bool>(false);
    ConfirmAction onConfirm =
        confirmedWrite(serviceWrite(saleKey, [](QString key) { return cancelSale(std::move(key)); }),
                       QString::fromUtf8("Vente annulée"), done);
    co_await showAppConfirmDialog(where, QStringLiteral("Annuler la vente"), cancelMessage(sale),
                                  QString::fromUtf8("Confirmer l'annulation"), onConfirm, KitIcon::Refresh);
    if (onDone)
        onDone(*done);
}

QCoro::Task<> runDeleteFlow(QWidget* context, QString saleKey, SaleTransactionModel sale,
                            std::function<void(bool done)> onDone) {
    QPointer<QWidget> where(context);
    if (!ownerOnly(QString::fromUtf8("Seul l'administrateur peut supprimer une vente."), onDone))
        co_return;
    // There is no isCanceled test on this path: a sale already cancelled can still be deleted.
    auto done = std::make_shared<bool>(false);
    ConfirmAction onConfirm =
        confirmedWrite(serviceWrite(saleKey, [](QString key) { return deleteSale(std::move(key)); }),
                       QString::fromUtf8("Vente supprimée"), done);
    co_await showAppConfirmDialog(where, QStringLiteral("Supprimer la vente"), deleteMessage(sale),
                                  QStringLiteral("Supprimer"), onConfirm);
    if (onDone)
        onDone(*done);
}

namespace {

[[maybe_unused]] const bool kInstalled = [] {
    setSaleCancelFlow([](QWidget* context, QString saleKey, SaleTransactionModel sale, QList<ProductModel>,
                         std::function<void(bool)> onDone) {
        // The returned task is dropped: a QCoro coroutine starts at the call and holds its
        // by-value arguments in its own frame. The hook's product list is not used.
        runCancelFlow(context, std::move(saleKey), std::move(sale), std::move(onDone));
    });
    setSaleDeleteFlow([](QWidget* context, QString saleKey, SaleTransactionModel sale, QList<ProductModel>,
                         std::function<void(bool)> onDone) {
        runDeleteFlow(context, std::move(saleKey), std::move(sale), std::move(onDone));
    });
    return true;
}();

} // namespace

} // namespace tindrel::sales
