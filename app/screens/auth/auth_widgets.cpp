/*
 * Builds the two-sided frame of the account pages, with its animated panel, main button and field
 * settings. A resize reaches AuthLayout::applyWidth, which shows the panel in wide windows and the
 * small logo in narrow ones. Showing the panel starts its loop and hiding it stops the loop; each
 * tick asks for a repaint, and painting derives the spots' places from the loop's progress.
 * Wrapped texts remember their measured sizes, and the logo is taken from a scaled copy on disk
 * when one fits. Wrappers are placed in the layout before their content is filled, an order that
 * spares repeated measuring and styling.
 */
#include "screens/auth/auth_widgets.h"

#include "core/util/clock.h"
#include "screens/auth/auth_validation.h"
#include "shell/kit/figure_kit.h"
#include "shell/kit/icons.h"
#include "shell/kit/kit_font.h"
#include "shell/kit/text_block.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QResizeEvent>
#include <QResource>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>
#include <optional>

namespace tindrel {

using shell::plainLabel;

using shell::kitFont;

namespace {
// Colours are written alpha first, as 0xAARRGGBB, so the leading FF means opaque.
constexpr QRgb kPage = 0xFFF4F6FA;
constexpr QRgb kGreen = 0xFF16A34A;
constexpr QRgb kRed = 0xFFDC2626;
constexpr QRgb kStrong = 0xFF0F172A;
constexpr QRgb kMuted = 0xFF64748B;
constexpr QRgb kBorder = 0xFFE5E7EB;

// The opacity multiplies the colour's own alpha instead of replacing it. kPage gives
// "rgba(244,246,250,1)".
QString cssColor(QRgb rgb, double opacity = 1.0) {
    const QColor c = QColor::fromRgba(rgb);
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(opacity * c.alphaF());
}

// The logo at one size, kept in the cache folder after the first start: the
// sign-in page is the first thing shown, and the full-size picture takes longer
// to decode and scale than the window takes to come up. The file's name carries
// the picture's own fingerprint, so a new logo never shows an old copy.
QPixmap logoPixmap(int height, qreal dpr) {
    const QString resource = QStringLiteral(":/images/signin_logo.png");
    // The picture is made in device pixels: a height of 34 at a ratio of 1.5 needs 51 rows. The
    // count is part of the file name, so each screen scale has its own copy.
    const int pixels = qRound(height * dpr);
    // Hashed once per run. A resource that is not found gives an empty fingerprint, which turns
    // the disk copy off below.
    static const QString fingerprint = [&resource] {
        const QResource r(resource);
        return r.isValid() ? QString::number(qHash(QByteArrayView(r.data(), qsizetype(r.size()))), 16) : QString();
    }();
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    // An empty path means no copy is read or written, and the logo is scaled from the resource at
    // each call.
    const QString cached = folder.isEmpty() || fingerprint.isEmpty()
                               ? QString()
                               : QStringLiteral("%1/signin_logo_%2_%3.png").arg(folder, fingerprint).arg(pixels);
    QImage image;
    if (!cached.isEmpty() && QFileInfo::exists(cached)) {
        // Read as PNG alone: left to detect the format, the reader would load
        // every image format plugin to ask each whether it can.
        QImageReader reader(cached, "png");
        reader.setAutoDetectImageFormat(false);
        // A copy of another height is dropped, which sends the code on to scale the source again
        // and overwrite the file.
        if (reader.read(&image) && image.height() != pixels)
            image = QImage();
    }
    if (image.isNull()) {
        const QImage source(resource);
        if (source.isNull())
            return {};
        image = source.scaledToHeight(pixels, Qt::SmoothTransformation);
        // Saving is optional: if the folder or the file cannot be written, the scaled image is
        // still returned and the next start scales it again.
        if (!cached.isEmpty() && QDir().mkpath(folder))
            image.save(cached, "PNG");
    }
    QPixmap scaled = QPixmap::fromImage(image);
    // Tells Qt that the 51 rows of the example stand for 34 logical ones; without it the logo
    // would be laid out too large on a dense screen.
    scaled.setDevicePixelRatio(dpr);
    return scaled;
}

// A word-wrapped plain text label that remembers its sizes. While the first
// window is built, the page's nested layouts ask the same few sizes dozens of
// times, and QLabel lays its text out again at each question; the title's emoji
// comes from a colour bitmap font whose glyph is decoded anew at every layout.
// The sizes are kept for as long as everything they depend on is unchanged:
// that is compared at each question, and a change of screen forgets them.
class WrappedLabel : public QLabel {
public:
    WrappedLabel(const QString& text, QWidget* parent)
        : QLabel(text, parent) {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
    }

    int heightForWidth(int width) const override {
        // Must come first: the remembered heights may belong to an earlier text or font, and
        // refresh drops them when anything differs.
        refresh();
        const auto it = m_heights.constFind(width);
        if (it != m_heights.constEnd())
            return *it;
        // Works at most once for a given set of inputs. It may add to m_heights, so the iterator
        // above must not be used after it.
        learnOneLine();
        // If the text is known to fit on one line at 210, a question for 300 or 420 is answered
        // here without a layout.
        if (m_oneLineFrom && width >= *m_oneLineFrom)
            return m_oneLineHeight;
        // The qualified call goes to the base class; an unqualified one would come back to this
        // override and recurse.
        const int height = QLabel::heightForWidth(width);
        m_heights.insert(width, height);
        return height;
    }

    QSize sizeHint() const override {
        refresh();
        if (!m_hint)
            m_hint = QLabel::sizeHint();
        return *m_hint;
    }

    QSize minimumSizeHint() const override {
        refresh();
        if (!m_minimumHint)
            m_minimumHint = QLabel::minimumSizeHint();
        return *m_minimumHint;
    }

protected:
    bool event(QEvent* event) override {
        // A move to another screen can change the text's measures while every value in Inputs
        // stays equal, so refresh alone would not notice it.
        if (event->type() == QEvent::ScreenChangeInternal)
            forget();
        return QLabel::event(event);
    }

private:
    // Everything compared to decide whether the remembered sizes still hold. A property that
    // affects the size but is not listed here would leave old sizes in use after it changes.
    struct Inputs {
        QString text;
        QFont font;
        QMargins margins;
        int frameWidth = 0;
        Qt::Alignment alignment;
        bool wordWrap = false;
        Qt::TextFormat format = Qt::PlainText;
        int indent = 0;
        int margin = 0;
        int maximumWidth = 0;
        QSizePolicy policy;
        bool operator==(const Inputs&) const = default;
    };

    Inputs inputs() const {
        // The values are matched to the members of Inputs by position, so both lists must keep the
        // same order.
        return {text(),       font(),   contentsMargins(), frameWidth(),   alignment(), wordWrap(),
                textFormat(), indent(), margin(),          maximumWidth(), sizePolicy()};
    }

    void refresh() const {
        ensurePolished(); // polishing may change the font or the margins
        Inputs now = inputs();
        if (m_inputs && *m_inputs == now)
            return;
        // Forgetting comes before storing, because forget also clears m_inputs.
        forget();
        m_inputs = std::move(now);
    }

    // Const, like the size questions that lead here, which is why the fields below are mutable.
    // With m_inputs empty, the next refresh stores the inputs anew.
    void forget() const {
        m_inputs.reset();
        m_heights.clear();
        m_hint.reset();
        m_minimumHint.reset();
        m_oneLineLearnt = false;
        m_oneLineFrom.reset();
    }

    // The layouts ask the height at many widths, each a new layout of the text. A text
    // that fits on one line at some width is on that same one line at any wider width,
    // with the same box: the narrowest such width known answers for all wider ones.
    // The preferred size is the text at its natural width; when it is one line (as
    // tall as the minimum size, which is the unwrapped height: any second line would
    // make it taller), one layout at that width confirms it and gives the height.
    void learnOneLine() const {
        if (m_oneLineLearnt)
            return;
        // Set before the tests, so that a text needing several lines is not tried again at each
        // new width.
        m_oneLineLearnt = true;
        // Leaves m_oneLineFrom empty, so heights not yet remembered are measured by QLabel.
        if (!wordWrap() || minimumHeight() > 0)
            return;
        const QSize hint = sizeHint();
        if (hint.height() != minimumSizeHint().height())
            return;
        const int height = QLabel::heightForWidth(hint.width());
        // Kept even when the next test fails, since it is a true measurement for that width.
        m_heights.insert(hint.width(), height);
        if (height != hint.height())
            return;
        // With a preferred size of 210 by 24 and a measured height of 24, every width from 210 up
        // now answers 24.
        m_oneLineFrom = hint.width();
        m_oneLineHeight = height;
    }

    // Inputs the sizes below were measured with; empty until the first question and after forget.
    mutable std::optional<Inputs> m_inputs;
    // Measured heights by width; widths answered by the one-line rule are not added.
    mutable QHash<int, int> m_heights;
    mutable std::optional<QSize> m_hint;
    mutable std::optional<QSize> m_minimumHint;
    mutable bool m_oneLineLearnt = false;
    mutable std::optional<int> m_oneLineFrom;
    // Meaningful only while m_oneLineFrom is set; forget leaves the old number in place.
    mutable int m_oneLineHeight = 0;
};

// A spot's diameter in logical pixels and its colour at the centre. Alpha 0x33 is 51 of 255, or 20
// percent.
struct Spot {
    int diameter;
    QRgb color;
};
// The position in this array is the index given to spotAlignment, and paintEvent's loop bound of 3
// must match its length.
constexpr Spot kSpots[3] = {{360, 0x3316A34A}, {420, 0x332DB0F6}, {220, 0x227C3AED}};
} // namespace

// ---------------------------------------------------------------------------

AuthBrandPanel::AuthBrandPanel(QWidget* parent)
    : QWidget(parent)
    , m_loop(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("authBrandPanel"));
    // Only configured here; showEvent starts it. The loop count of -1 repeats it until it is
    // stopped.
    m_loop->setStartValue(0.0);
    m_loop->setEndValue(1.0);
    m_loop->setDuration(kLoopMs);
    m_loop->setLoopCount(-1);
    connect(m_loop, &QVariantAnimation::valueChanged, this, [this] { update(); });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(56, 48, 56, 40);
    column->setSpacing(0);

    auto* plate = new QLabel(this);
    plate->setObjectName(QStringLiteral("brandLogo"));
    plate->setPixmap(logoPixmap(34, devicePixelRatioF()));
    plate->setStyleSheet(QStringLiteral("background: white; border-radius: 12px; padding: 8px 12px;"));
    plate->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    column->addWidget(plate, 0, Qt::AlignLeft);
    // This stretch and the equal one before the foot line share the spare height, which holds the
    // headline and features midway between logo and foot.
    column->addStretch(1);

    auto* headline = plainLabel(QStringLiteral("La gestion de stock\nqui fait grandir\nvotre commerce."), this);
    headline->setObjectName(QStringLiteral("brandHeadline"));
    QFont headFont = kitFont(40, 800);
    headFont.setLetterSpacing(QFont::AbsoluteSpacing, -1.0);
    headline->setFont(headFont);
    headline->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    column->addWidget(new shell::FadeInUp(headline, 0, 18, this));
    column->addSpacing(32);

    struct Feature {
        int delay;
        shell::KitIcon icon;
        const char* text;
    };
    // The delays rise in steps of 90, so the lines come in one after another behind the headline,
    // whose delay is 0.
    const Feature features[] = {
        {120, shell::KitIcon::Money, "Caisse rapide, factures et proformas en un clic"},
        {210, shell::KitIcon::Inventory, "Stock en temps réel, alertes de rupture et inventaire"},
        {300, shell::KitIcon::TrendingUp, "Tableau de bord, bénéfices et rapports détaillés"},
        {390, shell::KitIcon::People, "Clients, fournisseurs, créances et multi-utilisateurs"},
    };
    for (const Feature& f : features) {
        // In its wrapper before it is filled, as the form's column is.
        auto* line = new QWidget;
        line->setObjectName(QStringLiteral("brandFeature"));
        column->addWidget(new shell::FadeInUp(line, f.delay, 18, this));
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(14);
        auto* icon = new QLabel(line);
        icon->setFixedSize(36, 36);
        icon->setAlignment(Qt::AlignCenter);
        icon->setPixmap(shell::kitPixmap(f.icon, QColor::fromRgba(0xFF86EFAC), 20, devicePixelRatioF()));
        icon->setStyleSheet(QStringLiteral("background: rgba(255,255,255,0.08); border-radius: 10px;"));
        auto* text = new WrappedLabel(QString::fromUtf8(f.text), line);
        text->setFont(kitFont(15));
        text->setStyleSheet(QStringLiteral("color: rgba(255,255,255,0.88); background: transparent;"));
        row->addWidget(icon, 0, Qt::AlignVCenter);
        // The stretch gives the text all the width left by the 36-pixel icon, and the wrapped
        // height follows from that width.
        row->addWidget(text, 1);
        column->addSpacing(14);
    }
    column->addStretch(1);
    // The year is read once, when the panel is built.
    auto* foot = plainLabel(QStringLiteral("© %1 Tindrel").arg(Clock::now().date().year()), this);
    foot->setObjectName(QStringLiteral("brandFoot"));
    foot->setFont(kitFont(12));
    foot->setStyleSheet(QStringLiteral("color: rgba(255,255,255,0.45); background: transparent;"));
    column->addWidget(foot);
}

double AuthBrandPanel::loopProgress() const {
    // A stopped animation keeps its last value, so this still answers while the panel is hidden.
    return m_loop->currentValue().toDouble();
}
bool AuthBrandPanel::looping() const {
    return m_loop->state() == QAbstractAnimation::Running;
}

QPointF AuthBrandPanel::spotAlignment(int i, double p) {
    // One loop is a full turn, and each formula completes whole periods, so progress 1 gives the
    // same place as 0 and the repeat shows no jump. At 0.25 spot 0 is at (-0.6, -0.7).
    const double t = 2 * M_PI * p;
    switch (i) {
    case 0:
        return {-0.8 + 0.2 * std::sin(t), -0.7 + 0.15 * std::cos(t)};
    case 1:
        return {0.9 + 0.1 * std::cos(t), 0.6 + 0.2 * std::sin(t)};
    default:
        // The doubled angle makes this spot swing sideways twice per loop, at a fixed height.
        return {0.1 * std::sin(2 * t), 0.1};
    }
}

void AuthBrandPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient background(rect().topLeft(), rect().bottomRight());
    background.setColorAt(0, QColor::fromRgba(0xFF0F172A));
    background.setColorAt(0.5, QColor::fromRgba(0xFF0B3B2E));
    background.setColorAt(1, QColor::fromRgba(0xFF0C4A6E));
    p.fillRect(rect(), background);
    const double progress = loopProgress();
    for (int i = 0; i < 3; ++i) {
        const Spot& s = kSpots[i];
        // In a panel 800 wide, spot 0 at progress 0 has a.x() = -0.8, so its centre is at 220 *
        // 0.2 + 180 = 224.
        const QPointF a = spotAlignment(i, progress);
        // Alignment places the spot's box inside the panel: -1 touches the left or top edge.
        const QPointF centre((width() - s.diameter) / 2.0 * (1 + a.x()) + s.diameter / 2.0,
                             (height() - s.diameter) / 2.0 * (1 + a.y()) + s.diameter / 2.0);
        QRadialGradient g(centre, s.diameter / 2.0);
        QColor c = QColor::fromRgba(s.color);
        g.setColorAt(0, c);
        // The same colour at alpha 0 ends the gradient exactly at the ellipse's radius, so the
        // spot fades out without a visible rim.
        c.setAlpha(0);
        g.setColorAt(1, c);
        // Without this the painter's default pen would outline each spot.
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(centre, s.diameter / 2.0, s.diameter / 2.0);
    }
}

void AuthBrandPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Starting from the stopped state rewinds the loop to 0, so a panel shown again begins its
    // cycle anew.
    if (m_loop->state() != QAbstractAnimation::Running)
        m_loop->start();
}

void AuthBrandPanel::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // No ticks arrive while hidden, so narrow windows do not pay for the animation.
    m_loop->stop();
}

// ---------------------------------------------------------------------------

AuthLayout::AuthLayout(const QString& title, const QString& subtitle, QWidget* form, QWidget* footer, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("authLayout"));
    // A QWidget subclass does not paint a style sheet background without this attribute. The name
    // in the selector keeps the page colour from applying to the children.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#authLayout { background: %1; }").arg(cssColor(kPage)));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_brand = new AuthBrandPanel(this);
    // Hidden until applyWidth has seen a real width, so the loop does not start for a window that
    // turns out narrow.
    m_brand->hide();
    // Stretches 5 and 4 split the width: of 1080, the panel gets 600 and the form side 480, if
    // their minimum sizes allow it.
    row->addWidget(m_brand, 5);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("authFormSide"));
    // Lets the holder grow to the visible area, which gives the stretches around the form room to
    // centre it; a taller form scrolls instead.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea#authFormSide, QScrollArea#authFormSide > QWidget > QWidget "
                                           "{ background: transparent; }"));
    row->addWidget(m_scroll, 4);

    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("authFormHolder"));
    auto* outer = new QVBoxLayout(holder);
    outer->setContentsMargins(32, 32, 32, 32);
    // In place before it is filled: the scroll area measures the widget it is
    // given, and the page is measured once it is complete and styled.
    m_scroll->setWidget(holder);
    outer->addStretch(1);
    auto* centreRow = new QHBoxLayout;
    outer->addLayout(centreRow);
    outer->addStretch(1);
    centreRow->addStretch(1);

    // The column's wrapper is in place while the column is still empty: a
    // widget moved to a new parent has its whole styled tree polished again.
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("authFormContent"));
    auto* fade = new shell::FadeInUp(content, 0, 18, holder);
    m_fade = fade;
    content->installEventFilter(this); // the wrapper does not hear the form grow or shrink
    fade->setMaximumWidth(kFormMaxWidth);
    // Gives 300, so the form column may range from 300 to 420 wide.
    fade->setMinimumWidth(qMin(kFormMaxWidth, 300));
    fade->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Against side stretches of 1, the factor of 100 gives the form nearly all the width until its
    // maximum; what remains is then split evenly on both sides.
    centreRow->addWidget(fade, 100);
    centreRow->addStretch(1);

    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_logo = new QLabel(content);
    m_logo->setObjectName(QStringLiteral("authNarrowLogo"));
    m_logo->setAlignment(Qt::AlignCenter);
    m_logo->setFixedHeight(44);
    m_logo->setPixmap(logoPixmap(44, devicePixelRatioF()));
    column->addWidget(m_logo);
    column->addSpacing(20);
    // The text may be changed later through titleLabel(): the label compares its text at each size
    // question and measures anew.
    m_title = new WrappedLabel(title, content);
    m_title->setObjectName(QStringLiteral("authTitle"));
    m_title->setFont(kitFont(28, 800));
    m_title->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(kStrong)));
    column->addWidget(m_title);
    column->addSpacing(8);
    m_subtitle = new WrappedLabel(subtitle, content);
    m_subtitle->setObjectName(QStringLiteral("authSubtitle"));
    m_subtitle->setFont(kitFont(14.5));
    m_subtitle->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(kMuted)));
    column->addWidget(m_subtitle);
    column->addSpacing(28);
    // Both form and footer may be null; adding them to the column makes them children of the
    // content widget.
    if (form)
        column->addWidget(form);
    if (footer) {
        column->addSpacing(20);
        column->addWidget(footer);
    }
}

bool AuthLayout::eventFilter(QObject* watched, QEvent* event) {
    // When the content asks for a new layout, for instance after a field's message changes its
    // height, the wrapper is told to report its size again. The event is only observed, and goes
    // on to the content. The test on m_fade guards against a wrapper already destroyed.
    if (event->type() == QEvent::LayoutRequest && m_fade && watched == m_fade->child())
        m_fade->updateGeometry();
    return QWidget::eventFilter(watched, event);
}

void AuthLayout::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyWidth(event->size().width());
}

void AuthLayout::applyWidth(int width) {
    // 979 is narrow, 980 is wide.
    const bool wide = width >= kWideFrom;
    // Resizing within one side of the limit changes nothing. m_widthApplied lets the first width
    // through even when it agrees with the initial m_wide.
    if (m_widthApplied && wide == m_wide)
        return;
    m_widthApplied = true;
    m_wide = wide;
    m_brand->setVisible(wide); // hiding it stops its loop
    m_logo->setVisible(!wide);
}

// ---------------------------------------------------------------------------

// ---------------------------------------------------------------------------

PrimaryButton::PrimaryButton(const QString& label, AuthIcon icon, QWidget* parent)
    : QPushButton(label, parent)
    , m_label(label)
    , m_icon(icon)
    , m_fadeAnimation(new QVariantAnimation(this))
    , m_ring(new shell::ArcSpinner(Qt::white, 22, 2.5, 1.25, this)) {
    setObjectName(QStringLiteral("primaryButton"));
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(52);
    setFont(kitFont(15.5, 700));
    m_fadeAnimation->setDuration(150);
    // m_fade follows the animation, and paintEvent turns it into the label's opacity.
    connect(m_fadeAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_fade = v.toDouble();
        update();
    });
    // The ring lies over the button as a child; this lets the mouse reach the button beneath it.
    m_ring->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_ring->hide();
}

void PrimaryButton::setLoading(bool loading) {
    // A repeated call must not restart the fade.
    if (loading == m_loading)
        return;
    m_loading = loading;
    // Blocks a second press, by mouse or keyboard, while the first is being handled.
    setEnabled(!loading);
    // Stopped first because start() has no effect on a running animation.
    m_fadeAnimation->stop();
    // Begins at the present value: if loading ends with the label faded to 0.4, it returns from
    // 0.4 to 0 without a jump.
    m_fadeAnimation->setStartValue(m_fade);
    m_fadeAnimation->setEndValue(loading ? 1.0 : 0.0);
    m_fadeAnimation->start();
    m_ring->setVisible(loading);
    placeRing();
    update();
}

void PrimaryButton::resizeEvent(QResizeEvent* event) {
    QPushButton::resizeEvent(event);
    placeRing();
}

void PrimaryButton::placeRing() {
    // A child is not in any layout here, so it has to be centred again after each resize.
    m_ring->move((width() - m_ring->width()) / 2, (height() - m_ring->height()) / 2);
}

QSize PrimaryButton::sizeHint() const {
    const QFontMetrics fm(font());
    // Label, gap of 8, icon of 18 and 48 of side space: a label 100 wide asks for 174. The icon's
    // share is counted even for AuthIcon::None.
    return {fm.horizontalAdvance(m_label) + 8 + 18 + 48, 52};
}

QSize PrimaryButton::minimumSizeHint() const {
    return {120, 52};
}

// Draws the whole button without the base class. The label comes from m_label, set at
// construction, so calling setText would not change what is seen.
void PrimaryButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = QColor::fromRgba(kGreen);
    // Tested before the pressed and hover states, so a disabled button does not react to the
    // pointer.
    if (m_loading || !isEnabled())
        fill.setAlphaF(0.6f);
    else if (isDown())
        fill = fill.darker(112);
    else if (underMouse())
        fill = fill.lighter(106);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 12, 12);
    p.fillPath(shape, fill);

    const double labelOpacity = 1.0 - m_fade;
    if (labelOpacity > 0) {
        p.setOpacity(labelOpacity);
        const QFontMetrics fm(font());
        const int textWidth = fm.horizontalAdvance(m_label);
        const int iconSize = m_icon == AuthIcon::None ? 0 : 18;
        // In a button 300 wide, a label of 100 with an icon totals 126, so the text starts at 87
        // and the icon at 195.
        const int total = textWidth + (iconSize ? 8 + iconSize : 0);
        const int x = (width() - total) / 2;
        p.setFont(font());
        p.setPen(Qt::white);
        p.drawText(QRect(x, 0, textWidth + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, m_label);
        if (iconSize)
            p.drawPixmap(x + textWidth + 8, (height() - iconSize) / 2,
                         authPixmap(m_icon, Qt::white, iconSize, devicePixelRatioF()));
    }
}

// ---------------------------------------------------------------------------

shell::TextField::Options emailFieldOptions(const QString& label) {
    shell::TextField::Options email;
    email.label = label;
    email.icon = fieldIcon(AuthIcon::AtSign);
    // Passed as a function, so the field can run it on its current text.
    email.validator = applyEmailValidation;
    email.keyboardType = shell::TextField::InputKind::Email;
    email.autofillHints = QStringList{QStringLiteral("email")};
    return email;
}

shell::TextField::Options passwordFieldOptions(QWidget* showButton, const QString& autofillHint) {
    shell::TextField::Options password;
    password.label = QStringLiteral("Mot de passe");
    password.icon = fieldIcon(AuthIcon::Lock);
    // Checks the minimum of 4 only; the 6 characters of a new account are tested by
    // accountPasswordStrength, which is not attached here.
    password.validator = applyPassWordValidation;
    password.obscureText = true;
    password.suffix = showButton;
    password.keyboardType = shell::TextField::InputKind::Password;
    // The hint is the caller's choice, so one builder can serve both existing and new passwords.
    password.autofillHints = QStringList{autofillHint};
    return password;
}

QIcon fieldIcon(AuthIcon icon) {
    return authIcon(icon, QColor::fromRgba(kMuted), 20);
}

QPushButton* makeFieldIconButton(AuthIcon icon, const QString& toolTip, QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setObjectName(QStringLiteral("fieldIconButton"));
    button->setFlat(true);
    button->setFixedSize(36, 36);
    button->setIconSize(QSize(20, 20));
    button->setCursor(Qt::PointingHandCursor);
    // Pressing the button leaves the keyboard in the field, and Tab passes over it.
    button->setFocusPolicy(Qt::NoFocus);
    // A radius of 18 is half the 36-pixel side, so the hover background is a circle.
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; border-radius: 18px; }"
                                         "QPushButton:hover { background: rgba(100,116,139,0.10); }"));
    // Uses the same function that later switches the icon, so a new button starts with icon, tip
    // and property in agreement.
    setFieldIconButton(button, icon, toolTip);
    return button;
}

void setFieldIconButton(QPushButton* button, AuthIcon icon, const QString& toolTip) {
    button->setIcon(authIcon(icon, QColor::fromRgba(kMuted), 20));
    button->setToolTip(toolTip);
    // Records which icon is shown, since the enum value cannot be read back from a QIcon.
    button->setProperty("authIcon", int(icon));
}

} // namespace tindrel
