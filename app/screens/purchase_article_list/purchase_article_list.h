#pragma once

// The article purchase list (route "/purchaseArticleList"): every stored
// article purchase, the last one stored first, in one table without figures,
// filters or search; per purchase its invoice, its edit and its delete. A
// sub-user prints only: "Modifier" and "Supprimer" are refused inside the
// actions whatever the menu shows. A row's texts are made when the table
// first shows it, so a big shop's list opens at once.

#include "model/purchase_article_list_rows.h"
#include "provider/async_value.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <qcoro/qcorotask.h>

class QScrollArea;
class QStackedWidget;
class QToolButton;

namespace tindrel {

namespace shell {
class LoadProgressNotice;
class ModernTable;
class TopBar;
struct ActionItem;
} // namespace shell

// The list view: sidebar, top bar and the card with its table.
class PurchaseArticleListView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kActionsColumn = 8;

    explicit PurchaseArticleListView(QWidget* parent = nullptr);
    ~PurchaseArticleListView() override;

    // The row menu's entries: "print", "edit", "delete", shown to everyone.
    QList<shell::ActionItem> actionsOf(int row) const;
    // The row's action; `row` is a position in the shown order.
    QCoro::Task<> runAction(int row, QString value);

    // What the screen shows, for checks.
    const QList<PurchaseArticleTransactionModel>& purchases() const { return m_purchases; }
    int rowCount() const { return int(m_purchases.size()); }
    // The purchase shown at `row`.
    const PurchaseArticleTransactionModel& purchaseAt(int row) const;
    bool loaded() const { return m_loaded; }
    // How many loads have reached the table.
    int loads() const { return m_loads; }
    bool showsFailure() const;
    bool showsEmpty() const;
    shell::ModernTable* table() const { return m_table; }
    shell::TopBar* topBar() const { return m_topBar; }
    shell::LoadProgressNotice* loadProgress() const { return m_loadProgress; }
    QToolButton* failureRefreshButton() const { return m_retry; }

private:
    void onPurchases(const AsyncValue<QList<PurchaseArticleTransactionModel>>& value);
    QWidget* buildBody();
    QWidget* buildFailure();

    QList<PurchaseArticleTransactionModel> m_purchases;
    bool m_loaded = false;
    int m_loads = 0;

    shell::TopBar* m_topBar = nullptr;
    QStackedWidget* m_stack = nullptr;
    QWidget* m_loading = nullptr;
    shell::LoadProgressNotice* m_loadProgress = nullptr;
    QWidget* m_failure = nullptr;
    QToolButton* m_retry = nullptr;
    QStackedWidget* m_cardStack = nullptr;
    shell::ModernTable* m_table = nullptr;
    QWidget* m_empty = nullptr;
};

// The screen of the route: the list view on the page background, inside an
// area that scrolls sideways when the window is narrower than the frame.
class PurchaseArticleList : public QWidget {
    Q_OBJECT
public:
    explicit PurchaseArticleList(QWidget* parent = nullptr);

    PurchaseArticleListView* view() const { return m_view; }
    QScrollArea* sidewaysScroll() const { return m_scroll; }

private:
    QScrollArea* m_scroll = nullptr;
    PurchaseArticleListView* m_view = nullptr;
};

} // namespace tindrel
