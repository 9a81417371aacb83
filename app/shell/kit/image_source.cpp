/*
 * Paints a picture named by a source string into a rounded box. The string is sorted into empty,
 * web, asset or refused, and each kind leads to a scaled picture or a coloured placeholder. Web
 * pictures come from the web image cache; a missing one is requested, and the caller is called
 * back to paint again. Decoded assets stay in a static map, scaled results in QPixmapCache.
 */
#include "shell/kit/image_source.h"

#include "shell/image_cache/web_image_cache.h"
#include "shell/kit/icons.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QRandomGenerator>

namespace tindrel::shell {

namespace {

const QList<QRgb>& lightPalette() {
    static const QList<QRgb> colors{0xFFFDE2E4, 0xFFE2ECE9, 0xFFDFE7FD, 0xFFFFF1E6, 0xFFEAE4E9,
                                    0xFFF0EFEB, 0xFFDBE7E4, 0xFFFAEDCB, 0xFFE8F3FF, 0xFFF1F5F9};
    return colors;
}

QImage assetImage(const QString& resource) {
    static QHash<QString, QImage> cache;
    auto it = cache.find(resource);
    // A resource that fails to load is stored as a null image too, so it is tried only once.
    if (it == cache.end())
        it = cache.insert(resource, QImage(resource));
    return *it;
}

} // namespace

ImageSourceKind classifyImageSource(const QString& source) {
    if (source.isEmpty())
        return ImageSourceKind::Empty;
    if (WebImageCache::isWebAddress(source))
        return ImageSourceKind::Web;
    // Both conditions must hold: "assets/a.png" is an asset, while "assets/../a.png" and plain
    // "a.png" are refused.
    if (source.startsWith(QLatin1String("assets/")) && !source.contains(QLatin1String("..")))
        return ImageSourceKind::Asset;
    return ImageSourceKind::Refused;
}

QString assetResourcePath(const QString& source) {
    // Cuts seven characters without checking them, so call it only for an Asset source:
    // "assets/img/a.png" becomes ":/img/a.png".
    return QStringLiteral(":/") + source.mid(int(qstrlen("assets/")));
}

QImage defaultProductPicture() {
    return assetImage(QStringLiteral(":/images/def_prod_pic.png"));
}

QColor placeholderColor() {
    const auto& p = lightPalette();
    return QColor::fromRgba(p.at(int(QRandomGenerator::global()->bounded(int(p.size())))));
}

QColor placeholderColor(const QString& seed) {
    const auto& p = lightPalette();
    // The same seed gives the same colour for the whole run, so a placeholder does not change
    // between repaints.
    return QColor::fromRgba(p.at(int(qHash(seed) % uint(p.size()))));
}

void drawImageFitted(QPainter* painter, const QRectF& box, const QImage& image, ImageFit fit) {
    if (image.isNull())
        return;
    // For a 200x100 image in a 100x100 box, Cover keeps 200x100 and loses 50 on each side, Contain
    // gives 100x50 with bands of 25, Fill stretches to 100x100, and None keeps the image's own
    // size.
    QSizeF size = image.size();
    switch (fit) {
    case ImageFit::Cover:
        size.scale(box.size(), Qt::KeepAspectRatioByExpanding);
        break;
    case ImageFit::Contain:
        size.scale(box.size(), Qt::KeepAspectRatio);
        break;
    case ImageFit::Fill:
        size = box.size();
        break;
    case ImageFit::None:
        break;
    }
    QRectF target(QPointF(0, 0), size);
    target.moveCenter(box.center());
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // Cover and None can reach beyond the box; intersecting keeps a clip the caller has already
    // set.
    painter->setClipRect(box, Qt::IntersectClip);
    painter->drawImage(target, image);
    painter->restore();
}

namespace {

// Tables draw the same small pictures row after row: keep each scaled once.
void drawCached(QPainter* painter, const QRect& box, const QString& key, const QImage& image, ImageFit fit) {
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QString cacheKey =
        QStringLiteral("kit-img/%1/%2x%3/%4/%5").arg(key).arg(box.width()).arg(box.height()).arg(int(fit)).arg(dpr);
    QPixmap pixmap;
    if (!QPixmapCache::find(cacheKey, &pixmap)) {
        // Scaled in device pixels, then tagged with the ratio, so the copy fits the screen's
        // pixels one to one.
        QImage scaled(box.size() * dpr, QImage::Format_ARGB32_Premultiplied);
        scaled.fill(Qt::transparent);
        QPainter p(&scaled);
        drawImageFitted(&p, QRectF(QPointF(0, 0), QSizeF(box.size() * dpr)), image, fit);
        p.end();
        pixmap = QPixmap::fromImage(scaled);
        pixmap.setDevicePixelRatio(dpr);
        QPixmapCache::insert(cacheKey, pixmap);
    }
    painter->drawPixmap(box.topLeft(), pixmap);
}

} // namespace

void paintImageSource(QPainter* painter, const QRect& box, const QString& source, double radius,
                      std::function<void()> onReady) {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(box), radius, radius);
    painter->setClipPath(clip, Qt::IntersectClip);
    const auto placeholder = [&](bool withIcon) {
        painter->fillRect(box, placeholderColor(source));
        if (withIcon) {
            // At most 24, else half the shorter side: a 40x30 box gets an icon of 15.
            const int side = qMin(24, qMin(box.width(), box.height()) / 2);
            QRect icon(0, 0, side, side);
            icon.moveCenter(box.center());
            painter->drawPixmap(icon, kitPixmap(KitIcon::Photo, QColor::fromRgba(0xFF64748B), side, 2.0));
        }
    };
    switch (classifyImageSource(source)) {
    case ImageSourceKind::Empty:
        // The translucent grey stays visible in the bands that Contain leaves around the default
        // picture.
        painter->fillRect(box, QColor(0x80, 0x80, 0x80, 80));
        drawCached(painter, box, QStringLiteral(":default"), defaultProductPicture(), ImageFit::Contain);
        break;
    case ImageSourceKind::Asset: {
        const QImage image = assetImage(assetResourcePath(source));
        if (image.isNull())
            placeholder(false);
        else
            drawCached(painter, box, source, image, ImageFit::Cover);
        break;
    }
    case ImageSourceKind::Web: {
        WebImageCache& cache = WebImageCache::instance();
        // The order matters: a recent failure or a request under way ends in a placeholder, so
        // repainting does not start another request.
        if (const auto image = cache.cached(source)) {
            drawCached(painter, box, source, *image, ImageFit::Cover);
        } else if (cache.recentlyFailed(source)) {
            placeholder(true);
        } else if (cache.pending(source)) {
            placeholder(false);
        } else {
            placeholder(false);
            // onReady is captured by value because it may run after this function has returned.
            // The image itself is ignored; the next paint looks it up in the cache.
            cache.request(source, &cache, [onReady](const QImage&) {
                if (onReady)
                    onReady();
            });
        }
        break;
    }
    case ImageSourceKind::Refused:
        placeholder(true);
        break;
    }
    painter->restore();
}

} // namespace tindrel::shell
