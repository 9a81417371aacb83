#pragma once

// The whole application frame in a shown window of the usual desktop size,
// without navigation animations, for the frame tests.

#include "shell/frame/my_app.h"
#include "shell/frame/navigator.h"
#include "shell/overlay/app_overlay.h"

#include <QVBoxLayout>
#include <QWidget>

struct FrameWindow {
    QWidget window;
    tindrel::shell::MyApp* app;
    FrameWindow() {
        window.resize(1366, 820);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        app = new tindrel::shell::MyApp(&window);
        layout->addWidget(app);
        app->navigator()->setAnimated(false);
        window.show();
    }
    tindrel::shell::Navigator* nav() const { return app->navigator(); }
    tindrel::shell::AppOverlay* overlay() { return tindrel::shell::AppOverlay::instance(&window); }
};
