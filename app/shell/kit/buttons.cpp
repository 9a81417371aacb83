#include "shell/kit/buttons.h"

#include "shell/theme/colors.h"

namespace tindrel::shell {

using namespace colors;

QFont regularFont() {
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(12);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    return font;
}

ButtonGlobal::ButtonGlobal(const QString& label, const BoxDecoration& decoration, std::function<void()> onPressed,
                           QWidget* parent)
    : ButtonGlobal(label, decoration, std::move(onPressed), 18, 700, parent) {}

ButtonGlobal::ButtonGlobal(const QString& label, const BoxDecoration& decoration, std::function<void()> onPressed,
                           int pixelSize, int weight, QWidget* parent)
    : QPushButton(label, parent)
    , m_decoration(decoration)
    , m_pixelSize(pixelSize)
    , m_weight(weight) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumHeight(48);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QPushButton::clicked, this, [this] {
        if (m_onPressed)
            m_onPressed();
    });
    setOnPressed(std::move(onPressed));
    restyle();
}

void ButtonGlobal::setOnPressed(std::function<void()> onPressed) {
    m_onPressed = std::move(onPressed);
    setEnabled(bool(m_onPressed));
}

void ButtonGlobal::setDecoration(const BoxDecoration& decoration) {
    m_decoration = decoration;
    restyle();
}

void ButtonGlobal::restyle() {
    const QString border =
        m_decoration.borderWidth > 0
            ? QStringLiteral("%1px solid %2").arg(m_decoration.borderWidth).arg(css(m_decoration.borderColor))
            : QStringLiteral("none");
    setStyleSheet(QStringLiteral("QPushButton { background: %1; border: %2; border-radius: %3px; color: white;"
                                 " font-family: Inter; font-size: %4px; font-weight: %5; padding: 10px 16px; }"
                                 "QPushButton:pressed { background: %6; }"
                                 "QPushButton:disabled { color: rgba(255,255,255,160); }")
                      .arg(css(m_decoration.color), border)
                      .arg(m_decoration.radius)
                      .arg(m_pixelSize)
                      .arg(m_weight)
                      .arg(css(m_decoration.color.darker(112))));
}

ButtonGlobalWithoutIcon::ButtonGlobalWithoutIcon(const QString& label, const BoxDecoration& decoration,
                                                 std::function<void()> onPressed, QWidget* parent)
    : ButtonGlobal(label, decoration, std::move(onPressed), 16, 600, parent) {}

void styleFilledButton(QPushButton* button, QRgb color) {
    const QColor c = QColor::fromRgba(color);
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 12px;"
                       " font-family: Inter; font-size: 14px; font-weight: 600; padding: 0 18px;"
                       " min-height: 40px; }"
                       "QPushButton:hover { background: %2; }"
                       "QPushButton:pressed { background: %3; }"
                       "QPushButton:disabled { background: %4; color: rgba(255,255,255,200); }")
            .arg(css(c), css(c.lighter(108)), css(c.darker(112)), css(withOpacity(color, 0.55))));
}

QPushButton* makeFilledButton(const QString& text, QRgb color, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setCursor(Qt::PointingHandCursor);
    styleFilledButton(button, color);
    return button;
}

QPushButton* makeOutlinedButton(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { background: white; color: %1; border: 1px solid %2;"
                                         " border-radius: 12px; font-family: Inter; font-size: 14px; font-weight: 600;"
                                         " padding: 0 18px; min-height: 38px; }"
                                         "QPushButton:hover { background: %3; }"
                                         "QPushButton:disabled { color: %4; }")
                              .arg(css(kStrongText), css(kBorder), css(kLightFill), css(kMutedText)));
    return button;
}

QPushButton* makeTextButton(const QString& text, QRgb color, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setCursor(Qt::PointingHandCursor);
    button->setFlat(true);
    button->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; border: none;"
                                         " border-radius: 12px; font-family: Inter; font-size: 14px; font-weight: 600;"
                                         " padding: 0 12px; min-height: 38px; }"
                                         "QPushButton:hover { background: %2; }")
                              .arg(css(color), css(tint(color))));
    return button;
}

QString filterChipStyle(ChipTone tone) {
    const QString checked = tone == ChipTone::Green
                                ? QStringLiteral("background:#DCFCE7;border-color:#16A34A;color:#14532D;")
                                : QStringLiteral("background:#DBEAFE;border-color:#2563EB;color:#1E3A8A;");
    // A radius above half the chip's height is not drawn at all (square corners): 14 stays below it.
    return QStringLiteral("QPushButton{background:white;border:1px solid #E5E7EB;border-radius:14px;padding:6px 12px;"
                          "color:#0F172A;font-size:13px;}"
                          "QPushButton:checked{%1font-weight:600;}"
                          "QPushButton:hover{border-color:#94A3B8;}")
        .arg(checked);
}

QPushButton* makeFilterChip(const QString& text, QWidget* parent, ChipTone tone) {
    auto* chip = new QPushButton(text, parent);
    chip->setCheckable(true);
    chip->setCursor(Qt::PointingHandCursor);
    chip->setStyleSheet(filterChipStyle(tone));
    return chip;
}

} // namespace tindrel::shell
