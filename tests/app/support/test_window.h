#pragma once

#include "shell/overlay/app_overlay.h"

#include <QSize>
#include <QVBoxLayout>
#include <QWidget>

// Makes `window` what the screens expect around them: a column layout (holding
// `content` when given), shown, with the app's overlay installed.
inline void showWithOverlay(QWidget& window, QSize size, QWidget* content = nullptr) {
    window.resize(size);
    new QVBoxLayout(&window);
    if (content)
        window.layout()->addWidget(content);
    window.show();
    tindrel::shell::AppOverlay::install(&window);
}
