#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

namespace tindrel::channels {

// One encoded message. An empty reply means "nobody listens on that channel".
using Message = QByteArray;
using Reply = std::function<void(const Message& reply)>;
using MessageHandler = std::function<void(const Message& message, Reply reply)>;

// One end of the link between host and App. Each side talks through its own end:
// a message sent on one end reaches the handler the other end installed for that
// channel name. Delivery and replies are always asynchronous and happen on the
// UI thread's event loop, so a caller never re-enters itself.
class BinaryMessenger {
public:
    virtual ~BinaryMessenger() = default;

    // Sends on `channel`; `reply` (may be empty) is called exactly once, with an
    // empty message when no handler is installed on the other end.
    virtual void send(const QString& channel, const Message& message, Reply reply) = 0;

    // Installs the handler for messages arriving on `channel`; an empty handler removes it.
    virtual void setMessageHandler(const QString& channel, MessageHandler handler) = 0;
};

} // namespace tindrel::channels
