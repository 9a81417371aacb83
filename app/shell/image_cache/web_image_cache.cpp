#include "shell/image_cache/web_image_cache.h"

#include "core/http_client.h"
#include "core/platform/platform_services.h"
#include "core/util/clock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>
#include <QUrl>
#include <qcoro/qcorocore.h>
#include <qcoro/qcoronetworkreply.h>
#include <qcoro/qcorosignal.h>

namespace tindrel::shell {

WebImageCache& WebImageCache::instance() {
    static auto* cache = new WebImageCache();
    return *cache;
}

bool WebImageCache::isWebAddress(const QString& url) {
    return url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
           url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

QString WebImageCache::fileKey(const QString& url) {
    return QString::fromLatin1(QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha256).toHex());
}

std::optional<QImage> WebImageCache::cached(const QString& url) const {
    if (const QImage* image = m_memory.object(url))
        return *image;
    return std::nullopt;
}

bool WebImageCache::recentlyFailed(const QString& url) const {
    const auto it = m_failedAt.constFind(url);
    return it != m_failedAt.constEnd() && Clock::currentMSecsSinceEpoch() - *it < kRetryFailureMs;
}

void WebImageCache::request(const QString& url, QObject* receiver, std::function<void(const QImage&)> done) {
    if (!isWebAddress(url)) {
        if (done)
            QMetaObject::invokeMethod(
                this, [done] { done(QImage()); }, Qt::QueuedConnection);
        return;
    }
    if (const auto image = cached(url)) {
        QPointer<QObject> r(receiver);
        QMetaObject::invokeMethod(
            this,
            [r, done, img = *image] {
                if (r && done)
                    done(img);
            },
            Qt::QueuedConnection);
        return;
    }
    if (recentlyFailed(url)) {
        QPointer<QObject> r(receiver);
        QMetaObject::invokeMethod(
            this,
            [r, done] {
                if (r && done)
                    done(QImage());
            },
            Qt::QueuedConnection);
        return;
    }
    const bool first = !m_waiting.contains(url);
    m_waiting[url].append(Waiter{QPointer<QObject>(receiver), std::move(done)});
    if (first)
        fetch(url);
}

void WebImageCache::deliver(const QString& url, const QImage& image) {
    if (image.isNull())
        m_failedAt.insert(url, Clock::currentMSecsSinceEpoch());
    else {
        m_failedAt.remove(url);
        m_memory.insert(url, new QImage(image), qMax<qsizetype>(1, image.sizeInBytes() / 1024));
    }
    const QList<Waiter> waiters = m_waiting.take(url);
    for (const Waiter& w : waiters)
        if (w.receiver && w.done)
            w.done(image);
}

QCoro::Task<bool> WebImageCache::ensureStore() {
    if (m_store == Store::Opening)
        co_await qCoro(this, &WebImageCache::storeSettled);
    if (m_store != Store::Unknown)
        co_return m_store == Store::Ready;
    m_store = Store::Opening;
    try {
        const QString support = co_await PathProvider::applicationSupportDirectory();
        const QString dir = QDir(support).absoluteFilePath(QString::fromLatin1("image_cache"));
        if (support.isEmpty() || !QDir().mkpath(dir))
            throw PlatformError(QString::fromLatin1("no-directory"), QString::fromLatin1("No cache folder"));
        SqliteDatabase db = co_await SqliteDatabase::open(QString::fromLatin1("image_cache.db"));
        const QString create =
            QString::fromLatin1("CREATE TABLE IF NOT EXISTS images (url TEXT PRIMARY KEY, file_key TEXT NOT NULL,"
                                " stored_at INTEGER NOT NULL, valid_until INTEGER NOT NULL)");
        co_await db.execute(create);
        // Pictures past their time go: their files are found by hashing the
        // stored address, never by a path read from the index.
        QCborArray nowArg;
        nowArg.append(Clock::currentMSecsSinceEpoch());
        const SqliteRows expired =
            co_await db.query(QString::fromLatin1("SELECT url FROM images WHERE valid_until < ?"), nowArg);
        for (const QCborArray& row : expired.rows)
            QFile::remove(QDir(dir).absoluteFilePath(fileKey(row.at(0).toString())));
        co_await db.execute(QString::fromLatin1("DELETE FROM images WHERE valid_until < ?"), nowArg);
        m_db = db;
        m_dir = dir;
        m_store = Store::Ready;
    } catch (const std::exception& e) {
        qInfo("Web pictures are kept in memory only: %s", e.what());
        m_store = Store::Unavailable;
    }
    emit storeSettled();
    co_return m_store == Store::Ready;
}

QCoro::Task<QImage> WebImageCache::download(QString url) {
    ++m_fetches;
    QNetworkRequest request((QUrl(url)));
    request.setTransferTimeout(30000);
    QNetworkReply* reply = httpClient()->get(request);
    co_await qCoro(reply).waitForFinished();
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QUrl finalUrl = reply->url();
    if (reply->error() != QNetworkReply::NoError || status < 200 || status >= 300 || !isWebAddress(finalUrl.toString()))
        co_return QImage();
    const QByteArray data = reply->read(kMaxBytes + 1);
    if (data.size() > kMaxBytes)
        co_return QImage();
    QImage image;
    image.loadFromData(data);
    co_return image;
}

QCoro::Task<> WebImageCache::fetch(QString url) {
    QImage image;
    const bool store = co_await ensureStore();
    const QString key = fileKey(url);
    const qint64 now = Clock::currentMSecsSinceEpoch();
    if (store) {
        try {
            QCborArray args;
            args.append(url);
            const SqliteRows rows =
                co_await m_db.query(QString::fromLatin1("SELECT valid_until FROM images WHERE url = ?"), args);
            const QString path = QDir(m_dir).absoluteFilePath(key);
            if (!rows.rows.isEmpty() && rows.rows.first().at(0).toInteger() > now && QFile::exists(path))
                image.load(path);
        } catch (const std::exception& e) {
            qInfo("Picture index unreadable: %s", e.what());
        }
    }
    if (image.isNull()) {
        image = co_await download(url);
        if (!image.isNull() && store) {
            QSaveFile file(QDir(m_dir).absoluteFilePath(key));
            if (file.open(QIODevice::WriteOnly) && image.save(&file, "PNG") && file.commit()) {
                try {
                    QCborArray args;
                    args.append(url);
                    args.append(key);
                    args.append(now);
                    args.append(now + kStalePeriodMs);
                    co_await m_db.execute(
                        QString::fromLatin1("INSERT OR REPLACE INTO images (url, file_key, stored_at, valid_until)"
                                            " VALUES (?, ?, ?, ?)"),
                        args);
                } catch (const std::exception& e) {
                    qInfo("Picture index not updated: %s", e.what());
                }
            }
        }
    }
    deliver(url, image);
}

void WebImageCache::resetForTests() {
    m_memory.clear();
    m_failedAt.clear();
    m_store = Store::Unknown;
    m_db = SqliteDatabase();
    m_dir.clear();
    m_fetches = 0;
}

} // namespace tindrel::shell
