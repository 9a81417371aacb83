#include "shell/frame/navigator.h"

#include "shell/frame/route_table.h"
#include "shell/theme/page_transition.h"

#include <QApplication>
#include <QKeyEvent>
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
    const PageParentScope building(m_stack);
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
    settleFocus();
}

void Navigator::pushNamed(const QString& route, const QVariant& argument) {
    QWidget* page = build(route, argument);
    m_pages.append({page, route});
    show(page);
    settleFocus();
}

void Navigator::replaceCurrent(const QString& route, const QVariant& argument) {
    QWidget* page = build(route, argument);
    const QList<Entry> old = m_pages.isEmpty() ? QList<Entry>() : QList<Entry>{m_pages.takeLast()};
    m_pages.append({page, route});
    show(page);
    for (const Entry& e : old)
        retire(e.page);
    settleFocus();
}

void Navigator::replaceAll(const QString& route, const QVariant& argument) {
    QWidget* page = build(route, argument);
    const QList<Entry> old = m_pages;
    m_pages = {{page, route}};
    show(page);
    for (const Entry& e : old)
        retire(e.page);
    settleFocus();
}

bool Navigator::pop() {
    if (m_pages.size() <= 1)
        return false;
    const Entry top = m_pages.takeLast();
    QWidget* below = m_pages.last().page;
    if (below)
        m_stack->setCurrentWidget(below); // the page beneath comes back as it was
    retire(top.page);
    settleFocus();
    emit currentChanged(currentRouteName());
    return true;
}

void Navigator::settleFocus() {
    // The keys go to the page on top: when the focus was left on a page that is
    // gone or covered, or on the frame around the pages, it moves into the top
    // page, as it would had the page been clicked. A dialog or another window
    // keeps its focus.
    QWidget* page = currentPage();
    if (!page || !page->isVisible())
        return;
    QWidget* focus = QApplication::focusWidget();
    if (focus && (focus == page || page->isAncestorOf(focus)) && focus->isVisible())
        return;
    const bool focusAround =
        focus == nullptr || !focus->isVisible() || focus == this || focus->isAncestorOf(this) || isAncestorOf(focus);
    if (!focusAround)
        return;
    // The page's own choice (a field it focused, or had before it was covered), else the page.
    QWidget* target = page->focusWidget();
    if (!target || !target->isVisible() || !target->isEnabled())
        target = page;
    target->setFocus(Qt::OtherFocusReason);
}

QWidget* Navigator::currentPage() const {
    return m_pages.isEmpty() ? nullptr : m_pages.last().page.data();
}

bool Navigator::isOnTop(const QWidget* page) const {
    return page && !m_pages.isEmpty() && indexOfPage(page) == m_pages.size() - 1;
}

int Navigator::indexOfPage(const QWidget* context) const {
    // Upwards from `context`: the first widget that is a page of the stack.
    for (const QWidget* w = context; w && w != this; w = w->parentWidget()) {
        for (qsizetype i = m_pages.size() - 1; i >= 0; --i) {
            if (m_pages.at(i).page == w)
                return int(i);
        }
    }
    return -1;
}

QWidget* Navigator::pageBelow(const QWidget* context) const {
    const int at = indexOfPage(context);
    return at > 0 ? m_pages.at(at - 1).page.data() : nullptr;
}

bool Navigator::popIfOnTop(const QWidget* page) {
    return isOnTop(page) && pop();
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

namespace {

class EscapeCloser : public QObject {
public:
    EscapeCloser(QWidget* page, std::function<void()> close)
        : QObject(page)
        , m_page(page)
        , m_close(std::move(close)) {
        page->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_page || event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier)
            return false;
        Navigator* nav = Navigator::of(m_page);
        if (!nav || !nav->isOnTop(m_page))
            return false;
        if (!key->isAutoRepeat() && m_close)
            m_close();
        return true;
    }

private:
    QWidget* m_page;
    std::function<void()> m_close;
};

} // namespace

void closeOnEscape(QWidget* page, std::function<void()> close) {
    if (page)
        new EscapeCloser(page, std::move(close));
}

void pushPage(QWidget* context, QWidget* page) {
    if (Navigator* nav = Navigator::of(context))
        nav->pushPage(page);
    else
        delete page; // nowhere to show it
}

} // namespace tindrel::shell
