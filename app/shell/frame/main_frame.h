#pragma once

// The frame of a main screen: a row on the page background with the sidebar
// in its 240-pixel column, then the content column that starts with the top bar.
//
//   auto* frame = new MainScreenFrame(NavIndex::kProducts, barOptions, content, this);
//   MainScreenFrame* frame = fillWithFrame(this, NavIndex::kDueList, barOptions, stack);

#include "shell/frame/sidebar.h"
#include "shell/frame/top_bar.h"

class QScrollArea;

namespace tindrel::shell {

class MainScreenFrame : public QWidget {
    Q_OBJECT
public:
    MainScreenFrame(int activeIndex, const TopBar::Options& bar, QWidget* content, QWidget* parent = nullptr);

    SideBarWidget* sideBar() const { return m_sideBar; }
    TopBar* topBar() const { return m_topBar; }
    QWidget* content() const { return m_content; }

private:
    SideBarWidget* m_sideBar;
    TopBar* m_topBar;
    QWidget* m_content;
};

// The frame around `content`, filling `screen` edge to edge.
MainScreenFrame* fillWithFrame(QWidget* screen, int activeIndex, const TopBar::Options& bar, QWidget* content);

// A list screen's body in a frameless scroll area that resizes it.
QScrollArea* bodyScroll(QWidget* body);

} // namespace tindrel::shell
