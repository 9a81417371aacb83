#pragma once

// The product catalogue ("/product"): the whole product list as a selectable
// table under a header, a strip of stock figures and a filter bar. The table's
// rows are the whole list, built as painted and kept; a keystroke runs the
// catalogue's filter (model/catalogue_filter.h) over texts folded once per load
// and hands the passing rows to the table's proxy, touching no control whose
// state did not change, so the list stays instant with tens of thousands of products.

#include "model/catalogue_filter.h"
#include "model/product_models.h"
#include "provider/async_value.h"
#include "shell/kit/period_selector.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QStackedLayout;
class QGridLayout;
class QVariantAnimation;

namespace tindrel {

namespace shell {
class MainScreenFrame;
class MiniStat;
struct ActionItem;
struct TableCell;
class ModernTable;
class LoadProgressNotice;
class StatusPill;
class EmptyState;
} // namespace shell

class ExportButton;

// "_StockFilter.all", ...
QString stockFilterText(StockFilter filter);

// The filter drop-down: an "all" entry, then the options. It shows the value
// only when the value is among the options, and a green border while a value is set.
class CatalogueDropdown : public QWidget {
    Q_OBJECT
public:
    using OnChanged = std::function<void(const std::optional<QString>&)>;
    CatalogueDropdown(const QString& allLabel, QWidget* parent = nullptr);

    void setState(const std::optional<QString>& value, const QStringList& options);
    void setOnChanged(OnChanged onChanged) { m_onChanged = std::move(onChanged); }
    // The entry shown in the box ("Toutes les catégories" when none of the options).
    QString shownText() const;
    bool hasValueBorder() const { return m_value.has_value(); }
    QStringList options() const { return m_options; }
    void choose(const std::optional<QString>& value);
    QComboBox* comboBox() const { return m_combo; }

private:
    void restyle();

    QFrame* m_box;
    std::optional<bool> m_styledWithValue; // the border last styled
    QComboBox* m_combo;
    QString m_allLabel;
    std::optional<QString> m_value;
    QStringList m_options;
    OnChanged m_onChanged;
    bool m_updating = false;
};

class Product : public QWidget {
    Q_OBJECT
public:
    explicit Product(QWidget* parent = nullptr);
    ~Product() override;

    // What the catalogue holds once loaded, for the table and the tests.
    const QList<ProductModel>& products() const { return m_products; }
    // The shown list, in its order (newest first).
    QList<ProductModel> shownProducts() const;
    int shownCount() const { return int(m_shown.size()); }
    // The selected products, in the order of the whole list.
    QList<ProductModel> selectedProducts() const;
    QStringList selectedKeys() const { return m_selectedOrder; }
    int threshold() const { return m_threshold; }
    bool isLoaded() const { return m_loaded; }
    QString stateText() const { return m_stateText; }
    QPushButton* retryButton() const { return m_retry; }
    // Whether the catalogue shows its rows (or its "no match" state), not the loading or failure view.
    bool showsCatalogue() const;
    // "Aucun produit pour ces critères." is shown.
    bool showsNoMatch() const;

    // Filters and selection, as the controls set them.
    void setSearchText(const QString& text);
    void setStockFilter(StockFilter filter);
    void setCategoryFilter(const std::optional<QString>& category);
    void setBrandFilter(const std::optional<QString>& brand);
    void setAddedPeriod(shell::PeriodPreset preset);
    void setThreshold(int threshold);
    void toggleSelected(const QString& key);
    void setAllShownSelected(bool selected);
    void clearSelection();
    bool resetVisible() const;

    // The controls, for the tests.
    shell::ModernTable* table() const { return m_table; }
    // The notice of a long load of the list, fed by the reader's progress.
    shell::LoadProgressNotice* loadProgress() const { return m_loadProgress; }
    QLabel* selectionLabel() const { return m_selectionLabel; }
    QPushButton* changeCategoryButton() const { return m_changeCategory; }
    QPushButton* printButton() const { return m_print; }
    QPushButton* addButton() const { return m_add; }
    QPushButton* resetButton() const { return m_reset; }
    QPushButton* chip(StockFilter filter) const { return m_chips.value(int(filter)); }
    QPushButton* dateChip() const { return m_dateChip; }
    QCheckBox* selectAllBox() const { return m_selectAll; }
    CatalogueDropdown* categoryDropdown() const { return m_categoryBox; }
    CatalogueDropdown* brandDropdown() const { return m_brandBox; }
    QString countPillText() const;
    QList<double> figureValues() const;
    // The row menu as it opens now (no "delete" for a sub-user), and its values.
    static QList<shell::ActionItem> rowActions();
    QStringList rowActionValues() const;

    // The screen's actions.
    void reset();
    void add();
    void edit(const ProductModel& product);
    QCoro::Task<> deleteProduct(ProductModel product);
    QCoro::Task<> moveFirst(ProductModel product);
    QCoro::Task<> changeCategory();
    QCoro::Task<> adjustStock(ProductModel product);
    void print();
    void chooseRowAction(int shownRow, const QString& value);

    // Whether a stock passes the stock filter under the low-stock threshold.
    static bool matchesStock(double stock, StockFilter filter, int threshold) {
        return tindrel::matchesStock(stock, filter, threshold);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showValue(const AsyncValue<QList<ProductModel>>& value);
    void buildLoadedView();
    void prepare(const QList<ProductModel>& products);
    // The table's rows: the whole list, newest first; built as painted, kept until the next load.
    void setTableRows();
    QList<shell::TableCell> rowCells(int position) const;
    // The product at a position of the whole list (a table source row), and its key.
    const ProductModel& productAt(int position) const { return m_products.at(m_order.at(position)); }
    QString keyAt(int position) const;
    void chooseAction(const ProductModel& product, const QString& value);
    void rebuild();
    // The selection bar, the tick-all box and, unless told not to, the rows' ticks and colours.
    void refreshSelection(bool repaintRows = true);
    void refreshChips();
    void layoutFigures();
    void openDateMenu();

    shell::MainScreenFrame* m_frame = nullptr;
    QStackedLayout* m_stack = nullptr;
    QWidget* m_loadingView = nullptr;
    QWidget* m_errorView = nullptr;
    QWidget* m_loadedView = nullptr;
    shell::EmptyState* m_errorState = nullptr;
    QPushButton* m_retry = nullptr;
    shell::LoadProgressNotice* m_loadProgress = nullptr;

    // Loaded view parts.
    shell::StatusPill* m_countPill = nullptr;
    QPushButton* m_print = nullptr;
    ExportButton* m_export = nullptr;
    QPushButton* m_add = nullptr;
    QWidget* m_figureStrip = nullptr;
    QGridLayout* m_figureGrid = nullptr;
    QList<shell::MiniStat*> m_figures;
    int m_figuresPerRow = 0;
    QList<QPushButton*> m_chips;
    CatalogueDropdown* m_categoryBox = nullptr;
    CatalogueDropdown* m_brandBox = nullptr;
    QPushButton* m_dateChip = nullptr;
    QPushButton* m_reset = nullptr;
    QWidget* m_selectionBar = nullptr;
    QVariantAnimation* m_selectionAnimation = nullptr;
    QLabel* m_selectionLabel = nullptr;
    QPushButton* m_changeCategory = nullptr;
    QStackedLayout* m_tableStack = nullptr;
    shell::EmptyState* m_noMatch = nullptr;
    QWidget* m_tableArea = nullptr;
    shell::ModernTable* m_table = nullptr;
    QCheckBox* m_selectAll = nullptr;

    // State.
    QString m_searchText;
    std::optional<QString> m_category;
    std::optional<QString> m_brand;
    StockFilter m_stockFilter = StockFilter::all;
    shell::DatePeriod m_period;
    int m_threshold = 5;
    QStringList m_selectedOrder;
    QSet<QString> m_selected;

    QList<ProductModel> m_products;
    QList<int> m_order; // indices into m_products: the whole list, newest first
    // One row per position of m_order, folded once per load, and the last results.
    CatalogueSearch m_filter;
    QList<int> m_shown;          // positions in m_order passing the filters, in order
    bool m_tableShowsAll = true; // the table shows every row (no filter set)
    QStringList m_categoryOptions;
    QStringList m_brandOptions;
    bool m_loaded = false;
    QString m_stateText;
};

} // namespace tindrel
