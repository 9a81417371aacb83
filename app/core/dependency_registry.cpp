#include "dependency_registry.h"

namespace tindrel {

DependencyRegistry& DependencyRegistry::instance() {
    static DependencyRegistry registry;
    return registry;
}

} // namespace tindrel
