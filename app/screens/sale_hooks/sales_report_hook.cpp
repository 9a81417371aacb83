#include "screens/sale_hooks/sales_report_hook.h"

#include "shell/overlay/app_overlay.h"

#include <utility>

namespace tindrel::sales {
namespace {

// Lives for the whole run; function-local so the installer of another file may run first.
SalesReportOpener& opener() {
    static SalesReportOpener fn;
    return fn;
}

} // namespace

void setSalesReportOpener(SalesReportOpener fn) {
    opener() = std::move(fn);
}

void openSalesReport(QWidget* context, QList<SaleTransactionModel> sales, PersonalInformationModel profile) {
    if (auto& fn = opener())
        fn(context, std::move(sales), std::move(profile));
    else
        shell::AppOverlay::showError(QStringLiteral("Cette page n'est pas disponible."));
}

} // namespace tindrel::sales
