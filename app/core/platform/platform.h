#pragma once

#include <QCborValue>
#include <QString>
#include <coroutine>
#include <stdexcept>
#include <tindrel/channels/method_channel.h>

namespace tindrel {

// A platform service answered with an error (or did not answer at all).
class PlatformError : public std::runtime_error {
public:
    PlatformError(QString code, QString message)
        : std::runtime_error(message.toStdString())
        , m_code(std::move(code))
        , m_message(std::move(message)) {}
    const QString& code() const { return m_code; }
    const QString& message() const { return m_message; }

private:
    QString m_code;
    QString m_message;
};

// App's end of the channels, installed once by the entry point (or a test).
class Platform {
public:
    static void setMessenger(channels::BinaryMessenger* messenger);
    static channels::BinaryMessenger* messenger();
};

// co_await-able method call on a platform channel. Answers arrive on the UI
// thread's event loop, never inside the call, so resuming there is safe.
class PlatformCall {
public:
    PlatformCall(QString channel, QString method, QCborValue arguments = {})
        : m_channel(std::move(channel))
        , m_method(std::move(method))
        , m_arguments(std::move(arguments)) {}

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle);
    channels::MethodResult await_resume() { return std::move(m_result); }

private:
    QString m_channel;
    QString m_method;
    QCborValue m_arguments;
    channels::MethodResult m_result;
};

// Throws PlatformError when the service answers an error.
QCborValue valueOrThrow(const channels::MethodResult& result);

} // namespace tindrel
