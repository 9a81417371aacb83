#pragma once

// The catalogue's filter: one row per product, prepared once per load, and the
// pure rule of the search box, the stock chips, the category, brand and
// added-date filters. The screen runs it through ListFilter (core/util/list_filter.h).

#include "model/product_models.h"

#include <QDateTime>
#include <QString>
#include <optional>
#include <utility>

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
