#pragma once

#include <QObject>

namespace tindrel {

// The catalogue's product list controller (filled by the product screens).
class ProductControllerX : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
};

// The sale list controller (filled by the sale list screen).
class SaleListCtrlX : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
};

// The root view's initial binding: registers the two list controllers, once per run.
struct StoreBinding {
    static void dependencies();
};

// The registered product list controller, looked up at first use.
ProductControllerX* productController();

} // namespace tindrel
