#pragma once

// The named routes the navigator opens: one row per route with its access and
// the factory of its screen. The shell only looks routes up; the table itself,
// which names the screens, lives with them (screens/routes.cpp) and is put here
// when App loads, so the shell never includes a screen.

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

// Secondary pages pushed over the current screen by the top bar's account menu.
struct AccountPages {
    std::function<QWidget*(const PersonalInformationModel& profile)> profileSetUp;
    std::function<QWidget*()> excelImport;
};

// Replaces the table and the account pages (the screens call it once, at load).
void setRoutes(QList<RouteDef> table, AccountPages pages);

const QList<RouteDef>& routeTable();
const RouteDef* findRoute(const QString& name);

// The page of a route: the screen itself for an open route, the screen behind
// the sign-in gate for a gated one, the unknown-route page for any other name.
QWidget* buildRoutePage(const QString& name, const QVariant& argument = {});

// While a navigator builds a route's page, the widget it will show the page in;
// null at any other time. A screen made straight inside it is not styled a second
// time when it is shown: under the application's style sheet, a widget given a new
// parent has its whole tree polished again.
QWidget* pageParent();

// Sets pageParent() for as long as it lives (a navigator, around its builder).
class PageParentScope {
public:
    explicit PageParentScope(QWidget* parent);
    ~PageParentScope();
    PageParentScope(const PageParentScope&) = delete;
    PageParentScope& operator=(const PageParentScope&) = delete;

private:
    QWidget* m_outer;
};

// The account pages; null when none was given.
QWidget* profileSetUpPage(const PersonalInformationModel& profile);
QWidget* excelImportPage();

} // namespace tindrel::shell
