#include "wheel_guard.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QPointer>

namespace tindrel::shell {

WheelGuard* WheelGuard::install() {
    static QPointer<WheelGuard> guard;
    if (!guard && qApp) {
        guard = new WheelGuard(qApp);
        qApp->installEventFilter(guard);
        // Fields made before the guard: the wheel must no longer give them focus.
        for (QWidget* widget : QApplication::allWidgets()) {
            if (guards(widget) && widget->focusPolicy() == Qt::WheelFocus)
                widget->setFocusPolicy(Qt::StrongFocus);
        }
    }
    return guard;
}

bool WheelGuard::guards(const QObject* object) {
    return qobject_cast<const QComboBox*>(object) || qobject_cast<const QAbstractSpinBox*>(object);
}

bool WheelGuard::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::Polish && type != QEvent::Wheel)
        return false;
    if (!guards(watched))
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (type == QEvent::Polish) {
        // Qt gives these fields focus on the wheel by default, which would defeat the check below.
        if (widget->focusPolicy() == Qt::WheelFocus)
            widget->setFocusPolicy(Qt::StrongFocus);
        return false;
    }
    if (widget->hasFocus())
        return false;
    // Stopped here but left unaccepted: Qt then hands the wheel to the parents, so the page scrolls.
    event->ignore();
    return true;
}

} // namespace tindrel::shell
