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

} // namespace

void setPurchaseEditOpener(PurchaseEditOpener opener) {
    editOpener() = std::move(opener);
}

bool hasPurchaseEditOpener() {
    return bool(editOpener());
}

void openPurchaseEdit(QWidget* context, PurchaseEditRequest request) {
    if (auto& fn = editOpener())
        fn(context, std::move(request));
    else
        shell::AppOverlay::showError(QStringLiteral("Cette page n'est pas disponible."));
}

} // namespace tindrel::purchases
