#pragma once

// The twenty-five named routes of the application, in one table: one row per
// route with its access and the factory of its screen. A screen that is not
// built yet shows a placeholder with its name; the issue that builds it puts
// its own factory in its row of route_table.cpp.

#include <QList>
#include <QString>
#include <QVariant>
#include <functional>

class QWidget;

namespace tindrel {
struct PersonalInformationModel;
}

namespace tindrel::shell {

enum class RouteAccess { Open, Gated };

// Builds a route's screen from the route's argument (invalid when none).
using ScreenFactory = std::function<QWidget*(const QVariant& argument)>;

struct RouteDef {
    QString name; // case-sensitive
    RouteAccess access;
    ScreenFactory screen;
};

const QList<RouteDef>& routeTable();
const RouteDef* findRoute(const QString& name);

// The page of a route: the screen itself for an open route, the screen behind
// the sign-in gate for a gated one, the unknown-route page for any other name.
QWidget* buildRoutePage(const QString& name, const QVariant& argument = {});

// The first report "/reports" shows: the argument as text, "Ventes" without one.
QString reportsFirstTab(const QVariant& argument);

// Secondary pages pushed over the current screen by the top bar's account menu.
QWidget* profileSetUpPage(const PersonalInformationModel& profile);
QWidget* excelImportPage();

} // namespace tindrel::shell
