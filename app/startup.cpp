#include "startup.h"

#include "core/auth/cloud_auth.h"
#include "core/cloud_options.h"
#include "core/store_binding.h"
#include "shell/root_view.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

namespace tindrel {

namespace {

constexpr int kSmallWidth = 1406;
constexpr int kSmallHeight = 860;

void ensureUiBinding(QWidget* view) {
    if (!view->layout()) {
        auto* layout = new QVBoxLayout(view);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
}

// Shown when the cloud core cannot start: the window still comes up, with a
// message a shop owner can act on, instead of nothing at all.
QCoro::Task<> showStartupFailure(QPointer<QWidget> view) {
    if (view) {
        auto* label =
            new QLabel(QString::fromUtf8("Tindrel n'a pas pu démarrer : les réglages du cloud sont illisibles.\n"
                                         "Vérifiez le fichier de réglages puis relancez l'application."),
                       view);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        view->layout()->addWidget(label);
    }
    co_await windowReadyToShow(false);
}

} // namespace

bool isSmallDisplay(const DisplayInfo& display) {
    const std::optional<QSize> area = display.visibleSize ? display.visibleSize : display.size;
    if (!area)
        return false;
    return area->width() < kSmallWidth || area->height() < kSmallHeight;
}

QCoro::Task<bool> readSmallDisplayFlag() {
    bool small = false;
    try {
        const DisplayInfo display = co_await ScreenInfo::primaryDisplay();
        small = isSmallDisplay(display);
    } catch (...) {
        small = false;
    }
    co_return small;
}

QCoro::Task<> windowReadyToShow(bool smallDisplay) {
    try {
        co_await WindowControl::waitUntilReadyToShow();
        if (co_await WindowControl::isFullScreen())
            co_await WindowControl::setFullScreen(false);
        if (co_await WindowControl::isMaximized())
            co_await WindowControl::unmaximize();
        if (co_await WindowControl::isMinimized())
            co_await WindowControl::restore();
        co_await WindowControl::setSize(kWindowSize);
        co_await WindowControl::center();
        co_await WindowControl::setMinimumSize(kWindowMinimumSize);
        co_await WindowControl::setBackgroundColor(kWindowBackground);
        co_await WindowControl::setTitle(kProductName);
        if (smallDisplay)
            co_await WindowControl::maximize();
        co_await WindowControl::show();
        co_await WindowControl::focus();
    } catch (const PlatformError& e) {
        qWarning("Window set-up failed: %s", qPrintable(e.code()));
    }
}

QCoro::Task<> appMain(QWidget* view) {
    QPointer<QWidget> guard(view);
    ensureUiBinding(view);
    bool coreReady = true;
    try {
        co_await CloudCore::initializeApp();
    } catch (const PlatformError& e) {
        qWarning("The cloud services core could not start: %s", qPrintable(e.code()));
        coreReady = false;
    }
    if (!coreReady) {
        co_await showStartupFailure(guard);
        co_return;
    }
    CloudAuth::instance().startListening();
    try {
        co_await WindowControl::ensureInitialized();
    } catch (const PlatformError& e) {
        // Nothing can be shown without window control: leave with an error.
        qCritical("Window control is unavailable: %s", qPrintable(e.code()));
        QCoreApplication::exit(1);
        co_return;
    }
    const bool small = co_await readSmallDisplayFlag();
    windowReadyToShow(small); // runs on while the root view builds
    if (guard)
        runRootView(guard);
}

} // namespace tindrel
