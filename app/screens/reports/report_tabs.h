#pragma once

// The report hub's tabs over a provider's list: sales, product purchases,
// due collections and the present stock. Each shows a toolbar, a row of figure
// tiles and a card holding the table or its empty text; while its list loads
// for the first time a shimmering box, after a failed load a fixed French text
// with a button that reads the list again.
//
// The rows are prepared once per load; a new period only picks the rows it
// holds from them and hands them to the table, so a switch stays instant on a
// big shop.

#include "core/util/background.h"
#include "model/report_figures.h"
#include "provider/async_value.h"
#include "shell/kit/period_selector.h"

#include <QColor>
#include <QList>
#include <QStackedWidget>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>
#include <functional>

class QHBoxLayout;
class QPushButton;

namespace tindrel {

namespace shell {
class EmptyState;
class MiniStat;
class ModernTable;
struct ListColumn;
} // namespace shell

// What the tab's "Excel" button saves: the file's base name, the sheet, the
// header row and the lines, in the table's order.
struct ReportExport {
    QString baseName;
    QString sheetName;
    QStringList headers;
    QList<QVariantList> lines;
};

class ReportTab : public QWidget {
    Q_OBJECT
public:
    using OnPeriod = std::function<void(const shell::DatePeriod&)>;

    // The period the tab shows; ignored by the stock tab.
    virtual void setPeriod(const shell::DatePeriod& period);
    const shell::DatePeriod& period() const { return m_period; }

    virtual ReportExport exportData() const = 0;
    // Reads the tab's list again (the failure placeholder's button).
    virtual void reload() = 0;

    bool loaded() const { return m_loaded; }
    bool showsFailure() const;
    bool showsLoading() const;
    bool tableEmpty() const;
    QString failureText() const;
    QString emptyText() const;
    QStringList tileLabels() const;
    QList<double> tileValues() const;
    int shownRowCount() const { return int(m_shown.size()); }

    shell::ModernTable* table() const { return m_table; }
    shell::PeriodSelector* periodSelector() const { return m_periodSelector; }
    QPushButton* exportButton() const { return m_export; }
    QPushButton* pdfButton() const { return m_pdf; }
    QPushButton* retryButton() const { return m_retry; }

protected:
    struct Tile {
        QString label;
        bool money = true;
        QRgb tint = 0xFF2563EB;
    };
    ReportTab(const shell::DatePeriod& period, OnPeriod onPeriod, bool withPeriod, QWidget* parent = nullptr);

    // Builds the toolbar, the tiles and the card; `lead` heads the toolbar when
    // the tab has no period selector.
    void build(const QList<Tile>& tiles, const QList<shell::ListColumn>& columns, const QString& emptyText,
               bool withPdf, const QString& lead = QString());
    void showLoading();
    void showFailure(const QString& text);
    void showBody();
    // Prepares a newly loaded list's rows on the pool, then hands them to
    // `deliver` on this tab (which then shows them): the tab counts as not
    // loaded meanwhile; a newer list, or a failure, drops an older one's rows.
    template <typename Work, typename Deliver> void prepareRows(Work work, Deliver deliver) {
        m_loaded = false;
        if (m_stack->currentWidget() == m_failure)
            m_stack->setCurrentWidget(m_loading);
        m_rowsWork.start(this, std::move(work), std::move(deliver));
    }
    // The rows shown and the figures, after a load or a new period.
    void show(const QList<int>& shown, const QList<double>& tileValues);
    virtual void exportPressed();
    virtual void pdfPressed() {}

    bool m_loaded = false;
    shell::DatePeriod m_period;
    QList<int> m_shown; // positions in the tab's prepared rows, in order
    shell::ModernTable* m_table = nullptr;

private:
    LatestWork m_rowsWork;
    OnPeriod m_onPeriod;
    bool m_withPeriod;
    QStackedWidget* m_stack = nullptr;
    QWidget* m_loading = nullptr;
    QWidget* m_failure = nullptr;
    shell::EmptyState* m_failureState = nullptr;
    QPushButton* m_retry = nullptr;
    QWidget* m_body = nullptr;
    shell::PeriodSelector* m_periodSelector = nullptr;
    QPushButton* m_export = nullptr;
    QPushButton* m_pdf = nullptr;
    QList<shell::MiniStat*> m_tiles;
    QList<Tile> m_tileDefs;
    QStackedWidget* m_cardStack = nullptr;
    shell::EmptyState* m_empty = nullptr;
    bool m_tableShowsAll = true;
};

// "Ventes": the sales of the period.
class SalesReportTab : public ReportTab {
    Q_OBJECT
public:
    SalesReportTab(const shell::DatePeriod& period, OnPeriod onPeriod, QWidget* parent = nullptr);
    void setPeriod(const shell::DatePeriod& period) override;
    ReportExport exportData() const override;
    void reload() override;
    SalesReportTiles tiles() const { return m_tiles; }
    QList<SaleTransactionModel> shownSales() const;

protected:
    void pdfPressed() override;

private:
    void onSales(const AsyncValue<QList<SaleTransactionModel>>& value);
    void showSales(const QList<SaleTransactionModel>& sales, QList<SaleListRow> rows);
    void applyPeriod();
    QList<SaleTransactionModel> m_sales;
    QList<SaleListRow> m_rows;
    SalesReportTiles m_tiles;
};

// "Achats": the product purchases of the period.
class PurchaseReportTab : public ReportTab {
    Q_OBJECT
public:
    PurchaseReportTab(const shell::DatePeriod& period, OnPeriod onPeriod, QWidget* parent = nullptr);
    void setPeriod(const shell::DatePeriod& period) override;
    ReportExport exportData() const override;
    void reload() override;
    PurchaseReportTiles tiles() const { return m_tiles; }

private:
    void onPurchases(const AsyncValue<QList<PurchaseTransactionModel>>& value);
    void showPurchases(const QList<PurchaseTransactionModel>& purchases, QList<PurchaseReportRow> rows);
    void applyPeriod();
    QList<PurchaseTransactionModel> m_purchases;
    QList<PurchaseReportRow> m_rows;
    PurchaseReportTiles m_tiles;
};

// "Encaissements": the due collections and due payments of the period.
class DueReportTab : public ReportTab {
    Q_OBJECT
public:
    DueReportTab(const shell::DatePeriod& period, OnPeriod onPeriod, QWidget* parent = nullptr);
    void setPeriod(const shell::DatePeriod& period) override;
    ReportExport exportData() const override;
    void reload() override;
    DueReportTiles tiles() const { return m_tiles; }

private:
    void onDues(const AsyncValue<QList<DueTransactionModel>>& value);
    void showDues(const QList<DueTransactionModel>& dues, QList<DueReportRow> rows);
    void applyPeriod();
    QList<DueTransactionModel> m_dues;
    QList<DueReportRow> m_rows;
    DueReportTiles m_tiles;
};

// "Stock actuel": the whole catalogue as it stands, no period.
class StockReportTab : public ReportTab {
    Q_OBJECT
public:
    explicit StockReportTab(QWidget* parent = nullptr);
    ReportExport exportData() const override;
    void reload() override;
    StockReportTiles tiles() const { return m_tiles; }

protected:
    void pdfPressed() override;

private:
    void onProducts(const AsyncValue<QList<ProductModel>>& value);
    void showProducts(const QList<ProductModel>& products, QList<StockReportRow> rows, const StockReportTiles& tiles);
    QList<ProductModel> m_products;
    QList<StockReportRow> m_rows;
    StockReportTiles m_tiles;
};

} // namespace tindrel
