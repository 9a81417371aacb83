#pragma once

// The sales report of the sale list's print button, reached as the other
// sale-side pages are (sale_hooks.h): the report's page installs its opener
// when the library loads; the list calls openSalesReport. An opener not
// installed shows a French notice.

#include "model/shop_models.h"
#include "model/trade_models.h"

#include <QList>
#include <functional>

class QWidget;

namespace tindrel::sales {

// The report of `sales` (the rows as the list displays them, in that order)
// with the shop profile, pushed as a page over `context`.
using SalesReportOpener =
    std::function<void(QWidget* context, QList<SaleTransactionModel> sales, PersonalInformationModel profile)>;
void setSalesReportOpener(SalesReportOpener opener);
void openSalesReport(QWidget* context, QList<SaleTransactionModel> sales, PersonalInformationModel profile);

} // namespace tindrel::sales
