#include "host_main.h"

#include "app_delegate.h"
#include "app_view_controller.h"
#include "main_app_window.h"

#include <QApplication>
#include <QMessageBox>
#include <QProxyStyle>
#include <cstdio>

namespace tindrel::host {

namespace {

// The window's menu bar asks the style for its overflow button's picture as it
// is made, and the default style finds that picture's format by loading every
// image format plugin in turn, before the first window shows. The bar is hidden
// unless it is the system's own, so that button never shows. The App puts its
// own style in place once loaded.
class StartStyle : public QProxyStyle {
public:
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const override {
        if (icon == SP_ToolBarHorizontalExtensionButton || icon == SP_ToolBarVerticalExtensionButton)
            return QIcon();
        return QProxyStyle::standardIcon(icon, option, widget);
    }
};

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

    QApplication::setStyle(new StartStyle);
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
