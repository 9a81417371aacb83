/*
 * Draws and drives a table whose rows are built on demand. ModernTableModel calls the builder when
 * a row is first read and keeps its cells; ShownRowsProxy picks the rows, a sorting proxy joins
 * when needed, and the delegate paints cells read through the table. Each row built also reports
 * its cells to noteRowContent(), which can widen fitted columns. Mouse events reach the table
 * through an event filter on the viewport and end in tapCell() or openActions(). Hovering and
 * painting count rows as shown, while the callbacks for taps, checks, actions and row colours
 * receive source rows, with sourceRowAt() converting between the two.
 */
#include "shell/kit/table_kit.h"

#include "shell/kit/band_paint.h"
#include "shell/kit/figure_kit.h"
#include "shell/kit/image_source.h"
#include "shell/kit/kit_font.h"
#include "shell/theme/colors.h"

#include <QCache>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStaticText>
#include <QVarLengthArray>
#include <QVariantAnimation>
#include <QWidgetAction>
#include <QtMath>
#include <algorithm>

namespace tindrel::shell {

using namespace colors;

namespace {

// Used by the header, the cells and the width measuring alike, so a fitted column has room for
// what is painted in it.
constexpr int kCellPadding = 10;

// A 48 px menu entry drawn as a widget; a click chooses its action.
class MenuEntry : public QWidget {
public:
    MenuEntry(QAction* action, QMenu* menu)
        : m_action(action)
        , m_menu(menu) {
        setObjectName(QStringLiteral("actionEntry"));
        setAttribute(Qt::WA_Hover);
        setMouseTracking(true);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // A press dragged off the entry and released outside it chooses nothing.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            m_menu->setActiveAction(m_action);
            m_action->trigger();
            m_menu->close();
        }
    }
    void paintEvent(QPaintEvent*) override {
        if (underMouse()) {
            QPainter p(this);
            p.fillRect(rect(), QColor::fromRgba(colors::kLightFill));
        }
    }
    // paintEvent() looks at underMouse(), so entering and leaving must each ask for a repaint.
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }

private:
    QAction* m_action;
    QMenu* m_menu;
};

// Reduces the flags to one horizontal alignment: right wins over centre, and anything else,
// including no flag or a vertical one alone, counts as left.
Qt::Alignment horizontal(Qt::Alignment a) {
    if (a & Qt::AlignRight)
        return Qt::AlignRight;
    if (a & Qt::AlignHCenter)
        return Qt::AlignHCenter;
    return Qt::AlignLeft;
}

// The view of the rows: on the colour the table lies on, when given, painted under the rows.
class RowsView : public QTableView {
public:
    using QTableView::QTableView;
    // Invalid until setBackground() gives a colour; the rows then lie on whatever is beneath the
    // table.
    QColor background;

protected:
    void paintEvent(QPaintEvent* event) override {
        if (background.isValid()) {
            QPainter p(viewport());
            for (const QRect& r : event->region())
                p.fillRect(r, background);
        }
        QTableView::paintEvent(event);
    }
};

// A static row, so that rowCells() can return a reference even for a row that does not exist.
const QList<TableCell>& emptyRow() {
    static const QList<TableCell> row;
    return row;
}

const TableCell& emptyCell() {
    static const TableCell cell;
    return cell;
}

// The fonts of the cells' lines.
enum class LineFont { Main, MainBold, Sub, Pill };

const QFont& lineFont(LineFont which) {
    // The fonts stand in the order of LineFont, whose value is the index; the metrics below follow
    // the same order.
    static const QFont fonts[] = {kitFont(13, 400), kitFont(13, 600), kitFont(11.5, 400), kitFont(11.5, 700)};
    return fonts[int(which)];
}

const QFontMetrics& lineMetrics(LineFont which) {
    static const QFontMetrics metrics[] = {
        QFontMetrics(lineFont(LineFont::Main)), QFontMetrics(lineFont(LineFont::MainBold)),
        QFontMetrics(lineFont(LineFont::Sub)), QFontMetrics(lineFont(LineFont::Pill))};
    return metrics[int(which)];
}

// A cell's line elided to its room and laid out once. Shaping the texts was most of a repaint,
// and a search repaints the same rows' texts keystroke after keystroke.
struct ShapedLine {
    QStaticText text;
    // Rounded up to whole pixels, so a text a fraction wider than its room does not pass as
    // fitting.
    int width = 0;
};

// `room` < 0: the whole text. A text that fits is laid out once whatever the room.
const ShapedLine& shapedLine(LineFont which, const QString& text, int room) {
    // The cache owns the lines and may delete one on a later insert. Callers use the returned
    // reference at once and do not keep it.
    static QCache<QString, ShapedLine> cache(8000); // painting runs on the one GUI thread
    const auto lookUp = [which, &text](int elidedTo) -> const ShapedLine& {
        QString key;
        key.reserve(text.size() + 8);
        // The key is the font's digit, the room if elided, a bar, then the text: "0|Nom" is the
        // whole text in the main font, "0120|Nom" the same elided to 120 px. Digits inside the
        // text come after the first bar and cannot be taken for a room.
        key += QChar(u'0' + int(which));
        if (elidedTo >= 0)
            key += QString::number(elidedTo);
        key += QChar(u'|');
        key += text;
        if (const ShapedLine* hit = cache.object(key))
            return *hit;
        auto* line = new ShapedLine;
        line->text.setTextFormat(Qt::PlainText);
        line->text.setText(elidedTo < 0 ? text : lineMetrics(which).elidedText(text, Qt::ElideRight, elidedTo));
        // Prepared with the same font and no transform, so the layout work is done here and not at
        // the first draw.
        line->text.prepare(QTransform(), lineFont(which));
        line->width = qCeil(line->text.size().width());
        cache.insert(key, line);
        return *line;
    };
    const ShapedLine& whole = lookUp(-1);
    return room < 0 || whole.width <= room ? whole : lookUp(room);
}

// Draws a line in `rect` as drawText(rect, h | AlignVCenter | TextSingleLine) does, elided to the rect's width.
void drawLine(QPainter* painter, const QRect& rect, Qt::Alignment h, LineFont which, const QString& text) {
    const ShapedLine& line = shapedLine(which, text, rect.width());
    int x = rect.left();
    // QRect::right() is the last pixel inside, hence the + 1: in a rect from 10, 100 wide, a line
    // of 40 starts at 70 and ends flush with the edge.
    if (h == Qt::AlignRight)
        x = rect.right() + 1 - line.width;
    else if (h == Qt::AlignHCenter)
        x = rect.left() + (rect.width() - line.width) / 2;
    // Centred by the font's line height and not by the text's own shape, so neighbouring cells
    // share a baseline whatever their letters.
    const int y = rect.top() + (rect.height() - lineMetrics(which).height()) / 2;
    if (painter->font() != lineFont(which))
        painter->setFont(lineFont(which));
    painter->drawStaticText(QPoint(x, y), line.text);
}

// StatusPill::pillSize and paintPill, with the text laid out once.
QSize pillSize(const QString& text) {
    // 10 px on each side of the text, 4 above and 4 below. An empty text gives the padding alone,
    // which the delegate relies on to find the room left for a text.
    return {shapedLine(LineFont::Pill, text, -1).width + 20, lineMetrics(LineFont::Pill).height() + 8};
}

void paintPill(QPainter* p, const QRect& rect, const QString& text, const QColor& color) {
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    QColor fill = color;
    // The fill is the text's colour at 12 % of its own opacity.
    fill.setAlphaF(float(color.alphaF() * 0.12));
    p->setPen(Qt::NoPen);
    p->setBrush(fill);
    // The radius is held to half the height: a pill 24 px high gets 12, which makes its ends full
    // half circles.
    const double r = qMin(20.0, rect.height() / 2.0);
    drawInBands(p, rect, [&] { p->drawRoundedRect(QRectF(rect), r, r); });
    p->setPen(color);
    drawLine(p, rect, Qt::AlignHCenter, LineFont::Pill, text);
    p->restore();
}

} // namespace

TableCell TableCell::pill(const QString& text, QRgb color) {
    TableCell c;
    c.kind = Kind::Pill;
    c.pillText = text;
    c.pillColor = QColor::fromRgba(color);
    return c;
}

TableCell TableCell::image(const QString& url) {
    TableCell c;
    c.kind = Kind::Image;
    c.imageUrl = url;
    return c;
}

TableCell TableCell::iconCell(KitIcon icon, QRgb color, std::optional<QRgb> background, const QString& toolTip) {
    TableCell c;
    c.kind = Kind::Icon;
    c.icon = icon;
    c.pillColor = QColor::fromRgba(color);
    // Without a background the colour stays invalid, and that is how the delegate tells a bare
    // icon from a badge.
    if (background)
        c.iconBackground = QColor::fromRgba(*background);
    c.toolTip = toolTip;
    return c;
}

// Carries no items: openActions() asks for them by source row when the cell is clicked.
TableCell TableCell::actions() {
    TableCell c;
    c.kind = Kind::Actions;
    return c;
}

// Holds no state of its own: the delegate asks isRowChecked() at each paint, so a toggle needs a
// repaint but no rebuilt row.
TableCell TableCell::check() {
    TableCell c;
    c.kind = Kind::Check;
    return c;
}

// The number is not stored, because it depends on where the row stands when painted.
TableCell TableCell::position() {
    TableCell c;
    c.kind = Kind::Position;
    return c;
}

ActionItem actionItem(const QString& value, KitIcon icon, const QString& label, QRgb color) {
    return ActionItem{value, icon, label, QColor::fromRgba(color), false};
}

ActionItem actionDivider() {
    ActionItem item;
    item.divider = true;
    return item;
}

// ---- ModernTableModel ----

void ModernTableModel::setColumns(const QList<ListColumn>& columns) {
    // Rows already built are kept; cell() checks a column against both the row's cells and the new
    // columns.
    beginResetModel();
    m_columns = columns;
    endResetModel();
}

void ModernTableModel::setRows(int itemCount, CellsBuilder builder) {
    beginResetModel();
    // A negative count is taken as an empty table.
    m_count = qMax(0, itemCount);
    m_builder = std::move(builder);
    // Empties every slot without calling the builder; a row is built when rowCells() first reads
    // it.
    m_cache.assign(size_t(m_count), std::nullopt);
    m_built = 0;
    endResetModel();
}

void ModernTableModel::setRowColor(std::function<std::optional<QColor>(int row)> rowColor) {
    m_rowColor = std::move(rowColor);
    // Without rows there is no valid index to announce. The cells themselves are untouched, so the
    // signal names the colour role alone.
    if (m_count > 0)
        emit dataChanged(index(0, 0), index(m_count - 1, columnCount() - 1), {RowColorRole});
}

void ModernTableModel::reload() {
    beginResetModel();
    // The count and the builder stay as they were, so this suits records that changed in place; a
    // different number of records needs setRows().
    m_cache.assign(size_t(m_count), std::nullopt);
    m_built = 0;
    endResetModel();
}

const QList<TableCell>& ModernTableModel::rowCells(int row) const {
    if (row < 0 || row >= m_count || !m_builder)
        return emptyRow();
    // A const read can build the row: the slot is filled once, then reported to m_onRowBuilt. The
    // reference returned points into the cache and holds until setRows() or reload() replaces the
    // slots.
    auto& slot = m_cache[size_t(row)];
    if (!slot) {
        slot = m_builder(row);
        ++m_built;
        if (m_onRowBuilt)
            m_onRowBuilt(*slot);
    }
    return *slot;
}

const TableCell& ModernTableModel::cell(int row, int column) const {
    const QList<TableCell>& cells = rowCells(row);
    // Cells beyond the columns are not shown; missing ones stay empty.
    return column >= 0 && column < cells.size() && column < m_columns.size() ? cells.at(column) : emptyCell();
}

int ModernTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_count;
}
int ModernTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant ModernTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    const TableCell& c = cell(index.row(), index.column());
    switch (role) {
    case Qt::DisplayRole:
        return c.kind == TableCell::Kind::Pill ? c.pillText : c.text.text;
    case CellRole:
        return QVariant::fromValue(c);
    case SortRole:
        // A sort key lets a cell order by something other than its text, such as a number or a
        // date shown formatted.
        if (c.sortKey.isValid())
            return c.sortKey;
        return c.kind == TableCell::Kind::Pill ? c.pillText : c.text.text;
    case FilterRole:
        // Both lines of a text can be searched. The line break between them stops a match from
        // running over the join: "Ana" above "Bob" is not found by "anab".
        return c.kind == TableCell::Kind::Pill ? c.pillText : c.text.text + QLatin1Char('\n') + c.text.sub;
    case Qt::ToolTipRole:
        return c.toolTip.isEmpty() ? QVariant() : QVariant(c.toolTip);
    case RowColorRole:
        // The index belongs to this model, so the colour callback receives a source row, however
        // the table is sorted or filtered.
        if (m_rowColor)
            if (const auto color = m_rowColor(index.row()))
                return *color;
        return {};
    default:
        return {};
    }
}

QVariant ModernTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size())
        return {};
    if (role == Qt::DisplayRole)
        return m_columns.at(section).label.toUpper();
    if (role == Qt::TextAlignmentRole)
        return int(horizontal(m_columns.at(section).align) | Qt::AlignVCenter);
    return {};
}

// ---- ModernTableHeader ----

ModernTableHeader::ModernTableHeader(const QList<ListColumn>* columns, QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent)
    , m_columns(columns) {
    // The header keeps the pointer and not a copy, so the list of columns must outlive it.
    setFixedHeight(ModernTable::kHeaderHeight);
    setSectionsClickable(false);
    setHighlightSections(false);
    setStretchLastSection(false);
    setSectionResizeMode(QHeaderView::Fixed);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The strip fills its whole width itself: nothing beneath it needs painting first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
}

void ModernTableHeader::paintEvent(QPaintEvent* event) {
    {
        // The block ends this painter before the base class opens its own: a widget must not have
        // two active painters at once. The second one below draws the bottom line over the
        // finished sections.
        QPainter p(viewport());
        p.fillRect(viewport()->rect(), QColor::fromRgba(kHeaderFill));
    }
    QHeaderView::paintEvent(event);
    QPainter p(viewport());
    p.fillRect(QRect(0, viewport()->height() - 1, viewport()->width(), 1), QColor::fromRgba(kBorder));
}

void ModernTableHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    painter->save();
    painter->fillRect(rect, QColor::fromRgba(kHeaderFill));
    painter->fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), QColor::fromRgba(kBorder));
    if (logicalIndex >= 0 && logicalIndex < m_columns->size()) {
        const ListColumn& column = m_columns->at(logicalIndex);
        // measureFirstRows() measures the labels with this same font and spacing; the two have to
        // change together or fitted headers are cut.
        QFont font = kitFont(11, 700);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
        painter->setFont(font);
        painter->setPen(QColor::fromRgba(kMutedText));
        const QRect text = rect.adjusted(kCellPadding, 0, -kCellPadding, 0);
        const QString label = QFontMetrics(font).elidedText(column.label.toUpper(), Qt::ElideRight, text.width());
        painter->drawText(text, int(horizontal(column.align) | Qt::AlignVCenter) | Qt::TextSingleLine, label);
        const int indicator = sortIndicatorSection();
        if (isSortIndicatorShown() && indicator == logicalIndex) {
            const bool up = sortIndicatorOrder() == Qt::AscendingOrder;
            // The arrow goes to the end the text does not start from: on the left for a
            // right-aligned column, otherwise on the right.
            const int cx = column.align & Qt::AlignRight ? text.left() + 4 : text.right() - 4;
            const int cy = rect.center().y();
            QPolygon arrow;
            if (up)
                arrow << QPoint(cx - 4, cy + 2) << QPoint(cx + 4, cy + 2) << QPoint(cx, cy - 3);
            else
                arrow << QPoint(cx - 4, cy - 2) << QPoint(cx + 4, cy - 2) << QPoint(cx, cy + 3);
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(Qt::NoPen);
            painter->setBrush(QColor::fromRgba(kMutedText));
            painter->drawPolygon(arrow);
        }
    }
    painter->restore();
}

// ---- ModernTableDelegate ----

QSize ModernTableDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    // The width is nominal; layoutColumns() sets the real ones.
    return {40, ModernTable::kRowHeight};
}

void ModernTableDelegate::paintText(QPainter* painter, const QRect& rect, const CellText& cell) {
    const LineFont main = cell.bold ? LineFont::MainBold : LineFont::Main;
    const QFontMetrics& mainMetrics = lineMetrics(main);
    const Qt::Alignment h = horizontal(cell.align);
    painter->setPen(cell.color.value_or(QColor::fromRgba(kStrongText)));
    // A single line keeps the cell's alignment, centre included, and is centred in the full
    // height.
    if (cell.sub.isEmpty()) {
        drawLine(painter, rect, h, main, cell.text);
        return;
    }
    const QFontMetrics& subMetrics = lineMetrics(LineFont::Sub);
    // The two lines and the 2 px between them are centred as one block.
    const int total = mainMetrics.height() + 2 + subMetrics.height();
    const int top = rect.top() + (rect.height() - total) / 2;
    // Both lines follow the cell: to the end when right-aligned, else to the start.
    const Qt::Alignment lineAlign = h == Qt::AlignRight ? Qt::AlignRight : (h == Qt::AlignHCenter ? Qt::AlignLeft : h);
    const QRect mainRect(rect.left(), top, rect.width(), mainMetrics.height());
    drawLine(painter, mainRect, lineAlign, main, cell.text);
    painter->setPen(QColor::fromRgba(kMutedText));
    // bottom() is the last pixel of the main line, so + 3 leaves the 2 px counted above: a line
    // from 10, 16 px high, ends at 25 and the second starts at 28.
    const QRect subRect(rect.left(), mainRect.bottom() + 3, rect.width(), subMetrics.height());
    drawLine(painter, subRect, lineAlign, LineFont::Sub, cell.sub);
}

void ModernTableDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    painter->save();
    const QRect r = option.rect;
    const bool hovered = index.row() == m_table->hoveredRow();
    const QVariant resting = index.data(ModernTableModel::RowColorRole);
    // Runs from 0 to 1 while the row's hover fades in or out.
    const double level = m_table->hoverLevel(index.row());
    const QColor rest = resting.isValid() ? resting.value<QColor>() : QColor(Qt::transparent);
    if (level > 0) {
        const QColor hover = QColor::fromRgba(kLightFill);
        if (rest.alpha() > 0)
            painter->fillRect(r, rest);
        // The hover colour is laid over the resting one with the level as its opacity, so a
        // coloured row blends into its hover and back without a jump.
        QColor over = hover;
        over.setAlphaF(float(level));
        painter->fillRect(r, over);
    } else if (rest.alpha() > 0) {
        painter->fillRect(r, rest);
    }
    painter->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), QColor::fromRgba(kLightFill));

    // The cell as built, without a copy through a QVariant: a repaint reads every cell on screen.
    const TableCell& cell = m_table->shownCell(index.row(), index.column());
    const QList<ListColumn>& columns = m_table->model()->columns();
    const Qt::Alignment align =
        index.column() < columns.size() ? horizontal(columns.at(index.column()).align) : Qt::AlignLeft;
    // The bottom pixel is left out because the separator line drawn above occupies it.
    const QRect inner = r.adjusted(kCellPadding, 0, -kCellPadding, -1);
    // Place a box of `size` in the cell by the column's alignment.
    const auto place = [&](QSize size) {
        // A box larger than the cell is cut down to it, so a narrow column does not paint over its
        // neighbour.
        size = size.boundedTo(inner.size());
        int x = inner.left();
        if (align == Qt::AlignRight)
            x = inner.right() - size.width() + 1;
        else if (align == Qt::AlignHCenter)
            x = inner.left() + (inner.width() - size.width()) / 2;
        return QRect(QPoint(x, inner.top() + (inner.height() - size.height()) / 2), size);
    };
    switch (cell.kind) {
    case TableCell::Kind::Empty:
        break;
    case TableCell::Kind::Text: {
        CellText text = cell.text;
        // A cell that asks for right or centre keeps it. Left cannot be told from no wish at all,
        // so it yields to the column.
        if (!(text.align & (Qt::AlignRight | Qt::AlignHCenter)))
            text.align = align; // the column decides where a left-aligned text goes
        paintText(painter, inner, text);
        break;
    }
    case TableCell::Kind::Position: {
        // The number of the row as shown, counted from 1: after a sort or a filter the numbers
        // still run 1, 2, 3 from the top.
        CellText text{QString::number(index.row() + 1), false, QColor::fromRgba(kMutedText), align, {}};
        paintText(painter, inner, text);
        break;
    }
    case TableCell::Kind::Pill: {
        // A pill wider than its column shows its text cut with an ellipsis.
        QString text = cell.pillText;
        // The width left once the pill's padding is taken. With 80 px inside the cell and a text
        // of 90, the pill would need 110, so the text is elided to 60 and the pill fits again.
        const int room = inner.width() - pillSize(QString()).width();
        if (pillSize(text).width() > inner.width() && room > 0)
            text = lineMetrics(LineFont::Pill).elidedText(text, Qt::ElideRight, room);
        paintPill(painter, place(pillSize(text)), text, cell.pillColor);
        break;
    }
    case TableCell::Kind::Icon: {
        const bool badge = cell.iconBackground.isValid();
        // A badge is 34 px and a bare icon 22, less in a low row so that 8 px of height stay free.
        const int side = qMin(badge ? 34 : 22, inner.height() - 8);
        const QRect box = place(QSize(side, side));
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (badge) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(cell.iconBackground);
            drawInBands(painter, box, [&] { painter->drawEllipse(box); });
        }
        // In a badge the glyph takes 9/17 of the side: 18 px in a full badge of 34.
        const int glyph = badge ? side * 9 / 17 : side;
        const QRect glyphBox(box.center() - QPoint(glyph / 2, glyph / 2), QSize(glyph, glyph));
        painter->drawPixmap(glyphBox,
                            kitPixmap(cell.icon, cell.pillColor, glyph, painter->device()->devicePixelRatioF()));
        painter->restore();
        break;
    }
    case TableCell::Kind::Image: {
        const int side = qMin(36, inner.height() - 8);
        const QRect box = place(QSize(side, side));
        // The callback holds a QPointer and not the table, so a picture arriving after the view is
        // gone repaints nothing. It refreshes the whole viewport, because the row may have moved
        // by then.
        QPointer<QWidget> viewport(m_table->view()->viewport());
        drawInBands(painter, box, [&] {
            paintImageSource(painter, box, cell.imageUrl, 8, [viewport] {
                if (viewport)
                    viewport->update();
            });
        });
        break;
    }
    case TableCell::Kind::Check: {
        const QRect box = place(QSize(18, 18));
        // Asked by source row, so the tick follows its record when the order changes.
        const bool checked = m_table->isRowChecked(m_table->sourceRowAt(index.row()));
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(checked ? QColor::fromRgba(0xFF2563EB) : QColor::fromRgba(kMutedText), 1.5));
        painter->setBrush(checked ? QColor::fromRgba(0xFF2563EB) : QColor(Qt::white));
        // Drawn in by half the 1.5 px pen, which keeps the outline inside the box.
        painter->drawRoundedRect(QRectF(box).adjusted(0.75, 0.75, -0.75, -0.75), 3, 3);
        if (checked) {
            painter->setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            const QPointF o = box.topLeft();
            const QPointF tick[] = {o + QPointF(4, 9.5), o + QPointF(7.5, 13), o + QPointF(14, 5.5)};
            painter->drawPolyline(tick, 3);
        }
        break;
    }
    case TableCell::Kind::Actions: {
        const QRect box = place(QSize(32, 32));
        painter->setRenderHint(QPainter::Antialiasing);
        // The disc behind the dots appears at once with the hover and does not follow the fade.
        if (hovered) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(QColor::fromRgba(kBorder));
            drawInBands(painter, box, [&] { painter->drawEllipse(box); });
        }
        painter->drawPixmap(box.adjusted(6, 6, -6, -6),
                            kitPixmap(KitIcon::MoreVert, QColor::fromRgba(kMutedText), 20, 2.0));
        break;
    }
    }
    painter->restore();
}

// ---- ModernTable ----

ModernTable::ModernTable(const QList<ListColumn>& columns, QWidget* parent)
    : QWidget(parent)
    , m_columns(columns)
    , m_model(new ModernTableModel(this))
    , m_shownRows(new ShownRowsProxy(this))
    , m_proxy(new QSortFilterProxyModel(this))
    , m_view(new RowsView(this))
    , m_hoverAnimation(new QVariantAnimation(this)) {
    // One run of 150 ms from 0 to 1 serves two rows at once: m_progress raises the hovered row and
    // lowers the one just left, so each step repaints both.
    m_hoverAnimation->setDuration(150);
    m_hoverAnimation->setStartValue(0.0);
    m_hoverAnimation->setEndValue(1.0);
    connect(m_hoverAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_progress = v.toDouble();
        if (m_hoverRow >= 0)
            m_view->viewport()->update(visualRowRect(m_hoverRow));
        if (m_fadingRow >= 0)
            m_view->viewport()->update(visualRowRect(m_fadingRow));
    });
    m_model->setColumns(columns);
    // Connected before rows exist, so that the first row built is already measured.
    m_model->setOnRowBuilt([this](const QList<TableCell>& cells) { noteRowContent(cells); });
    m_shownRows->setSourceModel(m_model);
    m_shownRows->setChangesInPlace(true); // the view reads the shown rows themselves
    m_proxy->setSortRole(ModernTableModel::SortRole);
    m_proxy->setFilterRole(ModernTableModel::FilterRole);
    // -1 searches all columns.
    m_proxy->setFilterKeyColumn(-1);
    m_proxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
    m_proxy->setSortLocaleAware(true);
    // Rows are not sorted or filtered again when the data changes; that waits for a reset, a sort
    // or a new filter text.
    m_proxy->setDynamicSortFilter(false);

    // The view starts directly on the shown rows; useSortProxy() puts the sorting proxy between
    // them later.
    m_view->setModel(m_shownRows);
    m_view->setHorizontalHeader(new ModernTableHeader(&m_columns, m_view));
    m_view->setItemDelegate(new ModernTableDelegate(this));
    m_view->verticalHeader()->hide();
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_view->verticalHeader()->setDefaultSectionSize(kRowHeight);
    m_view->verticalHeader()->setMinimumSectionSize(10);
    m_view->setShowGrid(false);
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setFocusPolicy(Qt::NoFocus);
    // No horizontal bar: layoutColumns() fits the columns to the viewport instead.
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setWordWrap(false);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setMouseTracking(true);
    m_view->viewport()->setMouseTracking(true);
    // Mouse moves, clicks and resizes of the viewport are handled in eventFilter().
    m_view->viewport()->installEventFilter(this);
    m_view->setStyleSheet(QStringLiteral("QTableView { background: transparent; border: none; }"));
    m_view->viewport()->setAutoFillBackground(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    layoutColumns();
}

void ModernTable::setRows(int itemCount, CellsBuilder cellsBuilder) {
    // The hover numbers belong to the old rows. The passing list goes as well, because the model's
    // reset makes m_shownRows show all rows again.
    m_hoverRow = m_fadingRow = -1;
    m_passing.reset();
    m_model->setRows(itemCount, std::move(cellsBuilder));
    // Measuring comes before the layout, which reads the widths it collects.
    measureFirstRows();
    layoutColumns();
}

void ModernTable::reload() {
    m_model->reload();
    measureFirstRows();
    layoutColumns();
}

int ModernTable::cellContentWidth(const TableCell& cell) {
    switch (cell.kind) {
    case TableCell::Kind::Text: {
        const int main = shapedLine(cell.text.bold ? LineFont::MainBold : LineFont::Main, cell.text.text, -1).width;
        const int sub = cell.text.sub.isEmpty() ? 0 : shapedLine(LineFont::Sub, cell.text.sub, -1).width;
        // The wider of the two lines, the padding on both sides and 2 px to spare: lines of 80 and
        // 60 give 102.
        return qMax(main, sub) + 2 * kCellPadding + 2;
    }
    case TableCell::Kind::Pill:
        return pillSize(cell.pillText).width() + 2 * kCellPadding + 2;
    default:
        // Other kinds do not widen a fitted column, which then rests on its header and its text or
        // pill cells.
        return 0;
    }
}

// Rows are built as they are painted; the first screenfuls are measured at once so
// the fitted columns are right before the first paint, later rows as they come.
void ModernTable::measureFirstRows() {
    // Starts again from zero, so a long text of the former rows does not keep a column wide.
    m_contentWidths = QList<int>(m_columns.size(), 0);
    QFont font = kitFont(11, 700);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    const QFontMetrics header(font);
    for (int i = 0; i < m_columns.size(); ++i) {
        if (m_columns.at(i).fitContent)
            m_contentWidths[i] = header.horizontalAdvance(m_columns.at(i).label.toUpper()) + 2 * kCellPadding + 10;
    }
    const bool anyFitted =
        std::any_of(m_columns.begin(), m_columns.end(), [](const ListColumn& c) { return c.fitContent; });
    // Nothing is built ahead when no column is fitted, so the table stays lazy from its first row.
    const int first = anyFitted ? qMin(m_model->rowCount(), 200) : 0;
    // The cell returned is not used: reading it builds the row, and the build reports to
    // noteRowContent(), which does the measuring.
    for (int row = 0; row < first; ++row)
        m_model->cell(row, 0);
}

void ModernTable::noteRowContent(const QList<TableCell>& cells) {
    bool wider = false;
    // A row may have fewer or more cells than there are columns; the shorter of the two lists ends
    // the loop.
    for (int i = 0; i < qMin(cells.size(), m_contentWidths.size()); ++i) {
        if (!m_columns.at(i).fitContent)
            continue;
        const int w = cellContentWidth(cells.at(i));
        // Widths only grow here; measureFirstRows() is what takes them back.
        if (w > m_contentWidths[i]) {
            m_contentWidths[i] = w;
            wider = wider || w > m_view->columnWidth(i);
        }
    }
    // A row can be built in the middle of a paint, where changing column widths would disturb the
    // view. The layout is therefore queued, and the flag folds the wishes of many rows into one
    // layout.
    if (wider && !m_layoutQueued) {
        m_layoutQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_layoutQueued = false;
                layoutColumns();
            },
            Qt::QueuedConnection);
    }
}

void ModernTable::setCheckBoxes(std::function<bool(int row)> isChecked, std::function<void(int row)> onToggle) {
    m_isChecked = std::move(isChecked);
    m_onToggle = std::move(onToggle);
    m_view->viewport()->update();
}

// Takes a source row. A check cell toggles and goes no further; otherwise the cell callback comes
// first, and the row callback runs if there is none or it returns false. A column of -1, a click
// beside the columns, skips the check test but still reaches both callbacks.
void ModernTable::tapCell(int row, int column) {
    if (row < 0 || row >= m_model->rowCount())
        return;
    if (column >= 0 && m_model->cell(row, column).kind == TableCell::Kind::Check) {
        if (m_onToggle)
            m_onToggle(row);
        m_view->viewport()->update();
        return;
    }
    if (m_onCellTap && m_onCellTap(row, column))
        return;
    if (m_onRowTap)
        m_onRowTap(row);
}

void ModernTable::setOnRowTap(std::function<void(int row)> onRowTap) {
    m_onRowTap = std::move(onRowTap);
    m_view->viewport()->setCursor(m_onRowTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (!m_onRowTap)
        m_view->viewport()->unsetCursor();
}

void ModernTable::setRowColor(std::function<std::optional<QColor>(int row)> rowColor) {
    m_model->setRowColor(std::move(rowColor));
}

// Both callbacks receive source rows. The items are asked for each time a menu opens, so they can
// depend on the record's current state.
void ModernTable::setActions(std::function<QList<ActionItem>(int row)> items,
                             std::function<void(int row, const QString& value)> onChosen) {
    m_actionItems = std::move(items);
    m_onAction = std::move(onChosen);
}

void ModernTable::setRowHeight(int height) {
    m_view->verticalHeader()->setDefaultSectionSize(height);
}

void ModernTable::setBackground(const QColor& color) {
    // The cast holds because the constructor creates m_view as a RowsView.
    static_cast<RowsView*>(m_view)->background = color;
    // Opaque, the viewport repaints alone: not the card and the page beneath it.
    m_view->viewport()->setAttribute(Qt::WA_OpaquePaintEvent, color.isValid() && color.alpha() == 255);
    m_view->viewport()->update();
}

// The sorting proxy joins between the shown rows and the view only once the
// table sorts or filters by text: it maps every row again on each change of
// the shown rows, a cost a big list's keystrokes should not pay for nothing.
void ModernTable::useSortProxy() {
    // Once joined the proxy stays, even after sorting is turned off, so later calls end here.
    if (m_view->model() == m_proxy)
        return;
    m_shownRows->setChangesInPlace(false); // the sorting proxy orders the rows again at a reset
    m_proxy->setSourceModel(m_shownRows);
    // setModel() gives the view a new selection model and leaves the old one to its caller, so it
    // is deleted here.
    QItemSelectionModel* old = m_view->selectionModel();
    m_view->setModel(m_proxy);
    delete old;
    // The header has new sections after the change of model, so widths and hidden columns are
    // applied again.
    layoutColumns();
}

void ModernTable::setSortingEnabled(bool enabled) {
    if (enabled)
        useSortProxy();
    auto* header = m_view->horizontalHeader();
    header->setSectionsClickable(enabled);
    header->setSortIndicatorShown(enabled);
    if (enabled) {
        // Section -1 marks no column as sorted, so the rows keep their source order until a header
        // is clicked. The connection follows this line, so the first enabling does not itself
        // start a sort.
        header->setSortIndicator(-1, Qt::AscendingOrder);
        connect(header, &QHeaderView::sortIndicatorChanged, this, &ModernTable::sortBy, Qt::UniqueConnection);
    } else {
        disconnect(header, &QHeaderView::sortIndicatorChanged, this, &ModernTable::sortBy);
    }
}

void ModernTable::sortBy(int column, Qt::SortOrder order) {
    // Hover rows are places in the old order and would light up other records after the sort.
    m_hoverRow = m_fadingRow = -1;
    useSortProxy();
    m_proxy->sort(column, order);
}

void ModernTable::setFilterText(const QString& text) {
    m_hoverRow = m_fadingRow = -1;
    // An empty text still has to go through once the proxy is joined, since that is how an earlier
    // filter is cleared.
    if (text.isEmpty() && m_view->model() != m_proxy)
        return; // nothing filtered yet, nothing to filter
    useSortProxy();
    m_proxy->setFilterFixedString(text);
}

namespace {

// A change of the shown rows resets the view, which would repaint the whole table and its
// header and, the rows being see-through, the card and the page beneath them. A search
// keystroke changes only some of the rows on screen: the view is laid out at once with
// its own repaint held back, then only the rows that now show another record, or none,
// are repainted. A change that scrolls or resizes the view repaints it whole.
template <class Change> void changeShownRows(ModernTable* table, Change change) {
    QTableView* view = table->view();
    QWidget* viewport = view->viewport();
    QWidget* header = view->horizontalHeader()->viewport();
    const int height = view->verticalHeader()->defaultSectionSize();
    const int top = view->verticalHeader()->offset();
    const int countBefore = table->visibleRowCount();
    // The topmost row at least partly on screen: an offset of 120 with rows of 48 gives row 2.
    const int first = height > 0 ? top / height : 0;
    // Rows all of the default height: the places on screen are known without the view.
    const bool plain = viewport->isVisible() && viewport->updatesEnabled() && header->updatesEnabled() && height > 0 &&
                       (first >= countBefore || view->rowHeight(first) == height);
    if (!plain) {
        // Without known places on screen, the change is made plainly and the view repaints itself
        // as it sees fit.
        change();
        return;
    }
    // Two more than fit in full, for the rows cut at the top and at the bottom: a viewport of 500
    // with rows of 48 gives 12.
    const int onScreen = viewport->height() / height + 2;
    QVarLengthArray<int, 64> before(onScreen);
    for (int i = 0; i < onScreen; ++i) {
        const int row = first + i;
        // A row shown hovered loses its hover: repainted whatever it shows (-2 matches no row).
        before[i] = row >= countBefore ? -1 : table->hoverLevel(row) > 0 ? -2 : table->sourceRowAt(row);
    }
    const QSize size = viewport->size();
    const int scroll = view->verticalScrollBar()->value();
    // The attribute is set directly because setUpdatesEnabled(true) would itself ask for the full
    // repaint that is being avoided.
    viewport->setAttribute(Qt::WA_UpdatesDisabled, true);
    header->setAttribute(Qt::WA_UpdatesDisabled, true);
    change();
    view->horizontalHeader()->doItemsLayout(); // the header shows the same columns
    // The layouts run now, while updates are held back; left pending, they would run later and
    // repaint everything.
    view->doItemsLayout();
    viewport->setAttribute(Qt::WA_UpdatesDisabled, false);
    header->setAttribute(Qt::WA_UpdatesDisabled, false);
    // Once the size or the scroll position differs, what is on screen no longer lines up with the
    // places noted before.
    if (viewport->size() != size || view->verticalScrollBar()->value() != scroll ||
        view->verticalHeader()->offset() != top) {
        viewport->update();
        header->update();
        return;
    }
    const int countAfter = table->visibleRowCount();
    QRegion changed;
    for (int i = 0; i < onScreen; ++i) {
        const int row = first + i;
        // Compares place by place. Going from source rows {3, 8, 9} to {3, 9}, the first place is
        // left alone, the second is repainted for 9 in place of 8, and the third because it is now
        // empty.
        if ((row < countAfter ? table->sourceRowAt(row) : -1) != before[i])
            changed += QRect(0, row * height - top, viewport->width(), height);
    }
    if (!changed.isEmpty())
        viewport->update(changed);
}

} // namespace

void ModernTable::setShownRows(const QList<int>& sourceRows) {
    changeShownRows(this, [&] {
        // Cleared inside the change, after changeShownRows() has read the hover levels; cleared
        // earlier, the hovered row would keep its tint on screen.
        m_hoverRow = m_fadingRow = -1;
        m_shownRows->setShownRows(sourceRows);
    });
}

void ModernTable::showAllRows() {
    changeShownRows(this, [&] {
        m_hoverRow = m_fadingRow = -1;
        m_shownRows->showAllRows();
    });
}

void ModernTable::showPassingRows(const QList<int>& sourceRows) {
    // As many rows as there are items counts as no filter, which assumes that the list names no
    // row twice.
    if (sourceRows.size() == itemCount()) {
        if (m_passing || !m_shownRows->showsAllRows())
            showAllRows();
        m_passing.reset();
    } else if (!m_passing || *m_passing != sourceRows || m_shownRows->showsAllRows()) {
        // The same list given twice does nothing. After reload() the proxy shows all rows while
        // m_passing still holds the last list, and the showsAllRows() test makes that list apply
        // again.
        setShownRows(sourceRows);
        m_passing = sourceRows;
    }
}

int ModernTable::sourceRowAt(int visualRow) const {
    // Walks back through the models: with sorting joined, row 0 of the view may be shown row 2 and
    // that one source row 7. A row out of range gives an invalid index, which passes through as
    // -1.
    QModelIndex shown = proxy()->index(visualRow, 0);
    if (shown.model() == m_proxy)
        shown = m_proxy->mapToSource(shown);
    const QModelIndex source = m_shownRows->mapToSource(shown);
    return source.isValid() ? source.row() : -1;
}

QRect ModernTable::visualRowRect(int visualRow) const {
    const int y = m_view->rowViewportPosition(visualRow);
    return QRect(0, y, m_view->viewport()->width(), m_view->rowHeight(visualRow));
}

QList<int> ModernTable::columnWidths() const {
    QList<int> widths;
    for (int c = 0; c < m_columns.size(); ++c)
        widths << (m_view->isColumnHidden(c) ? 0 : m_view->columnWidth(c));
    return widths;
}

void ModernTable::layoutColumns() {
    // Before the viewport has a width, the table's own stands in for it.
    const int available = m_view->viewport()->width() > 0 ? m_view->viewport()->width() : width();
    const int n = m_columns.size();
    if (m_contentWidths.size() != n)
        m_contentWidths = QList<int>(n, 0);
    QList<bool> leftOut(n, false);
    QList<int> widths(n, 0);
    int lastFlex = -1;
    // Each pass lays out the columns still in. If the result is too narrow, one column is left out
    // and the widths are worked out anew, so the loop ends after at most one pass more than there
    // are columns.
    for (;;) {
        double free = available;
        int flexTotal = 0;
        QList<int> pool; // flexible columns sharing what the fixed ones leave
        for (int i = 0; i < n; ++i) {
            const ListColumn& c = m_columns.at(i);
            widths[i] = 0;
            if (leftOut[i])
                continue;
            if (c.width) {
                widths[i] = qRound(*c.width);
                free -= widths[i];
            } else {
                pool << i;
                flexTotal += qMax(1, c.flex);
            }
        }
        // A fitted column whose share is below its content takes its content; the rest share what is left.
        for (bool clamped = true; clamped;) {
            clamped = false;
            for (int k = 0; k < pool.size(); ++k) {
                const int i = pool.at(k);
                // With 500 px free and flex 1 and 3 the shares are 125 and 375. If the first is
                // fitted and needs 150, it takes 150 and leaves the pool, and the second gets the
                // remaining 350.
                const double share = free * qMax(1, m_columns.at(i).flex) / qMax(1, flexTotal);
                if (m_columns.at(i).fitContent && share < m_contentWidths.at(i)) {
                    widths[i] = m_contentWidths.at(i);
                    free -= widths[i];
                    flexTotal -= qMax(1, m_columns.at(i).flex);
                    pool.removeAt(k);
                    clamped = true;
                    // Taking a column out changes the share of those left, including ones already
                    // passed, so the search starts again from the first.
                    break;
                }
            }
        }
        // Fixed and fitted columns alone can exceed the width, even with no flexible column left
        // to shrink.
        bool tooNarrow = free < 0;
        lastFlex = -1;
        for (int i : pool) {
            widths[i] = qMax(0, int(free * qMax(1, m_columns.at(i).flex) / qMax(1, flexTotal)));
            tooNarrow = tooNarrow || widths[i] < m_columns.at(i).minWidth;
            lastFlex = i;
        }
        if (!tooNarrow)
            break;
        // Columns of lesser use give way, the most dispensable first.
        int drop = -1;
        // The highest giveWay goes first, and of equals the leftmost. A column with 0 is not given
        // up.
        for (int i = 0; i < n; ++i) {
            if (!leftOut[i] && m_columns.at(i).giveWay > 0 &&
                (drop < 0 || m_columns.at(i).giveWay > m_columns.at(drop).giveWay))
                drop = i;
        }
        // Nothing more may be left out, so the narrow layout is accepted as it stands.
        if (drop < 0)
            break;
        leftOut[drop] = true;
    }
    int used = 0;
    for (int i = 0; i < n; ++i)
        used += widths[i];
    // Rounding leftovers go to the last flexible column, so flex columns fill the row exactly.
    if (lastFlex >= 0 && used < available)
        widths[lastFlex] += available - used;
    // Only the columns whose width changes are set: a column set, even to its width, repaints
    // itself and every column right of it.
    for (int i = 0; i < n; ++i) {
        m_view->setColumnHidden(i, leftOut[i]);
        if (!leftOut[i] && m_view->columnWidth(i) != widths[i])
            m_view->setColumnWidth(i, widths[i]);
    }
}

void ModernTable::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutColumns();
}

double ModernTable::hoverLevel(int visualRow) const {
    if (visualRow < 0)
        return 0;
    if (visualRow == m_hoverRow)
        return m_progress;
    // The row left behind fades from the level it had reached: left at 0.6 and half-way through
    // the animation, it stands at 0.3.
    if (visualRow == m_fadingRow)
        return m_fadingFrom * (1.0 - m_progress);
    return 0;
}

void ModernTable::setHoverRow(int visualRow) {
    if (visualRow == m_hoverRow)
        return;
    const int previous = m_hoverRow;
    // Read before m_hoverRow and m_progress change, since hoverLevel() works from both.
    m_fadingFrom = hoverLevel(previous);
    m_fadingRow = previous;
    m_hoverRow = visualRow;
    m_progress = 0;
    // Stopped first so that it runs again from 0 when the pointer changes rows in the middle of a
    // fade.
    m_hoverAnimation->stop();
    m_hoverAnimation->start();
    if (previous >= 0)
        m_view->viewport()->update(visualRowRect(previous));
    if (visualRow >= 0)
        m_view->viewport()->update(visualRowRect(visualRow));
}

// All in global coordinates. For a cell ending at x 499 and a menu 180 wide, the menu starts at
// 320 and ends at 499 too.
QPoint ModernTable::actionMenuPosition(const QRect& anchor, const QSize& menuSize, const QRect& bounds) {
    // Right edges aligned, below the cell; above it when the screen ends first.
    QPoint at(anchor.right() - menuSize.width() + 1, anchor.bottom() + 1);
    // Without known bounds the menu simply goes below the cell.
    if (bounds.isEmpty())
        return at;
    if (at.y() + menuSize.height() > bounds.bottom() + 1)
        at.setY(anchor.top() - menuSize.height());
    // The qMax keeps the upper limit from falling under the lower one: a menu wider than the
    // screen starts at its left edge.
    at.setX(qBound(bounds.left(), at.x(), qMax(bounds.left(), bounds.right() + 1 - menuSize.width())));
    at.setY(qBound(bounds.top(), at.y(), qMax(bounds.top(), bounds.bottom() + 1 - menuSize.height())));
    return at;
}

void ModernTable::openActions(int visualRow, const QRect& cellRect) {
    const int row = sourceRowAt(visualRow);
    if (row < 0 || !m_actionItems)
        return;
    // The menu lives for this call alone; its entries are its children and go with it.
    QMenu menu(this);
    menu.setStyleSheet(
        QStringLiteral("QMenu { background: white; border: 1px solid %1; border-radius: 12px; padding: 6px 0; }"
                       "QMenu::separator { height: 1px; background: %1; margin: 4px 0; }")
            .arg(css(kBorder)));
    for (const ActionItem& item : m_actionItems(row)) {
        if (item.divider) {
            menu.addSeparator();
            continue;
        }
        auto* entry = new QWidgetAction(&menu);
        auto* rowWidget = new MenuEntry(entry, &menu);
        rowWidget->setFixedHeight(48);
        rowWidget->setMinimumWidth(180);
        auto* h = new QHBoxLayout(rowWidget);
        h->setContentsMargins(16, 0, 16, 0);
        h->setSpacing(10);
        auto* icon = new QLabel;
        icon->setPixmap(kitPixmap(item.icon, item.color, 18, 2.0));
        auto* label = new QLabel(item.label);
        label->setTextFormat(Qt::PlainText);
        label->setFont(kitFont(14));
        label->setStyleSheet(QStringLiteral("color: %1;").arg(css(item.color)));
        h->addWidget(icon);
        h->addWidget(label, 1);
        entry->setDefaultWidget(rowWidget);
        // The value travels in the action's data, where the handler of QMenu::triggered picks it
        // up.
        entry->setData(item.value);
        entry->setText(item.label);
        menu.addAction(entry);
    }
    QString chosen;
    connect(&menu, &QMenu::triggered, &menu, [&chosen](QAction* action) { chosen = action->data().toString(); });
    // The cell's rect is in viewport coordinates, while the menu is placed on the screen.
    const QRect anchor(m_view->viewport()->mapToGlobal(cellRect.topLeft()), cellRect.size());
    QScreen* screen = window()->screen() ? window()->screen() : QGuiApplication::primaryScreen();
    const QRect bounds = screen ? screen->availableGeometry() : QRect();
    menu.exec(actionMenuPosition(anchor, menu.sizeHint(), bounds));
    // Called once exec() has returned, so the menu is closed before the callback runs. A dismissed
    // menu leaves chosen empty, and so does an item whose value is empty: neither is reported.
    if (!chosen.isEmpty() && m_onAction)
        m_onAction(row, chosen);
}

bool ModernTable::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_view->viewport())
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Resize:
        // The viewport can change width while the table does not, for instance when the vertical
        // scroll bar appears.
        layoutColumns();
        break;
    case QEvent::MouseMove: {
        const auto* e = static_cast<QMouseEvent*>(event);
        // rowAt() gives -1 below the last row, which ends the hover.
        setHoverRow(m_view->rowAt(e->position().toPoint().y()));
        break;
    }
    case QEvent::Leave:
        setHoverRow(-1);
        break;
    case QEvent::MouseButtonPress: {
        const auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() == Qt::LeftButton)
            m_pressRow = m_view->rowAt(e->position().toPoint().y());
        break;
    }
    case QEvent::MouseButtonRelease: {
        const auto* e = static_cast<QMouseEvent*>(event);
        const QPoint pos = e->position().toPoint();
        const int visualRow = m_view->rowAt(pos.y());
        const int column = m_view->columnAt(pos.x());
        // A click counts when press and release fall on the same row, though the column may
        // differ; the release decides which cell is meant. Scrolling or dragging to another row in
        // between cancels it.
        const bool same = e->button() == Qt::LeftButton && visualRow >= 0 && visualRow == m_pressRow;
        m_pressRow = -1;
        if (!same)
            break;
        const int row = sourceRowAt(visualRow);
        // The model is asked by source row, but the menu is placed by the row as shown, so both
        // numbers are needed.
        if (column >= 0 && m_model->cell(row, column).kind == TableCell::Kind::Actions) {
            openActions(visualRow, m_view->visualRect(proxy()->index(visualRow, column)));
            return true;
        }
        tapCell(row, column);
        // Returning true keeps a handled release from the view; the other events handled here
        // still go on to it.
        return true;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tindrel::shell
