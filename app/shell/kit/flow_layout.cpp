/*
 * Places items left to right at their size hints and wraps to a new line when the next would pass
 * the right edge. setGeometry has doLayout move the items; with testOnly set, the same pass only
 * measures. Both work through m_items in the order of adding.
 */
#include "shell/kit/flow_layout.h"

#include <QWidget>

namespace tindrel::shell {

FlowLayout::FlowLayout(QWidget* parent, int spacing)
    : QLayout(parent)
    , m_gap(spacing) {
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
    // The layout owns its items; takeAt returns null once the list is empty, which ends the loop.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item) {
    m_items.append(item);
}

QLayoutItem* FlowLayout::takeAt(int index) {
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    doLayout(rect, false);
}

QSize FlowLayout::sizeHint() const {
    int w = 0, h = 0;
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        w += item->sizeHint().width() + (w > 0 ? m_gap : 0);
        h = qMax(h, item->sizeHint().height());
    }
    return {w, h};
}

QSize FlowLayout::minimumSize() const {
    QSize size;
    for (QLayoutItem* item : m_items)
        size = size.expandedTo(item->minimumSize());
    return size;
}

int FlowLayout::doLayout(const QRect& rect, bool testOnly) const {
    // Split into lines first, then centre each line.
    QList<QList<QLayoutItem*>> lines(1);
    QList<int> lineWidths{0};
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        const int w = item->sizeHint().width();
        int& current = lineWidths.last();
        // A line's first item stays even when wider than the rect. At width 100 and gap 10, widths
        // 40, 40 and 30 fill 90, then need 130, so the third wraps.
        if (!lines.last().isEmpty() && current + m_gap + w > rect.width()) {
            lines.append(QList<QLayoutItem*>());
            lineWidths.append(0);
        }
        lineWidths.last() += (lines.last().isEmpty() ? 0 : m_gap) + w;
        lines.last().append(item);
    }
    int y = rect.y();
    for (int i = 0; i < lines.size(); ++i) {
        if (lines.at(i).isEmpty())
            continue;
        int lineHeight = 0;
        for (QLayoutItem* item : lines.at(i))
            lineHeight = qMax(lineHeight, item->sizeHint().height());
        // An overwide line starts at the left edge, not at a negative offset.
        int x = rect.x() + (m_centered ? qMax(0, (rect.width() - lineWidths.at(i)) / 2) : 0);
        for (QLayoutItem* item : lines.at(i)) {
            const QSize s = item->sizeHint();
            if (!testOnly)
                item->setGeometry(QRect(QPoint(x, y + (lineHeight - s.height()) / 2), s));
            x += s.width() + m_gap;
        }
        y += lineHeight + m_gap;
    }
    // Drops the gap added after the last line; with nothing laid out, the result is 0 instead of
    // negative.
    return qMax(0, y - rect.y() - m_gap);
}

} // namespace tindrel::shell
