#pragma once

#include "cloud_fixture.h"

#include <tindrel/channels/pipe.h>

#include <QMainWindow>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <QEventLoop>

#include <exception>
#include <memory>
#include <optional>

// Runs a task to its end on a nested event loop and hands back its result or
// rethrows its exception (QCoro::waitFor would wait forever on an exception).
template <typename T> T awaitTask(QCoro::Task<T> task)
{
    QEventLoop loop;
    bool done = false;
    std::exception_ptr failure;
    std::optional<T> result;
    auto runner = [&]() -> QCoro::Task<> {
        try {
            result.emplace(co_await task);
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    runner();
    if (!done)
        loop.exec();
    if (failure)
        std::rethrow_exception(failure);
    return std::move(*result);
}

inline void awaitTask(QCoro::Task<> task)
{
    QEventLoop loop;
    bool done = false;
    std::exception_ptr failure;
    auto runner = [&]() -> QCoro::Task<> {
        try {
            co_await task;
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    runner();
    if (!done)
        loop.exec();
    if (failure)
        std::rethrow_exception(failure);
}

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
    void signOut();

private:
    class Registry;
    CloudFixture m_cloud;
    QTemporaryDir m_dir;
    tindrel::channels::ChannelPipe m_pipe;
    QMainWindow m_window;
    std::unique_ptr<Registry> m_registry;
    QString m_error;
};
