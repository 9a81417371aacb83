#pragma once

// How far the load of a big node has got, for a progress indicator: the
// reader announces the records read after each page, and the end of the load.

#include <QObject>
#include <QString>

namespace tindrel::repository {

class LoadProgress : public QObject {
    Q_OBJECT
public:
    static LoadProgress& instance();

signals:
    // A page of the node has arrived; the next one is not asked for yet.
    void pageReceived(const QString& node);
    void recordsRead(const QString& node, qint64 count);
    void finished(const QString& node);
};

} // namespace tindrel::repository
