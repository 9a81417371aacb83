#pragma once

// Line icons of the account screens, drawn from small SVG shapes in one colour.

#include <QColor>
#include <QIcon>
#include <QPixmap>

namespace tindrel {

enum class AuthIcon { None, AtSign, Lock, LockReset, Eye, EyeOff, ArrowForward, Rocket, Envelope };

QPixmap authPixmap(AuthIcon icon, const QColor& color, int size, qreal devicePixelRatio = 1.0);
QIcon authIcon(AuthIcon icon, const QColor& color, int size = 20);

} // namespace tindrel
