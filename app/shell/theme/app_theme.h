#pragma once

// AppTheme::light(), the application's only theme, on Qt palette and style
// sheets with the Inter font (DejaVu Sans when Inter is not installed).

#include <QFont>
#include <QPalette>
#include <QString>

class QApplication;

namespace tindrel::shell {

class AppTheme {
public:
    static const AppTheme& light();

    // Loads Inter through the font database (system fonts first, then the
    // known install folder); returns the family in use.
    static QString ensureFontFamily();

    // Installs font, palette, style sheet and the tooltip delay on the application.
    void apply(QApplication& app) const;

    QPalette palette;
    QFont font;
    QString styleSheet;
    int toolTipDelayMs = 400;
};

} // namespace tindrel::shell
