#pragma once

// Qt's raster engine hands an antialiased shape, or a picture under a rounded clip, of more than
// a few lines to its worker threads and waits for them: on a machine whose cores are all busy,
// that wait costs more than the fill. Drawn a few lines at a time, each fill stays on the painting
// thread, and every pixel is covered exactly as in one pass.

#include <QPaintDevice>
#include <QPainter>
#include <QRect>

namespace tindrel::shell {

// Runs `draw` once per band of `box` (its antialiased edge included), clipped to that band.
template <class Draw> void drawInBands(QPainter* painter, const QRect& box, Draw draw) {
    // 16 lines of the device: a band of a pill, a badge or a picture stays well below what goes to the threads.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const int lines = qMax(1, int(16 / ratio));
    const QRect area = box.adjusted(-1, -1, 1, 1);
    for (int y = area.top(); y <= area.bottom(); y += lines) {
        painter->save();
        painter->setClipRect(QRect(area.left(), y, area.width(), qMin(lines, area.bottom() + 1 - y)),
                             Qt::IntersectClip);
        draw();
        painter->restore();
    }
}

} // namespace tindrel::shell
