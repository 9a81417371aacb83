#pragma once

// Pictures from the web kept on disk, with their index (which address is held
// and until when) in SQLite through the platform service. Files are named by a
// hash of their address; no text read from the index is ever used as a path.
// Without the services it still works, from memory only.

#include "shell/image_cache/sqlite_client.h"

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace tindrel::shell {

class WebImageCache : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kStalePeriodMs = 30LL * 24 * 3600 * 1000; // kept 30 days
    static constexpr qint64 kRetryFailureMs = 60 * 1000;              // a failed address waits a minute
    static constexpr qint64 kMaxBytes = 20 * 1024 * 1024;

    static WebImageCache& instance();

    // True for "http://" and "https://" addresses only.
    static bool isWebAddress(const QString& url);
    // The file name a picture of `url` is kept under (hex SHA-256).
    static QString fileKey(const QString& url);

    std::optional<QImage> cached(const QString& url) const;
    bool recentlyFailed(const QString& url) const;
    bool pending(const QString& url) const { return m_waiting.contains(url); }

    // Calls `done` on the UI thread with the picture, or a null image on
    // failure, unless `receiver` is gone by then.
    void request(const QString& url, QObject* receiver, std::function<void(const QImage&)> done);

    // Network fetches started so far (tests check that a cached picture is not fetched again).
    int networkFetches() const { return m_fetches; }
    // Forgets the pictures held in memory and the failures, and closes the
    // index (tests start from a clean state).
    void resetForTests();

signals:
    void storeSettled();

private:
    WebImageCache() = default;
    QCoro::Task<> fetch(QString url);
    QCoro::Task<bool> ensureStore();
    QCoro::Task<QImage> download(QString url);
    void deliver(const QString& url, const QImage& image);

    struct Waiter {
        QPointer<QObject> receiver;
        std::function<void(const QImage&)> done;
    };
    QCache<QString, QImage> m_memory{64 * 1024}; // cost in KiB
    QHash<QString, qint64> m_failedAt;
    QHash<QString, QList<Waiter>> m_waiting;
    enum class Store { Unknown, Opening, Ready, Unavailable } m_store = Store::Unknown;
    SqliteDatabase m_db;
    QString m_dir;
    int m_fetches = 0;
};

} // namespace tindrel::shell
