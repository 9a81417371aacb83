#include "shell/kit/figure_kit.h"

#include "core/util/format.h"
#include "core/util/numbers.h"
#include "shell/kit/band_paint.h"
#include "shell/kit/kit_font.h"
#include "shell/theme/colors.h"

#include <QEnterEvent>
#include <QGlyphRun>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QVarLengthArray>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace tindrel::shell {

using namespace colors;

namespace {

struct Shadow {
    QColor color;
    double dy;
    double blur;
};

// A soft shadow drawn as stacked translucent rounded rectangles.
void paintShadows(QPainter& p, const QRectF& card, double radius, const QList<Shadow>& shadows) {
    p.save();
    p.setPen(Qt::NoPen);
    for (const Shadow& s : shadows) {
        const int steps = 6;
        for (int i = steps; i >= 1; --i) {
            const double spread = s.blur / 2.0 * i / steps;
            QColor c = s.color;
            c.setAlphaF(float(s.color.alphaF() / steps * 1.6));
            p.setBrush(c);
            const QRectF r = card.translated(0, s.dy).adjusted(-spread / 2, -spread / 2, spread / 2, spread / 2);
            p.drawRoundedRect(r, radius + spread / 2, radius + spread / 2);
        }
    }
    p.restore();
}

const QList<Shadow>& restingShadows() {
    static const QList<Shadow> shadows{{QColor::fromRgba(0x0F0F172A), 5, 20}, {QColor::fromRgba(0x080F172A), 1, 4}};
    return shadows;
}

QLabel* plainLabel(const QString& text, const QFont& font, QRgb color, QWidget* parent = nullptr) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(color));
    label->setPalette(pal);
    return label;
}

// A label that cuts its one line with an ellipsis instead of growing.
class ElidedLabel : public QLabel {
public:
    using QLabel::QLabel;
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }
    QSize sizeHint() const override { return {qMin(QLabel::sizeHint().width(), 260), QLabel::sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setFont(font());
        p.setPen(palette().color(QPalette::WindowText));
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, width());
        p.drawText(rect(), int(alignment()) | Qt::TextSingleLine, shown);
    }
};

QLabel* elided(const QString& text, const QFont& font, QRgb color) {
    auto* label = new ElidedLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(color));
    label->setPalette(pal);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

QLabel* iconTile(KitIcon icon, QRgb color, int iconSize, int padding, int radius, QWidget* parent = nullptr) {
    auto* tile = new QLabel(parent);
    tile->setObjectName(QStringLiteral("iconTile"));
    tile->setFixedSize(iconSize + 2 * padding, iconSize + 2 * padding);
    tile->setAlignment(Qt::AlignCenter);
    tile->setPixmap(kitPixmap(icon, QColor::fromRgba(color), iconSize, 2.0));
    tile->setStyleSheet(
        QStringLiteral("#iconTile { background: %1; border-radius: %2px; }").arg(css(tint(color))).arg(radius));
    return tile;
}

// A figure is written with a few characters (digits, spaces, a point, "XOF"), and laying its whole
// text out at each step of a count (itemizing and shaping it) cost more than drawing it. So each
// character, and each pair of neighbours, is laid out once per font exactly as in a whole text; a
// text is then drawn from its characters' glyphs, placed by the advances their pairs gave (the
// kerning between neighbours included). A character whose glyph depends on its neighbours (a
// dash or a minus raised beside figures and capitals, even across a space), or a pair that is not
// one glyph per character in one font on one baseline, has its whole text laid out.
class FigureGlyphs {
public:
    FigureGlyphs(const QFont& font, int dpi)
        : m_font(font)
        , m_dpi(dpi) {}

    bool isFor(const QFont& font, int dpi) const { return m_dpi == dpi && m_font == font; }
    const QRawFont& rawFont() const { return m_raw; }
    qreal lineHeight() const { return m_lineHeight; }

    // The glyphs of `text` from its line's origin, and its natural width; false when the text
    // must be laid out whole.
    bool place(QStringView text, const QPaintDevice* device, QVarLengthArray<quint32, 32>& glyphs,
               QVarLengthArray<QPointF, 32>& positions, qreal& width) {
        m_device = device;
        if (!m_hasMetrics) {
            // The line every figure's text lies on, in the font its digits are drawn with.
            m_hasMetrics = true;
            const Laid zero = layOut(QStringLiteral("0"));
            m_usable = zero.runs.size() == 1 && zero.runs[0].positions().size() == 1;
            if (m_usable) {
                m_raw = zero.runs[0].rawFont();
                m_ascent = zero.runs[0].positions()[0].y();
                m_lineHeight = zero.height;
            }
        }
        const qsizetype n = text.size();
        // A line's natural width leaves out its trailing blanks.
        if (!m_usable || n == 0 || text.back().isSpace())
            return false;
        glyphs.resize(n);
        positions.resize(n);
        for (qsizetype i = 0; i < n; ++i) {
            const Single& one = single(text[i]);
            if (!one.usable)
                return false;
            glyphs[i] = one.glyph;
        }
        int x = 0; // in 1/64 px, as the layout counts
        for (qsizetype i = 0; i + 1 < n; ++i) {
            const int advance = pairAdvance(text[i], text[i + 1]);
            if (advance == kNotAPair)
                return false;
            positions[i] = QPointF(x / 64.0, m_ascent);
            x += advance;
        }
        positions[n - 1] = QPointF(x / 64.0, m_ascent);
        width = (x + single(text[n - 1]).advance) / 64.0;
        return true;
    }

private:
    static constexpr int kNotAPair = std::numeric_limits<int>::min();
    struct Single {
        quint32 glyph = 0;
        int advance = 0; // alone, 1/64 px (none for a blank)
        bool usable = false;
    };
    struct Laid {
        QList<QGlyphRun> runs;
        qreal width = 0;
        qreal height = 0;
    };

    Laid layOut(const QString& text) const {
        QTextLayout layout(text, m_font, m_device);
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        const QTextLine line = layout.createLine();
        layout.endLayout();
        if (!line.isValid())
            return {};
        return {layout.glyphRuns(), line.naturalTextWidth(), line.height()};
    }

    static bool inSixtyFourths(qreal v, int& out) {
        const qreal scaled = v * 64;
        out = int(std::lround(scaled));
        return scaled == out;
    }

    // One glyph per character from the line's start, in the figure's font, on its baseline.
    bool oneRun(const Laid& laid, qsizetype count) const {
        if (laid.runs.size() != 1 || laid.runs[0].glyphIndexes().size() != count)
            return false;
        const QGlyphRun& run = laid.runs[0];
        const QList<QPointF> at = run.positions();
        return run.rawFont() == m_raw && laid.height == m_lineHeight && at[0].x() == 0 &&
               std::all_of(at.cbegin(), at.cend(), [this](const QPointF& p) { return p.y() == m_ascent; });
    }

    const Single& single(QChar c) {
        const auto found = m_singles.constFind(c.unicode());
        if (found != m_singles.cend())
            return *found;
        Single s;
        if (!c.isSurrogate()) {
            const Laid laid = layOut(QString(c));
            s.usable = oneRun(laid, 1) && (c.isSpace() || inSixtyFourths(laid.width, s.advance));
            if (s.usable)
                s.glyph = laid.runs[0].glyphIndexes()[0];
            // Between the neighbours it has in a figure, digits and capitals, it keeps its glyph.
            for (const QChar around : {QChar(u'0'), QChar(u'X')}) {
                const Laid between = layOut(QString(around) + c + around);
                s.usable = s.usable && oneRun(between, 3) && between.runs[0].glyphIndexes()[1] == s.glyph;
            }
        }
        return *m_singles.insert(c.unicode(), s);
    }

    // The advance of `a` followed by `b`, in 1/64 px.
    int pairAdvance(QChar a, QChar b) {
        const quint32 key = quint32(a.unicode()) << 16 | b.unicode();
        const auto found = m_pairs.constFind(key);
        if (found != m_pairs.cend())
            return *found;
        int advance = kNotAPair;
        const Laid laid = layOut(QString(a) + b);
        if (oneRun(laid, 2)) {
            const QList<quint32> shaped = laid.runs[0].glyphIndexes();
            const bool keepsGlyphs = shaped[0] == single(a).glyph && shaped[1] == single(b).glyph;
            if (!keepsGlyphs || !inSixtyFourths(laid.runs[0].positions()[1].x(), advance))
                advance = kNotAPair;
            // A glyph changed by its neighbour may change across a blank as well.
            if (shaped[0] != single(a).glyph)
                m_singles[a.unicode()].usable = false;
            if (shaped[1] != single(b).glyph)
                m_singles[b.unicode()].usable = false;
        }
        m_pairs.insert(key, advance);
        return advance;
    }

    QFont m_font;
    int m_dpi;
    const QPaintDevice* m_device = nullptr; // of the text being placed, of this dpi
    QRawFont m_raw;
    qreal m_ascent = 0;
    qreal m_lineHeight = 0;
    bool m_hasMetrics = false;
    bool m_usable = false;
    QHash<char16_t, Single> m_singles;
    QHash<quint32, int> m_pairs;
};

// The figures' fonts: a handful (the tiles', the cards').
FigureGlyphs& figureGlyphs(const QFont& font, int dpi) {
    static std::vector<std::unique_ptr<FigureGlyphs>> known;
    for (const auto& glyphs : known) {
        if (glyphs->isFor(font, dpi))
            return *glyphs;
    }
    known.push_back(std::make_unique<FigureGlyphs>(font, dpi));
    return *known.back();
}

} // namespace

bool drawFigureText(QPainter& p, QPaintDevice* device, const QRect& box, const QString& text, const QFont& font,
                    FigureShaping shaping) {
    const auto cut = [&] { // narrower than its figure: cut with an ellipsis
        p.setFont(font);
        p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   QFontMetrics(font, device).elidedText(text, Qt::ElideRight, box.width()));
    };
    if (shaping == FigureShaping::perFont) {
        FigureGlyphs& shaped = figureGlyphs(font, device->logicalDpiY());
        QVarLengthArray<quint32, 32> glyphs;
        QVarLengthArray<QPointF, 32> positions;
        qreal width = 0;
        if (shaped.place(text, device, glyphs, positions, width)) {
            if (width > box.width()) {
                cut();
                return false;
            }
            QGlyphRun run;
            run.setRawFont(shaped.rawFont());
            run.setRawData(glyphs.constData(), positions.constData(), int(glyphs.size()));
            p.drawGlyphRun(QPointF(box.left(), box.top() + (box.height() - shaped.lineHeight()) / 2), run);
            return true;
        }
    }
    // The text laid out once, measured and drawn from the same layout: cutting it first, then
    // drawing it, shaped it twice.
    QTextLayout layout(text, font, device);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid())
        return false;
    if (line.naturalTextWidth() > box.width()) {
        cut();
        return false;
    }
    line.setPosition(QPointF(0, 0));
    layout.draw(&p, QPointF(box.left(), box.top() + (box.height() - line.height()) / 2));
    return false;
}

// ---- AnimatedNumber ----

AnimatedNumber::AnimatedNumber(double value, Format format, const QFont& font, const QColor& color, QWidget* parent)
    : QWidget(parent)
    , m_format(std::move(format))
    , m_color(color)
    , m_target(value)
    , m_animation(new QVariantAnimation(this)) {
    setFont(font);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_animation->setDuration(kDurationMs);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        // Most steps near the end of the count show the same text: those repaint nothing.
        const QString before = text();
        m_shown = v.toDouble();
        if (text() != before)
            update();
    });
}

bool AnimatedNumber::isAnimating() const {
    return m_animation->state() == QAbstractAnimation::Running;
}

void AnimatedNumber::runTo(double target) {
    const double from = m_shown;
    m_animation->stop();
    if (from == target)
        return;
    // Counting from or to a value that is not finite would stay not finite to the end.
    if (!std::isfinite(from) || !std::isfinite(target)) {
        m_shown = target;
        update();
        return;
    }
    // Changing the bounds of a stopped animation re-emits its value; keep the
    // number shown where it was.
    const QSignalBlocker quiet(m_animation);
    m_animation->setStartValue(from);
    m_animation->setEndValue(target);
    m_animation->setCurrentTime(0);
    m_shown = from;
    m_animation->start();
}

void AnimatedNumber::setValue(double value) {
    const QSize before = sizeHint();
    m_target = value;
    // The room the figure asks for follows its value, so the layout around it can make room.
    if (sizeHint() != before)
        updateGeometry();
    if (m_started)
        runTo(value); // from the number shown at this moment
}

void AnimatedNumber::setBackground(const QColor& color) {
    m_background = color;
    setAttribute(Qt::WA_OpaquePaintEvent, color.isValid() && color.alpha() == 255);
    update();
}

void AnimatedNumber::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_started) {
        m_started = true;
        runTo(m_target);
    }
}

QSize AnimatedNumber::sizeHint() const {
    const QFontMetrics fm(font());
    const QString widest = m_format ? m_format(m_target) : QString::number(m_target);
    return {fm.horizontalAdvance(widest) + 2, fm.height()};
}

QSize AnimatedNumber::minimumSizeHint() const {
    return {0, QFontMetrics(font()).height()};
}

void AnimatedNumber::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (m_background.isValid())
        p.fillRect(rect(), m_background);
    p.setPen(m_color);
    drawFigureText(p, this, rect(), text(), font());
}

// ---- HoverCard ----

HoverCard::HoverCard(QWidget* child, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this))
    , m_onTap(std::move(onTap))
    , m_look(new QVariantAnimation(this))
    , m_zoom(new QVariantAnimation(this)) {
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    m_layout->setContentsMargins(kCardShadowMargins);
    m_look->setDuration(260);
    m_look->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_look, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_progress = v.toDouble();
        update();
    });
    m_zoom->setDuration(150);
    connect(m_zoom, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_scale = v.toDouble();
        update();
    });
    if (child)
        setChild(child);
}

void HoverCard::setChild(QWidget* child) {
    while (QLayoutItem* item = m_layout->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    m_layout->addWidget(child);
}

void HoverCard::setHovered(bool hovered) {
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    m_look->stop();
    m_look->setStartValue(m_progress);
    m_look->setEndValue(hovered ? 1.0 : 0.0);
    m_look->start();
    m_zoom->stop();
    m_zoom->setStartValue(m_scale);
    m_zoom->setEndValue(hovered ? 1.015 : 1.0);
    m_zoom->start();
    update();
    emit hoveredChanged(hovered);
}

void HoverCard::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    setHovered(true);
}

void HoverCard::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    setHovered(false);
}

void HoverCard::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
    QWidget::mouseReleaseEvent(event);
}

void HoverCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF card = QRectF(rect()).marginsRemoved(kCardShadowMargins.toMarginsF());
    // The frame grows with the hover zoom; the content keeps its crisp size.
    // The growth is capped so the frame and its hover shadow stay inside the shadow margins:
    // anything drawn past them is cut by the widget's edge as a hard band.
    const double grow = std::min(card.width() * (m_scale - 1) / 2, 2.0);
    card.adjust(-grow, -grow, grow, grow);
    const double t = m_progress;
    QList<Shadow> shadows;
    for (const Shadow& s : restingShadows())
        shadows << Shadow{mix(s.color, Qt::transparent, t), s.dy, s.blur};
    shadows << Shadow{mix(Qt::transparent, QColor::fromRgba(0x1F0F172A), t), 5, 12};
    paintShadows(p, card, 16, shadows);
    p.setBrush(Qt::white);
    p.setPen(QPen(mix(QColor::fromRgba(kBorder), withOpacity(kPrimary, 0.25), t), 1));
    p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}

// ---- KpiCard ----

QString KpiCard::changeText(double change) {
    const bool rise = change >= 0;
    const int decimals = std::fabs(change) < 100 ? 1 : 0;
    const double scale = decimals ? 10.0 : 1.0;
    const double rounded = roundHalfAwayFromZero(change * scale) / scale;
    return (rise ? QStringLiteral("+") : QString()) + QString::number(rounded, 'f', decimals) + QStringLiteral(" %");
}

KpiCard::KpiCard(const QString& title, double value, KitIcon icon, QRgb color, std::optional<double> change,
                 const QString& subtitle, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent) {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(4);
    auto* top = new QHBoxLayout;
    top->addWidget(iconTile(icon, color, 22, 10, 12));
    top->addStretch(1);
    if (change) {
        const bool rise = *change >= 0;
        const QRgb badgeColor = rise ? kPrimary : kDanger;
        m_badge = new QLabel;
        m_badge->setObjectName(QStringLiteral("changeBadge"));
        m_badge->setTextFormat(Qt::PlainText);
        m_badge->setText(changeText(*change));
        m_badge->setProperty("rise", rise);
        m_badge->setFont(kitFont(12, 700));
        m_badge->setStyleSheet(QStringLiteral("#changeBadge { color: %1; background: %2; border-radius: 10px;"
                                              " padding: 3px 8px 3px 24px; }")
                                   .arg(css(badgeColor), css(withOpacity(badgeColor, 0.10))));
        auto* arrow = new QLabel(m_badge);
        arrow->setPixmap(
            kitPixmap(rise ? KitIcon::TrendingUp : KitIcon::TrendingDown, QColor::fromRgba(badgeColor), 14, 2.0));
        arrow->setGeometry(8, 4, 14, 14);
        top->addWidget(m_badge, 0, Qt::AlignVCenter);
    }
    column->addLayout(top);
    column->addSpacing(8);
    column->addWidget(plainLabel(title, kitFont(13), kMutedText));
    m_figure = new AnimatedNumber(
        value, [](double v) { return formatMoney(v); }, kitFont(22, 800), QColor::fromRgba(kStrongText));
    column->addWidget(m_figure);
    column->addWidget(elided(subtitle, kitFont(11.5), kMutedText));
    m_card = new HoverCard(body, std::move(onTap));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_card);
}

// ---- MiniStat ----

QString MiniStat::figureText(double value, bool money) {
    if (money)
        return formatMoney(value);
    return formatQty(qint64(roundHalfAwayFromZero(value)));
}

MiniStat::MiniStat(const QString& label, double value, KitIcon icon, QRgb color, bool money, QWidget* parent)
    : QFrame(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);
    row->addWidget(iconTile(icon, color, 18, 9, 10));
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    column->addWidget(elided(label, kitFont(12), kMutedText));
    m_figure = new AnimatedNumber(
        value, [money](double v) { return figureText(v, money); }, kitFont(16, 800), QColor::fromRgba(kStrongText));
    // The figure lies inside the white of the tile, away from its rounded corners.
    m_figure->setBackground(Qt::white);
    column->addWidget(m_figure);
    row->addLayout(column, 1);
}

void MiniStat::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::white);
    p.setPen(QPen(QColor::fromRgba(kBorder), 1));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

// ---- SectionCard ----

SectionCard::SectionCard(const QString& title, KitIcon icon, QWidget* child, QWidget* trailing, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    const QMargins m = kCardShadowMargins;
    column->setContentsMargins(m.left() + 18, m.top() + 16, m.right() + 18, m.bottom() + 18);
    column->setSpacing(14);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* iconLabel = new QLabel;
    iconLabel->setPixmap(kitPixmap(icon, QColor::fromRgba(kMutedText), 18, 2.0));
    header->addWidget(iconLabel);
    m_title = elided(title, kitFont(15, 700), kStrongText);
    m_title->setObjectName(QStringLiteral("sectionTitle"));
    header->addWidget(m_title, 1);
    if (trailing)
        header->addWidget(trailing);
    column->addLayout(header);
    if (child)
        column->addWidget(child, 1);
}

void SectionCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).marginsRemoved(kCardShadowMargins.toMarginsF());
    paintShadows(p, card, 16, restingShadows());
    p.setBrush(Qt::white);
    p.setPen(QPen(QColor::fromRgba(kBorder), 1));
    p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}

// ---- FadeInUp ----

double FadeInUp::progressAt(int elapsedMs, int delayMs) {
    const int total = kDurationMs + qMax(0, delayMs);
    const double x = qBound(0.0, double(elapsedMs) / total, 1.0);
    const double delayFraction = double(qMax(0, delayMs)) / total;
    if (x <= delayFraction)
        return 0.0;
    const double local = (x - delayFraction) / (1.0 - delayFraction);
    return QEasingCurve(QEasingCurve::OutCubic).valueForProgress(local);
}

FadeInUp::FadeInUp(QWidget* child, int delayMs, double offset, QWidget* parent)
    : QWidget(parent)
    , m_child(child)
    , m_delay(qMax(0, delayMs))
    , m_offset(offset)
    , m_opacity(new QGraphicsOpacityEffect(this))
    , m_animation(new QVariantAnimation(this)) {
    child->setParent(this);
    setSizePolicy(child->sizePolicy());
    m_opacity->setOpacity(0);
    child->setGraphicsEffect(m_opacity);
    m_animation->setDuration(kDurationMs + m_delay);
    m_animation->setStartValue(0);
    m_animation->setEndValue(kDurationMs + m_delay);
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { apply(progressAt(v.toInt(), m_delay)); });
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        apply(1.0);
        // Plain painting once in place.
        m_child->setGraphicsEffect(nullptr);
        m_opacity = nullptr;
    });
}

void FadeInUp::apply(double t) {
    m_t = t;
    if (m_opacity)
        m_opacity->setOpacity(t);
    m_child->setGeometry(rect().translated(0, qRound((1.0 - t) * m_offset)));
}

void FadeInUp::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_started) {
        m_started = true;
        apply(0);
        m_animation->start();
    }
}

void FadeInUp::resizeEvent(QResizeEvent*) {
    apply(m_t);
}

bool FadeInUp::event(QEvent* event) {
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        apply(m_t);
    }
    return QWidget::event(event);
}
QSize FadeInUp::sizeHint() const {
    return m_child->sizeHint();
}
QSize FadeInUp::minimumSizeHint() const {
    return m_child->minimumSizeHint();
}
bool FadeInUp::hasHeightForWidth() const {
    return m_child->hasHeightForWidth();
}
int FadeInUp::heightForWidth(int width) const {
    return m_child->heightForWidth(width);
}

// ---- ArcSpinner ----

ArcSpinner::ArcSpinner(const QColor& color, int side, double penWidth, double inset, QWidget* parent)
    : QWidget(parent)
    , m_color(color)
    , m_penWidth(penWidth)
    , m_inset(inset)
    , m_turn(new QVariantAnimation(this)) {
    setFixedSize(side, side);
    m_turn->setStartValue(0.0);
    m_turn->setEndValue(360.0);
    m_turn->setDuration(900);
    m_turn->setLoopCount(-1);
    connect(m_turn, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

void ArcSpinner::showEvent(QShowEvent*) {
    m_turn->start();
}
void ArcSpinner::hideEvent(QHideEvent*) {
    m_turn->stop();
}

void ArcSpinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(m_color, m_penWidth, Qt::SolidLine, Qt::RoundCap));
    const QRectF box = QRectF(rect()).adjusted(m_inset, m_inset, -m_inset, -m_inset);
    p.drawArc(box, int(-m_turn->currentValue().toDouble() * 16), 270 * 16);
}

// ---- SkeletonBox ----

SkeletonBox::SkeletonBox(double height, double radius, QWidget* parent)
    : QWidget(parent)
    , m_radius(radius)
    , m_controller(new QVariantAnimation(this)) {
    setFixedHeight(qRound(height));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_controller->setDuration(1200);
    m_controller->setStartValue(0.0);
    m_controller->setEndValue(1.0);
    m_controller->setLoopCount(-1);
    connect(m_controller, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

bool SkeletonBox::isRunning() const {
    return m_controller->state() == QAbstractAnimation::Running;
}
void SkeletonBox::showEvent(QShowEvent*) {
    m_controller->start();
}
void SkeletonBox::hideEvent(QHideEvent*) {
    m_controller->stop();
}

void SkeletonBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double v =
        m_controller->state() == QAbstractAnimation::Running ? m_controller->currentValue().toDouble() : 0.0;
    // Alignment a in [-1, 1] maps to x = (a + 1) / 2 * width.
    const auto x = [this](double a) { return (a + 1.0) / 2.0 * width(); };
    QLinearGradient g(QPointF(x(3 * v - 2), 0), QPointF(x(3 * v), 0));
    g.setColorAt(0, QColor::fromRgba(0xFFEFF2F6));
    g.setColorAt(0.5, QColor::fromRgba(0xFFF8FAFC));
    g.setColorAt(1, QColor::fromRgba(0xFFEFF2F6));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
}

// ---- StatusPill ----

StatusPill::StatusPill(const QString& text, QRgb color, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
    , m_color(QColor::fromRgba(color)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void StatusPill::setText(const QString& text) {
    if (text == m_text)
        return;
    m_text = text;
    updateGeometry();
    update();
}

QSize StatusPill::pillSize(const QString& text) {
    const QFontMetrics fm(kitFont(11.5, 700));
    return {fm.horizontalAdvance(text) + 20, fm.height() + 8};
}

void StatusPill::paintPill(QPainter* p, const QRect& rect, const QString& text, const QColor& color) {
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    QColor fill = color;
    fill.setAlphaF(float(color.alphaF() * 0.12));
    p->setPen(Qt::NoPen);
    p->setBrush(fill);
    const double r = qMin(20.0, rect.height() / 2.0);
    drawInBands(p, rect, [&] { p->drawRoundedRect(QRectF(rect), r, r); });
    p->setFont(kitFont(11.5, 700));
    p->setPen(color);
    p->drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, text);
    p->restore();
}

QSize StatusPill::sizeHint() const {
    return pillSize(m_text);
}

void StatusPill::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintPill(&p, rect(), m_text, m_color);
}

// ---- EmptyState ----

EmptyState::EmptyState(const QString& message, KitIcon icon, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 24, 0, 24);
    column->setSpacing(0);
    auto* circle = new QLabel;
    circle->setObjectName(QStringLiteral("emptyIcon"));
    circle->setFixedSize(54, 54);
    circle->setAlignment(Qt::AlignCenter);
    circle->setPixmap(kitPixmap(icon, QColor::fromRgba(kMutedText), 26, 2.0));
    circle->setStyleSheet(QStringLiteral("#emptyIcon { background: %1; border-radius: 27px; }").arg(css(kLightFill)));
    column->addWidget(circle, 0, Qt::AlignHCenter);
    column->addSpacing(10);
    m_message = plainLabel(message, kitFont(13), kMutedText);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    // The whole width, centred by the label itself: a wrapped label given an
    // alignment in its layout is sized at its hint's width and cut below.
    column->addWidget(m_message);
}

} // namespace tindrel::shell
