#pragma once

// The application's one navigator: a stack of pages in the root view. A page is
// either a named route (built by the route table from its name and argument)
// or a widget pushed as it is (pushPage). Only the top page shows; pages
// removed from the stack are hidden at once and freed on the event loop, so a
// tile or button may navigate from inside its own event handler.
//
//   Navigator::of(this)->replaceAll("/dashBoard");      // the new screen is the only page
//   Navigator::of(this)->pushNamed("/reports", "Achats");
//   pushPage(this, new ProfileSetUp(profile));          // over the current page; pop() returns

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <functional>

class QStackedWidget;

namespace tindrel::shell {

class Navigator : public QWidget {
    Q_OBJECT
public:
    // Builds the page of a named route; never null (an unknown name gives the
    // unknown-route page).
    using RouteBuilder = std::function<QWidget*(const QString& name, const QVariant& argument)>;

    explicit Navigator(RouteBuilder builder, QWidget* parent = nullptr);
    ~Navigator() override;

    // The navigator that holds `context` (a page or anything inside one); the
    // application's navigator when `context` is outside every navigator or null.
    static Navigator* of(const QWidget* context);
    // The application's navigator (the last one created that still exists).
    static Navigator* root();
    // The name of the route whose page holds `context`; empty for a page pushed
    // with pushPage or a widget outside every page.
    static QString routeNameOf(const QWidget* context);

    void pushPage(QWidget* page);
    void pushNamed(const QString& route, const QVariant& argument = {});
    // Replaces the top page by the route (the page below stays).
    void replaceCurrent(const QString& route, const QVariant& argument = {});
    // Pushes the route and removes every page below it.
    void replaceAll(const QString& route, const QVariant& argument = {});
    // Removes the top page; false (and nothing happens) when it is the only one.
    bool pop();

    // The page on top of the stack as the navigator holds it: for a gated route
    // that is the sign-in gate around the screen. A screen asks isOnTop instead.
    QWidget* currentPage() const;
    // True when the page on top is `page` or holds it: a screen opened through a
    // gated route sits inside the gate, a screen in a frame inside the frame.
    bool isOnTop(const QWidget* page) const;
    // The position in pages() of the page that is `context` or holds it; -1 when
    // no page of this navigator does.
    int indexOfPage(const QWidget* context) const;
    // The page right under the one holding `context`; null when there is none.
    QWidget* pageBelow(const QWidget* context) const;
    // Removes the top page when it holds `page` (isOnTop); false otherwise, and
    // when it is the only page. A close button or a finished save calls it, so a
    // page already covered or closed is never popped a second time.
    bool popIfOnTop(const QWidget* page);
    QString currentRouteName() const;
    int depth() const { return int(m_pages.size()); }
    // Route names from the bottom of the stack to the top ("" for unnamed pages).
    QStringList routeNames() const;
    QList<QWidget*> pages() const;

    // Frees the pages already removed from the stack now instead of on the
    // event loop. Never call it from inside one of those pages.
    void disposeRemovedPages();

    // Page transitions on or off (tests and screenshots switch them off).
    void setAnimated(bool animated) { m_animated = animated; }

signals:
    void currentChanged(const QString& routeName);

private:
    struct Entry {
        QPointer<QWidget> page;
        QString name;
    };
    QWidget* build(const QString& route, const QVariant& argument);
    void show(QWidget* page);
    void retire(QWidget* page);
    void settleFocus();

    RouteBuilder m_builder;
    QStackedWidget* m_stack;
    QList<Entry> m_pages;
    QList<QPointer<QWidget>> m_removed;
    bool m_animated = true;
};

// Pushes a page showing `page` over the current one with the page transition
// and returns at once; the page closes with Navigator::of(page)->pop().
void pushPage(QWidget* context, QWidget* page);

// Escape pressed inside `page` and left by its fields runs `close` (the page's
// own cancel) while `page` is the top page of its navigator. Elsewhere, in a
// dialog for one, the key goes on to whatever holds the page.
void closeOnEscape(QWidget* page, std::function<void()> close);

} // namespace tindrel::shell
