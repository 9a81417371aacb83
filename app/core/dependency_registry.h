/*
 * Keeps shared objects under their static type T, so find<T>() must name the very type given to
 * put<T>(); a base or derived class finds nothing.
 */
#pragma once

#include <map>
#include <memory>
#include <typeindex>

namespace tindrel {

// Process-wide registry of long-lived controllers, looked up by type.
class DependencyRegistry {
public:
    static DependencyRegistry& instance();

    template <typename T> T* put(std::shared_ptr<T> object) {
        T* raw = object.get();
        // Replaces an earlier object of the same type and drops the registry's share in it.
        m_objects[std::type_index(typeid(T))] = std::move(object);
        return raw;
    }

    template <typename T> T* find() const {
        const auto it = m_objects.find(std::type_index(typeid(T)));
        return it == m_objects.end() ? nullptr : static_cast<T*>(it->second.get());
    }

    template <typename T> bool contains() const { return find<T>() != nullptr; }

    void clear() { m_objects.clear(); }

private:
    std::map<std::type_index, std::shared_ptr<void>> m_objects;
};

} // namespace tindrel
