#include "view_products_pdf.h"

#include "documents/product_list_pdf.h"

#include <stdexcept>

namespace tindrel {

QCoro::Task<QByteArray> productListDocument(QList<ProductModel> products, PersonalInformationModel profile) {
    const PdfResult result = productListPdf(products, profile);
    if (!result.ok())
        throw std::runtime_error(result.error.toStdString());
    co_return result.bytes;
}

ViewProductsPDF::ViewProductsPDF(QList<ProductModel> products, PersonalInformationModel profile, QWidget* parent)
    // The list has its own page size: the preview's format and orientation are not used.
    : shell::PdfPreviewPage(
          QStringLiteral("Produits"),
          [products, profile](QPageLayout) { return productListDocument(products, profile); }, parent)
    , m_products(std::move(products)) {}

} // namespace tindrel
