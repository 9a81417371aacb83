#include "shell/frame/my_app.h"

#include "core/notices.h"
#include "core/store_binding.h"
#include "shell/frame/navigator.h"
#include "shell/frame/route_table.h"
#include "shell/frame/shortcuts.h"
#include "shell/frame/update_dialog.h"
#include "shell/overlay/app_overlay.h"
#include "shell/theme/app_theme.h"

#include <QApplication>
#include <QLocale>
#include <QVBoxLayout>

namespace tindrel::shell {

void MyApp::installAppWide() {
    static bool done = false;
    if (done)
        return;
    done = true;
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        AppTheme::light().apply(*app);
    setNoticeHandler([](NoticeKind kind, const QString& text) {
        switch (kind) {
        case NoticeKind::Success:
            AppOverlay::showSuccess(text);
            break;
        case NoticeKind::Error:
            AppOverlay::showError(text);
            break;
        case NoticeKind::Info:
            AppOverlay::showInfo(text);
            break;
        }
    });
    installUpdateDialog();
}

MyApp::MyApp(QWidget* parent)
    : QWidget(parent) {
    // The start-up test looks for the root page by this name.
    setObjectName(QStringLiteral("rootPage"));
    installAppWide();
    StoreBinding::dependencies();
    setFocusPolicy(Qt::StrongFocus); // the focus holder of the shortcut layer
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_navigator = new Navigator(
        [](const QString& name, const QVariant& argument) { return buildRoutePage(name, argument); }, this);
    layout->addWidget(m_navigator);
    m_shortcuts = new NavigationShortcuts(this, m_navigator, this);
    m_navigator->setAnimated(false); // the first page needs no entrance
    m_navigator->pushNamed(kInitialRoute);
    m_navigator->setAnimated(true);
    if (window() && window() != this)
        AppOverlay::install(window());
}

MyApp::~MyApp() = default;

void MyApp::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    AppOverlay::install(window());
    if (!m_focused) {
        m_focused = true;
        if (!focusWidget())
            setFocus(Qt::OtherFocusReason);
    }
}

} // namespace tindrel::shell
