#pragma once

// WheelGuard: choice fields, spin boxes and date fields take the mouse wheel
// only once they have focus. Without it, scrolling a long form changes any
// value that passes under the pointer (a unit, a quantity, a date) unseen.
// Over such a field without focus, the wheel goes on to the page under it.

#include <QObject>

class QWidget;

namespace tindrel::shell {

class WheelGuard : public QObject {
    Q_OBJECT
public:
    // The one guard of the application, made on first use; it watches every widget.
    static WheelGuard* install();

    // True for the kinds of field whose value the wheel changes.
    static bool guards(const QObject* object);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};

} // namespace tindrel::shell
