#pragma once

// The product catalogue ("/product"): the whole product list as a selectable
// table under a header, a strip of stock figures and a filter bar. Filtering
// runs on every keystroke over texts prepared once per load, so the list stays
// instant with tens of thousands of products.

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
class ModernTable;
class StatusPill;
class EmptyState;
} // namespace shell

class ExportButton;

enum class StockFilter { all, inStock, low, out };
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
    static bool matchesStock(double stock, StockFilter filter, int threshold);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Prepared {
        QString words;    // lower-case name, brand, type, category, identifier, code
        QString prices;   // sale and purchase prices as stored
        QString category; // lower case
        QString brand;    // lower case
        std::optional<QDateTime> added;
        double stock = 0;
        double purchase = 0;
        double sale = 0;
    };

    void showValue(const AsyncValue<QList<ProductModel>>& value);
    void buildLoadedView();
    void prepare(const QList<ProductModel>& products);
    bool matches(int index) const;
    void rebuild();
    void refreshSelection();
    void refreshChips();
    void layoutFigures();
    void openDateMenu();

    shell::MainScreenFrame* m_frame = nullptr;
    QStackedLayout* m_stack = nullptr;
    QWidget* m_loadingView = nullptr;
    QWidget* m_errorView = nullptr;
    QWidget* m_loadedView = nullptr;
    shell::EmptyState* m_errorState = nullptr;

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
    // Lower-case forms of the search and filters, made once per rebuild.
    QString m_query;
    QString m_categoryLower;
    QString m_brandLower;
    std::optional<QString> m_category;
    std::optional<QString> m_brand;
    StockFilter m_stockFilter = StockFilter::all;
    shell::DatePeriod m_period;
    int m_threshold = 5;
    QStringList m_selectedOrder;
    QSet<QString> m_selected;

    QList<ProductModel> m_products;
    QList<Prepared> m_prepared;
    QList<int> m_order; // whole list, newest first
    QList<int> m_shown; // indices into m_products, in shown order
    QStringList m_categoryOptions;
    QStringList m_brandOptions;
    bool m_loaded = false;
    bool m_narrowing = false; // the next rebuild may filter the shown rows only
    QString m_stateText;
};

} // namespace tindrel
