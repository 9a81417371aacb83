#pragma once

#include <QObject>
#include <QStringList>

namespace tindrel {

// The catalogue's product list controller (filled by the product screens).
class ProductControllerX : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Tells the views that subscribed to one of `ids` to rebuild.
    void update(const QStringList& ids = {}) { emit updated(ids); }

signals:
    void updated(const QStringList& ids);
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
