#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

namespace tindrel {

// An http(s) address with a host: the only kind of link the app opens.
bool isWebAddress(const QString& text);

// Opens a messaging link (or, without one, the support contact) in the
// browser. Only web addresses are opened; a refusal throws PlatformError.
QCoro::Task<> launchWaInBrowser(QString link = QString());

} // namespace tindrel
