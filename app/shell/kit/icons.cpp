#include "shell/kit/icons.h"

#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

namespace tindrel::shell {

namespace {

// 24 x 24 line drawings; "C" stands for the colour.
const char* svgBody(KitIcon icon)
{
    switch (icon) {
    case KitIcon::Close:
        return R"(<path d="M6 6l12 12M18 6L6 18"/>)";
    case KitIcon::Delete:
        return R"(<path d="M4 7h16M9 7V4h6v3M6 7l1 13h10l1-13M10 11v6M14 11v6"/>)";
    case KitIcon::Warning:
        return R"(<path d="M12 3L2 21h20z"/><path d="M12 10v5M12 17.5v.5"/>)";
    case KitIcon::Search:
        return R"(<circle cx="10.5" cy="10.5" r="6.5"/><path d="M15.5 15.5L21 21"/>)";
    case KitIcon::DateRange:
        return R"(<rect x="3" y="5" width="18" height="16" rx="2"/><path d="M3 10h18M8 3v4M16 3v4M7 14h2M11 14h2M15 14h2"/>)";
    case KitIcon::Clock:
        return R"(<circle cx="12" cy="12" r="9"/><path d="M12 7v5l3.5 2"/>)";
    case KitIcon::TrendingUp:
        return R"(<path d="M3 17l6-6 4 4 8-8M15 7h6v6"/>)";
    case KitIcon::TrendingDown:
        return R"(<path d="M3 7l6 6 4-4 8 8M15 17h6v-6"/>)";
    case KitIcon::Photo:
        return R"(<rect x="3" y="4" width="18" height="16" rx="2"/><circle cx="9" cy="9.5" r="1.8"/><path d="M3 17l5-5 4 4 3-3 6 6"/>)";
    case KitIcon::Copy:
        return R"(<rect x="8" y="8" width="12" height="13" rx="1.5"/><path d="M5 16V4.5C5 3.7 5.7 3 6.5 3H16"/>)";
    case KitIcon::Table:
        return R"(<rect x="3" y="4" width="18" height="16" rx="1.5"/><path d="M3 9h18M3 14.5h18M9 4v16M15 4v16"/>)";
    case KitIcon::Document:
        return R"(<path d="M6 3h8l5 5v13H6z"/><path d="M14 3v5h5M9 13h7M9 17h7"/>)";
    case KitIcon::Pdf:
        return R"(<path d="M6 3h8l5 5v13H6z"/><path d="M14 3v5h5"/><path d="M8.5 18v-5h1.7a1.4 1.4 0 010 2.8H8.5M13 13v5h1a2.5 2.5 0 000-5z"/>)";
    case KitIcon::Print:
        return R"(<path d="M7 8V3h10v5"/><rect x="3" y="8" width="18" height="9" rx="2"/><path d="M7 14h10v7H7z"/>)";
    case KitIcon::Inbox:
        return R"(<path d="M3 13l3-9h12l3 9v7H3z"/><path d="M3 13h5l1.5 3h5L16 13h5"/>)";
    case KitIcon::CheckCircle:
        return R"(<circle cx="12" cy="12" r="9"/><path d="M7.5 12.5l3 3 6-6"/>)";
    case KitIcon::Error:
        return R"(<circle cx="12" cy="12" r="9"/><path d="M12 7v6M12 16v.5"/>)";
    case KitIcon::Info:
        return R"(<circle cx="12" cy="12" r="9"/><path d="M12 11v6M12 7.5v.5"/>)";
    case KitIcon::Calculate:
        return R"(<rect x="4" y="3" width="16" height="18" rx="2"/><path d="M7 7h10M8 12h2M14 12h2M8 16h2M14 16h2"/>)";
    case KitIcon::MoreVert:
        return R"(<path d="M12 5v.5M12 12v.5M12 19v.5" stroke-width="3"/>)";
    case KitIcon::Edit:
        return R"(<path d="M4 20h4L19 9l-4-4L4 16z"/><path d="M13 7l4 4"/>)";
    case KitIcon::Money:
        return R"(<rect x="2.5" y="6" width="19" height="12" rx="2"/><circle cx="12" cy="12" r="2.8"/><path d="M6 9v.5M18 14.5v.5"/>)";
    case KitIcon::Inventory:
        return R"(<path d="M3 7l9-4 9 4v10l-9 4-9-4z"/><path d="M3 7l9 4 9-4M12 11v10"/>)";
    case KitIcon::People:
        return R"(<circle cx="9" cy="8" r="3.5"/><path d="M2.5 20c0-3.6 2.9-6 6.5-6s6.5 2.4 6.5 6"/><path d="M16 4.8a3.4 3.4 0 010 6.4M18 14.3c2.2.7 3.5 2.8 3.5 5.7"/>)";
    }
    return "";
}

} // namespace

QPixmap kitPixmap(KitIcon icon, const QColor& color, int size, qreal devicePixelRatio)
{
    // Tables draw the same few icons on every row: render each one once.
    static QHash<QString, QPixmap> cache;
    const QString key = QStringLiteral("%1/%2/%3/%4").arg(int(icon)).arg(color.rgba()).arg(size).arg(devicePixelRatio);
    if (const auto it = cache.constFind(key); it != cache.constEnd())
        return *it;
    const QString svg = QStringLiteral(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" )"
                                       R"(stroke="%1" stroke-opacity="%2" stroke-width="1.9" stroke-linecap="round" )"
                                       R"(stroke-linejoin="round">%3</svg>)")
                            .arg(color.name(QColor::HexRgb))
                            .arg(color.alphaF())
                            .arg(QString::fromLatin1(svgBody(icon)));
    QSvgRenderer renderer(svg.toUtf8());
    const int px = qMax(1, qRound(size * devicePixelRatio));
    QPixmap pixmap(px, px);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    painter.end();
    pixmap.setDevicePixelRatio(devicePixelRatio);
    cache.insert(key, pixmap);
    return pixmap;
}

QIcon kitIcon(KitIcon icon, const QColor& color, int size)
{
    QIcon result;
    result.addPixmap(kitPixmap(icon, color, size, 1.0));
    result.addPixmap(kitPixmap(icon, color, size, 2.0));
    return result;
}

} // namespace tindrel::shell
