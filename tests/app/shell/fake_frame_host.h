#pragma once

// Stand-ins for the host services the application frame talks to: the cloud
// auth service with its state stream, the preferences store and the
// reachability probe. One per test program: the auth client listens once.

#include "core/auth/cloud_auth.h"
#include "core/platform/platform.h"
#include "core/session.h"

#include <QCborMap>
#include <QStringList>
#include <QTest>
#include <memory>
#include <tindrel/channels/channel_names.h>
#include <tindrel/channels/event_channel.h>
#include <tindrel/channels/method_channel.h>
#include <tindrel/channels/pipe.h>

struct FakeFrameHost {
    tindrel::channels::ChannelPipe pipe;
    QCborMap prefs;
    QStringList calls;
    QCborValue user; // the signed-in user as the stream reports it (null: nobody)
    std::shared_ptr<tindrel::channels::EventSink> stateSink;
    bool signOutFails = false;
    QString reachability = QStringLiteral("wifi");

    FakeFrameHost() {
        using namespace tindrel::channels;
        MethodChannel(pipe.hostEnd(), names::kCloudAuth)
            .setMethodCallHandler([this](const MethodCall& c, ResultSink r) {
                calls << c.method;
                if (c.method == QLatin1String("signInWithEmailAndPassword")) {
                    const QString email = c.arg("email").toString();
                    user = QCborMap{{QStringLiteral("uid"), QStringLiteral("uid-") + email.section('@', 0, 0)},
                                    {QStringLiteral("email"), email}};
                    r.success(QCborMap{{QStringLiteral("uid"), user.toMap().value(QStringLiteral("uid"))},
                                       {QStringLiteral("email"), email},
                                       {QStringLiteral("isNewUser"), false}});
                    push();
                } else if (c.method == QLatin1String("signOut")) {
                    if (signOutFails) {
                        r.error(QStringLiteral("network-request-failed"), QStringLiteral("offline"));
                        return;
                    }
                    user = QCborValue(QCborValue::Null);
                    r.success();
                    push();
                } else {
                    r.error(QStringLiteral("no-user"), QStringLiteral("nobody"));
                }
            });
        EventChannel(pipe.hostEnd(), names::kCloudAuthState)
            .setStreamHandler(
                {[this](const QCborValue&, std::shared_ptr<EventSink> sink) -> std::optional<MethodResult> {
                     stateSink = sink;
                     push();
                     return std::nullopt;
                 },
                 {}});
        MethodChannel(pipe.hostEnd(), names::kPreferences)
            .setMethodCallHandler([this](const MethodCall& c, ResultSink r) {
                calls << QStringLiteral("prefs.") + c.method;
                const QString key = c.arg("key").toString();
                if (c.method == QLatin1String("set"))
                    prefs.insert(key, c.arg("value"));
                else if (c.method == QLatin1String("remove"))
                    prefs.remove(key);
                else if (c.method == QLatin1String("clear"))
                    prefs = QCborMap();
                if (c.method == QLatin1String("getAll"))
                    r.success(prefs);
                else if (c.method == QLatin1String("get"))
                    r.success(prefs.value(key));
                else
                    r.success();
            });
        MethodChannel(pipe.hostEnd(), names::kConnectivity)
            .setMethodCallHandler([this](const MethodCall&, ResultSink r) { r.success(reachability); });
        tindrel::Platform::setMessenger(pipe.appEnd());
        tindrel::CloudAuth::instance().startListening();
    }
    ~FakeFrameHost() { tindrel::Platform::setMessenger(nullptr); }

    void push() {
        if (stateSink)
            stateSink->success(user);
    }

    // Signs in through the app's client, as the sign-in screen does, and fills
    // the session as an owner (or as a sub-user with `role`).
    bool signIn(const QString& email) {
        bool done = false;
        auto run = [&]() -> QCoro::Task<> {
            try {
                co_await tindrel::CloudAuth::instance().signInWithEmailAndPassword(email, QStringLiteral("secret123"));
            } catch (...) {
            }
            done = true;
        };
        run();
        if (!QTest::qWaitFor([&] { return done; }, 5000))
            return false;
        tindrel::session().userKey = tindrel::CloudAuth::instance().currentUser()->uid;
        return QTest::qWaitFor([&] { return tindrel::CloudAuth::instance().currentUser().has_value(); }, 5000);
    }

    // Signs out of the fake service directly (not through the app's sign-out).
    bool dropUser() {
        user = QCborValue(QCborValue::Null);
        push();
        return QTest::qWaitFor([] { return !tindrel::CloudAuth::instance().currentUser().has_value(); }, 5000);
    }

    // After each test: whoever is signed in goes, then the session is emptied.
    bool endSession() {
        if (tindrel::CloudAuth::instance().currentUser() && !dropUser())
            return false;
        tindrel::session() = tindrel::Session();
        return true;
    }
};
