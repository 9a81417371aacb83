#pragma once

// The pieces every cart screen (point of sale, purchase) is drawn with: the
// white cards of the top rows, the filled action buttons, the fields and
// choosers of the chooser row, and the area that shows a list's loading
// animation or "Oups, erreur" in its own place.

#include "provider/async_value.h"

#include <QColor>
#include <QString>

class QComboBox;
class QHBoxLayout;
class QFont;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QWidget;

namespace tindrel {

class ProviderBase;

namespace shell {
enum class KitIcon;
}

namespace trade {

inline constexpr QRgb kGreen = 0xFF16A34A;
inline constexpr QRgb kRed = 0xFFDC2626;
inline constexpr QRgb kOrange = 0xFFF59E0B;
inline constexpr QRgb kBlue = 0xFF2563EB;
inline constexpr QRgb kDark = 0xFF0F172A;
inline constexpr QRgb kMuted = 0xFF64748B;

QString css(QRgb rgb);

// A figure of a purchase cart or payment page: "XOF " and the amount's plain
// number text ("XOF 2751.5", 1500 as "XOF 1500.0").
QString xofText(double amount);

// Plain text in the kit font.
QLabel* label(const QString& text, int px = 13, int weight = 500, QRgb color = kDark);

// A white card that reacts to a tap; never takes the keyboard focus, which
// stays in the search field for the scanner.
QPushButton* cardButton(const QString& text, QRgb textColor, shell::KitIcon icon, QRgb iconColor);
// A white card that only shows a text.
QLabel* infoCard(const QString& text);
// "Bienvenue " and the shop's name (the screen fills `text`) after a person
// icon drawn for `dpr`, at the right of a screen's cards row.
QWidget* welcomeCard(QLabel*& text, qreal dpr);
// A filled button of the cart panel.
QPushButton* actionButton(const QString& text, QRgb color);
// A square filled button with a white icon.
QPushButton* iconButton(shell::KitIcon icon, QRgb color, const QString& tip);
QLineEdit* field(const QString& hint, Qt::Alignment align, int minWidth);
QComboBox* chooser(const QString& hint);

// Under a cart's lines: the line count ("Article total: ") at the left, "Total"
// and the amount in a green box at the right. The cart fills both texts.
QHBoxLayout* totalsRow(QLabel*& lineCount, QLabel*& total);

// Loading animation, "Oups, erreur" (with "Réessayer", which reads `provider`
// again), then the area itself. A list the cloud could not give comes back by
// itself once the cloud answers; the button does not wait for that.
QStackedWidget* areaStack(QWidget* content, ProviderBase& provider, int loaderSide = 48);

enum Area { AreaLoading = 0, AreaError = 1, AreaShown = 2 };

// The party chooser of a cart: `box` and the button `add` beside it, in an
// area that shows the party list's loading or failure, at least `minWidth` wide.
QStackedWidget* partyArea(QComboBox* box, QPushButton* add, int minWidth);

template <typename T> int areaOf(const AsyncValue<T>& value) {
    if (value.latestValue())
        return AreaShown;
    return value.hasError() ? AreaError : AreaLoading;
}

// At most two lines of `text` in `width`, the second cut with an ellipsis.
QString twoLines(const QString& text, const QFont& font, int width);

} // namespace trade
} // namespace tindrel
