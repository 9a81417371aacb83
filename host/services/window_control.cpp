/*
 * Answers the window calls that arrive over the window control channel by acting on the
 * application's QMainWindow. Registration wraps each small handler so that it first checks the
 * window still exists, then sends the handler's return value back as a success. Handlers that
 * change the window state compute a new set of state flags and pass it to a shared helper, which
 * applies it at once to a visible window and only records it on a hidden one. The show call reads
 * that recorded state back, so a maximise asked for before the window appears is honoured then.
 */
#include "method_service.h"
#include "services.h"

#include <QCborMap>
#include <QColor>
#include <QGuiApplication>
#include <QMainWindow>
#include <QPalette>
#include <QPointer>
#include <QScreen>
#include <tindrel/channels/channel_names.h>

namespace tindrel::host {

using namespace tindrel::channels;

namespace {

QCborMap sizeMap(const QSize& s) {
    return QCborMap{{QStringLiteral("width"), s.width()}, {QStringLiteral("height"), s.height()}};
}

// A display without a window manager maximises nothing: the window first takes
// the usable area, so it never runs off a small screen.
void showMaximisedOnScreen(QMainWindow* w) {
    // With no screen known the geometry step is skipped and the window is still asked to maximise.
    if (const QScreen* screen = w->screen())
        w->setGeometry(screen->availableGeometry());
    w->showMaximized();
}

// While the window is still hidden, state changes must not show it: App decides
// when it appears.
void changeState(QMainWindow* w, Qt::WindowStates state) {
    if (w->isVisible()) {
        // Several flags can be set at once, so the order of the tests decides: full screen wins
        // over maximised. A maximised window that gets the full screen flag therefore goes full
        // screen.
        if (state & Qt::WindowFullScreen)
            w->showFullScreen();
        else if (state & Qt::WindowMaximized)
            showMaximisedOnScreen(w);
        else if (state & Qt::WindowMinimized)
            w->showMinimized();
        else
            w->showNormal();
    } else {
        w->setWindowState(state);
    }
}

} // namespace

void registerWindowControlPlugin(PluginRegistrar* registrar) {
    auto* service = new MethodService(registrar, names::kWindowControl);
    // QPointer becomes null by itself when the window is destroyed, which is what the check in
    // each call relies on; a plain pointer would be left dangling.
    QPointer<QMainWindow> window = registrar->window();

    // Every handler works on the live window; once it is gone calls answer an error.
    auto on = [service, window](const char* method, std::function<QCborValue(QMainWindow*, const MethodCall&)> fn) {
        // Captures are copies, because the service runs this lambda long after the registration
        // function and its locals are gone.
        service->on(QString::fromLatin1(method), [window, fn](const MethodCall& call, ResultSink result) {
            if (!window) {
                result.error(QStringLiteral("no-window"), QStringLiteral("The main window is closed"));
                return;
            }
            result.success(fn(window.data(), call));
        });
    };

    on("ensureInitialized", [](QMainWindow*, const MethodCall&) { return QCborValue(true); });
    on("waitUntilReadyToShow", [](QMainWindow*, const MethodCall&) { return QCborValue(true); });
    on("isFullScreen", [](QMainWindow* w, const MethodCall&) { return QCborValue(w->isFullScreen()); });
    on("setFullScreen", [](QMainWindow* w, const MethodCall& c) {
        const bool on = c.arg(QStringLiteral("isFullScreen")).toBool();
        // Only the full screen flag changes. A window that was maximised before going full screen
        // keeps its maximised flag, so leaving full screen brings it back maximised.
        changeState(w, on ? (w->windowState() | Qt::WindowFullScreen) : (w->windowState() & ~Qt::WindowFullScreen));
        return QCborValue(true);
    });
    on("isMaximized", [](QMainWindow* w, const MethodCall&) { return QCborValue(w->isMaximized()); });
    on("maximize", [](QMainWindow* w, const MethodCall&) {
        // The minimised flag is cleared too, otherwise a hidden window would record both states at
        // the same time.
        changeState(w, (w->windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
        return QCborValue(true);
    });
    on("unmaximize", [](QMainWindow* w, const MethodCall&) {
        changeState(w, w->windowState() & ~Qt::WindowMaximized);
        return QCborValue(true);
    });
    on("isMinimized", [](QMainWindow* w, const MethodCall&) { return QCborValue(w->isMinimized()); });
    on("minimize", [](QMainWindow* w, const MethodCall&) {
        changeState(w, w->windowState() | Qt::WindowMinimized);
        return QCborValue(true);
    });
    on("restore", [](QMainWindow* w, const MethodCall&) {
        // A window that also carries the maximised flag comes back maximised, not at its normal
        // size.
        changeState(w, w->windowState() & ~Qt::WindowMinimized);
        return QCborValue(true);
    });
    on("setSize", [](QMainWindow* w, const MethodCall& c) {
        w->resize(int(intArg(c, QStringLiteral("width"), w->width())),
                  int(intArg(c, QStringLiteral("height"), w->height())));
        return QCborValue(true);
    });
    on("getSize", [](QMainWindow* w, const MethodCall&) { return QCborValue(sizeMap(w->size())); });
    on("center", [](QMainWindow* w, const MethodCall&) {
        QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
        if (screen) {
            const QRect area = screen->availableGeometry();
            // The frame size includes the title bar and borders, and move() places the frame as
            // well, so the two match. With a usable area of 1920 by 1040 at 0,0 and a frame of 800
            // by 600, the window lands at 560,220.
            const QSize frame = w->frameGeometry().size();
            w->move(area.x() + (area.width() - frame.width()) / 2, area.y() + (area.height() - frame.height()) / 2);
        }
        return QCborValue(true);
    });
    on("getBounds", [](QMainWindow* w, const MethodCall&) {
        // geometry() leaves the frame out, so x and y are those of the content, not the position
        // that move() takes.
        const QRect g = w->geometry();
        return QCborValue(QCborMap{{QStringLiteral("x"), g.x()},
                                   {QStringLiteral("y"), g.y()},
                                   {QStringLiteral("width"), g.width()},
                                   {QStringLiteral("height"), g.height()}});
    });
    on("setMinimumSize", [](QMainWindow* w, const MethodCall& c) {
        w->setMinimumSize(int(intArg(c, QStringLiteral("width"))), int(intArg(c, QStringLiteral("height"))));
        return QCborValue(true);
    });
    on("getMinimumSize", [](QMainWindow* w, const MethodCall&) { return QCborValue(sizeMap(w->minimumSize())); });
    on("setBackgroundColor", [](QMainWindow* w, const MethodCall& c) {
        // The colour travels as a 32-bit ARGB number. The cast keeps the low 32 bits, so
        // 4278190080 and -16777216 both give opaque black.
        const QColor color = QColor::fromRgba(QRgb(quint32(intArg(c, QStringLiteral("color"), 0xFFFFFFFF))));
        QPalette palette = w->palette();
        palette.setColor(QPalette::Window, color);
        w->setPalette(palette);
        w->setAutoFillBackground(true);
        return QCborValue(true);
    });
    on("getBackgroundColor", [](QMainWindow* w, const MethodCall&) {
        // Widened to 64 bits so that an opaque colour, whose top bit is set, goes out as a
        // positive number.
        return QCborValue(qint64(w->palette().color(QPalette::Window).rgba()));
    });
    on("setTitle", [](QMainWindow* w, const MethodCall& c) {
        w->setWindowTitle(c.arg(QStringLiteral("title")).toString());
        return QCborValue(true);
    });
    on("getTitle", [](QMainWindow* w, const MethodCall&) { return QCborValue(w->windowTitle()); });
    on("show", [](QMainWindow* w, const MethodCall&) {
        // Keep whatever state was chosen while hidden (maximised on small displays).
        if (w->windowState() & Qt::WindowMaximized)
            showMaximisedOnScreen(w);
        else
            w->show();
        return QCborValue(true);
    });
    on("isVisible", [](QMainWindow* w, const MethodCall&) { return QCborValue(w->isVisible()); });
    on("focus", [](QMainWindow* w, const MethodCall&) {
        // raise() changes the stacking order only; activateWindow() is what asks for keyboard
        // focus.
        w->raise();
        w->activateWindow();
        return QCborValue(true);
    });
}

} // namespace tindrel::host
