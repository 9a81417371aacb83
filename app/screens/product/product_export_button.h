#pragma once

// The catalogue's "Exporter en Excel": the products it is given at the moment
// of the press go to the 23-column workbook, saved where the person chooses.

#include "model/product_models.h"

#include <QPushButton>
#include <functional>
#include <qcoro/qcorotask.h>

namespace tindrel {

class ExportButton : public QPushButton {
    Q_OBJECT
public:
    using ProductsSource = std::function<QList<ProductModel>()>;
    explicit ExportButton(ProductsSource products, QWidget* parent = nullptr);

    QCoro::Task<> exportNow();

private:
    ProductsSource m_products;
};

} // namespace tindrel
