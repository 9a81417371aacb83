#pragma once

// The sale list (route "/saleList"): the shop's sales of a period as figure
// tiles, status chips and a table, the owner's per-seller and per-product
// views, and per sale the details, the invoice, the edit of a pending sale,
// cancel and delete. A sub-user sees only its own sales and none of the
// owner's controls, and the actions check it again.
//
// Built for big shops: the rows are prepared once per load (no line read),
// the search words are folded in the background, and a keystroke filters the
// prepared rows, narrowing the last result when the text grows.

#include "core/util/list_filter.h"
#include "model/sale_list_filter.h"
#include "provider/async_value.h"
#include "shell/kit/period_selector.h"

#include <QList>
#include <QPointer>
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
class StatusPill;
struct ActionItem;
} // namespace shell

class SaleList : public QWidget {
    Q_OBJECT
public:
    enum class View { list, sellers, products };
    static constexpr int kActionsColumn = 8;
    // How many of the newest sales are read first when none are held: more
    // than a busy day's, in one small read.
    static constexpr int kNewestSales = 2000;

    explicit SaleList(QWidget* parent = nullptr);
    ~SaleList() override;

    // The controls, as a tap on them would set them.
    void setSearch(const QString& text);
    void setPeriod(const shell::DatePeriod& period);
    void setStatus(SaleStatus status);
    void setSeller(const std::optional<QString>& seller);
    void setView(View view);
    // Every filter back to its start, the search box emptied.
    void reset();
    // The top bar's refresh once online: reset, then the sales read again.
    void refresh();

    // The row's action ("view", "print", "edit", "cancel", "delete"); `row` is a
    // row of the table's source (a position in the prepared rows).
    QCoro::Task<> runAction(int row, QString value);
    QList<shell::ActionItem> actionsOf(int row) const;
    // The print button: the report of the rows as displayed.
    void printList();

    // What the screen shows, for checks.
    const QList<SaleTransactionModel>& sales() const { return m_sales; }
    // The sales of the table's rows, in displayed order.
    QList<SaleTransactionModel> displayedSales() const;
    int rowCount() const { return int(m_shown.size()); }
    const SaleListFigures& figures() const { return m_figures; }
    QStringList chipTexts() const;
    QStringList tileLabels() const;
    QList<double> tileValues() const;
    QString countText() const;
    bool tableEmpty() const;
    QString stateText() const { return m_stateText; }
    bool loaded() const { return m_loaded; }
    // The newest sales shown while the whole list is still being read: the
    // controls work on them, and the list is replaced once the read ends.
    bool showsNewestOnly() const { return m_newestOnly; }
    View view() const { return m_view; }
    SaleStatus status() const { return m_status; }
    const shell::DatePeriod& period() const { return m_period; }
    std::optional<QString> seller() const { return m_seller; }
    QString searchText() const { return m_search; }
    // Whether the rows of the scope have their search words (folded in the
    // background after a load or a change of scope; the others wait for a
    // scope that holds them, so the memory held follows what is looked at).
    bool searchReady() const { return m_wordsDone >= m_scoped.size(); }

    shell::ModernTable* table() const { return m_table; }
    shell::ModernTable* sellersTable() const { return m_sellersTable; }
    shell::ModernTable* productsTable() const { return m_productsTable; }
    QString sellersTotalText() const;
    QString productsTotalText() const;
    QString viewEmptyText() const;
    QWidget* viewSwitch() const { return m_viewSwitch; }
    QPushButton* printButton() const { return m_print; }
    QComboBox* sellerFilter() const { return m_sellerBox; }
    shell::TopBar* topBar() const { return m_topBar; }
    shell::LoadProgressNotice* loadProgress() const { return m_loadProgress; }
    // Shown with the failure text when the sales could not all be read.
    QPushButton* retryButton() const { return m_retry; }
    bool showsFailure() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onSales(const AsyncValue<QList<SaleTransactionModel>>& value);
    QCoro::Task<> showNewestFirst();
    bool hasRows() const { return m_loaded || m_newestOnly; }
    void onRoles();
    void showFailure(const QString& reason);
    void buildBody();
    void buildTiles();
    void placeTiles();
    void setRowsOfLoad();
    void scopeChanged();
    void applyFilter();
    void showView();
    void fillWords();
    void packWords();
    void fillWordsNow();
    SaleScope scope() const;
    bool isSubUser() const;

    // Loaded data and what derives from it.
    QList<SaleTransactionModel> m_sales;
    QList<SaleListRow> m_rows; // newest first; the table's source rows
    qsizetype m_wordsDone = 0; // rows of m_scoped before this position have their search words
    SearchFolder m_folder;
    PackedWords m_words;       // the rows' search words once read, side by side
    bool m_wordsPacked = true; // no row holds words of its own
    QList<int> m_scoped;       // rows in the scope, in order
    FilterChain<SaleListFilter, QList<int>> m_steps;
    QList<int> m_shown; // rows passing, in order
    bool m_tableShowsAll = true;
    SaleListFigures m_figures;
    bool m_loaded = false;
    bool m_newestOnly = false;   // m_sales holds only the newest sales, the whole read running
    bool m_newestAsked = false;  // the newest sales are being read
    bool m_newestWanted = false; // asked for once the whole read's first page is in
    bool m_newestAtOnce = false; // the whole read ran before the list opened
    QString m_stateText;

    // The controls' state.
    QString m_search;
    shell::DatePeriod m_period;
    SaleStatus m_status = SaleStatus::all;
    std::optional<QString> m_seller;
    View m_view = View::list;

    shell::TopBar* m_topBar = nullptr;
    QStackedWidget* m_stack = nullptr;
    QWidget* m_loading = nullptr;
    shell::LoadProgressNotice* m_loadProgress = nullptr;
    shell::LoadProgressNotice* m_restProgress = nullptr; // over the newest sales, while the rest is read
    QWidget* m_failure = nullptr;
    shell::EmptyState* m_error = nullptr;
    QPushButton* m_retry = nullptr;
    QWidget* m_body = nullptr;
    QLabel* m_count = nullptr;
    QWidget* m_viewSwitch = nullptr;
    QList<QPushButton*> m_viewButtons;
    QPushButton* m_print = nullptr;
    shell::PeriodSelector* m_periodSelector = nullptr;
    QComboBox* m_sellerBox = nullptr;
    QWidget* m_tilesBox = nullptr;
    QGridLayout* m_tileGrid = nullptr;
    QList<shell::MiniStat*> m_tiles;
    int m_tilesPerRow = 0;
    QStackedWidget* m_views = nullptr;
    QWidget* m_listView = nullptr;
    QList<QPushButton*> m_chips;
    QStackedWidget* m_tableStack = nullptr;
    shell::ModernTable* m_table = nullptr;
    shell::EmptyState* m_emptyTable = nullptr;
    QStackedWidget* m_sellersStack = nullptr;
    shell::ModernTable* m_sellersTable = nullptr;
    QLabel* m_sellersTotal = nullptr;
    shell::EmptyState* m_sellersEmpty = nullptr;
    QStackedWidget* m_productsStack = nullptr;
    shell::ModernTable* m_productsTable = nullptr;
    QLabel* m_productsLabel = nullptr;
    QLabel* m_productsTotal = nullptr;
    shell::EmptyState* m_productsEmpty = nullptr;
    QList<SellerGroup> m_sellerGroups;
    QList<ProductGroup> m_productGroups;
    bool m_sellersStale = true;
    bool m_productsStale = true;
    QTimer* m_wordsTimer = nullptr;
};

} // namespace tindrel
