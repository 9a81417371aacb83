#pragma once

// The sales report, opened by the sale list's print button with the rows it
// shows; the report's page installs the opener when the library loads. Not
// installed, opening it shows a French notice.

#include "model/shop_models.h"
#include "model/trade_models.h"

#include <QList>
#include <functional>

class QWidget;

namespace tindrel::sales {

using SalesReportOpener =
    std::function<void(QWidget* context, QList<SaleTransactionModel> sales, PersonalInformationModel profile)>;
void setSalesReportOpener(
    std::function<void(QWidget* context, QList<SaleTransactionModel> sales, PersonalInformationModel profile)> opener);
void openSalesReport(QWidget* context, QList<SaleTransactionModel> sales, PersonalInformationModel profile);

} // namespace tindrel::sales
