#include "provider_container.h"

#include "provider/provider.h"

namespace tindrel {

ProviderContainer& ProviderContainer::instance() {
    static ProviderContainer container;
    return container;
}

void ProviderContainer::invalidate(ProviderBase& provider) {
    provider.invalidate();
}

void ProviderContainer::invalidate(std::initializer_list<ProviderBase*> providers) {
    for (ProviderBase* p : providers)
        if (p)
            p->invalidate();
}

void ProviderContainer::invalidateAll() {
    const QList<ProviderBase*> all = m_providers; // a watcher's callback may create providers
    for (ProviderBase* p : all)
        if (m_providers.contains(p))
            p->invalidate();
}

void ProviderContainer::resetAll() {
    const QList<ProviderBase*> all = m_providers;
    for (ProviderBase* p : all)
        if (m_providers.contains(p))
            p->reset();
}

ProviderBase* ProviderContainer::find(const QString& name) const {
    for (ProviderBase* p : m_providers)
        if (p->name() == name)
            return p;
    return nullptr;
}

void ProviderContainer::add(ProviderBase* provider) {
    m_providers.append(provider);
}

void ProviderContainer::remove(ProviderBase* provider) {
    m_providers.removeAll(provider);
}

} // namespace tindrel
