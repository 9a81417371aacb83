#include "host_main.h"

#include "app_delegate.h"
#include "app_view_controller.h"
#include "main_app_window.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>

namespace tindrel::host {

namespace {

void reportFatal(const QString& detail) {
    const QString text = QStringLiteral("Tindrel ne peut pas démarrer : la bibliothèque de l'application est absente "
                                        "ou endommagée. Réinstallez Tindrel.");
    std::fprintf(stderr, "tindrel: %s\n%s\n", qPrintable(text), qPrintable(detail));
    // A dialog only where someone can see it; offscreen runs would wait forever.
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal"))
        QMessageBox::critical(nullptr, QStringLiteral("Tindrel"), text + QStringLiteral("\n\n") + detail);
}

} // namespace

int hostMain(int argc, char** argv) {
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QString());
    QCoreApplication::setApplicationName(QStringLiteral("tindrel"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TINDREL_VERSION));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Tindrel"));
    new AppDelegate(&app);

    MainAppWindow window;
    AppViewController* view = window.viewController();
    if (!view->isLoaded()) {
        reportFatal(view->loadError());
        return kExitAppMissing;
    }
    QObject::connect(view, &AppViewController::startFailed, &app, [](const QString& message) {
        reportFatal(message);
        QCoreApplication::exit(kExitAppRefused);
    });
    view->start();
    return app.exec();
}

} // namespace tindrel::host
