#include "store_binding.h"

#include "dependency_registry.h"

namespace tindrel {

void StoreBinding::dependencies() {
    auto& registry = DependencyRegistry::instance();
    if (registry.contains<ProductControllerX>())
        return;
    registry.put(std::make_shared<ProductControllerX>());
    registry.put(std::make_shared<SaleListCtrlX>());
}

ProductControllerX* productController() {
    return DependencyRegistry::instance().find<ProductControllerX>();
}

} // namespace tindrel
