#include "shell/frame/route_table.h"

#include "shell/frame/sign_in_gate.h"

namespace tindrel::shell {

namespace {

struct Routes {
    QList<RouteDef> table;
    AccountPages pages;
};

Routes& routes() {
    static Routes r;
    return r;
}

QWidget*& pageParentSlot() {
    static QWidget* parent = nullptr;
    return parent;
}

} // namespace

void setRoutes(QList<RouteDef> table, AccountPages pages) {
    routes().table = std::move(table);
    routes().pages = std::move(pages);
}

const QList<RouteDef>& routeTable() {
    return routes().table;
}

const RouteDef* findRoute(const QString& name) {
    for (const RouteDef& route : routeTable()) {
        if (route.name == name)
            return &route;
    }
    return nullptr;
}

QWidget* buildRoutePage(const QString& name, const QVariant& argument) {
    const RouteDef* route = findRoute(name);
    if (!route)
        return makeUnknownRoutePage();
    if (route->access == RouteAccess::Open)
        return route->screen(argument);
    const ScreenFactory factory = route->screen;
    return isConnected([factory, argument] { return factory(argument); });
}

QWidget* pageParent() {
    return pageParentSlot();
}

PageParentScope::PageParentScope(QWidget* parent)
    : m_outer(pageParentSlot()) {
    pageParentSlot() = parent;
}

PageParentScope::~PageParentScope() {
    pageParentSlot() = m_outer;
}

QWidget* profileSetUpPage(const PersonalInformationModel& profile) {
    const auto& make = routes().pages.profileSetUp;
    return make ? make(profile) : nullptr;
}

QWidget* excelImportPage() {
    const auto& make = routes().pages.excelImport;
    return make ? make() : nullptr;
}

} // namespace tindrel::shell
