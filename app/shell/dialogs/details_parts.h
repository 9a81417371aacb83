#pragma once

// The parts a record's read-only details dialog is made of (a sale, a
// purchase): the label-and-value summary at the right, 340 wide, and the
// scrolling frame that keeps the content within 70 % of the screen's height.

#include <QList>
#include <QRgb>
#include <QString>

class QScrollArea;
class QWidget;

namespace tindrel::shell {

struct SummaryRow {
    QString label; // empty: a separator line
    QString value;
    QRgb color = 0xFF0F172A;
    int weight = 600; // 800 shows the value larger
};

// The summary grid, right-aligned in a row of its own (the returned widget).
QWidget* detailsSummary(const QList<SummaryRow>& rows, const QString& objectName);

// `content` in a vertical scroll area at most 70 % of the screen's height and
// at least `minWidth` wide.
QScrollArea* detailsScroll(QWidget* content, int minWidth);

} // namespace tindrel::shell
