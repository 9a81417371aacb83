#pragma once

// MyApp: the root view. It installs the French locale, the theme, the overlay
// on its window, the core notices as toasts, the update dialog, the keyboard
// shortcuts and the navigator with the route table, and opens "/".

#include <QWidget>

class QApplication;

namespace tindrel::shell {

class Navigator;
class NavigationShortcuts;

class MyApp : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("Tindrel");
    static inline const QString kInitialRoute = QStringLiteral("/");

    explicit MyApp(QWidget* parent = nullptr);
    ~MyApp() override;

    Navigator* navigator() const { return m_navigator; }
    NavigationShortcuts* shortcuts() const { return m_shortcuts; }

    // Locale, theme and the hooks of the core; once per run, also for tests.
    static void installAppWide();

protected:
    void showEvent(QShowEvent* event) override;

private:
    Navigator* m_navigator;
    NavigationShortcuts* m_shortcuts;
    bool m_focused = false;
};

} // namespace tindrel::shell
