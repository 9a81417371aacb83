#pragma once

// The purchase list (route "/purchaseList"): the purchases of a period as
// figure tiles, status chips, a supplier filter, a search and a table, and
// per purchase the details, the invoice, the edit, the cancel and the delete.
// A sub-user sees the details and the invoice only, and the actions check it
// again. The book (products; articles later) names the node whose cancel and
// delete it runs.
//
// Built for big shops as the sale list is: the rows are prepared once per
// load (no line read), the search words are folded in the background, and a
// keystroke filters the prepared rows, narrowing the last result when the
// text grows.

#include "core/util/list_filter.h"
#include "model/purchase_list_filter.h"
#include "provider/async_value.h"
#include "repository/purchase_writes.h"
#include "shell/kit/period_selector.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

class QComboBox;
class QGridLayout;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTimer;

namespace tindrel {

namespace shell {
class EmptyState;
class LoadProgressNotice;
class MiniStat;
class ModernTable;
class TopBar;
struct ActionItem;
} // namespace shell

class PurchaseList : public QWidget {
    Q_OBJECT
public:
    static constexpr int kActionsColumn = 8;

    explicit PurchaseList(PurchaseBook book = PurchaseBook::products(), QWidget* parent = nullptr);
    ~PurchaseList() override;

    // The controls, as a tap on them would set them.
    void setSearch(const QString& text);
    void setPeriod(const shell::DatePeriod& period);
    void setStatus(PurchaseStatus status);
    void setSupplier(const std::optional<QString>& supplier);
    // Every filter back to its start, the search box emptied.
    void reset();
    // The top bar's refresh once online: reset, then the purchases read again.
    void refresh();

    // The row's action ("view", "print", "edit", "cancel", "delete"); `row` is
    // a row of the table's source (a position in the prepared rows).
    QCoro::Task<> runAction(int row, QString value);
    QList<shell::ActionItem> actionsOf(int row) const;

    // What the screen shows, for checks.
    const QList<PurchaseTransactionModel>& purchases() const { return m_purchases; }
    // The purchases of the table's rows, in displayed order.
    QList<PurchaseTransactionModel> displayedPurchases() const;
    int rowCount() const { return int(m_shown.size()); }
    const PurchaseListFigures& figures() const { return m_figures; }
    QStringList chipTexts() const;
    QStringList tileLabels() const;
    QList<double> tileValues() const;
    QString countText() const;
    bool tableEmpty() const;
    QString stateText() const { return m_stateText; }
    bool loaded() const { return m_loaded; }
    bool showsFailure() const;
    PurchaseStatus status() const { return m_status; }
    const shell::DatePeriod& period() const { return m_period; }
    std::optional<QString> supplier() const { return m_supplier; }
    QString searchText() const { return m_search; }
    bool searchReady() const { return m_wordsDone >= m_rows.size(); }
    const PurchaseBook& book() const { return m_book; }

    shell::ModernTable* table() const { return m_table; }
    QComboBox* supplierFilter() const { return m_supplierBox; }
    shell::TopBar* topBar() const { return m_topBar; }
    shell::LoadProgressNotice* loadProgress() const { return m_loadProgress; }
    QPushButton* newPurchaseButton() const { return m_newPurchase; }
    int tilesPerRow() const { return m_tilesPerRow; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onPurchases(const AsyncValue<QList<PurchaseTransactionModel>>& value);
    void onSuppliers();
    void showFailure(const QString& reason);
    QWidget* buildBody();
    void placeTiles();
    void setRowsOfLoad();
    void scopeChanged();
    void applyFilter();
    void fillWords();
    PurchaseScope scope() const;
    bool isSubUser() const;

    PurchaseBook m_book;

    // Loaded data and what derives from it.
    QList<PurchaseTransactionModel> m_purchases;
    QList<PurchaseListRow> m_rows; // newest first; the table's source rows
    qsizetype m_wordsDone = 0;     // rows before this one have their search words
    SearchFolder m_folder;
    QList<int> m_scoped; // rows in the scope, in order
    FilterChain<PurchaseListFilter, QList<int>> m_steps;
    QList<int> m_shown; // rows passing, in order
    bool m_tableShowsAll = true;
    PurchaseListFigures m_figures;
    bool m_loaded = false;
    QString m_stateText;

    // The controls' state.
    QString m_search;
    shell::DatePeriod m_period;
    PurchaseStatus m_status = PurchaseStatus::all;
    std::optional<QString> m_supplier;

    shell::TopBar* m_topBar = nullptr;
    QStackedWidget* m_stack = nullptr;
    QWidget* m_loading = nullptr;
    shell::LoadProgressNotice* m_loadProgress = nullptr;
    shell::EmptyState* m_error = nullptr;
    QLabel* m_count = nullptr;
    QPushButton* m_newPurchase = nullptr;
    shell::PeriodSelector* m_periodSelector = nullptr;
    QComboBox* m_supplierBox = nullptr;
    QWidget* m_tilesBox = nullptr;
    QGridLayout* m_tileGrid = nullptr;
    QList<shell::MiniStat*> m_tiles;
    int m_tilesPerRow = 0;
    QList<QPushButton*> m_chips;
    QStackedWidget* m_tableStack = nullptr;
    shell::ModernTable* m_table = nullptr;
    shell::EmptyState* m_emptyTable = nullptr;
    QTimer* m_wordsTimer = nullptr;
};

} // namespace tindrel
