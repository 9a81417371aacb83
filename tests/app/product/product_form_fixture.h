#pragma once

// Shared set-up of the add and edit product form tests: the app against its
// cloud, a shown window with the overlay and a navigator over a blank first
// page, a signed-in owner, and the host's file picker handing back a small PNG.

#include "app_harness.h"
#include "shell/frame/navigator.h"
#include "test_window.h"

#include <QBuffer>
#include <QCborArray>
#include <QCborMap>
#include <QImage>
#include <QTest>
#include <tindrel/channels/channel_names.h>
#include <tindrel/channels/method_channel.h>

class ProductFormFixture {
protected:
    // For initTestCase. The picked file is `pickedName`, a 4×4 PNG of `colour`.
    void startForms(Qt::GlobalColor colour, const QString& pickedName) {
        QVERIFY2(m_app.start(), qPrintable(m_app.errorString()));
        m_nav = new tindrel::shell::Navigator([](const QString&, const QVariant&) { return new QWidget; }, &m_window);
        m_nav->setAnimated(false);
        m_nav->pushPage(new QWidget);
        showWithOverlay(m_window, {1300, 900}, m_nav);
        m_owner = m_app.signInNewOwner();
        QVERIFY2(m_owner.valid(), qPrintable(m_app.errorString()));

        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(colour);
        QBuffer buffer(&m_png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        const QByteArray png = m_png;
        using namespace tindrel::channels;
        MethodChannel(m_app.hostMessenger(), names::kFilePicker)
            .setMethodCallHandler([png, pickedName](const MethodCall&, ResultSink r) {
                r.success(QCborArray{QCborMap{{"name", pickedName}, {"path", "/tmp/" + pickedName}, {"bytes", png}}});
            });
    }

    // For cleanup: every page a test opened goes.
    void backToFirstPage() {
        while (m_nav->depth() > 1)
            m_nav->pop();
        m_nav->disposeRemovedPages();
    }

    // `path` under the owner's shop; the whole shop for an empty path.
    QUrl dbUrl(const QString& path) {
        return m_app.cloud().dbUrl(path.isEmpty() ? m_owner.uid : m_owner.uid + "/" + path, m_owner.idToken);
    }

    AppHarness m_app;
    QWidget m_window;
    tindrel::shell::Navigator* m_nav = nullptr;
    CloudFixture::Account m_owner;
    QByteArray m_png;
};
