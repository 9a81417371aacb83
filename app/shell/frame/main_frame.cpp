#include "shell/frame/main_frame.h"

#include "shell/theme/colors.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tindrel::shell {

MainScreenFrame::MainScreenFrame(int activeIndex, const TopBar::Options& bar, QWidget* content, QWidget* parent)
    : QWidget(parent)
    , m_sideBar(new SideBarWidget(activeIndex, this))
    , m_topBar(new TopBar(bar, this))
    , m_content(content ? content : new QWidget) {
    setObjectName(QStringLiteral("mainScreenFrame"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(colors::kPageBackground));
    setPalette(pal);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_sideBar);
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_topBar);
    column->addWidget(m_content, 1);
    row->addLayout(column, 1);
}

MainScreenFrame* fillWithFrame(QWidget* screen, int activeIndex, const TopBar::Options& bar, QWidget* content) {
    auto* frame = new MainScreenFrame(activeIndex, bar, content, screen);
    auto* outer = new QVBoxLayout(screen);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);
    return frame;
}

QScrollArea* bodyScroll(QWidget* body) {
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(body);
    return scroll;
}

} // namespace tindrel::shell
