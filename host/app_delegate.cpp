#include "app_delegate.h"

#include <QApplication>

namespace tindrel::host {

AppDelegate::AppDelegate(QApplication* app)
    : QObject(app) {
    QApplication::setQuitOnLastWindowClosed(applicationShouldTerminateAfterLastWindowClosed());
}

} // namespace tindrel::host
