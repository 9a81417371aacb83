#pragma once

// The sales report in a preview, titled "VENTES": exactly the given sales in
// the given order (the report keeps the fully paid ones). Reads no provider
// and writes nothing. Opened through sales::openSalesReport.

#include "model/shop_models.h"
#include "model/trade_models.h"
#include "shell/print/pdf_preview.h"

#include <QList>

namespace tindrel {

class ViewSalesPDF : public shell::PdfPreviewPage {
    Q_OBJECT
public:
    ViewSalesPDF(QList<SaleTransactionModel> sales, PersonalInformationModel profile, QWidget* parent = nullptr);

    const QList<SaleTransactionModel>& sales() const { return m_sales; }

private:
    QList<SaleTransactionModel> m_sales;
};

// The report's bytes, with the shop's picture or the bundled logo; throws with
// the generator's French text when it cannot be made.
QCoro::Task<QByteArray> salesReportDocument(QList<SaleTransactionModel> sales, PersonalInformationModel profile);

} // namespace tindrel
