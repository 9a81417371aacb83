#include "shell/frame/shortcuts.h"

#include "core/session.h"
#include "shell/frame/nav_table.h"
#include "shell/frame/navigator.h"
#include "shell/overlay/app_overlay.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace tindrel::shell {

NavigationShortcuts::NavigationShortcuts(QWidget* scope, Navigator* navigator, QObject* parent)
    : QObject(parent)
    , m_scope(scope)
    , m_navigator(navigator) {
    // Seen before any control of the pages, so a focused field cannot swallow them.
    qApp->installEventFilter(this);
}

NavigationShortcuts::~NavigationShortcuts() {
    if (qApp)
        qApp->removeEventFilter(this);
}

int NavigationShortcuts::boundDigit(const QKeyEvent* event) {
    const int key = event->key();
    if (key < Qt::Key_1 || key > Qt::Key_9)
        return 0;
    // Exactly one modifier; the keypad flag makes a keypad digit miss too.
    const Qt::KeyboardModifiers mods = event->modifiers();
    if (mods != Qt::ControlModifier && mods != Qt::MetaModifier)
        return 0;
    return key - Qt::Key_0;
}

bool NavigationShortcuts::go(int digit) {
    if (!m_navigator || session().userKey.isEmpty())
        return false;
    for (const NavEntry& entry : navEntries()) {
        if (entry.shortcut != digit)
            continue;
        if (!checkPermission(entry.title)) {
            AppOverlay::showError(kAccessRefusedText);
            return true;
        }
        setSelectedNavTitle(entry.title);
        m_navigator->replaceAll(entry.route);
        return true;
    }
    return false;
}

bool NavigationShortcuts::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || !m_scope || (widget != m_scope && !m_scope->isAncestorOf(widget)))
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const int digit = boundDigit(key);
    if (!digit)
        return false;
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept(); // ask for the key press itself
        return false;
    }
    if (key->isAutoRepeat())
        return true;
    return go(digit);
}

} // namespace tindrel::shell
