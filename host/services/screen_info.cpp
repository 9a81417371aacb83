#include "method_service.h"
#include "services.h"

#include <QCborMap>
#include <QGuiApplication>
#include <QScreen>
#include <tindrel/channels/channel_names.h>

namespace tindrel::host {

using namespace tindrel::channels;

void registerScreenInfoPlugin(PluginRegistrar* registrar) {
    auto* service = new MethodService(registrar, names::kScreenInfo);
    service->on(QStringLiteral("getPrimaryDisplay"), [](const MethodCall&, ResultSink result) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        if (!screen) {
            result.error(QStringLiteral("no-display"), QStringLiteral("No display is attached"));
            return;
        }
        auto size = [](const QSize& s) {
            return QCborMap{{QStringLiteral("width"), s.width()}, {QStringLiteral("height"), s.height()}};
        };
        const QRect visible = screen->availableGeometry();
        result.success(QCborMap{{QStringLiteral("id"), screen->name()},
                                {QStringLiteral("name"), screen->name()},
                                {QStringLiteral("size"), size(screen->size())},
                                {QStringLiteral("visiblePosition"),
                                 QCborMap{{QStringLiteral("x"), visible.x()}, {QStringLiteral("y"), visible.y()}}},
                                {QStringLiteral("visibleSize"), size(visible.size())},
                                {QStringLiteral("scaleFactor"), screen->devicePixelRatio()}});
    });
}

} // namespace tindrel::host
