#pragma once

// The catalogue's filter: one row per product, prepared once per load, and the
// pure rule of the search box, the stock chips, the category, brand and
// added-date filters, and the search of the catalogue screen that runs it (CatalogueSearch).

#include "core/util/list_filter.h"
#include "model/product_models.h"
#include "model/stock_analytics.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace tindrel {

enum class StockFilter { all, inStock, low, out };

// Whether a stock passes the stock filter under the low-stock threshold. An unreadable
// stock reads as NaN or 0; NaN passes no bound, so it shows only under "all".
bool matchesStock(double stock, StockFilter filter, int threshold);

// What the filters look at in one product; the texts folded here, once per load.
struct CatalogueRow {
    QString words;       // folded name, brand, type, category, identifier and code
    QString prices;      // sale and purchase prices as stored
    quint64 letters = 0; // which letters and digits the words and prices hold (searchLetters)
    QString category;    // lower case
    QString brand;       // lower case
    std::optional<QDateTime> added;
    double stock = 0;
    double purchase = 0;
    double sale = 0;
};

CatalogueRow catalogueRow(const ProductModel& product);

struct CatalogueFilter {
    QString query;                   // folded search text; empty passes all
    quint64 letters = 0;             // searchLetters(query)
    std::optional<QString> category; // lower case
    std::optional<QString> brand;    // lower case
    StockFilter stock = StockFilter::all;
    int threshold = 5;
    // Added between these moments, both included; a product without a readable date is outside.
    std::optional<std::pair<QDateTime, QDateTime>> added;

    // The filter of the controls as the owner set them: search text and names as typed.
    static CatalogueFilter of(const QString& searchText, const std::optional<QString>& category,
                              const std::optional<QString>& brand, StockFilter stock, int threshold,
                              std::optional<std::pair<QDateTime, QDateTime>> added = std::nullopt);

    bool matches(const CatalogueRow& row) const;
    // Every row passing this filter passed `previous`: the same filters, a search typed on.
    bool narrows(const CatalogueFilter& previous) const;

    bool operator==(const CatalogueFilter& other) const = default;

    // The two halves of matches(): the search text, in a row's words and prices given with
    // their letters, and the other filters, which pass every row unless filtersOthers().
    bool matchesSearch(QStringView words, QStringView prices, quint64 rowLetters) const;
    bool matchesOthers(const CatalogueRow& row) const;
    bool filtersOthers() const { return category || brand || added || stock != StockFilter::all; }
};

// The catalogue's rows and the results of the last searches, with the stock figures of each:
// the rule of CatalogueFilter::matches, as ListFilter (core/util/list_filter.h) applies it.
// Typing on tries only the rows of the last result; erasing goes back to a result, and its
// figures, already worked out. The rows' letters are kept side by side, and their texts one
// after another in one place, so the rows are read in the order they lie in memory; a row
// lacking a letter of the search costs a few bytes read, and a search of one letter or digit
// needs no more.
class CatalogueSearch {
public:
    struct Result {
        QList<int> passing;       // positions in rows(), in order
        StockValuation valuation; // of the passing rows, summed in their order
    };

    // The rows in the order the list shows them; forgets every result.
    void setRows(QList<CatalogueRow> rows);
    const QList<CatalogueRow>& rows() const { return m_rows; }
    const Result& apply(const CatalogueFilter& filter);

private:
    QList<CatalogueRow> m_rows;
    std::vector<quint64> m_letters; // the rows' letters, in their order
    // Each row's words then its prices: row i's words from m_starts[2i] to m_starts[2i + 1],
    // its prices from there to m_starts[2i + 2].
    QString m_texts;
    std::vector<qsizetype> m_starts;
    FilterChain<CatalogueFilter, Result> m_steps;
};

// What the article list's search looks at in one article, prepared once per load.
struct ArticleRow {
    QString name;  // trimmed, lower case
    QString brand; // trimmed, lower case
    // As stored: the prices and the code are matched with case and blanks kept.
    QString salePrice;
    QString dealerPrice;
    QString purchasePrice;
    QString wholesalePrice;
    QString code;
};

ArticleRow articleRow(const ArticleModel& article);

// The article list's search: an empty text passes all; otherwise the name or
// the brand (both trimmed, lower case) contains the trimmed lower-case text,
// or a price (sale, dealer, purchase, wholesale) or the code contains it as typed.
struct ArticleFilter {
    QString typed;  // as typed
    QString folded; // trimmed, lower case

    static ArticleFilter of(const QString& searchText);

    bool matches(const ArticleRow& row) const;
    // Every article passing this search passed `previous`: a search typed on.
    bool narrows(const ArticleFilter& previous) const;

    bool operator==(const ArticleFilter& other) const = default;
};

} // namespace tindrel
