#include "screens/sales_report/view_sales_pdf.h"

#include "core/document_logo.h"
#include "documents/sales_report_pdf.h"
#include "screens/sale_hooks/sales_report_hook.h"
#include "shell/frame/navigator.h"
#include "shell/overlay/app_overlay.h"

#include <QImage>
#include <QThread>
#include <memory>
#include <qcoro/qcorosignal.h>
#include <stdexcept>

namespace tindrel {

QCoro::Task<QByteArray> salesReportDocument(QList<SaleTransactionModel> sales, PersonalInformationModel profile) {
    const QByteArray logoBytes = co_await DocumentLogo::resolve(profile.pictureUrl);
    // The bundled logo is drawn as the documents draw it in their disc (null image).
    QImage logo;
    if (logoBytes == DocumentLogo::defaultLogo() || !logo.loadFromData(logoBytes))
        logo = QImage();
    // A report of a big shop's sales takes seconds to lay out: it is built
    // beside the window, which stays responsive. The font families are found
    // here first, so the worker only reads them.
    PdfDocument::fontFamily();
    PdfDocument::helveticaFamily();
    auto result = std::make_shared<PdfResult>();
    std::unique_ptr<QThread> worker(
        QThread::create([result, sales, profile, logo] { *result = salesReportPdf(sales, profile, logo); }));
    auto finished = qCoro(worker.get(), &QThread::finished);
    worker->start();
    co_await finished;
    worker->wait();
    if (!result->ok())
        throw std::runtime_error(result->error.toStdString());
    shell::AppOverlay::showSuccess(QStringLiteral("Ok"));
    co_return result->bytes;
}

ViewSalesPDF::ViewSalesPDF(QList<SaleTransactionModel> sales, PersonalInformationModel profile, QWidget* parent)
    // The report has its own page sizes: the preview's format and orientation are not used.
    : shell::PdfPreviewPage(
          QStringLiteral("VENTES"), [sales, profile](QPageLayout) { return salesReportDocument(sales, profile); },
          parent)
    , m_sales(std::move(sales)) {}

namespace {

[[maybe_unused]] const bool kInstalled = [] {
    sales::setSalesReportOpener(
        [](QWidget* context, QList<SaleTransactionModel> sales, PersonalInformationModel profile) {
            shell::pushPage(context, new ViewSalesPDF(std::move(sales), std::move(profile)));
        });
    return true;
}();

} // namespace

} // namespace tindrel
