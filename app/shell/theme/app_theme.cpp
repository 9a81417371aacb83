#include "shell/theme/app_theme.h"

#include "shell/kit/kit_font.h"
#include "shell/theme/colors.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QProxyStyle>

namespace tindrel::shell {

using namespace colors;

namespace {

// Tooltips after 400 ms; choice lists drop down under their box (the style's
// pop-up over the box ignores the screen's height and the visible-item limit,
// so a long list, or one near the bottom, was cut); everything else as the
// platform style does it.
class AppStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_ToolTip_WakeUpDelay)
            return 400;
        if (hint == SH_ComboBox_Popup)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

QString buildStyleSheet() {
    const QString strong = css(kStrongText), muted = css(kMutedText), border = css(kBorder), fill = css(kHeaderFill),
                  light = css(kLightFill), green = css(kPrimary), red = css(kDanger);
    return QStringLiteral(
               // Page background and app bars.
               "QMainWindow, QDialog, #page { background: %1; }"
               "QToolBar { background: white; border: none; }"
               // Text fields: filled, dense, rounded 12.
               "QLineEdit, QPlainTextEdit, QTextEdit, QSpinBox, QDoubleSpinBox, QDateEdit, QTimeEdit, QDateTimeEdit, "
               "QComboBox {"
               " background: %2; color: %3; border: 1px solid %4; border-radius: 12px; padding: 6px 10px;"
               " selection-background-color: %5; }"
               "QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QSpinBox:focus, QDoubleSpinBox:focus,"
               " QDateEdit:focus, QTimeEdit:focus, QDateTimeEdit:focus, QComboBox:focus { border: 2px solid %5; "
               "padding: 5px 9px; }"
               "QComboBox::drop-down { border: none; width: 26px; subcontrol-origin: padding; subcontrol-position: "
               "center right; }"
               "QComboBox::down-arrow { image: url(:/images/arrow_drop_down.svg); width: 20px; height: 20px; }"
               // The list a choice box drops down: white, roomy rows, the choice in green.
               "QComboBox QAbstractItemView { background: white; color: %3; border: 1px solid %4; outline: 0;"
               " selection-background-color: %5; selection-color: white; }"
               "QComboBox QAbstractItemView::item { min-height: 32px; padding: 0 10px; }"
               "QLineEdit[error=\"true\"], QPlainTextEdit[error=\"true\"], QTextEdit[error=\"true\"] { border: 1px "
               "solid %6; }"
               // Filled buttons by default, outlined and text variants by property.
               "QPushButton { background: %5; color: white; border: none; border-radius: 12px; padding: 8px 18px;"
               " font-weight: 600; }"
               "QPushButton:disabled { background: %7; color: rgba(255,255,255,200); }"
               "QPushButton[variant=\"outlined\"] { background: white; color: %3; border: 1px solid %4; }"
               "QPushButton[variant=\"text\"] { background: transparent; color: %5; }"
               // Cards and dividers.
               "QFrame[card=\"true\"] { background: white; border: 1px solid %4; border-radius: 16px; }"
               "QFrame[frameShape=\"4\"], QFrame[frameShape=\"5\"] { color: %4; background: %4; border: none; "
               "max-height: 1px; }"
               // Data tables.
               "QTableView { background: white; color: %3; gridline-color: %4; border: none; }"
               "QHeaderView::section { background: %8; color: %3; font-size: 13px; font-weight: 600; border: none;"
               " border-bottom: 1px solid %4; padding: 8px; }"
               // Thin rounded scroll bars.
               "QScrollBar:vertical { background: transparent; width: 8px; margin: 0; }"
               "QScrollBar:horizontal { background: transparent; height: 8px; margin: 0; }"
               "QScrollBar::handle { background: rgba(15,23,42,70); border-radius: 4px; min-height: 24px; min-width: "
               "24px; }"
               "QScrollBar::add-line, QScrollBar::sub-line, QScrollBar::add-page, QScrollBar::sub-page { background: "
               "none;"
               " width: 0; height: 0; }"
               // Tooltips, menus, check boxes.
               "QToolTip { background: %3; color: white; border: none; border-radius: 8px; padding: 6px 8px; "
               "font-size: 12px; }"
               "QMenu { background: white; border: 1px solid %4; border-radius: 12px; padding: 6px 0; }"
               "QMenu::item { padding: 10px 18px; color: %3; }"
               "QMenu::item:selected { background: %9; }"
               "QCheckBox::indicator { width: 18px; height: 18px; border-radius: 4px; border: 2px solid %10; "
               "background: white; }"
               "QCheckBox::indicator:checked { background: %5; border-color: %5; image: "
               "url(:/images/check_tick.svg); }")
        .arg(css(kPageBackground), fill, strong, border, green, red, css(withOpacity(kPrimary, 0.45)), light, light,
             muted);
}

} // namespace

QString themeFontFamily() {
    static const QString family = AppTheme::ensureFontFamily();
    return family;
}

QString AppTheme::ensureFontFamily() {
    const QString inter = QStringLiteral("Inter");
    if (QFontDatabase::families().contains(inter))
        return inter;
    const QDir dir(QStringLiteral("/usr/share/fonts/opentype/inter"));
    for (const QString& file : dir.entryList({QStringLiteral("Inter-*.otf")}, QDir::Files))
        QFontDatabase::addApplicationFont(dir.absoluteFilePath(file));
    if (QFontDatabase::families().contains(inter))
        return inter;
    // Screens ask for "Inter" by name; send them to the fallback.
    QFont::insertSubstitution(inter, QStringLiteral("DejaVu Sans"));
    return QStringLiteral("DejaVu Sans");
}

const AppTheme& AppTheme::light() {
    static const AppTheme theme = [] {
        AppTheme t;
        t.font = QFont(themeFontFamily());
        t.font.setPixelSize(14);
        QPalette& p = t.palette;
        p.setColor(QPalette::Window, QColor::fromRgba(kPageBackground));
        p.setColor(QPalette::WindowText, QColor::fromRgba(kStrongText));
        p.setColor(QPalette::Base, Qt::white);
        p.setColor(QPalette::AlternateBase, QColor::fromRgba(kHeaderFill));
        p.setColor(QPalette::Text, QColor::fromRgba(kStrongText));
        p.setColor(QPalette::Button, Qt::white);
        p.setColor(QPalette::ButtonText, QColor::fromRgba(kStrongText));
        p.setColor(QPalette::Highlight, QColor::fromRgba(kPrimary));
        p.setColor(QPalette::HighlightedText, Qt::white);
        p.setColor(QPalette::ToolTipBase, QColor::fromRgba(kStrongText));
        p.setColor(QPalette::ToolTipText, Qt::white);
        p.setColor(QPalette::PlaceholderText, QColor::fromRgba(kMutedText));
        p.setColor(QPalette::Link, QColor::fromRgba(kSecondary));
        p.setColor(QPalette::BrightText, QColor::fromRgba(kDanger));
        t.styleSheet = buildStyleSheet();
        return t;
    }();
    return theme;
}

void AppTheme::apply(QApplication& app) const {
    if (!dynamic_cast<AppStyle*>(app.style()))
        app.setStyle(new AppStyle(QStringLiteral("Fusion")));
    app.setFont(font);
    app.setPalette(palette);
    app.setStyleSheet(styleSheet);
}

} // namespace tindrel::shell
