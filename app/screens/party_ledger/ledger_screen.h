#pragma once

// The party ledger (route "/ledger"): one line per customer or supplier with
// its operations, total, paid amount, stored due and last operation, five
// figures, type chips and the top bar's search; a line opens the party's
// operations over a period, each with its invoice. It only reads.

#include "core/util/list_filter.h"
#include "model/party_ledger.h"
#include "model/shop_models.h"
#include "provider/async_value.h"
#include "shell/kit/period_selector.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>

class QGridLayout;
class QLabel;
class QPushButton;
class QStackedWidget;

namespace tindrel {

namespace shell {
class EmptyState;
class FlowLayout;
class LoadProgressNotice;
class MiniStat;
class ModernTable;
class TopBar;
} // namespace shell

// Five or three figures a row, as wide as the row allows.
class LedgerFigureGrid : public QWidget {
    Q_OBJECT
public:
    explicit LedgerFigureGrid(QList<QWidget*> figures, QWidget* parent = nullptr);
    int perRow() const { return m_perRow; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place(int perRow);

    QList<QWidget*> m_figures;
    QGridLayout* m_grid;
    int m_perRow = 0;
};

class LedgerScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kChevronColumn = 8;

    explicit LedgerScreen(QWidget* parent = nullptr);
    ~LedgerScreen() override;

    void setSearch(const QString& text);
    void setType(const QString& type);
    // The top bar's refresh once online: the three lists reloaded.
    void refresh();

    // Every line, largest total first; table rows count in it.
    const QList<LedgerRow>& rows() const { return m_rows; }
    const QList<int>& shown() const { return m_shown; }
    const LedgerFigures& figures() const { return m_figures; }
    const LedgerFilter& filter() const { return m_filterValue; }
    QList<QPushButton*> typeChips() const { return m_typeChips; }
    QList<shell::MiniStat*> stats() const { return m_stats; }
    LedgerFigureGrid* figureGrid() const { return m_figureGrid; }
    shell::ModernTable* table() const { return m_table; }
    shell::LoadProgressNotice* loadProgress() const { return m_loadProgress; }
    bool isLoading() const;
    bool tableEmpty() const;

    // Opens the operations of line `row` (a position in rows()).
    void openDetails(int row);

private:
    void onSales(const AsyncValue<QList<SaleTransactionModel>>& value);
    void onPurchases(const AsyncValue<QList<PurchaseTransactionModel>>& value);
    void onParties(const AsyncValue<QList<CustomerModel>>& value);
    void buildBody();
    void rebuild();
    void rebuildTypeChips(const QStringList& types);
    void update();

    // A list counts as empty while it has no value (pending or failed).
    QList<SaleTransactionModel> m_sales;
    QList<PurchaseTransactionModel> m_purchases;
    QList<CustomerModel> m_parties;
    bool m_salesLoading = true;
    bool m_purchasesLoading = true;
    bool m_partiesLoading = true;
    bool m_salesHave = false;
    bool m_purchasesHave = false;
    bool m_partiesHave = false;

    QList<LedgerRow> m_rows;
    ListFilter<LedgerRow, LedgerFilter> m_filter;
    LedgerFilter m_filterValue;
    QList<int> m_shown;
    bool m_tableShowsAll = true;
    LedgerFigures m_figures;
    QStringList m_typesShown;

    shell::TopBar* m_topBar = nullptr;
    QStackedWidget* m_stack = nullptr;
    QWidget* m_loading = nullptr;
    shell::LoadProgressNotice* m_loadProgress = nullptr;
    QWidget* m_body = nullptr;
    QList<shell::MiniStat*> m_stats;
    LedgerFigureGrid* m_figureGrid = nullptr;
    QWidget* m_chipRow = nullptr;
    shell::FlowLayout* m_chipFlow = nullptr;
    QList<QPushButton*> m_typeChips;
    QStackedWidget* m_tableStack = nullptr;
    shell::ModernTable* m_table = nullptr;
    shell::EmptyState* m_emptyTable = nullptr;
};

// The operations of one party over a period: the content of the details dialog.
class LedgerDetails : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPrintColumn = 5;

    LedgerDetails(CustomerModel party, QList<SaleTransactionModel> sales, QList<PurchaseTransactionModel> purchases,
                  std::optional<PersonalInformationModel> profile, QWidget* parent = nullptr);

    void setPeriod(const shell::DatePeriod& period);
    const shell::DatePeriod& period() const { return m_period; }
    // The operations kept by the period, latest first.
    const QList<LedgerOperation>& shownOperations() const { return m_shown; }
    const LedgerOperationFigures& figures() const { return m_figures; }
    QList<shell::MiniStat*> stats() const { return m_stats; }
    shell::PeriodSelector* periodSelector() const { return m_selector; }
    shell::ModernTable* table() const { return m_table; }
    bool canPrint() const { return m_profile.has_value(); }
    bool tableEmpty() const;

    // The invoice of shown operation `row`, pushed as a page while the dialog waits.
    void print(int row);

private:
    void update();

    CustomerModel m_party;
    QList<SaleTransactionModel> m_sales;
    QList<PurchaseTransactionModel> m_purchases;
    std::optional<PersonalInformationModel> m_profile;
    QList<LedgerOperation> m_all;
    QList<LedgerOperation> m_shown;
    LedgerOperationFigures m_figures;
    shell::DatePeriod m_period;

    shell::PeriodSelector* m_selector = nullptr;
    QList<shell::MiniStat*> m_stats;
    QStackedWidget* m_tableStack = nullptr;
    shell::ModernTable* m_table = nullptr;
    shell::EmptyState* m_empty = nullptr;
};

} // namespace tindrel
