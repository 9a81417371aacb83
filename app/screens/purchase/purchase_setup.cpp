/*
 * Builds the setup that makes the purchase screen buy products, and picks the text of a cart
 * notice for whichever setup is in use. Fields that products() leaves out keep the initialisers of
 * the struct.
 */
#include "screens/purchase/purchase_setup.h"

#include "provider/providers.h"
#include "screens/invoice/purchase_invoice.h"
#include "screens/product/add_product.h"
#include "shell/frame/nav_table.h"
#include "shell/frame/navigator.h"

namespace tindrel {

// The setup's own wording wins when noticeText is set and its answer is not empty; otherwise the
// shared text is used. A setup therefore words only the notices it changes.
QString PurchaseSetup::textOf(CartNotice notice) const {
    if (noticeText) {
        if (QString own = noticeText(notice); !own.isEmpty())
            return own;
    }
    return cartNoticeText(notice);
}

PurchaseSetup PurchaseSetup::products() {
    PurchaseSetup s;
    s.book = PurchaseBook::products();
    s.title = QStringLiteral("Achat fournisseur");
    s.route = QStringLiteral("/purchase");
    s.navIndex = shell::NavIndex::kPurchase;
    s.watchCatalogue = [](QObject* watcher, std::function<void(const Catalogue&)> onChange) {
        return productProvider().watch(watcher, std::move(onChange));
    };
    // Answers a reference, so a retry acts on the provider itself.
    s.catalogueProvider = []() -> ProviderBase& { return productProvider(); };
    s.nextInvoiceNumber = [](const PersonalInformationModel& profile) { return profile.purchaseInvoiceCounter; };
    s.openAddItem = [](QWidget* context, QStringList takenNames, QStringList takenCodes) {
        shell::pushPage(context,
                        new AddProduct(std::move(takenNames), std::move(takenCodes), shell::NavIndex::kPurchase));
    };
    s.invoicePage = [](const PurchaseTransactionModel& record, const PersonalInformationModel& profile) -> QWidget* {
        return new PurchaseInvoice(record, profile, true);
    };
    return s;
}

} // namespace tindrel
