#pragma once

// The table kit: ListColumn, CellText and ModernTable, the one table view of
// every list screen. The screen gives the number of rows and a function that
// builds the cells of row i; rows are built only when first needed and drawn
// by a delegate, never as one widget per row, so 20 000 rows stay smooth.
// A list's filter hands the table the rows it lets through (setShownRows): the
// built rows are kept, so typing in a search rebuilds none of them.

#include "shell/kit/icons.h"
#include "shell/kit/shown_rows_proxy.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QHeaderView>
#include <QSortFilterProxyModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QVariantAnimation;

namespace tindrel::shell {

struct ListColumn {
    QString label; // header text (may be empty), shown in capitals
    int flex = 1;  // share of the width left after fixed columns
    Qt::Alignment align = Qt::AlignLeft;
    std::optional<double> width; // fixed width in px; flex is then unused
    // A flexible column never narrower than its widest text or pill (and its header):
    // for the numbers an owner reads first, which must never show cut.
    bool fitContent = false;
    // When the row cannot hold every column at its least width, the column with the
    // largest giveWay is left out first; 0 is never left out.
    int giveWay = 0;
    // The least width of a flexible column that is not fitted to its content.
    int minWidth = 0;
};

// One text cell: a main line, optionally a muted second line.
struct CellText {
    QString text;
    bool bold = false;
    std::optional<QColor> color; // strong text 0xFF0F172A when absent
    Qt::Alignment align = Qt::AlignLeft;
    QString sub;
};

// What a cell shows. Text is the common case; a pill is a StatusPill, an image
// a picture by address (web or packaged), actions the row's pop-up menu button.
struct TableCell {
    enum class Kind { Empty, Text, Pill, Image, Actions, Check, Icon, Position };
    Kind kind = Kind::Empty;
    CellText text;
    QString pillText;
    QColor pillColor;
    QString imageUrl;
    KitIcon icon = KitIcon::Info;
    QColor iconBackground; // a round badge behind the icon when valid
    QString toolTip;
    QVariant sortKey; // sorts by this when set, else by the text

    TableCell() = default;
    TableCell(const CellText& t)
        : kind(Kind::Text)
        , text(t) {} // NOLINT: cells are mostly texts
    static TableCell pill(const QString& text, QRgb color);
    static TableCell image(const QString& url);
    static TableCell actions();
    // A tick box whose state the table asks for at paint time (see setCheckBoxes).
    static TableCell check();
    // The row's place among the rows shown, from 1: it follows the filter, so
    // the numbers close up when rows are hidden.
    static TableCell position();
    // An icon in `color`, on a round badge of `background` when one is given.
    static TableCell iconCell(KitIcon icon, QRgb color, std::optional<QRgb> background = std::nullopt,
                              const QString& toolTip = QString());
    TableCell& sortBy(const QVariant& key) {
        sortKey = key;
        return *this;
    }
};

// One entry of a row's pop-up menu: icon (18 px) and label in `color`, 48 px
// high; choosing it hands `value` to the screen. A divider has an empty value.
struct ActionItem {
    QString value;
    KitIcon icon = KitIcon::Edit;
    QString label;
    QColor color = QColor::fromRgba(0xFF0F172A);
    bool divider = false;
};
ActionItem actionItem(const QString& value, KitIcon icon, const QString& label, QRgb color = 0xFF0F172A);
ActionItem actionDivider();

using CellsBuilder = std::function<QList<TableCell>(int row)>;

// Rows built lazily by the screen's builder and kept until reload().
class ModernTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Role { CellRole = Qt::UserRole + 1, SortRole, FilterRole, RowColorRole };

    explicit ModernTableModel(QObject* parent = nullptr)
        : QAbstractTableModel(parent) {}

    void setColumns(const QList<ListColumn>& columns);
    const QList<ListColumn>& columns() const { return m_columns; }
    void setRows(int itemCount, CellsBuilder builder);
    void setRowColor(std::function<std::optional<QColor>(int row)> rowColor);
    void reload();
    int builtRows() const { return m_built; }
    // Told of every row as it is built (the table measures its fitted columns there).
    void setOnRowBuilt(std::function<void(const QList<TableCell>&)> onRowBuilt) {
        m_onRowBuilt = std::move(onRowBuilt);
    }

    const TableCell& cell(int row, int column) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    const QList<TableCell>& rowCells(int row) const;

    QList<ListColumn> m_columns;
    int m_count = 0;
    CellsBuilder m_builder;
    std::function<std::optional<QColor>(int row)> m_rowColor;
    std::function<void(const QList<TableCell>&)> m_onRowBuilt;
    mutable std::vector<std::optional<QList<TableCell>>> m_cache;
    mutable int m_built = 0;
};

class ModernTable : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeaderHeight = 44;
    static constexpr int kRowHeight = 52;

    explicit ModernTable(const QList<ListColumn>& columns, QWidget* parent = nullptr);

    // The rows: their number and how to build the cells of row i (source order).
    void setRows(int itemCount, CellsBuilder cellsBuilder);
    void reload();
    void setOnRowTap(std::function<void(int row)> onRowTap);
    // A click on one cell that the screen handles itself (a button drawn as a pill); true
    // when it did, so the row tap does not run as well.
    void setOnCellTap(std::function<bool(int row, int column)> onCellTap) { m_onCellTap = std::move(onCellTap); }
    void setRowColor(std::function<std::optional<QColor>(int row)> rowColor);
    // The pop-up menu of the actions cells and what a choice does.
    void setActions(std::function<QList<ActionItem>(int row)> items,
                    std::function<void(int row, const QString& value)> onChosen);
    void setRowHeight(int height);
    // The colour the table lies on (its card's): the view then paints it under its rows and its
    // scroll bar itself, so repainting rows repaints nothing beneath them. Invalid: see-through.
    void setBackground(const QColor& color);
    // The tick boxes of the check cells: their state is read when painted, so
    // ticking never rebuilds rows; a click on one toggles it instead of tapping the row.
    void setCheckBoxes(std::function<bool(int row)> isChecked, std::function<void(int row)> onToggle);
    bool isRowChecked(int row) const { return m_isChecked && m_isChecked(row); }
    // What a click on the cell at (row, column) does, as a person's click would.
    void tapCell(int row, int column);

    // The source rows a list's filter lets through, in the order given (see
    // core/util/list_filter.h); every row shows again after setRows() or showAllRows().
    void setShownRows(const QList<int>& sourceRows);
    void showAllRows();
    // The rows a list's filter lets pass (source rows, in order): all of them
    // shows every row; the view is touched only when what it shows changes, so
    // a keystroke that changes nothing costs nothing.
    void showPassingRows(const QList<int>& sourceRows);

    // Sorting and filtering through the proxy; rows keep their source index.
    void setSortingEnabled(bool enabled);
    void sortBy(int column, Qt::SortOrder order = Qt::AscendingOrder);
    void setFilterText(const QString& text);

    int itemCount() const { return m_model->rowCount(); }
    int visibleRowCount() const { return proxy()->rowCount(); }
    int sourceRowAt(int visualRow) const;
    // The cell shown at a row on screen (after the list's filter and the sorting).
    const TableCell& shownCell(int visualRow, int column) const {
        return m_model->cell(sourceRowAt(visualRow), column);
    }
    QRect visualRowRect(int visualRow) const;
    int hoveredRow() const { return m_hoverRow; }
    // How far the hover colour has replaced the resting one on a row (0..1);
    // the change takes 150 ms each way.
    double hoverLevel(int visualRow) const;
    // Width of each column as laid out, in order; 0 for a column left out for room.
    QList<int> columnWidths() const;
    // Where the row menu opens for a cell at `anchor` (global): right edges aligned, below the
    // cell or above it near the bottom, always inside `bounds` (the screen's free area).
    static QPoint actionMenuPosition(const QRect& anchor, const QSize& menuSize, const QRect& bounds);
    // The width a cell needs to show whole, padding included.
    static int cellContentWidth(const TableCell& cell);

    QTableView* view() const { return m_view; }
    ModernTableModel* model() const { return m_model; }
    // The rows as the view shows them: the sorting proxy once the table sorts or
    // filters by text, the list's shown rows before.
    QAbstractItemModel* proxy() const { return m_view->model(); }
    ShownRowsProxy* shownRows() const { return m_shownRows; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutColumns();
    void useSortProxy();
    void measureFirstRows();
    void noteRowContent(const QList<TableCell>& cells);
    void setHoverRow(int visualRow);
    void openActions(int visualRow, const QRect& cellRect);

    QList<ListColumn> m_columns;
    ModernTableModel* m_model;
    ShownRowsProxy* m_shownRows;    // the list's filter, over the model
    QSortFilterProxyModel* m_proxy; // sorting and the text filter, over the shown rows, once used
    QTableView* m_view;
    std::optional<QList<int>> m_passing; // what showPassingRows last showed; none: every row
    std::function<void(int)> m_onRowTap;
    std::function<bool(int, int)> m_onCellTap;
    std::function<QList<ActionItem>(int)> m_actionItems;
    std::function<void(int, const QString&)> m_onAction;
    std::function<bool(int)> m_isChecked;
    std::function<void(int)> m_onToggle;
    int m_hoverRow = -1;
    int m_fadingRow = -1;
    double m_fadingFrom = 0;
    double m_progress = 1;
    QVariantAnimation* m_hoverAnimation;
    int m_pressRow = -1;
    QList<int> m_contentWidths; // widest content seen per fitted column
    bool m_layoutQueued = false;
};

// Draws the cells of ModernTable: texts, pills, pictures and the menu button,
// with the row's resting or hover background and its bottom border.
class ModernTableDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    ModernTableDelegate(ModernTable* table)
        : QStyledItemDelegate(table)
        , m_table(table) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    static void paintText(QPainter* painter, const QRect& rect, const CellText& cell);

private:
    ModernTable* m_table;
};

// The header strip: labels in capitals, 11 px bold muted, on 0xFFF8FAFC.
class ModernTableHeader : public QHeaderView {
    Q_OBJECT
public:
    ModernTableHeader(const QList<ListColumn>* columns, QWidget* parent);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void paintEvent(QPaintEvent* event) override;

private:
    const QList<ListColumn>* m_columns;
};

} // namespace tindrel::shell

Q_DECLARE_METATYPE(tindrel::shell::TableCell)
Q_DECLARE_METATYPE(tindrel::shell::ListColumn)
