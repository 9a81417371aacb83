#include "model/catalogue_filter.h"

#include "core/util/dates.h"
#include "core/util/numbers.h"
#include "core/util/text_fold.h"
#include "model/sale_list_filter.h"

namespace tindrel {

namespace {

// Whether `words` hold `part` (not empty): its first character looked for quickly, the second
// compared in place, then the rest. Faster than QString::contains, which hashes each character
// of a short text.
bool holdsText(QStringView words, QStringView part) {
    const qsizetype room = words.size() - part.size();
    if (room < 0)
        return false;
    const QStringView starts = words.first(room + 1);
    const QChar first = part.front();
    if (part.size() == 1)
        return starts.contains(first);
    const QChar second = part[1];
    const QStringView rest = part.sliced(2);
    for (qsizetype at = starts.indexOf(first); at >= 0; at = starts.indexOf(first, at + 1)) {
        if (words[at + 1] == second && words.sliced(at + 2, rest.size()) == rest)
            return true;
    }
    return false;
}

} // namespace

bool matchesStock(double stock, StockFilter filter, int threshold) {
    switch (filter) {
    case StockFilter::all:
        return true;
    case StockFilter::inStock:
        return stock > threshold;
    case StockFilter::low:
        return stock > 0 && stock <= threshold;
    case StockFilter::out:
        return stock <= 0;
    }
    return true;
}

CatalogueRow catalogueRow(const ProductModel& p) {
    const QChar sep(0x1F); // cannot be typed, so a search never spans two fields
    CatalogueRow r;
    r.words = foldForSearch(p.productName + sep + p.brandName + sep + p.type + sep + p.productCategory + sep +
                            p.itemCode.value_or(QString()) + sep + p.productCode);
    r.prices = p.productSalePrice + sep + p.productPurchasePrice;
    r.letters = searchLetters(r.words) | searchLetters(r.prices);
    r.category = p.productCategory.toLower();
    r.brand = p.brandName.toLower();
    r.added = parseDateTime(p.createAt.value_or(QString()));
    r.stock = toNum(p.productStock);
    r.purchase = toNum(p.productPurchasePrice);
    r.sale = toNum(p.productSalePrice);
    return r;
}

CatalogueFilter CatalogueFilter::of(const QString& searchText, const std::optional<QString>& category,
                                    const std::optional<QString>& brand, StockFilter stock, int threshold,
                                    std::optional<std::pair<QDateTime, QDateTime>> added) {
    CatalogueFilter f;
    f.query = foldForSearch(searchText);
    f.letters = searchLetters(f.query);
    if (category)
        f.category = category->toLower();
    if (brand)
        f.brand = brand->toLower();
    f.stock = stock;
    f.threshold = threshold;
    f.added = std::move(added);
    return f;
}

bool CatalogueFilter::matches(const CatalogueRow& r) const {
    // A row lacking a letter of the search is passed over without reading its texts.
    if (!query.isEmpty() &&
        ((r.letters & letters) != letters || (!holdsText(r.words, query) && !holdsText(r.prices, query))))
        return false;
    if (category && r.category != *category)
        return false;
    if (brand && r.brand != *brand)
        return false;
    if (added && (!r.added || !r.added->isValid() || *r.added < added->first || *r.added > added->second))
        return false;
    return matchesStock(r.stock, stock, threshold);
}

bool CatalogueFilter::narrows(const CatalogueFilter& previous) const {
    return query.contains(previous.query) && category == previous.category && brand == previous.brand &&
           stock == previous.stock && threshold == previous.threshold && added == previous.added;
}

ArticleRow articleRow(const ArticleModel& a) {
    ArticleRow r;
    r.name = a.productName.trimmed().toLower();
    r.brand = a.brandName.trimmed().toLower();
    r.salePrice = a.productSalePrice;
    r.dealerPrice = a.productDealerPrice;
    r.purchasePrice = a.productPurchasePrice;
    r.wholesalePrice = a.productWholeSalePrice;
    r.code = a.productCode;
    return r;
}

ArticleFilter ArticleFilter::of(const QString& searchText) {
    return ArticleFilter{searchText, searchText.trimmed().toLower()};
}

bool ArticleFilter::matches(const ArticleRow& r) const {
    if (typed.isEmpty())
        return true;
    return r.name.contains(folded) || r.brand.contains(folded) || r.salePrice.contains(typed) ||
           r.dealerPrice.contains(typed) || r.purchasePrice.contains(typed) || r.wholesalePrice.contains(typed) ||
           r.code.contains(typed);
}

bool ArticleFilter::narrows(const ArticleFilter& previous) const {
    // A text holding the previous one holds its trimmed lower-case form as well.
    return typed.contains(previous.typed) && folded.contains(previous.folded);
}

} // namespace tindrel
