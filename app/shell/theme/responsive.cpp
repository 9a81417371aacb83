#include "shell/theme/responsive.h"

#include <QResizeEvent>
#include <QStackedLayout>

namespace tindrel::shell {

Responsive::Responsive(QWidget* mobile, QWidget* tablet, QWidget* desktop, QWidget* parent)
    : QWidget(parent)
    , m_stack(new QStackedLayout(this)) {
    m_stack->addWidget(mobile ? mobile : new QWidget);
    m_stack->addWidget(tablet ? tablet : new QWidget);
    m_stack->addWidget(desktop ? desktop : new QWidget);
    m_layout = layoutFor(width());
    m_stack->setCurrentIndex(int(m_layout));
}

Responsive::Layout Responsive::layoutFor(int width) {
    if (width >= 1100)
        return Layout::Desktop;
    if (width >= 750)
        return Layout::Tablet;
    return Layout::Mobile;
}

QWidget* Responsive::currentChild() const {
    return m_stack->currentWidget();
}

bool Responsive::isMobileDevice(const QWidget* context) {
    return context && context->window()->width() < 750;
}

bool Responsive::isTabletDevice(const QWidget* context) {
    if (!context)
        return false;
    const int w = context->window()->width();
    return w >= 750 && w < 1200;
}

void Responsive::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const Layout layout = layoutFor(event->size().width());
    if (layout == m_layout)
        return;
    m_layout = layout;
    m_stack->setCurrentIndex(int(layout));
    emit layoutChanged(layout);
}

} // namespace tindrel::shell
