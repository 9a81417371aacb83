/*
 * Turns the byte messages of a BinaryMessenger into method calls with a MethodResult for each
 * answer. invokeMethod encodes a call and later decodes the reply for its callback; on the other
 * end, setMethodCallHandler decodes the message and hands the handler a ResultSink, whose answer
 * is encoded and travels back as that reply. Nothing here blocks: results arrive through
 * callbacks, when the messenger runs them.
 */
#pragma once

#include "codec.h"
#include "messenger.h"

#include <functional>
#include <memory>

namespace tindrel::channels {

// Answers one call. Exactly one answer reaches the caller: later answers are
// ignored, and a sink dropped without answering answers "no-reply", so a
// forgotten branch in a handler never leaves the caller waiting.
class ResultSink {
public:
    explicit ResultSink(Reply reply)
        : m_state(std::make_shared<State>(std::move(reply))) {}

    void success(const QCborValue& value = {}) const { m_state->answer(codec::encodeSuccess(value)); }
    void error(const QString& code, const QString& message, const QCborValue& details = {}) const {
        m_state->answer(codec::encodeError(code, message, details));
    }
    void notImplemented(const QString& method) const {
        error(kErrorNotImplemented, QStringLiteral("Method %1 is not implemented").arg(method));
    }
    void answer(const MethodResult& r) const { m_state->answer(codec::encodeResult(r)); }
    bool answered() const { return m_state->done; }

private:
    struct State {
        explicit State(Reply r)
            : reply(std::move(r)) {}
        ~State() {
            if (!done && reply)
                reply(codec::encodeError(kErrorNoReply, QStringLiteral("The service did not answer")));
        }
        void answer(const Message& m) {
            if (done)
                return;
            // Set before the call below, so an answer made from inside reply finds done already
            // true and is ignored.
            done = true;
            if (reply)
                reply(m);
        }
        Reply reply;
        bool done = false;
    };
    // Shared by the copies of a sink: an answer through one copy settles them together, and the
    // no-reply answer goes out only when the last copy is gone.
    std::shared_ptr<State> m_state;
};

using MethodCallHandler = std::function<void(const MethodCall& call, ResultSink result)>;
using ResultCallback = std::function<void(const MethodResult& result)>;

// Named channel carrying method calls. Either side may call, either side may answer.
class MethodChannel {
public:
    MethodChannel(BinaryMessenger* messenger, QString name)
        : m_messenger(messenger)
        , m_name(std::move(name)) {}

    const QString& name() const { return m_name; }
    BinaryMessenger* messenger() const { return m_messenger; }

    void invokeMethod(const QString& method, const QCborValue& arguments, ResultCallback callback) const {
        const QString channel = m_name;
        m_messenger->send(channel, codec::encodeCall(method, arguments),
                          [channel, callback = std::move(callback)](const Message& reply) {
                              if (callback)
                                  callback(codec::decodeResult(reply, channel));
                          });
    }

    void setMethodCallHandler(MethodCallHandler handler) const {
        // Wrapping an empty handler would give the messenger a non-empty lambda to install;
        // passing {} removes the entry, so callers get the empty reply.
        if (!handler) {
            m_messenger->setMessageHandler(m_name, {});
            return;
        }
        // The lambda owns a copy of the name and does not hold this, so the handler keeps working
        // after the MethodChannel object is gone.
        const QString channel = m_name;
        m_messenger->setMessageHandler(
            m_name, [channel, handler = std::move(handler)](const Message& message, Reply reply) {
                const auto call = codec::decodeCall(message);
                if (!call) {
                    reply(codec::encodeError(kErrorBadMessage,
                                             QStringLiteral("Unreadable call on channel %1").arg(channel)));
                    return;
                }
                handler(*call, ResultSink(std::move(reply)));
            });
    }

private:
    // Borrowed, so it has to outlive the calls made through this channel.
    BinaryMessenger* m_messenger;
    QString m_name;
};

} // namespace tindrel::channels
