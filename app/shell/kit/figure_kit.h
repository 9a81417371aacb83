#pragma once

// The figure kit: KpiCard, MiniStat, AnimatedNumber, HoverCard, SectionCard,
// FadeInUp, SkeletonBox, StatusPill and EmptyState. Screens give them finished
// values, texts, icons and colours; they hold no business logic.

#include "shell/kit/icons.h"

#include <QColor>
#include <QFont>
#include <QFrame>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QGraphicsOpacityEffect;
class QLabel;
class QPainter;
class QVariantAnimation;
class QVBoxLayout;

namespace tindrel::shell {

// Room kept around a card for its soft shadow (left, top, right, bottom).
inline constexpr QMargins kCardShadowMargins{6, 4, 6, 12};

enum class FigureShaping {
    perFont, // from the glyphs of its characters and their pairs, shaped once per font, when the text allows
    whole,   // laid out as a whole, as any text
};

// Draws a figure's text in `box` of `device` with the painter's pen: on one line, at the left,
// centred vertically, cut with an ellipsis when it is wider than the box. Both shapings draw the
// same pixels; returns whether the glyphs shaped once per font drew it.
bool drawFigureText(QPainter& p, QPaintDevice* device, const QRect& box, const QString& text, const QFont& font,
                    FigureShaping shaping = FigureShaping::perFont);

// Text that counts from the shown number to its value in 900 ms (ease-out
// cubic), on one line, cut with an ellipsis.
class AnimatedNumber : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDurationMs = 900;
    using Format = std::function<QString(double)>;

    AnimatedNumber(double value, Format format, const QFont& font, const QColor& color, QWidget* parent = nullptr);

    double value() const { return m_target; }
    double shownValue() const { return m_shown; }
    QString text() const { return m_format ? m_format(m_shown) : QString::number(m_shown); }
    bool isAnimating() const;
    void setValue(double value);
    // Fills the figure's box with `color` first. An opaque figure repaints only
    // itself while it counts, not the views under it.
    void setBackground(const QColor& color);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void runTo(double target);

    Format m_format;
    QColor m_color;
    QColor m_background;
    double m_target;
    double m_shown = 0;
    bool m_started = false;
    QVariantAnimation* m_animation;
};

// A white card that follows the mouse: border and shadow ease in 260 ms, the
// pointer is the hand, a click runs onTap when there is one.
class HoverCard : public QWidget {
    Q_OBJECT
public:
    explicit HoverCard(QWidget* child = nullptr, std::function<void()> onTap = {}, QWidget* parent = nullptr);

    void setChild(QWidget* child);
    void setOnTap(std::function<void()> onTap) { m_onTap = std::move(onTap); }
    bool hovered() const { return m_hovered; }

signals:
    void hoveredChanged(bool hovered);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setHovered(bool hovered);

    QVBoxLayout* m_layout;
    std::function<void()> m_onTap;
    bool m_hovered = false;
    double m_progress = 0; // 0 resting .. 1 hovered
    double m_scale = 1.0;
    QVariantAnimation* m_look;
    QVariantAnimation* m_zoom;
};

// The money figure card: icon, optional rise or fall badge, title, counting
// figure and a one-line subtitle.
class KpiCard : public QWidget {
    Q_OBJECT
public:
    KpiCard(const QString& title, double value, KitIcon icon, QRgb color, std::optional<double> change = {},
            const QString& subtitle = {}, std::function<void()> onTap = {}, QWidget* parent = nullptr);

    // "+12.3 %", "-3.3 %", "+150 %": one decimal below 100, none from 100 up.
    static QString changeText(double change);

    QLabel* badge() const { return m_badge; }
    AnimatedNumber* figure() const { return m_figure; }
    HoverCard* card() const { return m_card; }

private:
    HoverCard* m_card;
    QLabel* m_badge = nullptr;
    AnimatedNumber* m_figure;
};

// The figure tile above a table: money or a whole quantity.
class MiniStat : public QFrame {
    Q_OBJECT
public:
    MiniStat(const QString& label, double value, KitIcon icon, QRgb color, bool money, QWidget* parent = nullptr);

    // The figure text of `value` as the tile writes it.
    static QString figureText(double value, bool money);
    AnimatedNumber* figure() const { return m_figure; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AnimatedNumber* m_figure;
};

// A titled white card: icon, title, optional trailing view, then the body.
class SectionCard : public QWidget {
    Q_OBJECT
public:
    SectionCard(const QString& title, KitIcon icon, QWidget* child, QWidget* trailing = nullptr,
                QWidget* parent = nullptr);
    QLabel* titleLabel() const { return m_title; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_title;
};

// Fades its child in while it rises `offset` px into place, 450 ms after `delayMs`.
class FadeInUp : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDurationMs = 450;
    FadeInUp(QWidget* child, int delayMs = 0, double offset = 18, QWidget* parent = nullptr);

    // Progress t (0..1) at `elapsedMs` since the start: 0 during the delay, then
    // ease-out cubic over 450 ms.
    static double progressAt(int elapsedMs, int delayMs);
    double progress() const { return m_t; }
    QWidget* child() const { return m_child; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    // The child's size changes reach the layout that holds this view.
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void apply(double t);

    QWidget* m_child;
    int m_delay;
    double m_offset;
    double m_t = 0;
    bool m_started = false;
    QGraphicsOpacityEffect* m_opacity;
    QVariantAnimation* m_animation;
};

// A three-quarter ring turning once every 900 ms while shown.
class ArcSpinner : public QWidget {
    Q_OBJECT
public:
    ArcSpinner(const QColor& color, int side, double penWidth, double inset, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
    double m_penWidth;
    double m_inset;
    QVariantAnimation* m_turn;
};

// Loading placeholder: a light band sweeping left to right every 1200 ms.
class SkeletonBox : public QWidget {
    Q_OBJECT
public:
    explicit SkeletonBox(double height, double radius = 16, QWidget* parent = nullptr);
    bool isRunning() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    double m_radius;
    QVariantAnimation* m_controller;
};

// A coloured status chip: text in the colour on the colour at 12 %.
class StatusPill : public QWidget {
    Q_OBJECT
public:
    StatusPill(const QString& text, QRgb color, QWidget* parent = nullptr);
    QString text() const { return m_text; }
    void setText(const QString& text);
    QColor color() const { return m_color; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // Shared with the table delegate, which draws pills without widgets.
    static QSize pillSize(const QString& text);
    static void paintPill(QPainter* painter, const QRect& rect, const QString& text, const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QColor m_color;
};

// What a list shows in place of its table when it has no rows.
class EmptyState : public QWidget {
    Q_OBJECT
public:
    EmptyState(const QString& message, KitIcon icon = KitIcon::Inbox, QWidget* parent = nullptr);
    QLabel* messageLabel() const { return m_message; }

private:
    QLabel* m_message;
};

} // namespace tindrel::shell
