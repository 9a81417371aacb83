#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QString>

namespace tindrel::shell {

// "Inter" when it is installed, else "DejaVu Sans" (see AppTheme).
QString themeFontFamily();

// The theme's family at a size in logical pixels (fractions allowed: 11.5 px)
// and a CSS weight (400 regular, 600 semi-bold, 700 bold, 800 extra bold).
inline QFont kitFont(qreal pixels, int weight = 400) {
    QFont font(themeFontFamily());
    font.setStyleHint(QFont::SansSerif);
    if (qFuzzyCompare(pixels, qreal(qRound(pixels))))
        font.setPixelSize(qRound(pixels));
    else
        font.setPointSizeF(pixels * 0.75); // logical pixels at the standard 96 dpi
    font.setWeight(QFont::Weight(weight));
    return font;
}

} // namespace tindrel::shell
