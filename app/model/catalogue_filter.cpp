/*
 * Decides which products pass a search text, category, brand, stock level and date range, and adds
 * up the value of those that do. Products become rows of folded texts, a letter mask and parsed
 * numbers, and the filter prepares its own side the same way so that both compare directly.
 * CatalogueSearch packs the row texts into one buffer and keeps earlier results, so that a
 * narrower filter rescans only the rows that passed before. Articles use a plainer row and filter,
 * without mask or kept results.
 */
#include "model/catalogue_filter.h"

#include "core/util/dates.h"
#include "core/util/numbers.h"
#include "core/util/text_fold.h"
#include "model/sale_list_filter.h"

#include <algorithm>
#include <bit>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace tindrel {

namespace {

// Whether `words` hold `part` (not empty). Each place where the first two characters of `part`
// stand is found eight places at a time, then the rest compared there: calling
// QStringView::indexOf for each place of the first character cost most of a keystroke.
bool holdsText(QStringView words, QStringView part) {
    const qsizetype length = part.size();
    // The last place where `part` still fits, itself included: 10 characters searched for 3 give
    // 7, so places 0 to 7 are tried.
    const qsizetype room = words.size() - length;
    if (room < 0)
        return false;
    // Handled apart because the code below reads a second character of `part`.
    if (length == 1)
        return words.contains(part.front());
    const char16_t* w = words.utf16();
    const char16_t* q = part.utf16();
    const char16_t first = q[0];
    const char16_t second = q[1];
    const auto restAt = [&](qsizetype at) { return length == 2 || std::equal(q + 2, q + length, w + at + 2); };
    qsizetype at = 0;
#ifdef __SSE2__
    const __m128i firsts = _mm_set1_epi16(short(first));
    const __m128i seconds = _mm_set1_epi16(short(second));
    // Eight places from `at`: the second character of the last one stands at most at room + 1.
    for (; at + 8 <= room + 1; at += 8) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + at));
        // Reads up to w[at + 8]. The loop bound keeps that within room + 1, which is inside
        // `words` because `part` has at least two characters here.
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + at + 1));
        // The mask has one bit per byte, so a matching place sets two neighbouring bits. A match
        // at place 3 sets bits 6 and 7: the lowest is 6, halved it gives 3, and 3u << 6 clears
        // both before the next match is sought.
        unsigned found =
            unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi16(here, firsts), _mm_cmpeq_epi16(next, seconds))));
        while (found) {
            const int byte = std::countr_zero(found);
            if (restAt(at + byte / 2))
                return true;
            found &= ~(3u << byte);
        }
    }
#endif
    // Finishes the at most seven places left by the blocks of eight, or walks them all where SSE2
    // is absent.
    for (; at <= room; ++at) {
        if (w[at] == first && w[at + 1] == second && restAt(at))
            return true;
    }
    return false;
}

// Whether a row's letters alone show it holds `query`: one letter or digit, which the letters
// tell exactly (searchLetters).
bool oneKnownLetter(QStringView query) {
    if (query.size() != 1)
        return false;
    const char16_t c = query.front().unicode();
    return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
}

} // namespace

// With a threshold of 5, a stock of 5 is low and 6 is in stock; 0 and negative stocks are out, not
// low.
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
    // One mask covers both texts, so a row may pass it with its letters split between words and
    // prices; the text comparison then settles it.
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
    // Left unset, category or brand admits every row; set to an empty text, it admits only rows
    // whose own is empty.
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
    return matchesSearch(r.words, r.prices, r.letters) && matchesOthers(r);
}

bool CatalogueFilter::matchesSearch(QStringView words, QStringView prices, quint64 rowLetters) const {
    if (query.isEmpty())
        return true;
    // A row lacking a letter of the search is passed over without reading its texts.
    if ((rowLetters & letters) != letters)
        return false;
    // The mask test above must come first: for a single known letter, having passed it is already
    // the whole answer.
    return oneKnownLetter(query) || holdsText(words, query) || holdsText(prices, query);
}

bool CatalogueFilter::matchesOthers(const CatalogueRow& r) const {
    if (category && r.category != *category)
        return false;
    if (brand && r.brand != *brand)
        return false;
    // Both ends of the range are included. Once a range is set, a row without a valid date fails.
    if (added && (!r.added || !r.added->isValid() || *r.added < added->first || *r.added > added->second))
        return false;
    return matchesStock(r.stock, stock, threshold);
}

// True when each row passing this filter must also have passed `previous`: a text holding "lait"
// also holds "lai". The other criteria must be equal, as no attempt is made to tell a stricter
// one.
bool CatalogueFilter::narrows(const CatalogueFilter& previous) const {
    return query.contains(previous.query) && category == previous.category && brand == previous.brand &&
           stock == previous.stock && threshold == previous.threshold && added == previous.added;
}

void CatalogueSearch::setRows(QList<CatalogueRow> rows) {
    m_rows = std::move(rows);
    m_letters.resize(size_t(m_rows.size()));
    // Two offsets per row plus a closing one. A first row with 12 characters of words and 7 of
    // prices gives 0, 12, 19, and each price text ends where the next row's words begin.
    m_starts.resize(2 * size_t(m_rows.size()) + 1);
    qsizetype length = 0;
    for (const CatalogueRow& r : std::as_const(m_rows))
        length += r.words.size() + r.prices.size();
    m_texts.clear();
    m_texts.reserve(length);
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        const CatalogueRow& r = m_rows.at(i);
        m_letters[size_t(i)] = r.letters;
        m_starts[2 * size_t(i)] = m_texts.size();
        m_texts += r.words;
        m_starts[2 * size_t(i) + 1] = m_texts.size();
        m_texts += r.prices;
    }
    m_starts.back() = m_texts.size();
    // Kept results hold positions in the old rows, so they must go with them.
    m_steps.clear();
}

const CatalogueSearch::Result& CatalogueSearch::apply(const CatalogueFilter& filter) {
    if (const Result* kept = m_steps.find(filter))
        return *kept;
    const CatalogueRow* const rows = m_rows.constData();
    const quint64* const letters = m_letters.data();
    const qsizetype* const starts = m_starts.data();
    const QStringView texts(m_texts);
    // Asked once for the whole scan; without other criteria the rows themselves are not read, only
    // the packed texts and masks.
    const bool others = filter.filtersOthers();
    const auto passes = [&](int i) {
        const qsizetype words = starts[2 * i];
        const qsizetype prices = starts[2 * i + 1];
        return filter.matchesSearch(texts.sliced(words, prices - words),
                                    texts.sliced(prices, starts[2 * i + 2] - prices), letters[i]) &&
               (!others || filter.matchesOthers(rows[i]));
    };
    Result result;
    // Starting from the last kept step is right only if this filter narrows that step's filter;
    // otherwise rows that should pass would be missed.
    if (const Result* narrowed = m_steps.last()) {
        const QList<int>& from = narrowed->passing;
        result.passing.reserve(from.size());
        for (int i : from) {
            if (passes(i))
                result.passing.append(i);
        }
    } else {
        result.passing.reserve(m_rows.size());
        for (int i = 0; i < int(m_rows.size()); ++i) {
            if (passes(i))
                result.passing.append(i);
        }
    }
    result.passing.squeeze();
    // Positions are ascending on both paths, so the values are added in row order either way.
    for (int i : std::as_const(result.passing))
        result.valuation.add(rows[i].stock, rows[i].purchase, rows[i].sale);
    return m_steps.keep(filter, std::move(result));
}

// Only name and brand are trimmed and lower-cased; prices and code stay as stored, to be compared
// with the text as typed.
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

// Name and brand are searched for the folded text, prices and code for the typed one, case and
// spaces included. Spaces alone fold to an empty text, which each name contains, so every row
// passes.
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
