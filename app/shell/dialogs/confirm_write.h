#pragma once

// The confirm button of a destructive confirmation (cancel, delete): the
// write runs as a save (one press, busy state, French failure text, success
// notice), then the dialog closes, and `done` tells the opener whether the
// write was applied.

#include "shell/dialogs/app_dialog.h"
#include "shell/kit/save_run.h"

#include <QString>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

namespace tindrel::shell {

using ConfirmedWrite = std::function<QCoro::Task<SaveOutcome>()>;

ConfirmAction confirmedWrite(ConfirmedWrite write, QString successText, std::shared_ptr<bool> done);

} // namespace tindrel::shell
