#pragma once

#include <QMainWindow>
#include <memory>

namespace Ui {
class MainAppWindow;
}

namespace tindrel::host {

class AppViewController;

// The main window, created from its interface file. It puts the application
// view in place and registers the platform services; everything else about the
// window (size, title, colour, visibility) is App's to set through window control.
class MainAppWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainAppWindow(const QString& libraryPath = QString(), QWidget* parent = nullptr);
    ~MainAppWindow() override;

    AppViewController* viewController() const { return m_viewController; }

private:
    void awakeFromNib(const QString& libraryPath);

    std::unique_ptr<Ui::MainAppWindow> m_ui;
    AppViewController* m_viewController = nullptr;
};

} // namespace tindrel::host
