#pragma once

// A flat proxy showing the source rows a list's filter let through, in source
// order. Changing the rows is one model reset, whatever their number, and the
// source keeps the rows it has built: a keystroke over 20 000 records rebuilds
// no row and sends the view no per-row signal.
// A view that reads the rows where they stand can take the change in place
// instead (setChangesInPlace): the rows past the new count are removed or the
// new ones added at the end, and the others told their data changed. A view
// then keeps what it holds per row (its vertical header's sections) instead of
// building it again for every row, which over 200 000 rows costs a frame.

#include <QAbstractProxyModel>
#include <QList>
#include <optional>
#include <vector>

namespace tindrel::shell {

class ShownRowsProxy : public QAbstractProxyModel {
    Q_OBJECT
public:
    explicit ShownRowsProxy(QObject* parent = nullptr)
        : QAbstractProxyModel(parent) {}

    void setSourceModel(QAbstractItemModel* source) override;
    // The source rows to show, in the order given; rows out of range are left out.
    void setShownRows(const QList<int>& sourceRows);
    // Every source row, as when no filter is set (also after the source is reset).
    void showAllRows();
    bool showsAllRows() const { return !m_rows.has_value(); }
    // Whether a change of the shown rows is told in place rather than as a reset. A
    // model that keeps its own order of the rows (a sorting proxy) needs the reset.
    void setChangesInPlace(bool inPlace) { m_inPlace = inPlace; }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;

private:
    void replaceRows(std::optional<QList<int>> rows);
    void forwardDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles);
    int proxyRow(int sourceRow) const;

    std::optional<QList<int>> m_rows;            // none: every source row
    mutable std::vector<int> m_proxyRowOfSource; // built on first need; -1 when not shown
    mutable bool m_proxyRowsValid = false;
    bool m_inPlace = false;
    int m_limit = -1; // while rows are removed or added in place: the rows shown so far
    QList<QMetaObject::Connection> m_connections;
};

} // namespace tindrel::shell
