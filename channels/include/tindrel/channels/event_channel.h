#pragma once

#include "codec.h"
#include "messenger.h"
#include "method_channel.h"

#include <functional>
#include <memory>
#include <optional>

namespace tindrel::channels {

// Sends the events of one stream to its listener.
class EventSink {
public:
    EventSink(BinaryMessenger* messenger, QString channel)
        : m_messenger(messenger)
        , m_channel(std::move(channel)) {}

    void success(const QCborValue& event) const { m_messenger->send(m_channel, codec::encodeSuccess(event), {}); }
    void error(const QString& code, const QString& message, const QCborValue& details = {}) const {
        m_messenger->send(m_channel, codec::encodeError(code, message, details), {});
    }
    void endOfStream() const { m_messenger->send(m_channel, codec::encodeEndOfStream(), {}); }

private:
    BinaryMessenger* m_messenger;
    QString m_channel;
};

struct StreamHandler {
    // Called when a listener subscribes; answers an error to refuse the subscription.
    std::function<std::optional<MethodResult>(const QCborValue& arguments, std::shared_ptr<EventSink> sink)> onListen;
    std::function<void(const QCborValue& arguments)> onCancel;
};

using EventCallback = std::function<void(const QCborValue& event)>;
using EventErrorCallback = std::function<void(const QString& code, const QString& message)>;
using DoneCallback = std::function<void()>;

// Named channel carrying a stream of events (reachability, auth state...).
// The producing side installs a StreamHandler; the listening side calls listen()
// and then receives events until it cancels or the producer ends the stream.
class EventChannel {
public:
    EventChannel(BinaryMessenger* messenger, QString name)
        : m_messenger(messenger)
        , m_name(std::move(name)) {}

    const QString& name() const { return m_name; }

    void setStreamHandler(StreamHandler handler) const {
        MethodChannel control(m_messenger, m_name);
        if (!handler.onListen) {
            control.setMethodCallHandler({});
            return;
        }
        BinaryMessenger* messenger = m_messenger;
        const QString channel = m_name;
        control.setMethodCallHandler([messenger, channel, handler](const MethodCall& call, ResultSink result) {
            if (call.method == QLatin1String("listen")) {
                auto sink = std::make_shared<EventSink>(messenger, channel);
                const auto refusal = handler.onListen(call.arguments, sink);
                if (refusal && !refusal->ok())
                    result.answer(*refusal);
                else
                    result.success();
            } else if (call.method == QLatin1String("cancel")) {
                if (handler.onCancel)
                    handler.onCancel(call.arguments);
                result.success();
            } else {
                result.notImplemented(call.method);
            }
        });
    }

    // Subscribes. `onError` also receives a refused or unanswered subscription.
    void listen(const QCborValue& arguments, EventCallback onEvent, EventErrorCallback onError = {},
                DoneCallback onDone = {}) const {
        m_messenger->setMessageHandler(m_name,
                                       [onEvent, onError, onDone, channel = m_name](const Message& m, Reply reply) {
                                           const MethodResult r = codec::decodeResult(m, channel);
                                           switch (r.kind) {
                                           case MethodResult::Kind::Success:
                                               if (onEvent)
                                                   onEvent(r.value);
                                               break;
                                           case MethodResult::Kind::Error:
                                               if (onError)
                                                   onError(r.code, r.message);
                                               break;
                                           case MethodResult::Kind::EndOfStream:
                                               if (onDone)
                                                   onDone();
                                               break;
                                           }
                                           if (reply)
                                               reply(codec::encodeSuccess({}));
                                       });
        MethodChannel(m_messenger, m_name)
            .invokeMethod(QStringLiteral("listen"), arguments, [onError](const MethodResult& r) {
                if (!r.ok() && onError)
                    onError(r.code, r.message);
            });
    }

    void cancel(const QCborValue& arguments = {}) const {
        m_messenger->setMessageHandler(m_name, {});
        MethodChannel(m_messenger, m_name).invokeMethod(QStringLiteral("cancel"), arguments, {});
    }

private:
    BinaryMessenger* m_messenger;
    QString m_name;
};

} // namespace tindrel::channels
