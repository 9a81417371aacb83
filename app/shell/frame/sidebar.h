#pragma once

// SideBarWidget: the dark navigation column (240 px) at the left of every main
// screen: header, one tile per entry of navEntries() under its section
// heading, and the credit line read once per run from the database's "config".
// A screen creates its own sidebar with its own position in navEntries():
//
//   row->addWidget(new SideBarWidget(NavIndex::kProducts));

#include "shell/frame/nav_table.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QWidget>
#include <optional>

class QLabel;
class QVariantAnimation;

namespace tindrel::shell {

// The one credit read of the run. Once started it keeps its result until the
// application ends; a failed read is not retried.
class SidebarCache : public QObject {
    Q_OBJECT
public:
    static SidebarCache& instance();
    // Starts the read when nothing is held; otherwise does nothing.
    static void ensure();

    bool started() const { return m_started; }
    bool finished() const { return m_finished; }
    // The credit text once read; none while pending or when nothing was found.
    std::optional<QString> credit() const { return m_credit; }

    // The credit text an answer of "config" gives: a status-200, non-"null"
    // map's "poweredBy" cleaned by cleanPoweredBy; none when that is empty.
    static std::optional<QString> creditFromResponse(int status, const QByteArray& body);

    // Ends the read with its result (the read itself, and tests, call it).
    void settle(std::optional<QString> credit);
    // For tests: forget the read.
    void resetForTests();

signals:
    void creditReady();

private:
    SidebarCache() = default;

    bool m_started = false;
    bool m_finished = false;
    std::optional<QString> m_credit;
};

// The foot line: "Powered by " and the credit, or the product name.
QString creditLineText(const std::optional<QString>& credit);

// One entry of the sidebar, drawn by hand so that its entrance, hover and
// active looks can animate together.
class NavTile : public QWidget {
    Q_OBJECT
public:
    static constexpr int kEntranceBaseMs = 260;
    static constexpr int kEntranceStepMs = 18;
    static constexpr int kHoverMs = 150;

    NavTile(const NavEntry& entry, int position, bool active, bool allowed, QWidget* parent = nullptr);

    const NavEntry& entry() const { return m_entry; }
    int position() const { return m_position; }
    bool isActive() const { return m_active; }
    bool isAllowed() const { return m_allowed; }
    bool isHovered() const { return m_hovered; }
    int entranceMs() const { return kEntranceBaseMs + kEntranceStepMs * m_position; }
    // The trailing text shown now: the shortcut ("Ctrl+4", "⌘4" on macOS) when
    // allowed, hovered or active and bound to a digit; empty otherwise.
    QString trailingMark() const;
    bool showsPadlock() const { return !m_allowed; }

    QSize sizeHint() const override;

    // Sets the hover state as the pointer does (tests use it too).
    void setHovered(bool hovered);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QColor labelColor() const;

    NavEntry m_entry;
    int m_position;
    bool m_active;
    bool m_allowed;
    bool m_hovered = false;
    double m_hoverT = 0;   // 0 rest .. 1 hovered, eased
    double m_entrance = 0; // 0 .. 1
    QVariantAnimation* m_hoverAnimation;
};

class SideBarWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 240;
    static constexpr QRgb kBackground = 0xFF0F172A;

    explicit SideBarWidget(int activeIndex, QWidget* parent = nullptr);

    int activeIndex() const { return m_activeIndex; }
    QList<NavTile*> tiles() const { return m_tiles; }
    QStringList sectionHeadings() const;
    QString roleLine() const;
    QString creditLine() const;

private:
    void updateCredit();

    int m_activeIndex;
    QList<NavTile*> m_tiles;
    QList<QLabel*> m_sections;
    QLabel* m_role = nullptr;
    QLabel* m_credit = nullptr;
};

// The role line of the header: the sub-user's title, or "Gestion de stock".
QString sidebarRoleLine();

} // namespace tindrel::shell
