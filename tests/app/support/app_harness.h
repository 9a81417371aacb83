#pragma once

#include "await_task.h"
#include "cloud_fixture.h"

#include <QMainWindow>
#include <QTemporaryDir>
#include <memory>
#include <tindrel/channels/pipe.h>

// The host side of the app for tests: the real platform services on a channel
// pipe, a settings file pointing at a private tindrel-cloud, and App's platform
// end attached. One per test program.
class AppHarness {
public:
    AppHarness();
    ~AppHarness();

    // Starts the cloud (extra tindrel-cloud arguments allowed) and initialises
    // App's cloud options and auth listener against it.
    bool start(const QStringList& cloudArgs = {});

    CloudFixture& cloud() { return m_cloud; }
    tindrel::channels::BinaryMessenger* hostMessenger() { return m_pipe.hostEnd(); }
    QString errorString() const { return m_error; }

    // Signs in through App's auth client; empty uid on failure.
    QString signIn(const QString& email, const QString& password);
    // Creates an account, signs it in and makes it the session's shop owner.
    // An invalid account, with errorString() set, on failure.
    CloudFixture::Account signInNewOwner();
    // Signs out, then signs `email` in through the sign-in screen's own steps,
    // which find its role; true when the session is then that sub-user's on `shopKey`.
    bool signInSubUser(const QString& email, const QString& password, const QString& shopKey);
    void signOut();
    // The cloud's request log as "METHOD path" with the path below the shop
    // `shopKey`, without ".json" and query.
    QStringList shopRequests(const QString& shopKey);

private:
    class Registry;
    CloudFixture m_cloud;
    QTemporaryDir m_dir;
    tindrel::channels::ChannelPipe m_pipe;
    QMainWindow m_window;
    std::unique_ptr<Registry> m_registry;
    QString m_error;
};
