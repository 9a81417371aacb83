#pragma once

// The palette shared by the theme and every kit element. Colours carry meaning:
// green for the primary action and rises, red for destruction and falls, amber
// for dues, cancel actions and warnings.

#include <QColor>
#include <QString>

namespace tindrel::shell::colors {

inline constexpr QRgb kPrimary = 0xFF16A34A; // primary action, active entry, rise
inline constexpr QRgb kSecondary = 0xFF2563EB;
inline constexpr QRgb kDanger = 0xFFDC2626;  // destructive confirmation, fall
inline constexpr QRgb kWarning = 0xFFF59E0B; // dues, cancel actions, warnings
inline constexpr QRgb kPageBackground = 0xFFF4F6FA;
inline constexpr QRgb kStrongText = 0xFF0F172A;
inline constexpr QRgb kMutedText = 0xFF64748B;
inline constexpr QRgb kBorder = 0xFFE5E7EB;
inline constexpr QRgb kLightFill = 0xFFF1F5F9;  // light fills and row hover
inline constexpr QRgb kHeaderFill = 0xFFF8FAFC; // table header, text field fill
inline constexpr QRgb kHintGrey = 0xFF757575;

// The same colour with the given opacity (0..1): accent tints are the accent at 12 %.
inline QColor withOpacity(QRgb rgb, double opacity) {
    QColor c = QColor::fromRgba(rgb);
    c.setAlphaF(float(opacity));
    return c;
}
inline QColor tint(QRgb rgb) {
    return withOpacity(rgb, 0.12);
}

// The colour `t` of the way from `a` to `b` (0..1), every channel alpha included.
inline QColor mix(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(
        float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
        float(a.blueF() + (b.blueF() - a.blueF()) * t), float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

// "#AARRGGBB"-free css form usable in style sheets: rgba(r,g,b,a).
inline QString css(const QColor& c) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}
inline QString css(QRgb rgb) {
    return css(QColor::fromRgba(rgb));
}

} // namespace tindrel::shell::colors
