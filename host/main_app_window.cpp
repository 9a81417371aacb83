#include "main_app_window.h"

#include "app_view_controller.h"
#include "register_host_plugins.h"
#include "ui_main_app_window.h"

namespace tindrel::host {

MainAppWindow::MainAppWindow(const QString& libraryPath, QWidget* parent)
    : QMainWindow(parent)
    , m_ui(std::make_unique<Ui::MainAppWindow>()) {
    m_ui->setupUi(this);
    connect(m_ui->actionQuit, &QAction::triggered, this, &QWidget::close);
    // The application menu belongs where the platform has a global menu bar (macOS, some Linux
    // desktops). Elsewhere it would be a grey strip in the window holding only the program's
    // name, so it is left out; the window keeps its quit shortcut.
    addAction(m_ui->actionQuit);
    if (!m_ui->menubar->isNativeMenuBar())
        m_ui->menubar->hide();
    awakeFromNib(libraryPath);
}

MainAppWindow::~MainAppWindow() = default;

void MainAppWindow::awakeFromNib(const QString& libraryPath) {
    // 1. The application view, which loads App.
    m_viewController = new AppViewController(this, libraryPath);
    // 2-4. Installing the view may resize the window to the view's hint: keep the
    // frame the interface file gave until App sets its own size.
    const QRect frame = geometry();
    QWidget* previous = takeCentralWidget();
    delete previous;
    setCentralWidget(m_viewController);
    setGeometry(frame);
    // 5. The platform services, on the view's channels.
    registerHostPlugins(m_viewController);
}

} // namespace tindrel::host
