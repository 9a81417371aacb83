#pragma once

// The shop's result over a period (route "/Loss_Profit"): four figure tiles,
// the income statement (revenue, purchase cost, profits and losses on sales,
// margin, expenses, other income, net result) and every sale of the period
// with its revenue, cost and margin. It only reads: the sales, the expenses
// and the income.

#include "core/util/background.h"
#include "model/loss_profit.h"
#include "provider/async_value.h"
#include "shell/kit/period_selector.h"

#include <QList>
#include <QPair>
#include <QStringList>
#include <QWidget>

class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace tindrel {

namespace shell {
class EmptyState;
class MiniStat;
class ModernTable;
class TopBar;
} // namespace shell

class LossProfitScreen : public QWidget {
    Q_OBJECT
public:
    explicit LossProfitScreen(QWidget* parent = nullptr);

    void setPeriod(const shell::DatePeriod& period);
    void setOnlyLoss(bool onlyLoss);
    // The top bar's refresh: the sales, expenses and income read again.
    void refresh();

    // What the screen shows, for checks.
    const shell::DatePeriod& period() const { return m_period; }
    bool onlyLoss() const { return m_onlyLoss; }
    const LossProfitFigures& figures() const { return m_figures; }
    bool loaded() const;
    QString failureText() const;
    QStringList tileLabels() const { return m_tileLabels; }
    QStringList tileTexts() const;
    // The statement, label and amount text per line, in order (dividers left out).
    QList<QPair<QString, QString>> statementLines() const { return m_statement; }
    QString dueNotice() const;
    QString lossChipText() const;
    QPushButton* lossChip() const { return m_lossChip; }
    shell::ModernTable* table() const { return m_table; }
    // The table's placeholder text when it has no row, else "".
    QString tableEmptyText() const;
    shell::TopBar* topBar() const { return m_topBar; }
    shell::PeriodSelector* periodSelector() const { return m_selector; }

private:
    void onData();
    void rebuild();
    QWidget* buildTiles();
    QWidget* buildStatement();
    QWidget* buildSalesCard();

    shell::DatePeriod m_period;
    bool m_onlyLoss = false;
    bool m_animated = false;
    AsyncValue<QList<SaleTransactionModel>> m_sales;
    // The sales prepared once per loaded list (the list they come from).
    QList<LossProfitSale> m_prepared;
    QList<SaleTransactionModel> m_ordered; // the prepared sales' records, in their order
    QList<SaleTransactionModel> m_preparedOf;
    bool m_preparedReady = false;
    LatestWork m_prepareWork;
    QList<ExpenseModel> m_expenses;
    QList<IncomeModel> m_income;
    LossProfitFigures m_figures;
    QList<SaleTransactionModel> m_rows;

    shell::TopBar* m_topBar = nullptr;
    QStackedWidget* m_stack = nullptr;
    shell::EmptyState* m_failure = nullptr;
    QWidget* m_body = nullptr;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_contentLayout = nullptr;
    shell::PeriodSelector* m_selector = nullptr;
    QStringList m_tileLabels;
    QList<shell::MiniStat*> m_tiles;
    QList<QPair<QString, QString>> m_statement;
    QLabel* m_notice = nullptr;
    QPushButton* m_lossChip = nullptr;
    shell::ModernTable* m_table = nullptr;
    shell::EmptyState* m_tableEmpty = nullptr;
};

} // namespace tindrel
