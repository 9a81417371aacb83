#include "shell/kit/input_decoration.h"

#include "shell/kit/kit_font.h"
#include "shell/theme/colors.h"

#include <QLineEdit>
#include <QStyle>

namespace tindrel::shell {

using namespace colors;

void inputDecoration(QLineEdit* field, KitIcon icon) {
    field->setPlaceholderText(QStringLiteral("Email"));
    field->addAction(kitIcon(icon, QColor::fromRgba(kMutedText), 20), QLineEdit::LeadingPosition);
    field->setFont(kitFont(14));
    QPalette pal = field->palette();
    pal.setColor(QPalette::PlaceholderText, QColor::fromRgba(kHintGrey));
    field->setPalette(pal);
    field->setProperty("error", false);
    // Qt style sheets draw whole-pixel borders: the 1.6 px focus side is drawn 2 px.
    field->setStyleSheet(
        QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 7px;"
                       " padding: 6px 8px; min-height: 26px; }"
                       "QLineEdit:focus { border: 2px solid %4; padding: 5px 7px; }"
                       "QLineEdit[error=\"true\"]:focus { border: 1px solid %5; padding: 6px 8px; }"
                       "QLineEdit:disabled { border: 1px solid %3; }")
            .arg(css(kHeaderFill), css(kStrongText), css(kBorder), css(kPrimary), css(kDanger)));
}

void setInputError(QLineEdit* field, bool error) {
    field->setProperty("error", error);
    field->style()->unpolish(field);
    field->style()->polish(field);
    field->update();
}

} // namespace tindrel::shell
