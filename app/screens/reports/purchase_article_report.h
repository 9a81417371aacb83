#pragma once

// The article purchase report of the report hub: a summary of every article
// purchase (count, unpaid, total) and one line per purchase, newest first,
// each with its "Imprimer" action. No period, no export.

#include "model/report_figures.h"
#include "provider/async_value.h"

#include <QList>
#include <QStringList>
#include <QWidget>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace tindrel {

namespace shell {
class ModernTable;
} // namespace shell

class PurchaseArticleReportWidget : public QWidget {
    Q_OBJECT
public:
    explicit PurchaseArticleReportWidget(QWidget* parent = nullptr);

    // The lines as shown: the loaded list in reverse order.
    const QList<PurchaseArticleTransactionModel>& lines() const { return m_lines; }
    ArticleReportSummary summary() const { return m_summary; }
    // The three summary values as written ("2", "XOF 2500.0", "XOF 15000.0").
    QStringList summaryTexts() const;
    bool loaded() const;
    bool showsFailure() const;
    bool showsEmpty() const;
    QPushButton* retryButton() const { return m_retry; }
    shell::ModernTable* table() const { return m_table; }
    // "Imprimer" of a line: the purchase's invoice when the shop profile is loaded.
    void print(int line);

private:
    void onPurchases(const AsyncValue<QList<PurchaseArticleTransactionModel>>& value);

    QList<PurchaseArticleTransactionModel> m_lines;
    ArticleReportSummary m_summary;
    QStackedWidget* m_stack = nullptr;
    QWidget* m_loading = nullptr;
    QWidget* m_failure = nullptr;
    QWidget* m_body = nullptr;
    QPushButton* m_retry = nullptr;
    QList<QLabel*> m_values;
    QStackedWidget* m_tableStack = nullptr;
    shell::ModernTable* m_table = nullptr;
    QWidget* m_empty = nullptr;
};

} // namespace tindrel
