// Draws the packaged pictures of app/assets/images with QPainter. Run through
// scripts/make_assets.sh; the PNG files it writes are committed.
#include <QColor>
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

const QColor green(0x16, 0xA3, 0x4A);
const QColor darkGreen(0x15, 0x80, 0x3D);
const QColor ink(0x0F, 0x17, 0x2A);
const QColor muted(0x64, 0x74, 0x8B);

QImage canvas(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so without this fill the parts left unpainted would
    // show garbage.
    image.fill(Qt::transparent);
    return image;
}

// The mark: a green rounded square holding a white shopping bag with a "T" fold.
void drawMark(QPainter& p, const QRectF& r) {
    // The gradient uses the painter's coordinates, not ones relative to the shape, so it is built
    // from the same rectangle it fills.
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, QColor(0x22, 0xC5, 0x5E));
    g.setColorAt(1, darkGreen);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(r, r.width() * 0.24, r.width() * 0.24);
    // The mark is laid out on a grid of 100 units a side and scaled by u. The logo's 112 pixel
    // square gives u = 1.12, so the bag's first corner (24, 38) falls at 8 + 26.88 = 34.88 and 16
    // + 42.56 = 58.56.
    const double u = r.width() / 100.0;
    const QPointF o = r.topLeft();
    // Bag body.
    QPainterPath bag;
    bag.moveTo(o + QPointF(24 * u, 38 * u));
    bag.lineTo(o + QPointF(76 * u, 38 * u));
    bag.lineTo(o + QPointF(72 * u, 80 * u));
    // The lower corners are rounded by a curve whose control point lies near the sharp corner.
    bag.quadTo(o + QPointF(71.5 * u, 84 * u), o + QPointF(67 * u, 84 * u));
    bag.lineTo(o + QPointF(33 * u, 84 * u));
    bag.quadTo(o + QPointF(28.5 * u, 84 * u), o + QPointF(28 * u, 80 * u));
    bag.closeSubpath();
    p.setBrush(Qt::white);
    p.drawPath(bag);
    // Handle.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, 6 * u, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock, so this is
    // the upper half of the ellipse. Its ends stop at y = 36 units, and the round caps reach 3
    // units further to join the bag's edge at 38.
    p.drawArc(QRectF(o + QPointF(36 * u, 18 * u), QSizeF(28 * u, 36 * u)), 0, 180 * 16);
    // The "T".
    p.setPen(QPen(green, 7 * u, Qt::SolidLine, Qt::RoundCap));
    // Painted after the bag, since the strokes lie on its white body.
    p.drawLine(o + QPointF(38 * u, 53 * u), o + QPointF(62 * u, 53 * u));
    p.drawLine(o + QPointF(50 * u, 53 * u), o + QPointF(50 * u, 73 * u));
}

QFont font(int pixels, int weight) {
    QFont f(QStringLiteral("Inter"));
    f.setPixelSize(pixels);
    f.setWeight(QFont::Weight(weight));
    return f;
}

QImage logo() {
    QImage image = canvas(480, 144);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The 112 pixel mark leaves 16 pixels above and below in the 144 pixel height.
    drawMark(p, QRectF(8, 16, 112, 112));
    // drawMark leaves its own pen and brush on the painter, so the text colour must be set after
    // it.
    p.setPen(ink);
    p.setFont(font(64, 800));
    p.drawText(QRectF(140, 0, 340, 144), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Tindrel"));
    return image;
}

QImage signinLogo() {
    QImage image = canvas(512, 512);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The mark is centred: 136 pixels on either side of 240 make the full 512.
    drawMark(p, QRectF(136, 56, 240, 240));
    p.setPen(ink);
    p.setFont(font(76, 800));
    p.drawText(QRectF(0, 318, 512, 96), Qt::AlignCenter, QStringLiteral("Tindrel"));
    p.setPen(muted);
    p.setFont(font(28, 500));
    // This band starts at 408, 6 pixels before the name's band ends at 414; each text is centred
    // in its own band, so changing a font size calls for a look at both.
    p.drawText(QRectF(0, 408, 512, 48), Qt::AlignCenter, QStringLiteral("Caisse · Stock · Comptes"));
    return image;
}

QImage defaultProduct() {
    QImage image = canvas(256, 256);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xF1, 0xF5, 0xF9));
    p.drawRoundedRect(QRectF(0, 0, 256, 256), 28, 28);
    // A closed carton seen from the front-top.
    const QPointF top(128, 58), left(58, 92), right(198, 92), mid(128, 126);
    // The bottom corners sit straight below left, right and mid, so the vertical edges stay
    // parallel. The lid and both faces share these points, and moving one reshapes each part that
    // uses it.
    const QPointF bl(58, 176), br(198, 176), bm(128, 212);
    QPainterPath lid;
    lid.moveTo(top);
    lid.lineTo(right);
    lid.lineTo(mid);
    lid.lineTo(left);
    lid.closeSubpath();
    QPainterPath leftFace;
    leftFace.moveTo(left);
    leftFace.lineTo(mid);
    leftFace.lineTo(bm);
    leftFace.lineTo(bl);
    leftFace.closeSubpath();
    QPainterPath rightFace;
    rightFace.moveTo(mid);
    rightFace.lineTo(right);
    rightFace.lineTo(br);
    rightFace.lineTo(bm);
    rightFace.closeSubpath();
    // Three greys, the lid lightest and the left face darkest, set the faces apart without
    // outlines.
    p.setBrush(QColor(0xCB, 0xD5, 0xE1));
    p.drawPath(lid);
    p.setBrush(QColor(0x94, 0xA3, 0xB8));
    p.drawPath(leftFace);
    p.setBrush(QColor(0xB0, 0xBC, 0xCB));
    p.drawPath(rightFace);
    p.setPen(QPen(QColor(0xE2, 0xE8, 0xF0), 8, Qt::SolidLine, Qt::RoundCap));
    // The tape runs between the midpoints of two opposite lid edges: top to left gives (93, 75),
    // and mid to right gives (163, 109).
    p.drawLine(QPointF(93, 75), QPointF(163, 109));
    return image;
}

QImage emptyScreen() {
    QImage image = canvas(240, 180);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xF1, 0xF5, 0xF9));
    p.drawEllipse(QRectF(30, 10, 180, 160));
    // An open, empty tray.
    QPainterPath tray;
    tray.moveTo(62, 96);
    tray.lineTo(84, 60);
    tray.lineTo(156, 60);
    tray.lineTo(178, 96);
    tray.lineTo(178, 138);
    tray.quadTo(178, 146, 170, 146);
    tray.lineTo(70, 146);
    tray.quadTo(62, 146, 62, 138);
    tray.closeSubpath();
    p.setBrush(Qt::white);
    p.setPen(QPen(QColor(0xCB, 0xD5, 0xE1), 3));
    p.drawPath(tray);
    QPainterPath slot;
    // The front lip starts and ends on the tray's sides at y = 96. The path stays open and is
    // drawn without a brush, as a fill would cover part of the tray.
    slot.moveTo(62, 96);
    slot.lineTo(98, 96);
    slot.lineTo(106, 110);
    slot.lineTo(134, 110);
    slot.lineTo(142, 96);
    slot.lineTo(178, 96);
    p.setBrush(Qt::NoBrush);
    p.drawPath(slot);
    // Magnifier looking in.
    p.setPen(QPen(green, 6, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(QColor(0xDC, 0xFC, 0xE7));
    p.drawEllipse(QRectF(150, 26, 40, 40));
    // The handle follows the diagonal from the lens centre at (170, 46), starting just outside its
    // radius of 20.
    p.drawLine(QPointF(186, 62), QPointF(204, 80));
    // Sparkles.
    p.setPen(QPen(QColor(0xF5, 0x9E, 0x0B), 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(48, 40), QPointF(48, 52));
    p.drawLine(QPointF(42, 46), QPointF(54, 46));
    return image;
}

} // namespace

int main(int argc, char** argv) {
    // Drawing text on a QImage needs Qt's font system, which exists only once a QGuiApplication
    // has been created.
    QGuiApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("app/assets/images");
    QDir().mkpath(out);
    // The chain stops at the first picture that can't be saved: later ones are not drawn, earlier
    // ones stay on disk, and the exit code is 1.
    const bool ok = logo().save(out + "/logo.png") && signinLogo().save(out + "/signin_logo.png") &&
                    defaultProduct().save(out + "/def_prod_pic.png") && emptyScreen().save(out + "/empty_screen.png");
    return ok ? 0 : 1;
}
