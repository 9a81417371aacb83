/*
 * Builds two pieces for details views: a right-aligned summary table of labels and values, and a
 * scroll area whose height is limited by the screen. Both return new widgets without a parent,
 * which the caller has to place.
 */
#include "shell/dialogs/details_parts.h"

#include "shell/kit/kit_font.h"
#include "shell/kit/text_block.h"

#include <QColor>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <algorithm>

namespace tindrel::shell {

QWidget* detailsSummary(const QList<SummaryRow>& rows, const QString& objectName) {
    auto* summary = new QWidget;
    summary->setObjectName(objectName);
    summary->setFixedWidth(340);
    auto* grid = new QGridLayout(summary);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(6);
    int r = 0;
    for (const SummaryRow& row : rows) {
        // An empty label marks a separator: a 1 px line across both columns, with the row's value
        // ignored.
        if (row.label.isEmpty()) {
            auto* rule = new QFrame;
            rule->setFixedHeight(1);
            rule->setStyleSheet(QStringLiteral("background:#E5E7EB;border:none;"));
            grid->addWidget(rule, r++, 0, 1, 2);
            continue;
        }
        auto* label = plainLabel(row.label);
        label->setStyleSheet(QStringLiteral("color:#64748B;"));
        label->setFont(kitFont(13, 500));
        auto* value = plainLabel(row.value);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Weight 800 also selects the larger font size, so such a row stands out as a whole.
        value->setFont(kitFont(row.weight == 800 ? 15 : 13, row.weight));
        value->setStyleSheet(QStringLiteral("color:%1;").arg(QColor::fromRgba(row.color).name()));
        grid->addWidget(label, r, 0);
        grid->addWidget(value, r++, 1);
    }
    auto* line = new QWidget;
    auto* summaryRow = new QHBoxLayout(line);
    summaryRow->setContentsMargins(0, 0, 0, 0);
    // The stretch takes the spare width and pushes the fixed 340 px table to the right.
    summaryRow->addStretch(1);
    summaryRow->addWidget(summary);
    return line;
}

QScrollArea* detailsScroll(QWidget* content, int minWidth) {
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int most = screen ? int(screen->availableGeometry().height() * 0.7) : 540;
    // With 1000 px of available screen height the limit is 700: content 300 px high gets a minimum
    // of 308, while content 900 px high stays at 700 and scrolls.
    scroll->setMinimumHeight(std::min(most, content->sizeHint().height() + 8));
    scroll->setMaximumHeight(most);
    scroll->setMinimumWidth(minWidth);
    return scroll;
}

} // namespace tindrel::shell
