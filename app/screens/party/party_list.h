#pragma once

// The list of customers or suppliers (routes "/customerList" and "/supplier"):
// search, due and type chips, three figures, and from each row the edit form,
// a WhatsApp conversation, the due list and the delete.

#include "core/util/list_filter.h"
#include "model/party_list_filter.h"
#include "provider/async_value.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace tindrel {

namespace shell {
class EmptyState;
class FlowLayout;
class MiniStat;
class ModernTable;
class StatusPill;
class TopBar;
struct ActionItem;
} // namespace shell

class PartyListScreen : public QWidget {
    Q_OBJECT
public:
    explicit PartyListScreen(bool supplierMode, QWidget* parent = nullptr);
    ~PartyListScreen() override;

    bool supplierMode() const { return m_supplierMode; }
    QString noun() const;

    void setSearch(const QString& text);
    void setDueFilter(DueFilter filter);
    // Selects `type`, or clears the type filter when it is the one chosen (or none).
    void toggleType(const std::optional<QString>& type);
    // The top bar's refresh once online: search and filters back, list reloaded.
    void refresh();

    // The parties of the mode in list order; rows and callbacks count in it.
    const QList<CustomerModel>& parties() const { return m_parties; }
    const QList<int>& shown() const { return m_shown; }
    const PartyFigures& figures() const { return m_figures; }
    const PartyFilter& filter() const { return m_filterValue; }
    shell::ModernTable* table() const { return m_table; }
    QString countText() const;
    QString stateText() const { return m_stateText; }
    QList<QPushButton*> dueChips() const { return m_dueChips; }
    QList<QPushButton*> typeChips() const { return m_typeChips; }
    QList<shell::ActionItem> actionsFor(int row) const;
    // The known phones handed to the add form.
    QStringList knownPhones() const { return knownPartyPhones(m_all); }

    QCoro::Task<> add();
    void edit(int row);
    QCoro::Task<> remove(int row);
    QCoro::Task<> whatsApp(int row);

private:
    void onParties(const AsyncValue<QList<CustomerModel>>& value);
    void buildBody();
    void rebuildTypeChips();
    void update();

    bool m_supplierMode;
    QList<CustomerModel> m_all;
    QList<CustomerModel> m_parties;
    ListFilter<PartyRow, PartyFilter> m_filter;
    PartyFilter m_filterValue;
    QList<int> m_shown;
    bool m_tableShowsAll = true;
    PartyFigures m_figures;
    QString m_stateText;

    shell::TopBar* m_topBar = nullptr;
    QStackedWidget* m_stack = nullptr;
    QWidget* m_loading = nullptr;
    shell::EmptyState* m_error = nullptr;
    QWidget* m_body = nullptr;
    shell::StatusPill* m_count = nullptr;
    QList<shell::MiniStat*> m_stats;
    shell::FlowLayout* m_chipFlow = nullptr;
    QWidget* m_chipRow = nullptr;
    QList<QPushButton*> m_dueChips;
    QList<QPushButton*> m_typeChips;
    QStringList m_typesShown;
    QStackedWidget* m_tableStack = nullptr;
    shell::ModernTable* m_table = nullptr;
    QWidget* m_emptyTable = nullptr;
};

// The two route screens.
class CustomerList : public PartyListScreen {
    Q_OBJECT
public:
    explicit CustomerList(QWidget* parent = nullptr)
        : PartyListScreen(false, parent) {}
};

class SupplierList : public PartyListScreen {
    Q_OBJECT
public:
    explicit SupplierList(QWidget* parent = nullptr)
        : PartyListScreen(true, parent) {}
};

} // namespace tindrel
