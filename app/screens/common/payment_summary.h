#pragma once

// The summary panel of a payment page: one row per figure, label at the left
// and value at the right, the last row (the total) bold on grey.

#include <QFrame>
#include <QList>
#include <QPair>
#include <QString>

class QLabel;

namespace tindrel {

class PaymentSummary : public QFrame {
    Q_OBJECT
public:
    explicit PaymentSummary(const QList<QPair<QString, QString>>& rows, QWidget* parent = nullptr);

    // (label, value) from top to bottom, as shown.
    QList<QPair<QString, QString>> rows() const;

private:
    QList<QPair<QLabel*, QLabel*>> m_rows;
};

} // namespace tindrel
