#pragma once

// The platform's network reachability events, for as long as the object lives:
// every event (the present state first, then each change) is announced,
// whatever status it carries.

#include <QObject>
#include <QString>

namespace tindrel {

class ReachabilityWatch : public QObject {
    Q_OBJECT
public:
    explicit ReachabilityWatch(QObject* parent = nullptr);
    ~ReachabilityWatch() override;

    bool listening() const { return m_listening; }

signals:
    // "wifi", "ethernet", "other" or "none"; empty for an error on the stream.
    void statusChanged(const QString& status);

private:
    bool m_listening = false;
};

} // namespace tindrel
