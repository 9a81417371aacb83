#pragma once

// The cash journal (route "/Daily_Traction", and the report hub's tab
// "Journal de caisse"): the shop's money movements of a period and of one
// type, the money in, out, the net flow and the current cash balance, and
// from each movement its source document. It only reads the journal.

#include "core/util/background.h"
#include "model/cash_journal_view.h"
#include "provider/async_value.h"
#include "shell/kit/period_selector.h"

#include <QList>
#include <QRgb>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>

class QPushButton;
class QStackedWidget;

namespace tindrel {

namespace shell {
class EmptyState;
class FlowLayout;
class MiniStat;
class ModernTable;
class TopBar;
} // namespace shell

// The colour of a movement type's dot and pill; grey for any other text.
QRgb journalTypeColor(const QString& type);

class DailyTransaction : public QWidget {
    Q_OBJECT
public:
    explicit DailyTransaction(QWidget* parent = nullptr);

    void setPeriod(const shell::DatePeriod& period);
    // None: every type.
    void setType(const std::optional<QString>& type);
    const shell::DatePeriod& period() const { return m_period; }
    std::optional<QString> type() const { return m_type; }

    // A movement's source document (`row` a row of the table's source).
    void open(int row);
    // What the "Excel" button saves, in the table's order.
    QList<QVariantList> exportLines() const;

    const JournalFigures& figures() const { return m_figures; }
    QList<double> tileValues() const;
    QStringList chipTexts() const;
    // Whether "Flux net" shows in green (in at least out).
    bool netIsGreen() const;
    bool loaded() const { return m_loaded; }
    bool showsFailure() const;
    bool tableEmpty() const;
    QString emptyText() const;
    QList<QPushButton*> chips() const { return m_chips; }
    shell::ModernTable* table() const { return m_table; }
    QPushButton* exportButton() const { return m_export; }
    QPushButton* retryButton() const { return m_retry; }
    shell::PeriodSelector* periodSelector() const { return m_periodSelector; }

private:
    void onJournal(const AsyncValue<QList<DailyTransactionModel>>& value);
    void showJournal(const QList<DailyTransactionModel>& entries, PreparedJournal journal);
    void rebuildChips();
    void apply();

    QList<DailyTransactionModel> m_entries;
    PreparedJournal m_journal;
    JournalFigures m_figures;
    bool m_loaded = false;
    LatestWork m_prepareWork;
    shell::DatePeriod m_period;
    std::optional<QString> m_type;

    QStackedWidget* m_stack = nullptr;
    QWidget* m_loading = nullptr;
    QWidget* m_failure = nullptr;
    QPushButton* m_retry = nullptr;
    QWidget* m_body = nullptr;
    shell::PeriodSelector* m_periodSelector = nullptr;
    QPushButton* m_export = nullptr;
    QList<shell::MiniStat*> m_tiles; // in, out, net (green), net (red), balance
    QWidget* m_chipBox = nullptr;
    shell::FlowLayout* m_chipFlow = nullptr;
    QList<QPushButton*> m_chips;
    QStringList m_chipTypes; // the types the chips after the first stand for
    QStackedWidget* m_panelStack = nullptr;
    shell::ModernTable* m_table = nullptr;
    shell::EmptyState* m_empty = nullptr;
    bool m_tableShowsAll = true;
};

// The page of the route "/Daily_Traction": the frame, the title and the view.
class DailyTransactionScreen : public QWidget {
    Q_OBJECT
public:
    explicit DailyTransactionScreen(QWidget* parent = nullptr);
    DailyTransaction* view() const { return m_view; }
    shell::TopBar* topBar() const { return m_topBar; }

private:
    DailyTransaction* m_view;
    shell::TopBar* m_topBar;
};

} // namespace tindrel
