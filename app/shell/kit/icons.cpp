/*
 * Turns an icon identifier into a pixmap or QIcon in a given colour. A table of SVG fragments
 * supplies the shapes; the pixmap function wraps a fragment in an svg element that sets colour and
 * line style, renders it at device resolution and keeps the result in a cache for the life of the
 * process. The QIcon function is built on that pixmap function, so both share the cache. QPixmap
 * belongs to the GUI thread and the cache has no lock, so calls must stay on that thread.
 */
#include "shell/kit/icons.h"

#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

namespace tindrel::shell {

namespace {

// 24 x 24 line drawings; "C" stands for the colour.
const char* svgBody(KitIcon icon) {
    // The fragments name no colour: stroke, line width and round caps are inherited from the svg
    // element in kitPixmap(). Coordinates run from 0 to 24 with y growing downwards. There is no
    // default case, which lets compilers warn about an enumerator without a drawing.
    switch (icon) {
    case KitIcon::Close:
        return R"(<path d="M6 6l12 12M18 6L6 18"/>)";
    case KitIcon::Delete:
        return R"(<path d="M4 7h16M9 7V4h6v3M6 7l1 13h10l1-13M10 11v6M14 11v6"/>)";
    case KitIcon::Warning:
        // The half-unit line at the bottom, with its round caps, comes out as a dot; the other
        // icons with a ".5" stroke use the same trick.
        return R"(<path d="M12 3L2 21h20z"/><path d="M12 10v5M12 17.5v.5"/>)";
    case KitIcon::Search:
        // The handle starts at (15.5, 15.5), about 7.07 from the centre. The ring reaches 6.5 plus
        // half the 1.9 stroke, 7.45, so the two join without a gap.
        return R"(<circle cx="10.5" cy="10.5" r="6.5"/><path d="M15.5 15.5L21 21"/>)";
    case KitIcon::DateRange:
        return R"(<rect x="3" y="5" width="18" height="16" rx="2"/><path d="M3 10h18M8 3v4M16 3v4M7 14h2M11 14h2M15 14h2"/>)";
    case KitIcon::Clock:
        // One path draws both hands: from (12, 7) down to the centre (12, 12), then on to (15.5,
        // 14).
        return R"(<circle cx="12" cy="12" r="9"/><path d="M12 7v5l3.5 2"/>)";
    case KitIcon::TrendingUp:
        return R"(<path d="M3 17l6-6 4 4 8-8M15 7h6v6"/>)";
    case KitIcon::TrendingDown:
        // TrendingUp mirrored top to bottom: each y becomes 24 - y, so 17 turns into 7. A change
        // to one needs the same change in the other.
        return R"(<path d="M3 7l6 6 4-4 8 8M15 17h6v-6"/>)";
    case KitIcon::Photo:
        return R"(<rect x="3" y="4" width="18" height="16" rx="2"/><circle cx="9" cy="9.5" r="1.8"/><path d="M3 17l5-5 4 4 3-3 6 6"/>)";
    case KitIcon::Copy:
        return R"(<rect x="8" y="8" width="12" height="13" rx="1.5"/><path d="M5 16V4.5C5 3.7 5.7 3 6.5 3H16"/>)";
    case KitIcon::Table:
        return R"(<rect x="3" y="4" width="18" height="16" rx="1.5"/><path d="M3 9h18M3 14.5h18M9 4v16M15 4v16"/>)";
    case KitIcon::Document:
        // The page outline from (6, 3) to (19, 21) is repeated in Pdf and UploadFile; alter it in
        // all three to keep the family alike.
        return R"(<path d="M6 3h8l5 5v13H6z"/><path d="M14 3v5h5M9 13h7M9 17h7"/>)";
    case KitIcon::Pdf:
        // Arc flags may be written without separators: "0 010 2.8" reads as rotation 0, large-arc
        // 0, sweep 1, then dx 0 and dy 2.8. Inserting a space in the wrong place changes the arc.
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
        // Error turned upside down: here the dot sits at 7.5 above a line from 11 to 17, there a
        // line from 7 to 13 stands above a dot at 16.
        return R"(<circle cx="12" cy="12" r="9"/><path d="M12 11v6M12 7.5v.5"/>)";
    case KitIcon::Calculate:
        return R"(<rect x="4" y="3" width="16" height="18" rx="2"/><path d="M7 7h10M8 12h2M14 12h2M8 16h2M14 16h2"/>)";
    case KitIcon::MoreVert:
        // The width given on the path overrides the inherited 1.9, so the three short strokes
        // become thick dots.
        return R"(<path d="M12 5v.5M12 12v.5M12 19v.5" stroke-width="3"/>)";
    case KitIcon::Edit:
        return R"(<path d="M4 20h4L19 9l-4-4L4 16z"/><path d="M13 7l4 4"/>)";
    case KitIcon::Money:
        return R"(<rect x="2.5" y="6" width="19" height="12" rx="2"/><circle cx="12" cy="12" r="2.8"/><path d="M6 9v.5M18 14.5v.5"/>)";
    case KitIcon::Inventory:
        return R"(<path d="M3 7l9-4 9 4v10l-9 4-9-4z"/><path d="M3 7l9 4 9-4M12 11v10"/>)";
    case KitIcon::People:
        return R"(<circle cx="9" cy="8" r="3.5"/><path d="M2.5 20c0-3.6 2.9-6 6.5-6s6.5 2.4 6.5 6"/><path d="M16 4.8a3.4 3.4 0 010 6.4M18 14.3c2.2.7 3.5 2.8 3.5 5.7"/>)";
    case KitIcon::Dashboard:
        // Four tiles with a gap of 2 units: the columns span 3 to 11 and 13 to 21, the left column
        // breaks between 13 and 15, the right one between 9 and 11.
        return R"(<rect x="3" y="3" width="8" height="10" rx="1.5"/><rect x="13" y="3" width="8" height="6" rx="1.5"/><rect x="3" y="15" width="8" height="6" rx="1.5"/><rect x="13" y="11" width="8" height="10" rx="1.5"/>)";
    case KitIcon::PointOfSale:
        return R"(<rect x="5" y="3" width="14" height="6" rx="1"/><path d="M4 11h16l1 10H3z"/><path d="M8 6h8M7.5 14h1M11.5 14h1M15.5 14h1M7.5 17.5h9"/>)";
    case KitIcon::ShoppingBag:
        return R"(<path d="M5 7.5h14l-1 13.5H6z"/><path d="M9 10V6.5a3 3 0 0 1 6 0V10"/>)";
    case KitIcon::AddShoppingCart:
        return R"(<path d="M2.5 3.5h3l2.2 11h10.8l2-8H8"/><circle cx="9" cy="19.5" r="1.5"/><circle cx="17" cy="19.5" r="1.5"/><path d="M13 7.5v5M10.5 10h5"/>)";
    case KitIcon::LocalShipping:
        return R"(<path d="M2 6h12v10H2zM14 9h4l3.5 3.5V16H14z"/><circle cx="6.5" cy="17.5" r="2"/><circle cx="17.5" cy="17.5" r="2"/>)";
    case KitIcon::ReceiptLong:
        return R"(<path d="M6 2.5v19l2-1.5 2 1.5 2-1.5 2 1.5 2-1.5 2 1.5v-19l-2 1.5-2-1.5-2 1.5-2-1.5-2 1.5z"/><path d="M9 8h6M9 12h6M9 16h4"/>)";
    case KitIcon::Assignment:
        return R"(<rect x="4.5" y="4.5" width="15" height="17" rx="1.5"/><path d="M9 3h6v3H9zM8 11h8M8 15h8M8 18.5h5"/>)";
    case KitIcon::PendingActions:
        return R"(<path d="M11 21H5.5A1.5 1.5 0 014 19.5v-14A1.5 1.5 0 015.5 4H18.5A1.5 1.5 0 0120 5.5V10"/><path d="M9 2.5h6v3H9z"/><circle cx="17" cy="17" r="4.5"/><path d="M17 14.8V17l1.6 1"/>)";
    case KitIcon::MenuBook:
        return R"(<path d="M12 6.5C10 5 7 4.5 3 5v14c4-.5 7 0 9 1.5 2-1.5 5-2 9-1.5V5c-4-.5-7 0-9 1.5zM12 6.5v14"/>)";
    case KitIcon::Wallet:
        return R"(<path d="M19 7V5.5A1.5 1.5 0 0017.5 4H5a2 2 0 00-2 2v12a2 2 0 002 2h14a1.5 1.5 0 001.5-1.5V8.5A1.5 1.5 0 0019 7H5"/><path d="M15 12h5.5v4H15a2 2 0 010-4z"/>)";
    case KitIcon::Savings:
        return R"(<path d="M5 11a7 6 0 0113.5-1.5H21v4.5l-2.5 1.2L17 19h-3v-2h-4v2H7l-1.2-4A5 5 0 015 11z"/><path d="M10 6.5a2.5 2.5 0 114.5-1.5M16 11.5v.5"/>)";
    case KitIcon::AccountBalance:
        return R"(<path d="M3 9.5L12 4l9 5.5zM5 11v6M9.5 11v6M14.5 11v6M19 11v6M3 20h18"/>)";
    case KitIcon::PieChart:
        // "0 1020.9 13" packs rotation 0, large-arc 1 and sweep 0 before the end point (20.9, 13),
        // which gives the long way round; the second path is the separate slice.
        return R"(<path d="M11 3.1A9 9 0 1020.9 13H11z"/><path d="M14 3.2A8 8 0 0120.8 10H14z"/>)";
    case KitIcon::AdminShield:
        return R"(<path d="M12 2.5l8 3v6c0 5-3.4 8.6-8 10-4.6-1.4-8-5-8-10v-6z"/><circle cx="12" cy="10" r="2.5"/><path d="M7.8 16.5c.9-1.8 2.4-2.8 4.2-2.8s3.3 1 4.2 2.8"/>)";
    case KitIcon::Lock:
        return R"(<rect x="5" y="10.5" width="14" height="10" rx="2"/><path d="M8 10.5V7.5a4 4 0 018 0v3M12 14.5v2"/>)";
    case KitIcon::Refresh:
        return R"(<path d="M19.5 12a7.5 7.5 0 11-2.2-5.3"/><path d="M19.5 4v4.5H15"/>)";
    case KitIcon::Logout:
        return R"(<path d="M10 4H5.5A1.5 1.5 0 004 5.5v13A1.5 1.5 0 005.5 20H10"/><path d="M15 8l4 4-4 4M19 12H9"/>)";
    case KitIcon::AccountSettings:
        return R"(<circle cx="10" cy="8" r="4"/><path d="M3 20c0-3.6 3-6 7-6 1 0 2 .2 2.8.5"/><circle cx="18" cy="17" r="2.2"/><path d="M18 13v1.8M18 19.2V21M14.5 15l1.6.9M19.9 18.1l1.6.9M14.5 19l1.6-.9M19.9 15.9l1.6-.9"/>)";
    case KitIcon::UploadFile:
        return R"(<path d="M6 3h8l5 5v13H6z"/><path d="M14 3v5h5M12.5 18v-6M10 14.5l2.5-2.5 2.5 2.5"/>)";
    case KitIcon::ArrowDropDown:
        // The path is left open and nothing is filled, so this draws a chevron and not a solid
        // triangle.
        return R"(<path d="M7.5 10l4.5 4.5 4.5-4.5"/>)";
    case KitIcon::ArrowBack:
        return R"(<path d="M20 12H4M10 6l-6 6 6 6"/>)";
    case KitIcon::SystemUpdate:
        return R"(<rect x="5" y="2.5" width="14" height="19" rx="2"/><path d="M12 7.5v7M9 11.5l3 3 3-3M9 18h6"/>)";
    case KitIcon::Download:
        return R"(<path d="M12 3.5v11M7.5 10l4.5 4.5 4.5-4.5M4.5 19.5h15"/>)";
    case KitIcon::ShowChart:
        return R"(<path d="M3 20h18M3 4v16"/><path d="M6 16l4-5 3 3 6-8"/>)";
    case KitIcon::Notifications:
        return R"(<path d="M6 17V11a6 6 0 0112 0v6l1.5 2h-15z"/><path d="M10 21h4"/>)";
    case KitIcon::Trophy:
        return R"(<path d="M7 4h10v5a5 5 0 01-10 0z"/><path d="M7 6H4v1.5A3.5 3.5 0 007.5 11M17 6h3v1.5a3.5 3.5 0 01-3.5 3.5M12 14v4M8 21h8M9.5 18h5"/>)";
    case KitIcon::Tune:
        // The lines break where the knobs sit: the first stops at x 14 and resumes at 18, just the
        // span of the circle at 16 with radius 2. Moving a knob means moving its gap.
        return R"(<path d="M4 6h10M18 6h2M4 12h4M12 12h8M4 18h12M20 18h0"/><circle cx="16" cy="6" r="2"/><circle cx="10" cy="12" r="2"/><circle cx="18" cy="18" r="2"/>)";
    case KitIcon::WifiOff:
        return R"(<path d="M2 8.5a15 15 0 0120 0M5 12a10.5 10.5 0 0114 0M8.5 15.5a5.5 5.5 0 017 0M12 19.5v.5M3 3l18 18"/>)";
    case KitIcon::BarChart:
        return R"(<path d="M4 20h16M7 20v-7M12 20V6M17 20v-10"/>)";
    }
    // Reached only by a value outside the enumerators; the empty fragment then yields a fully
    // transparent pixmap.
    return "";
}

} // namespace

QPixmap kitPixmap(KitIcon icon, const QColor& color, int size, qreal devicePixelRatio) {
    // Tables draw the same few icons on every row: render each one once.
    static QHash<QString, QPixmap> cache;
    // Everything that alters the pixels is in the key. rgba() includes the alpha, so two opacities
    // of one colour are kept apart.
    const QString key = QStringLiteral("%1/%2/%3/%4").arg(int(icon)).arg(color.rgba()).arg(size).arg(devicePixelRatio);
    if (const auto it = cache.constFind(key); it != cache.constEnd())
        return *it;
    // name(HexRgb) drops the alpha, so opacity is passed on its own: an alpha of 128 gives about
    // 0.5. The fragment is inserted last, after the other markers are filled.
    const QString svg = QStringLiteral(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" )"
                                       R"(stroke="%1" stroke-opacity="%2" stroke-width="1.9" stroke-linecap="round" )"
                                       R"(stroke-linejoin="round">%3</svg>)")
                            .arg(color.name(QColor::HexRgb))
                            .arg(color.alphaF())
                            .arg(QString::fromLatin1(svgBody(icon)));
    QSvgRenderer renderer(svg.toUtf8());
    // Device pixels: size 20 at ratio 1.5 gives 30. The lower bound of 1 avoids a null pixmap,
    // which could not be painted on.
    const int px = qMax(1, qRound(size * devicePixelRatio));
    QPixmap pixmap(px, px);
    // A new pixmap has undefined content, so it is cleared before the lines are drawn over it.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    painter.end();
    // From here the pixmap counts as its logical size when drawn: 30 pixels at ratio 1.5 cover 20.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    cache.insert(key, pixmap);
    return pixmap;
}

QIcon kitIcon(KitIcon icon, const QColor& color, int size) {
    QIcon result;
    result.addPixmap(kitPixmap(icon, color, size, 1.0));
    // Both pixmaps have the same logical size, so QIcon can pick by screen density: size 24 holds
    // one of 24 and one of 48 pixels.
    result.addPixmap(kitPixmap(icon, color, size, 2.0));
    return result;
}

} // namespace tindrel::shell
