#pragma once

// Responsive: shows its mobile, tablet or desktop child by the width it is
// given (desktop from 1100, tablet from 750). The device tests read the
// window's width instead, with 1200 as the tablet's upper bound.

#include <QWidget>

class QStackedLayout;

namespace tindrel::shell {

class Responsive : public QWidget {
    Q_OBJECT
public:
    enum class Layout { Mobile, Tablet, Desktop };

    Responsive(QWidget* mobile, QWidget* tablet, QWidget* desktop, QWidget* parent = nullptr);

    static Layout layoutFor(int width);
    Layout currentLayout() const { return m_layout; }
    QWidget* currentChild() const;

    static bool isMobileDevice(const QWidget* context);
    static bool isTabletDevice(const QWidget* context);

signals:
    void layoutChanged(tindrel::shell::Responsive::Layout layout);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QStackedLayout* m_stack;
    Layout m_layout = Layout::Desktop;
};

} // namespace tindrel::shell
