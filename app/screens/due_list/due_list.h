#pragma once

// The due list (route "/Due_List"): what customers owe the shop or what the
// shop owes its suppliers, four figures, the parties with a button to collect
// or pay, and the latest payments. A party's button opens the due-collection page.

#include "core/util/list_filter.h"
#include "model/due_list_filter.h"
#include "provider/async_value.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <qcoro/qcorotask.h>

class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class QHBoxLayout;

namespace tindrel {

namespace shell {
class EmptyState;
class MiniStat;
class ModernTable;
class TopBar;
} // namespace shell

class DueList : public QWidget {
    Q_OBJECT
public:
    static constexpr int kButtonColumn = 4;
    static constexpr int kPaymentsShown = 50;

    explicit DueList(QWidget* parent = nullptr);
    ~DueList() override;

    bool supplierMode() const { return m_supplierMode; }
    void setSupplierMode(bool supplierMode);
    void setDebtorsOnly(bool debtorsOnly);
    void setSearch(const QString& text);
    // The top bar's refresh once online: both lists reloaded.
    void refresh();

    // The parties of the mode, largest due first; table rows count in it.
    const QList<CustomerModel>& parties() const { return m_parties; }
    const QList<int>& shown() const { return m_shown; }
    const DueListFigures& figures() const { return m_figures; }
    // The mode's payments as the card lists them (at most kPaymentsShown).
    QList<DueTransactionModel> paymentsShown() const { return m_payments.mid(0, kPaymentsShown); }
    shell::ModernTable* table() const { return m_table; }
    QString countText() const;
    QString emptyText() const;
    bool tableEmpty() const;
    QString stateText() const { return m_stateText; }
    QString paymentsTitle() const;
    bool paymentsEmpty() const;
    QStringList statLabels() const { return m_statLabels; }
    QPushButton* customersButton() const { return m_customersButton; }
    QPushButton* suppliersButton() const { return m_suppliersButton; }
    QPushButton* debtorsChip() const { return m_debtorsChip; }
    // The texts of one payment line of the card: name, date line, amount.
    QStringList paymentTexts(int index) const;

    // The party's button: opens the due-collection page over this screen.
    QCoro::Task<> collect(int row);

private:
    void onParties(const AsyncValue<QList<CustomerModel>>& value);
    void onPayments(const AsyncValue<QList<DueTransactionModel>>& value);
    void buildBody();
    void reloadMode();
    void showFigures();
    void showPayments();
    void update();

    bool m_supplierMode = false;
    bool m_haveParties = false;
    QList<CustomerModel> m_all;
    QList<DueTransactionModel> m_allPayments;
    QList<CustomerModel> m_parties;
    QList<DueTransactionModel> m_payments;
    ListFilter<DueListRow, DueListFilter> m_filter;
    DueListFilter m_filterValue;
    QList<int> m_shown;
    bool m_tableShowsAll = true;
    DueListFigures m_figures;
    QString m_stateText;
    QStringList m_statLabels;

    shell::TopBar* m_topBar = nullptr;
    QStackedWidget* m_stack = nullptr;
    QWidget* m_loading = nullptr;
    shell::EmptyState* m_error = nullptr;
    QWidget* m_body = nullptr;
    QPushButton* m_customersButton = nullptr;
    QPushButton* m_suppliersButton = nullptr;
    QHBoxLayout* m_tileRow = nullptr;
    QList<shell::MiniStat*> m_stats;
    QPushButton* m_debtorsChip = nullptr;
    QLabel* m_count = nullptr;
    QStackedWidget* m_tableStack = nullptr;
    shell::ModernTable* m_table = nullptr;
    shell::EmptyState* m_emptyTable = nullptr;
    QLabel* m_paymentsTitle = nullptr;
    QStackedWidget* m_paymentsStack = nullptr;
    QWidget* m_paymentsList = nullptr;
    QVBoxLayout* m_paymentsColumn = nullptr;
    shell::EmptyState* m_noPayments = nullptr;
};

} // namespace tindrel
