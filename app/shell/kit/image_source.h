#pragma once

// Where a picture comes from, by its source text: nothing (the default product
// picture), a web address (through the disk-backed web picture cache) or a
// packaged asset ("assets/..."). Anything else, a local path included, is
// refused and shows the placeholder: a text read from the database never
// opens a local file.

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>
#include <functional>

class QPainter;

namespace tindrel::shell {

enum class ImageSourceKind { Empty, Web, Asset, Refused };

ImageSourceKind classifyImageSource(const QString& source);
// The resource path of an "assets/..." source (":/images/x.png" for "assets/images/x.png").
QString assetResourcePath(const QString& source);

// How a picture fills its box.
enum class ImageFit { Cover, Contain, Fill, None };

// The default product picture, "images/def_prod_pic.png".
QImage defaultProductPicture();
// One light colour of the placeholder palette (random, or stable for a seed).
QColor placeholderColor();
QColor placeholderColor(const QString& seed);

void drawImageFitted(QPainter* painter, const QRectF& box, const QImage& image, ImageFit fit);

// Paints the picture of `source` into `box`, clipped to `radius`. A web picture
// not yet in memory is requested; `onReady` is called when it arrives.
void paintImageSource(QPainter* painter, const QRect& box, const QString& source, double radius,
                      std::function<void()> onReady);

} // namespace tindrel::shell
