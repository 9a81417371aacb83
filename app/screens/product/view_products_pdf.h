#pragma once

// The product list document in a preview, titled "Produits": exactly the given
// products in the given order. Reads no provider and writes nothing.
//   pushPage(this, new ViewProductsPDF(products, profile));

#include "model/product_models.h"
#include "model/shop_models.h"
#include "shell/print/pdf_preview.h"

#include <QList>

namespace tindrel {

class ViewProductsPDF : public shell::PdfPreviewPage {
    Q_OBJECT
public:
    ViewProductsPDF(QList<ProductModel> products, PersonalInformationModel profile, QWidget* parent = nullptr);

    const QList<ProductModel>& products() const { return m_products; }

private:
    QList<ProductModel> m_products;
};

// The product list's bytes; throws with the generator's French text when it cannot be made.
QCoro::Task<QByteArray> productListDocument(QList<ProductModel> products, PersonalInformationModel profile);

} // namespace tindrel
