#pragma once

// The report hub (route "/reports"): the list of reports on the left and the
// chosen one on the right. Sales, purchases and due collections share one
// period (the month at first); the stock tab shows the catalogue as it
// stands, the article purchase report every article purchase, and the cash
// journal keeps its own period. A report whose own menu entry the role may
// not open is not offered.

#include "shell/kit/icons.h"
#include "shell/kit/period_selector.h"

#include <QHash>
#include <QList>
#include <QRgb>
#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;
class QStackedWidget;

namespace tindrel {

namespace shell {
class TopBar;
} // namespace shell

class ReportTab;

// One report of the hub.
struct ReportDef {
    QString id;
    QString title;
    QString subtitle;
    shell::KitIcon icon;
    QRgb color;
    QString permission; // the title of the report's own menu entry, empty when none
};
const QList<ReportDef>& reportDefs();

class SaleReports : public QWidget {
    Q_OBJECT
public:
    explicit SaleReports(const QString& initialReport = QStringLiteral("Ventes"), QWidget* parent = nullptr);

    // The ids of the reports the role may open, in order.
    QStringList reportIds() const;
    QString selected() const { return m_selected; }
    // A tap on a report's tile; an id not offered is ignored.
    void select(const QString& id);
    QString headerTitle() const;

    const shell::DatePeriod& period() const { return m_period; }
    void setPeriod(const shell::DatePeriod& period);

    // The content of a report, once it has been shown.
    QWidget* content(const QString& id) const { return m_contents.value(id); }
    ReportTab* tab(const QString& id) const;
    shell::TopBar* topBar() const { return m_topBar; }
    QWidget* tile(const QString& id) const { return m_tiles.value(id); }
    // The top bar's refresh once online.
    void refresh();

private:
    QWidget* makeContent(const QString& id);
    void paintTiles();

    QString m_selected;
    shell::DatePeriod m_period;
    QList<ReportDef> m_offered;
    QHash<QString, QWidget*> m_tiles;
    QHash<QString, QWidget*> m_contents;
    QLabel* m_headerIcon = nullptr;
    QLabel* m_headerTitle = nullptr;
    QStackedWidget* m_stack = nullptr;
    shell::TopBar* m_topBar = nullptr;
};

} // namespace tindrel
