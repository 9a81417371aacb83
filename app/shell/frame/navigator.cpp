#include "shell/frame/navigator.h"

#include "shell/theme/page_transition.h"

#include <QStackedWidget>
#include <QVBoxLayout>

namespace tindrel::shell {

namespace {

const char* const kPageProperty = "tindrelNavPage";
const char* const kRouteProperty = "tindrelRouteName";

QPointer<Navigator>& rootSlot() {
    static QPointer<Navigator> slot;
    return slot;
}

} // namespace

Navigator::Navigator(RouteBuilder builder, QWidget* parent)
    : QWidget(parent)
    , m_builder(std::move(builder))
    , m_stack(new QStackedWidget(this)) {
    setObjectName(QStringLiteral("navigator"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_stack);
    rootSlot() = this;
}

Navigator::~Navigator() {
    disposeRemovedPages();
}

Navigator* Navigator::of(const QWidget* context) {
    for (const QWidget* w = context; w; w = w->parentWidget()) {
        if (auto* nav = qobject_cast<Navigator*>(const_cast<QWidget*>(w)))
            return nav;
    }
    return root();
}

Navigator* Navigator::root() {
    return rootSlot().data();
}

QString Navigator::routeNameOf(const QWidget* context) {
    for (const QWidget* w = context; w; w = w->parentWidget()) {
        if (w->property(kPageProperty).toBool())
            return w->property(kRouteProperty).toString();
    }
    return {};
}

QWidget* Navigator::build(const QString& route, const QVariant& argument) {
    QWidget* page = m_builder ? m_builder(route, argument) : nullptr;
    if (!page)
        page = new QWidget;
    page->setProperty(kRouteProperty, route);
    return page;
}

void Navigator::show(QWidget* page) {
    page->setProperty(kPageProperty, true);
    m_stack->addWidget(page);
    FadeSlidePageTransitionsBuilder::transition(m_stack, page,
                                                m_animated ? FadeSlidePageTransitionsBuilder::kDurationMs : 0);
    emit currentChanged(routeNameOf(page));
}

void Navigator::retire(QWidget* page) {
    if (!page)
        return;
    m_stack->removeWidget(page);
    page->hide();
    m_removed.removeIf([](const QPointer<QWidget>& p) { return p.isNull(); });
    m_removed.append(page);
    page->deleteLater();
}

void Navigator::pushPage(QWidget* page) {
    if (!page)
        return;
    if (!page->property(kRouteProperty).isValid())
        page->setProperty(kRouteProperty, QString());
    m_pages.append({page, page->property(kRouteProperty).toString()});
    show(page);
}

void Navigator::pushNamed(const QString& route, const QVariant& argument) {
    QWidget* page = build(route, argument);
    m_pages.append({page, route});
    show(page);
}

void Navigator::replaceCurrent(const QString& route, const QVariant& argument) {
    QWidget* page = build(route, argument);
    const QList<Entry> old = m_pages.isEmpty() ? QList<Entry>() : QList<Entry>{m_pages.takeLast()};
    m_pages.append({page, route});
    show(page);
    for (const Entry& e : old)
        retire(e.page);
}

void Navigator::replaceAll(const QString& route, const QVariant& argument) {
    QWidget* page = build(route, argument);
    const QList<Entry> old = m_pages;
    m_pages = {{page, route}};
    show(page);
    for (const Entry& e : old)
        retire(e.page);
}

bool Navigator::pop() {
    if (m_pages.size() <= 1)
        return false;
    const Entry top = m_pages.takeLast();
    QWidget* below = m_pages.last().page;
    if (below)
        m_stack->setCurrentWidget(below); // the page beneath comes back as it was
    retire(top.page);
    emit currentChanged(currentRouteName());
    return true;
}

QWidget* Navigator::currentPage() const {
    return m_pages.isEmpty() ? nullptr : m_pages.last().page.data();
}

QString Navigator::currentRouteName() const {
    return m_pages.isEmpty() ? QString() : m_pages.last().name;
}

QStringList Navigator::routeNames() const {
    QStringList names;
    for (const Entry& e : m_pages)
        names << e.name;
    return names;
}

QList<QWidget*> Navigator::pages() const {
    QList<QWidget*> list;
    for (const Entry& e : m_pages)
        list << e.page.data();
    return list;
}

void Navigator::disposeRemovedPages() {
    const QList<QPointer<QWidget>> removed = std::exchange(m_removed, {});
    for (const QPointer<QWidget>& p : removed)
        delete p.data();
}

void pushPage(QWidget* context, QWidget* page) {
    if (Navigator* nav = Navigator::of(context))
        nav->pushPage(page);
    else
        delete page; // nowhere to show it
}

} // namespace tindrel::shell
