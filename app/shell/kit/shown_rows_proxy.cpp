/*
 * Translates row numbers between a source model and the rows picked from it. m_rows is the forward
 * map, from shown row to source row, and holds nothing when the two are the same;
 * m_proxyRowOfSource is the inverse, filled when a source index first has to be mapped back. Code
 * that replaces m_rows must also clear m_proxyRowsValid, or the inverse would answer for the old
 * rows. Structural changes of the source become a reset that drops the picked rows, while data
 * changes are translated and passed on.
 */
#include "shell/kit/shown_rows_proxy.h"

#include <algorithm>

namespace tindrel::shell {

void ShownRowsProxy::setSourceModel(QAbstractItemModel* source) {
    beginResetModel();
    for (const auto& c : std::as_const(m_connections))
        disconnect(c);
    // The old connections are cut first, or the former source would go on resetting this proxy.
    m_connections.clear();
    QAbstractProxyModel::setSourceModel(source);
    m_rows.reset();
    m_proxyRowsValid = false;
    if (source) {
        // A reset source has other rows: every one shows until the list filters again.
        m_connections << connect(source, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
        m_connections << connect(source, &QAbstractItemModel::modelReset, this, [this] {
            // The picked rows are numbers in the old source, so they are dropped before
            // endResetModel() lets views read again.
            m_rows.reset();
            m_proxyRowsValid = false;
            endResetModel();
        });
        m_connections << connect(source, &QAbstractItemModel::layoutAboutToBeChanged, this,
                                 [this] { beginResetModel(); });
        m_connections << connect(source, &QAbstractItemModel::layoutChanged, this, [this] {
            m_rows.reset();
            m_proxyRowsValid = false;
            endResetModel();
        });
        // The table's source only ever resets; inserted or removed rows reset the shown ones too.
        for (auto about :
             {&QAbstractItemModel::rowsAboutToBeInserted, &QAbstractItemModel::rowsAboutToBeRemoved,
              &QAbstractItemModel::columnsAboutToBeInserted, &QAbstractItemModel::columnsAboutToBeRemoved}) {
            m_connections << connect(source, about, this, [this] { beginResetModel(); });
        }
        for (auto done : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved,
                          &QAbstractItemModel::columnsInserted, &QAbstractItemModel::columnsRemoved}) {
            m_connections << connect(source, done, this, [this] {
                m_rows.reset();
                m_proxyRowsValid = false;
                endResetModel();
            });
        }
        m_connections << connect(source, &QAbstractItemModel::dataChanged, this, &ShownRowsProxy::forwardDataChanged);
        m_connections << connect(source, &QAbstractItemModel::headerDataChanged, this,
                                 &QAbstractItemModel::headerDataChanged);
    }
    endResetModel();
}

void ShownRowsProxy::setShownRows(const QList<int>& sourceRows) {
    const int count = sourceModel() ? sourceModel()->rowCount() : 0;
    // A list's filter hands rows in range: they are shared as they are, not copied.
    const bool inRange =
        std::all_of(sourceRows.begin(), sourceRows.end(), [count](int r) { return r >= 0 && r < count; });
    QList<int> rows;
    if (inRange) {
        rows = sourceRows;
    } else {
        // With 3 source rows, {0, 5, 2} becomes {0, 2}: the order stays and the 5 is left out.
        rows.reserve(sourceRows.size());
        for (int r : sourceRows) {
            if (r >= 0 && r < count)
                rows.append(r);
        }
    }
    replaceRows(std::move(rows));
}

void ShownRowsProxy::showAllRows() {
    replaceRows(std::nullopt);
}

void ShownRowsProxy::replaceRows(std::optional<QList<int>> rows) {
    if (!m_inPlace || !sourceModel()) {
        beginResetModel();
        m_rows = std::move(rows);
        m_proxyRowsValid = false;
        endResetModel();
        return;
    }
    // Each step keeps the model whole: the rows past the new count go first, then the rows
    // kept are changed; or the rows kept are changed first, then the new ones come.
    const int before = rowCount();
    const int after = rows ? int(rows->size()) : sourceModel()->rowCount();
    const int kept = qMin(before, after);
    if (after < before) {
        // Going from 10 rows to 4 removes rows 4 to 9. m_rows still holds ten entries at this
        // point, so m_limit = 4 is what makes rowCount() answer 4 when endRemoveRows() tells the
        // view.
        beginRemoveRows({}, after, before - 1);
        m_limit = after;
        endRemoveRows();
    } else {
        // Going from 4 rows to 10, the limit keeps rowCount() at 4 after m_rows is replaced, until
        // beginInsertRows() has announced rows 4 to 9.
        m_limit = before;
    }
    m_rows = std::move(rows);
    m_proxyRowsValid = false;
    // A kept place may now show another source row, so the kept rows are all announced as changed.
    if (kept > 0 && columnCount() > 0)
        emit dataChanged(index(0, 0), index(kept - 1, columnCount() - 1));
    if (after > before) {
        beginInsertRows({}, before, after - 1);
        m_limit = -1;
        endInsertRows();
    }
    m_limit = -1;
}

QModelIndex ShownRowsProxy::index(int row, int column, const QModelIndex& parent) const {
    if (parent.isValid() || row < 0 || column < 0 || row >= rowCount() || column >= columnCount())
        return {};
    return createIndex(row, column);
}

QModelIndex ShownRowsProxy::parent(const QModelIndex&) const {
    return {};
}

int ShownRowsProxy::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() || !sourceModel())
        return 0;
    const int count = m_rows ? int(m_rows->size()) : sourceModel()->rowCount();
    // A limit of -1 means none; 0 is a real limit, used while the last rows are removed.
    return m_limit >= 0 ? qMin(count, m_limit) : count;
}

int ShownRowsProxy::columnCount(const QModelIndex& parent) const {
    if (parent.isValid() || !sourceModel())
        return 0;
    return sourceModel()->columnCount();
}

QModelIndex ShownRowsProxy::mapToSource(const QModelIndex& proxyIndex) const {
    if (!proxyIndex.isValid() || !sourceModel() || proxyIndex.model() != this)
        return {};
    const int row = m_rows ? m_rows->value(proxyIndex.row(), -1) : proxyIndex.row();
    return row < 0 ? QModelIndex() : sourceModel()->index(row, proxyIndex.column());
}

int ShownRowsProxy::proxyRow(int sourceRow) const {
    if (!m_rows)
        return sourceRow;
    if (!m_proxyRowsValid) {
        // With 6 source rows and m_rows {2, 5} the inverse is {-1, -1, 0, -1, -1, 1}. The writes
        // stay within the vector because setShownRows() drops rows out of range and a structural
        // change of the source drops m_rows. A source row listed twice maps to its last place.
        m_proxyRowOfSource.assign(size_t(sourceModel()->rowCount()), -1);
        for (int i = 0; i < m_rows->size(); ++i)
            m_proxyRowOfSource[size_t(m_rows->at(i))] = i;
        m_proxyRowsValid = true;
    }
    return sourceRow >= 0 && size_t(sourceRow) < m_proxyRowOfSource.size() ? m_proxyRowOfSource[size_t(sourceRow)] : -1;
}

QModelIndex ShownRowsProxy::mapFromSource(const QModelIndex& sourceIndex) const {
    if (!sourceIndex.isValid() || !sourceModel() || sourceIndex.model() != sourceModel())
        return {};
    const int row = proxyRow(sourceIndex.row());
    return row < 0 || row >= rowCount() ? QModelIndex() : index(row, sourceIndex.column());
}

void ShownRowsProxy::forwardDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                        const QList<int>& roles) {
    if (!topLeft.isValid() || !bottomRight.isValid() || rowCount() == 0)
        return;
    if (!m_rows) {
        emit dataChanged(index(topLeft.row(), topLeft.column()), index(bottomRight.row(), bottomRight.column()), roles);
        return;
    }
    // The change spans the first to the last shown row it covers.
    int first = -1;
    // With rows {1, 4, 7} shown, a change of source rows 4 to 7 gives first = 1 and last = 2. If
    // no shown row is covered, first stays -1 and nothing is emitted.
    int last = -1;
    for (int i = 0; i < m_rows->size(); ++i) {
        const int r = m_rows->at(i);
        if (r >= topLeft.row() && r <= bottomRight.row()) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    if (first >= 0)
        emit dataChanged(index(first, topLeft.column()), index(last, bottomRight.column()), roles);
}

} // namespace tindrel::shell
