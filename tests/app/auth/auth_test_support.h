#pragma once

// Shared set-up of the account screen tests: a visible window with the toast
// overlay, a navigator that records where the screens go, and small helpers
// over the preferences and the overlay.

#include "app_harness.h"
#include "core/app_store.h"
#include "core/auth/cloud_auth.h"
#include "core/platform/platform_services.h"
#include "core/session.h"
#include "screens/auth/auth_navigation.h"
#include "shell/overlay/app_overlay.h"
#include "shell/update_check.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

namespace authtest {

using namespace tindrel;

struct AuthTestWindow {
    QWidget window;
    QList<AuthDestination> moves;

    AuthTestWindow() {
        window.resize(1366, 820);
        new QVBoxLayout(&window);
        window.layout()->setContentsMargins(0, 0, 0, 0);
        window.show();
        shell::AppOverlay::install(&window);
        QApplication::setActiveWindow(&window);
        setAuthNavigator([this](QWidget*, AuthDestination to) { moves << to; });
        UpdateCheck::setDialogOpener([](QWidget*, const QString&, const QString&) {});
    }
    ~AuthTestWindow() { setAuthNavigator({}); }

    shell::AppOverlay* overlay() { return shell::AppOverlay::instance(&window); }
    QString toast() { return overlay()->toastText(); }
    QString snack() { return overlay()->snackBarText(); }
    void clearNotices() {
        overlay()->hideToast();
        overlay()->snack(QString(), 1);
        QTest::qWait(5);
    }
    // Puts `page` in the window as the only page.
    template <typename Page> Page* place(Page* page) {
        while (QLayoutItem* item = window.layout()->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        window.layout()->addWidget(page);
        page->show();
        return page;
    }
};

inline QCborValue pref(const QString& key) {
    return awaitTask(Preferences::get(key));
}

// Signed out, no preferences, an empty session, no faults and an empty log.
inline void resetAll(AppHarness& app) {
    app.signOut();
    awaitTask(Preferences::clear());
    session() = Session{};
    appStore().setIsLoading(false);
    app.cloud().resetControl();
}

// Paths of the logged requests of one service ("database", "auth", ...).
inline QStringList loggedPaths(AppHarness& app, const QString& service, const QString& method = {}) {
    QStringList out;
    const QJsonArray log = app.cloud().requestLog();
    for (const QJsonValue& v : log) {
        const QJsonObject o = v.toObject();
        if (o.value("service").toString() == service && (method.isEmpty() || o.value("method").toString() == method))
            out << o.value("path").toString();
    }
    return out;
}

} // namespace authtest
