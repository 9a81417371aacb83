#pragma once

// inputDecoration: the look of the filled, dense e-mail field of the
// forgot-password dialog (hint "Email", leading icon, rounded borders of 7 px:
// grey by default, green when focused, red when focused with an error).

#include "shell/kit/icons.h"

class QLineEdit;

namespace tindrel::shell {

void inputDecoration(QLineEdit* field, KitIcon icon);
// Marks the field as holding an error (red border while focused).
void setInputError(QLineEdit* field, bool error);

} // namespace tindrel::shell
