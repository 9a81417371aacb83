#include "root_view.h"

#include "shell/frame/my_app.h"

#include <QLayout>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

namespace tindrel {

namespace {
QPointer<QWidget> g_root;
} // namespace

void runRootView(QWidget* view) {
    if (g_root || !view)
        return;
    if (!view->layout()) {
        auto* layout = new QVBoxLayout(view);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    auto* app = new shell::MyApp(view);
    g_root = app;
    view->layout()->addWidget(app);
}

QWidget* rootView() {
    return g_root;
}

void tearDownRootView() {
    delete g_root.data();
}

} // namespace tindrel
