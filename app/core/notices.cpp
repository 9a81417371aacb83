#include "notices.h"

namespace tindrel {

namespace {
NoticeHandler& handler() {
    static NoticeHandler h;
    return h;
}
} // namespace

void setNoticeHandler(NoticeHandler h) {
    handler() = std::move(h);
}

void notify(NoticeKind kind, const QString& text) {
    if (handler())
        handler()(kind, text);
}

} // namespace tindrel
