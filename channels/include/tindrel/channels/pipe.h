#pragma once

#include "messenger.h"

#include <QHash>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <memory>

namespace tindrel::channels {

// The in-process link between host and App: two messenger ends. Whatever one end
// sends is delivered, on the next turn of the event loop, to the handler that the
// other end installed. Messages queued when the pipe goes away are dropped.
class ChannelPipe {
public:
    ChannelPipe()
        : m_a(this, &m_b)
        , m_b(this, &m_a) {}
    ChannelPipe(const ChannelPipe&) = delete;
    ChannelPipe& operator=(const ChannelPipe&) = delete;

    BinaryMessenger* hostEnd() { return &m_a; }
    BinaryMessenger* appEnd() { return &m_b; }

private:
    class End final : public BinaryMessenger {
    public:
        End(ChannelPipe* pipe, End* peer)
            : m_pipe(pipe)
            , m_peer(peer) {}

        void send(const QString& channel, const Message& message, Reply reply) override {
            End* peer = m_peer;
            QObject* ctx = &m_pipe->m_context;
            QMetaObject::invokeMethod(
                ctx,
                [peer, ctx, channel, message, reply = std::move(reply)]() mutable {
                    // The answer travels back through the queue as well.
                    QPointer<QObject> guard(ctx);
                    Reply queuedReply = [guard, reply](const Message& answer) {
                        if (!reply || !guard)
                            return;
                        QMetaObject::invokeMethod(
                            guard.data(), [reply, answer] { reply(answer); }, Qt::QueuedConnection);
                    };
                    const auto it = peer->m_handlers.constFind(channel);
                    if (it == peer->m_handlers.constEnd() || !*it) {
                        queuedReply(Message());
                        return;
                    }
                    const MessageHandler handler = *it; // a handler may replace itself while running
                    handler(message, std::move(queuedReply));
                },
                Qt::QueuedConnection);
        }

        void setMessageHandler(const QString& channel, MessageHandler handler) override {
            if (handler)
                m_handlers.insert(channel, std::move(handler));
            else
                m_handlers.remove(channel);
        }

    private:
        friend class ChannelPipe;
        ChannelPipe* m_pipe;
        End* m_peer;
        QHash<QString, MessageHandler> m_handlers;
    };

    QObject m_context;
    End m_a;
    End m_b;
};

} // namespace tindrel::channels
