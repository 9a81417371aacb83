#pragma once

// The twenty-six named routes of the application and the screen each one
// opens. A screen that is not built yet shows a placeholder with its name; the
// work that builds it puts its own factory in its row of routes.cpp.

#include <QString>
#include <QVariant>

namespace tindrel::shell {

// The first report "/reports" shows: the argument as text, "Ventes" without one.
QString reportsFirstTab(const QVariant& argument);

} // namespace tindrel::shell
