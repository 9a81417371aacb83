#pragma once

#include <QList>
#include <QString>
#include <initializer_list>

namespace tindrel {

class ProviderBase;

// Every provider of the process, by name: screens invalidate through it after
// their writes (sign-in invalidates many at once).
class ProviderContainer {
public:
    static ProviderContainer& instance();

    void invalidate(ProviderBase& provider);
    void invalidate(std::initializer_list<ProviderBase*> providers);
    // Every provider reloads, keeping its old data at hand meanwhile.
    void invalidateAll();
    // Every provider drops its data, old data included, and reloads where
    // watched: after sign-in, sign-out or a change of shop.
    void resetAll();

    QList<ProviderBase*> providers() const { return m_providers; }
    ProviderBase* find(const QString& name) const;

private:
    friend class ProviderBase;
    void add(ProviderBase* provider);
    void remove(ProviderBase* provider);

    QList<ProviderBase*> m_providers;
};

} // namespace tindrel
