#include "screens/auth/auth_icons.h"

#include <QPainter>
#include <QSvgRenderer>

namespace tindrel {

namespace {
QByteArray shapes(AuthIcon icon) {
    switch (icon) {
    case AuthIcon::None:
        return {};
    case AuthIcon::AtSign:
        return "<circle cx='12' cy='12' r='4'/><path d='M16 8v5a3 3 0 0 0 6 0v-1a10 10 0 1 0-4 8'/>";
    case AuthIcon::Lock:
        return "<rect x='4' y='11' width='16' height='10' rx='2'/><path d='M8 11V7a4 4 0 0 1 8 0v4'/>";
    case AuthIcon::LockReset:
        return "<rect x='4' y='11' width='16' height='10' rx='2'/><path d='M8 11V7a4 4 0 0 1 7.5-2'/>"
               "<path d='M15.5 2.5v2.5h-2.5'/><circle cx='12' cy='16' r='1.2'/>";
    case AuthIcon::Eye:
        return "<path d='M2 12s4-7 10-7 10 7 10 7-4 7-10 7S2 12 2 12z'/><circle cx='12' cy='12' r='3'/>";
    case AuthIcon::EyeOff:
        return "<path d='M2 12s4-7 10-7 10 7 10 7-4 7-10 7S2 12 2 12z'/><circle cx='12' cy='12' r='3'/>"
               "<path d='M3 3l18 18'/>";
    case AuthIcon::ArrowForward:
        return "<path d='M5 12h14M13 6l6 6-6 6'/>";
    case AuthIcon::Rocket:
        return "<path d='M12 2c3 2 5 6 5 10l-2 5H9l-2-5c0-4 2-8 5-10z'/><circle cx='12' cy='10' r='2'/>"
               "<path d='M9 17l-3 4M15 17l3 4M12 17v4'/>";
    case AuthIcon::Envelope:
        return "<rect x='3' y='5' width='18' height='14' rx='2'/><path d='M3 7l9 6 9-6'/>";
    }
    return {};
}
} // namespace

QPixmap authPixmap(AuthIcon icon, const QColor& color, int size, qreal devicePixelRatio) {
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    const QByteArray body = shapes(icon);
    if (body.isEmpty())
        return pixmap;
    const QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24' fill='none' stroke='" +
                           color.name(QColor::HexRgb).toLatin1() + "' stroke-opacity='" +
                           QByteArray::number(color.alphaF()) +
                           "' stroke-width='2' stroke-linecap='round' stroke-linejoin='round'>" + body + "</svg>";
    QSvgRenderer renderer(svg);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, size, size));
    return pixmap;
}

QIcon authIcon(AuthIcon icon, const QColor& color, int size) {
    QIcon result;
    result.addPixmap(authPixmap(icon, color, size, 1.0));
    result.addPixmap(authPixmap(icon, color, size, 2.0));
    return result;
}

} // namespace tindrel
