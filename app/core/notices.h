#pragma once

#include <QString>
#include <functional>

namespace tindrel {

// Short notices raised below the interface layer (an account-server refusal,
// for example). The shell installs the handler that shows them as toasts.
enum class NoticeKind { Success, Error, Info };

using NoticeHandler = std::function<void(NoticeKind kind, const QString& text)>;

void setNoticeHandler(NoticeHandler handler);
void notify(NoticeKind kind, const QString& text);

} // namespace tindrel
