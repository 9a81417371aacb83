#pragma once

#include "model/finance_models.h"
#include "model/finance_rules.h"
#include "provider/async_value.h"
#include "shell/kit/period_selector.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>
#include <variant>

class QLabel;
class QPushButton;
class QStackedWidget;
class QHBoxLayout;
class QVBoxLayout;

namespace tindrel {

namespace shell {
class MiniStat;
class ModernTable;
class StatusPill;
class TopBar;
} // namespace shell

using FinanceRecord = std::variant<ExpenseModel, IncomeModel>;

// The read-only panel of one stored expense or income, every value as stored.
QWidget* makeFinanceDetails(const FinanceRecord& record);
// Opens it in a dialog (a tap beside it closes it).
void openFinanceDetails(QWidget* context, const FinanceRecord& record);
// The note cut after its fourth line, with an ellipsis, at `width` in the details' font.
QString noteInFourLines(const QString& note, int width);

// The register of one ledger (routes "/expenses" and "/Income"): the
// entries of a period narrowed by category and search, four figures, the
// breakdown by category, and from each row the details, the edit and the delete.
class FinanceEntriesScreen : public QWidget {
    Q_OBJECT
public:
    explicit FinanceEntriesScreen(FinanceSide side, QWidget* parent = nullptr);

    FinanceSide side() const { return m_side; }
    const shell::DatePeriod& period() const { return m_period; }
    void setPeriod(const shell::DatePeriod& period);
    const EntryFilter& filter() const { return m_filter; }
    void setSearch(const QString& text);
    // A tap on the breakdown row of `key`: chooses it, or clears the choice when it was chosen.
    void tapBreakdown(const QString& key);
    // The refresh of the top bar once online: search, category and period back to their defaults, entries reloaded.
    void refresh();

    const QList<FinanceEntry>& entries() const { return m_entries; }
    const QList<int>& visible() const { return m_visible; }
    const QList<BreakdownRow>& breakdown() const { return m_breakdown; }
    const FinanceFigures& figures() const { return m_figures; }
    shell::ModernTable* table() const { return m_table; }
    QString countText() const;
    QString stateText() const { return m_stateText; }

    void view(int visibleRow);
    void edit(int visibleRow);
    QCoro::Task<> remove(int visibleRow);

private:
    template <typename Record> void onEntries(const AsyncValue<QList<Record>>& value);
    void buildBody();
    void update();
    void rebuildTiles();
    void rebuildBreakdown();
    FinanceRecord recordAt(int visibleRow) const;

    FinanceSide m_side;
    shell::DatePeriod m_period;
    EntryFilter m_filter;
    QList<FinanceRecord> m_records;
    QList<FinanceEntry> m_entries;
    QList<int> m_inPeriod;
    QList<int> m_visible;
    QList<BreakdownRow> m_breakdown;
    FinanceFigures m_figures;
    QString m_stateText;

    shell::TopBar* m_topBar = nullptr;
    QStackedWidget* m_stack = nullptr;
    QWidget* m_loading = nullptr;
    QWidget* m_error = nullptr;
    QWidget* m_body = nullptr;
    shell::StatusPill* m_count = nullptr;
    shell::PeriodSelector* m_periodSelector = nullptr;
    QHBoxLayout* m_tiles = nullptr;
    QList<shell::MiniStat*> m_stats;
    QString m_mainLabelShown;
    QStackedWidget* m_tableStack = nullptr;
    shell::ModernTable* m_table = nullptr;
    QWidget* m_emptyTable = nullptr;
    QVBoxLayout* m_breakdownRows = nullptr;
};

// The two route screens: the register in each mode.
class ExpensesList : public FinanceEntriesScreen {
    Q_OBJECT
public:
    explicit ExpensesList(QWidget* parent = nullptr)
        : FinanceEntriesScreen(FinanceSide::Expense, parent) {}
};

class IncomeList : public FinanceEntriesScreen {
    Q_OBJECT
public:
    explicit IncomeList(QWidget* parent = nullptr)
        : FinanceEntriesScreen(FinanceSide::Income, parent) {}
};

} // namespace tindrel
