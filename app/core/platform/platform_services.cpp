#include "platform_services.h"

#include <tindrel/channels/channel_names.h>

namespace tindrel {

namespace n = channels::names;

QCoro::Task<QCborValue> callPlatform(QString channel, QString method, QCborValue arguments) {
    const channels::MethodResult result = co_await PlatformCall(channel, method, arguments);
    co_return valueOrThrow(result);
}

namespace {

QCborMap sizeArgs(QSize s) {
    return QCborMap{{QString::fromLatin1("width"), s.width()}, {QString::fromLatin1("height"), s.height()}};
}

std::optional<QSize> readSize(const QCborValue& v) {
    if (!v.isMap())
        return std::nullopt;
    const QCborMap m = v.toMap();
    const QCborValue w = m.value(QString::fromLatin1("width"));
    const QCborValue h = m.value(QString::fromLatin1("height"));
    if (!(w.isInteger() || w.isDouble()) || !(h.isInteger() || h.isDouble()))
        return std::nullopt;
    return QSize(int(w.toDouble()), int(h.toDouble()));
}

QCoro::Task<> window(QString method, QCborValue args = {}) {
    co_await callPlatform(QString::fromLatin1(n::kWindowControl), method, args);
}

QCoro::Task<bool> windowQuery(QString method) {
    const QCborValue v = co_await callPlatform(QString::fromLatin1(n::kWindowControl), method);
    co_return v.toBool();
}

} // namespace

namespace WindowControl {
QCoro::Task<> ensureInitialized() {
    return window(QString::fromLatin1("ensureInitialized"));
}
QCoro::Task<> waitUntilReadyToShow() {
    return window(QString::fromLatin1("waitUntilReadyToShow"));
}
QCoro::Task<bool> isFullScreen() {
    return windowQuery(QString::fromLatin1("isFullScreen"));
}
QCoro::Task<> setFullScreen(bool fullScreen) {
    return window(QString::fromLatin1("setFullScreen"), QCborMap{{QString::fromLatin1("isFullScreen"), fullScreen}});
}
QCoro::Task<bool> isMaximized() {
    return windowQuery(QString::fromLatin1("isMaximized"));
}
QCoro::Task<> maximize() {
    return window(QString::fromLatin1("maximize"));
}
QCoro::Task<> unmaximize() {
    return window(QString::fromLatin1("unmaximize"));
}
QCoro::Task<bool> isMinimized() {
    return windowQuery(QString::fromLatin1("isMinimized"));
}
QCoro::Task<> restore() {
    return window(QString::fromLatin1("restore"));
}
QCoro::Task<> setSize(QSize size) {
    return window(QString::fromLatin1("setSize"), sizeArgs(size));
}
QCoro::Task<> center() {
    return window(QString::fromLatin1("center"));
}
QCoro::Task<> setMinimumSize(QSize size) {
    return window(QString::fromLatin1("setMinimumSize"), sizeArgs(size));
}
QCoro::Task<> setBackgroundColor(quint32 argb) {
    return window(QString::fromLatin1("setBackgroundColor"), QCborMap{{QString::fromLatin1("color"), qint64(argb)}});
}
QCoro::Task<> setTitle(QString title) {
    return window(QString::fromLatin1("setTitle"), QCborMap{{QString::fromLatin1("title"), title}});
}
QCoro::Task<> show() {
    return window(QString::fromLatin1("show"));
}
QCoro::Task<> focus() {
    return window(QString::fromLatin1("focus"));
}
} // namespace WindowControl

namespace ScreenInfo {
QCoro::Task<DisplayInfo> primaryDisplay() {
    const QCborValue v =
        co_await callPlatform(QString::fromLatin1(n::kScreenInfo), QString::fromLatin1("getPrimaryDisplay"));
    const QCborMap m = v.toMap();
    DisplayInfo info;
    info.size = readSize(m.value(QString::fromLatin1("size")));
    info.visibleSize = readSize(m.value(QString::fromLatin1("visibleSize")));
    info.scaleFactor = m.value(QString::fromLatin1("scaleFactor")).toDouble(1.0);
    co_return info;
}
} // namespace ScreenInfo

namespace PackageInfo {
QCoro::Task<QString> installedVersion() {
    const QCborValue v = co_await callPlatform(QString::fromLatin1(n::kPackageInfo), QString::fromLatin1("getAll"));
    co_return v.toMap().value(QString::fromLatin1("version")).toString();
}
} // namespace PackageInfo

namespace PathProvider {
QCoro::Task<QString> applicationSupportDirectory() {
    const QCborValue v = co_await callPlatform(QString::fromLatin1(n::kPathProvider),
                                               QString::fromLatin1("getApplicationSupportDirectory"));
    co_return v.toString();
}
} // namespace PathProvider

namespace UrlLauncher {
QCoro::Task<bool> launch(QString url) {
    QCborMap args;
    args.insert(QString::fromLatin1("url"), url);
    const QCborValue v =
        co_await callPlatform(QString::fromLatin1(n::kUrlLauncher), QString::fromLatin1("launch"), args);
    co_return v.toBool();
}
} // namespace UrlLauncher

namespace Connectivity {
QCoro::Task<QString> check() {
    const QCborValue v = co_await callPlatform(QString::fromLatin1(n::kConnectivity), QString::fromLatin1("check"));
    co_return v.toString();
}
} // namespace Connectivity

namespace Preferences {
QCoro::Task<QCborValue> get(QString key) {
    QCborMap args;
    args.insert(QString::fromLatin1("key"), key);
    co_return co_await callPlatform(QString::fromLatin1(n::kPreferences), QString::fromLatin1("get"), args);
}
QCoro::Task<QCborMap> getAll() {
    const QCborValue v = co_await callPlatform(QString::fromLatin1(n::kPreferences), QString::fromLatin1("getAll"));
    co_return v.toMap();
}
QCoro::Task<> set(QString key, QCborValue value) {
    QCborMap args;
    args.insert(QString::fromLatin1("key"), key);
    args.insert(QString::fromLatin1("value"), value);
    co_await callPlatform(QString::fromLatin1(n::kPreferences), QString::fromLatin1("set"), args);
}
QCoro::Task<> remove(QString key) {
    QCborMap args;
    args.insert(QString::fromLatin1("key"), key);
    co_await callPlatform(QString::fromLatin1(n::kPreferences), QString::fromLatin1("remove"), args);
}
QCoro::Task<> clear() {
    co_await callPlatform(QString::fromLatin1(n::kPreferences), QString::fromLatin1("clear"));
}
} // namespace Preferences

} // namespace tindrel
