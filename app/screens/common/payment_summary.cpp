/*
 * Lays out label and value pairs as a framed column whose last row stands out as the total line
 * would, in bold on grey. An empty list gives a frame without rows, and a single pair counts as
 * the last one. The labels stay in m_rows, so rows() reads back the texts on display.
 */
#include "screens/common/payment_summary.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tindrel {

PaymentSummary::PaymentSummary(const QList<QPair<QString, QString>>& rows, QWidget* parent)
    : QFrame(parent) {
    setObjectName(QStringLiteral("paymentSummary"));
    // The name selector keeps this border on the frame itself; without it the rows and labels
    // inside would inherit the rule.
    setStyleSheet(
        QStringLiteral("QFrame#paymentSummary { border: 1px solid #E2E8F0; border-radius: 8px; background: white; }"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(0);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const bool last = i == rows.size() - 1;
        auto* row = new QWidget(this);
        row->setAttribute(Qt::WA_StyledBackground, true);
        row->setStyleSheet(last ? QStringLiteral("background:#E5E7EB;border-bottom-left-radius:8px;"
                                                 "border-bottom-right-radius:8px;")
                                : QStringLiteral("border-bottom:1px solid #F1F5F9;"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(16, 12, 16, 12);
        auto* label = new QLabel(rows[i].first, row);
        auto* value = new QLabel(rows[i].second, row);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        if (last) {
            QFont bold = label->font();
            bold.setBold(true);
            label->setFont(bold);
            value->setFont(bold);
        }
        // The row's style sheet has no selector and so reaches its children; these rules stop each
        // label from drawing the row's border and background again.
        label->setStyleSheet(QStringLiteral("border:none;background:transparent;"));
        value->setStyleSheet(QStringLiteral("border:none;background:transparent;"));
        line->addWidget(label);
        line->addStretch(1);
        line->addWidget(value);
        column->addWidget(row);
        m_rows.append(qMakePair(label, value));
    }
    column->addStretch(1);
}

QList<QPair<QString, QString>> PaymentSummary::rows() const {
    QList<QPair<QString, QString>> out;
    for (const auto& [label, value] : m_rows)
        out.append(qMakePair(label->text(), value->text()));
    return out;
}

} // namespace tindrel
