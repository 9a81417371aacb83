#pragma once

#include <QString>
#include <functional>
#include <qcoro/qcorotask.h>

namespace tindrel {

// The text every save and refresh shows when the internet cannot be reached.
inline const QString kOfflineText = QStringLiteral("Vérifiez votre connexion internet.");

// Whether the internet is reachable: the platform's probe is asked twice, the
// second answer counts. A failing probe counts as offline.
QCoro::Task<bool> checkInternet();

} // namespace tindrel
