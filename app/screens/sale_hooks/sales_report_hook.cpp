#include "screens/sale_hooks/sales_report_hook.h"

#include "shell/overlay/app_overlay.h"

#include <utility>

namespace tindrel::sales {
namespace {

// Function-local so the installer of another file may run first.
SalesReportOpener& slot() {
    static SalesReportOpener fn;
    return fn;
}

} // namespace

void setSalesReportOpener(
    std::function<void(QWidget* context, QList<SaleTransactionModel> sales, PersonalInformationModel profile)> opener) {
    slot() = std::move(opener);
}

void openSalesReport(QWidget* context, QList<SaleTransactionModel> sales, PersonalInformationModel profile) {
    if (auto& fn = slot())
        fn(context, std::move(sales), std::move(profile));
    else
        shell::AppOverlay::showError(QStringLiteral("Cette page n'est pas disponible."));
}

} // namespace tindrel::sales
