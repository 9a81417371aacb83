#include "platform.h"

namespace tindrel {

namespace {
channels::BinaryMessenger* g_messenger = nullptr;
}

void Platform::setMessenger(channels::BinaryMessenger* messenger) {
    g_messenger = messenger;
}
channels::BinaryMessenger* Platform::messenger() {
    return g_messenger;
}

void PlatformCall::await_suspend(std::coroutine_handle<> handle) {
    channels::BinaryMessenger* messenger = Platform::messenger();
    if (!messenger) {
        m_result =
            channels::MethodResult::error(channels::kErrorUnavailable, QStringLiteral("No platform is attached"));
        handle.resume();
        return;
    }
    channels::MethodChannel(messenger, m_channel)
        .invokeMethod(m_method, m_arguments, [this, handle](const channels::MethodResult& r) {
            m_result = r;
            handle.resume();
        });
}

QCborValue valueOrThrow(const channels::MethodResult& result) {
    if (!result.ok())
        throw PlatformError(result.code, result.message);
    return result.value;
}

} // namespace tindrel
