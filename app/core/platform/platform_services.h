#pragma once

#include "platform.h"

#include <QCborMap>
#include <QSize>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

// Typed clients of the host's platform services. Each call is asynchronous and
// throws PlatformError when the service answers an error.
namespace tindrel {

QCoro::Task<QCborValue> callPlatform(QString channel, QString method, QCborValue arguments = {});

namespace WindowControl {
QCoro::Task<> ensureInitialized();
QCoro::Task<> waitUntilReadyToShow();
QCoro::Task<bool> isFullScreen();
QCoro::Task<> setFullScreen(bool fullScreen);
QCoro::Task<bool> isMaximized();
QCoro::Task<> maximize();
QCoro::Task<> unmaximize();
QCoro::Task<bool> isMinimized();
QCoro::Task<> restore();
QCoro::Task<> setSize(QSize size);
QCoro::Task<> center();
QCoro::Task<> setMinimumSize(QSize size);
QCoro::Task<> setBackgroundColor(quint32 argb);
QCoro::Task<> setTitle(QString title);
QCoro::Task<> show();
QCoro::Task<> focus();
} // namespace WindowControl

struct DisplayInfo {
    std::optional<QSize> size;
    std::optional<QSize> visibleSize;
    double scaleFactor = 1.0;
};

namespace ScreenInfo {
QCoro::Task<DisplayInfo> primaryDisplay();
}

namespace PackageInfo {
QCoro::Task<QString> installedVersion();
}

namespace PathProvider {
QCoro::Task<QString> applicationSupportDirectory();
}

namespace UrlLauncher {
QCoro::Task<bool> launch(QString url);
}

namespace Connectivity {
// "wifi", "ethernet", "other" or "none".
QCoro::Task<QString> check();
} // namespace Connectivity

namespace Preferences {
QCoro::Task<QCborValue> get(QString key);
QCoro::Task<QCborMap> getAll();
QCoro::Task<> set(QString key, QCborValue value);
QCoro::Task<> remove(QString key);
QCoro::Task<> clear();
} // namespace Preferences

} // namespace tindrel
