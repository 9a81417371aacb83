#pragma once

// The dashboard's panels, each given its list ready loaded: the 30-day sales
// chart, the stock alerts with the low-stock threshold button, the recent
// sales, the best sellers and the largest customer debts. They compute
// through model/dashboard_figures.h and only show; the stock alerts' adjust
// button is the one that writes, through the stock adjustment dialog.

#include "model/dashboard_figures.h"

#include <QDate>
#include <QList>
#include <QPushButton>
#include <QStringList>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class QLabel;
class QScrollBar;
class QVBoxLayout;

namespace tindrel {

namespace shell {
class EmptyState;
class StatusPill;
} // namespace shell

// The line of the last 30 days: "Total : ...", then the chart 240 high; the
// empty text alone when no day is above 0.
class SalesChartPanel : public QWidget {
    Q_OBJECT
public:
    SalesChartPanel(const std::array<double, 30>& days, const QDate& today, QWidget* parent = nullptr);

    const SalesChartScale& scale() const { return m_scale; }
    bool showsEmpty() const { return m_scale.empty(); }
    QString emptyText() const;
    QString totalText() const;
    // The axes' labels as drawn, bottom to top and left to right.
    QStringList valueLabels() const { return m_valueLabels; }
    QStringList dayLabels() const { return m_dayLabels; }
    // What pointing at day `index` shows: "3 mars\n1 500 XOF".
    QString toolTipText(int index) const;
    QWidget* chartView() const { return m_chart; }

private:
    std::array<double, 30> m_days;
    QDate m_today;
    SalesChartScale m_scale;
    QStringList m_valueLabels;
    QStringList m_dayLabels;
    QLabel* m_total = nullptr;
    QWidget* m_chart = nullptr;
    shell::EmptyState* m_empty = nullptr;
    QLabel* m_tip = nullptr;
};

// "≤ 5": opens the threshold dialog and hands a whole number to `onChange`.
class ThresholdButton : public QPushButton {
    Q_OBJECT
public:
    using OnChange = std::function<void(int)>;
    ThresholdButton(int threshold, OnChange onChange, QWidget* parent = nullptr);

    // Opens the dialog and runs onChange with what it yields (nothing: no change).
    QCoro::Task<> openDialog();
    // What the dialog yields for a typed text: its whole number, or none.
    static std::optional<int> readThreshold(const QString& text);

private:
    OnChange m_onChange;
    int m_threshold;
};

// Out-of-stock then low-stock products, with an adjust button per row when
// the user may change products.
class StockAlertsPanel : public QWidget {
    Q_OBJECT
public:
    StockAlertsPanel(const QList<ProductModel>& products, int threshold, bool canAdjust, QWidget* parent = nullptr);

    const StockAlerts& alerts() const { return m_alerts; }
    QStringList chipTexts() const { return m_chipTexts; } // the two count chips
    // Every row's button: the rows not placed yet are placed first.
    QList<QPushButton*> adjustButtons();
    // Opens the stock adjustment of row `row`; the products reload when it saved.
    QCoro::Task<> adjust(int row);

private:
    // Places the rows up to `end`. The first ones are placed at once, the
    // others a batch at a time as the list is scrolled near its end: a big
    // shop has thousands of alerts, and building them all would hold up the
    // window's thread while the shop's lists are still arriving.
    void placeRows(qsizetype end);
    void placeRowsNearEnd();

    StockAlerts m_alerts;
    QStringList m_chipTexts;
    QList<QPushButton*> m_adjust;
    bool m_canAdjust = false;
    QVBoxLayout* m_rows = nullptr;
    QScrollBar* m_scrollBar = nullptr;
    QIcon m_adjustIcon;
    qsizetype m_placed = 0;
};

// One line of the recent sales or debts: avatar, name over a second line,
// optional chip, amount.
class DashboardRow : public QWidget {
    Q_OBJECT
public:
    DashboardRow(const QString& name, const QString& second, const QString& amount, QRgb amountColor,
                 const QString& chip = {}, QRgb chipColor = 0, QWidget* parent = nullptr);
    QStringList texts() const; // avatar, name, second, chip (when shown), amount
    QRgb amountColor() const { return m_amountColor; }

private:
    QStringList m_texts;
    QRgb m_amountColor;
};

class RecentSalesPanel : public QWidget {
    Q_OBJECT
public:
    // `recent`: the sales shown, newest first (recentSales()).
    explicit RecentSalesPanel(const QList<SaleTransactionModel>& recent, QWidget* parent = nullptr);
    QList<DashboardRow*> rows() const { return m_rows; }

private:
    QList<DashboardRow*> m_rows;
};

class TopProductsPanel : public QWidget {
    Q_OBJECT
public:
    explicit TopProductsPanel(const QList<TopProduct>& products, QWidget* parent = nullptr);
    QStringList lines() const { return m_lines; } // "1. Cola · 12 vendus"
    QList<double> fills() const { return m_fills; }

private:
    QStringList m_lines;
    QList<double> m_fills;
};

class TopDebtorsPanel : public QWidget {
    Q_OBJECT
public:
    explicit TopDebtorsPanel(const QList<CustomerModel>& buyers, QWidget* parent = nullptr);
    QList<DashboardRow*> rows() const { return m_rows; }

private:
    QList<DashboardRow*> m_rows;
};

} // namespace tindrel
