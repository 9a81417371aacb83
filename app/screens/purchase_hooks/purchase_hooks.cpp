/*
 * Keeps one replaceable opener for each of two edit screens, so a list can open a screen without
 * depending on its class. A setter stores the function, and the matching open call runs it or
 * shows an error text when none is set.
 */
#include "screens/purchase_hooks/purchase_hooks.h"

#include "shell/overlay/app_overlay.h"

#include <utility>

namespace tindrel::purchases {

namespace {

// Lives for the whole run; function-local so the installers of other files may run first.
PurchaseEditOpener& editOpener() {
    static PurchaseEditOpener fn;
    return fn;
}

PurchaseArticleEditOpener& articleEditOpener() {
    static PurchaseArticleEditOpener fn;
    return fn;
}

const QString kPageMissing = QStringLiteral("Cette page n'est pas disponible.");

} // namespace

// A later call replaces the earlier opener, and an empty function brings back the unavailable
// message.
void setPurchaseEditOpener(PurchaseEditOpener opener) {
    editOpener() = std::move(opener);
}

bool hasPurchaseEditOpener() {
    return bool(editOpener());
}

void openPurchaseEdit(QWidget* context, PurchaseEditRequest request) {
    // An empty std::function tests false; calling it would throw std::bad_function_call.
    if (auto& fn = editOpener())
        fn(context, std::move(request));
    else
        shell::AppOverlay::showError(kPageMissing);
}

void setPurchaseArticleEditOpener(PurchaseArticleEditOpener opener) {
    articleEditOpener() = std::move(opener);
}

bool hasPurchaseArticleEditOpener() {
    return bool(articleEditOpener());
}

void openPurchaseArticleEdit(QWidget* context, QString purchaseKey, PurchaseArticleTransactionModel purchase) {
    if (auto& fn = articleEditOpener())
        fn(context, std::move(purchaseKey), std::move(purchase));
    else
        shell::AppOverlay::showError(kPageMissing);
}

} // namespace tindrel::purchases
