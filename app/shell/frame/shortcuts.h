#pragma once

// NavigationShortcuts: Ctrl or Cmd with a digit of the main row opens the
// entry of navEntries() bound to that digit, while a user is signed in
// (userKey not empty). Only exactly one of the two modifiers matches: with
// Shift, Alt or both held, or with a keypad digit, nothing happens. Unlike a
// tile, a shortcut reopens the screen that is showing as a fresh page.

#include <QObject>
#include <QPointer>

class QKeyEvent;
class QWidget;

namespace tindrel::shell {

class Navigator;

class NavigationShortcuts : public QObject {
    Q_OBJECT
public:
    // Listens to key presses inside `scope` (the root view) for `navigator`.
    NavigationShortcuts(QWidget* scope, Navigator* navigator, QObject* parent = nullptr);
    ~NavigationShortcuts() override;

    // The digit a key press stands for, or 0 when it is no binding.
    static int boundDigit(const QKeyEvent* event);
    // Runs the binding of `digit`; false when nothing was bound or done.
    bool go(int digit);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_scope;
    QPointer<Navigator> m_navigator;
};

} // namespace tindrel::shell
