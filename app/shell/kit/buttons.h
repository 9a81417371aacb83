#pragma once

// Shared buttons: the full-width text buttons of the forms (ButtonGlobal and
// ButtonGlobalWithoutIcon), the filled, outlined and text buttons of dialogs and
// the named text style and colours of the shared style files.

#include <QColor>
#include <QFont>
#include <QPushButton>
#include <functional>

namespace tindrel::shell {

// The caller's box: colour, optional border and corner radius.
struct BoxDecoration {
    QColor color = QColor::fromRgba(0xFF16A34A);
    QColor borderColor = Qt::transparent;
    double borderWidth = 0;
    double radius = 0;
};

// Named style and colours of the shared style files.
inline constexpr QRgb kOverviewBoxColor = 0xFF004476;
inline constexpr QRgb kOutgoingBaggageFTextColor = 0xFF0EB178;
// `regular` / kTextStyle: black, 12 px, weight 400, upright.
QFont regularFont();
inline constexpr QRgb kRegularTextColor = 0xFF000000;

// A full-width button holding its label centred in white, 18 px bold;
// disabled while it has no action.
class ButtonGlobal : public QPushButton {
    Q_OBJECT
public:
    ButtonGlobal(const QString& label, const BoxDecoration& decoration, std::function<void()> onPressed = {},
                 QWidget* parent = nullptr);

    void setOnPressed(std::function<void()> onPressed);
    void setDecoration(const BoxDecoration& decoration);
    const BoxDecoration& decoration() const { return m_decoration; }

protected:
    ButtonGlobal(const QString& label, const BoxDecoration& decoration, std::function<void()> onPressed, int pixelSize,
                 int weight, QWidget* parent);

private:
    void restyle();

    BoxDecoration m_decoration;
    std::function<void()> m_onPressed;
    int m_pixelSize;
    int m_weight;
};

// The same with the label in 16 px, weight 600.
class ButtonGlobalWithoutIcon : public ButtonGlobal {
    Q_OBJECT
public:
    ButtonGlobalWithoutIcon(const QString& label, const BoxDecoration& decoration, std::function<void()> onPressed = {},
                            QWidget* parent = nullptr);
};

// Theme buttons, styled on their own so they look right with or without the
// application style sheet.
QPushButton* makeFilledButton(const QString& text, QRgb color = 0xFF16A34A, QWidget* parent = nullptr);
QPushButton* makeOutlinedButton(const QString& text, QWidget* parent = nullptr);
QPushButton* makeTextButton(const QString& text, QRgb color = 0xFF16A34A, QWidget* parent = nullptr);
void styleFilledButton(QPushButton* button, QRgb color);

// A checkable filter chip of the list screens, rounded, with its checked
// look in blue (Blue) or green (Green).
enum class ChipTone { Blue, Green };
QString filterChipStyle(ChipTone tone = ChipTone::Blue);
QPushButton* makeFilterChip(const QString& text, QWidget* parent = nullptr, ChipTone tone = ChipTone::Blue);

} // namespace tindrel::shell
