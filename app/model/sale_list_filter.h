#pragma once

// The sale list's rules, pure: a sale's status, one row per sale prepared once
// per load (newest first, the texts folded, the numbers read), the scope of the
// period and the seller, the status chip and the search, the figure tiles and
// the chip counts, and the sums of the sellers and products views. The screen
// runs the filter through ListFilter (core/util/list_filter.h).

#include "core/util/text_fold.h"
#include "model/shop_models.h"
#include "model/trade_models.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <array>
#include <bit>
#include <cstring>
#include <optional>
#include <type_traits>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace tindrel {

// `all` only serves as the filter that lets every status through.
enum class SaleStatus { all, paid, due, pending, canceled };

// Cancelled first, then pending, then due when something is owed, else paid.
SaleStatus saleStatus(const SaleTransactionModel& sale);

// What the list looks at in one sale.
struct SaleListRow {
    int sale = -1;  // position in the loaded list
    qint64 at = 0;  // the sale's moment, ms since the epoch
    QString seller; // sellerName as stored; empty when absent
    bool hasSeller = false;
    SaleStatus status = SaleStatus::paid;
    double total = 0;
    double due = 0;
    double profit = 0;
    // Folded customer name, invoice number, phone, seller and product names,
    // in UTF-8 (mostly plain letters: half the memory of a QString over a big
    // shop's rows); filled by addSearchWords, so a load reads no line it does
    // not show.
    QByteArray words;
    quint64 letters = 0; // which letters and digits the words hold (searchLetters)
    bool wordsRead = false;
};

// Folds texts for searching (as foldForSearch), quickly: plain ASCII is only
// lowered, and the texts that repeat from sale to sale (names, sellers,
// products) are folded once.
class SearchFolder {
public:
    QString fold(const QString& text);

private:
    QHash<QString, QString> m_folded;
};

// The folded product names of a sale's lines, found in their stored text when
// it can be, else read.
QString saleLineWords(const SaleTransactionModel& sale, SearchFolder* folder = nullptr);

// One row per sale whose date reads, ordered by the stored date text, greatest
// first (equal texts keep their loaded order). The search words are left out:
// addSearchWords adds them, which the screen runs in the background.
QList<SaleListRow> saleListRows(const QList<SaleTransactionModel>& sales);
void addSearchWords(SaleListRow& row, const SaleTransactionModel& sale, SearchFolder* folder = nullptr);

// addSearchWords for the rows at `which` (positions in `rows`) still without
// words, a long list shared among a few threads (each with its own folder).
void addSearchWordsOf(QList<SaleListRow>& rows, const QList<int>& which, const QList<SaleTransactionModel>& sales);

// The period and the seller: what the tiles, the chips and the views count.
struct SaleScope {
    qint64 start = 0; // both bounds included, ms since the epoch
    qint64 end = 0;
    std::optional<QString> seller; // sellerName equal to it; an absent name equals nothing

    static SaleScope of(const QDateTime& start, const QDateTime& end, const std::optional<QString>& seller);
    bool contains(const SaleListRow& row) const;
    bool operator==(const SaleScope& other) const = default;
};

// The seller a list shows: a sub-user's own title whatever is asked, else the
// owner's choice (none: every seller).
std::optional<QString> scopedSeller(bool isSubUser, const QString& subUserTitle, const std::optional<QString>& chosen);

// One bit per letter a-z and digit 0-9 found in `text`; every other character
// sets the last bit. A row whose words lack a letter of the search cannot match.
quint64 searchLetters(QStringView text);

// Whether `words` hold the bytes of `part` (not empty) in a row. Each place where the first two
// bytes of `part` stand is found sixteen places at a time, then the rest compared there: a call
// of memchr for each place of the first byte cost most of a search.
inline bool holdsBytes(QByteArrayView words, QByteArrayView part) {
    const qsizetype length = part.size();
    const qsizetype room = words.size() - length;
    if (room < 0)
        return false;
    const char* const w = words.data();
    const char first = part.front();
    if (length == 1)
        return std::memchr(w, first, size_t(room) + 1) != nullptr;
    const char second = part.at(1);
    const auto restAt = [&](qsizetype at) {
        return length == 2 || std::memcmp(w + at + 2, part.data() + 2, size_t(length - 2)) == 0;
    };
    qsizetype at = 0;
#ifdef __SSE2__
    const __m128i firsts = _mm_set1_epi8(first);
    const __m128i seconds = _mm_set1_epi8(second);
    // Sixteen places from `at`: the second byte of the last one stands at most at room + 1.
    for (; at + 16 <= room + 1; at += 16) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + at));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + at + 1));
        unsigned found =
            unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(here, firsts), _mm_cmpeq_epi8(next, seconds))));
        while (found) {
            if (restAt(at + std::countr_zero(found)))
                return true;
            found &= found - 1;
        }
    }
#endif
    for (; at <= room; ++at) {
        if (w[at] == first && w[at + 1] == second && restAt(at))
            return true;
    }
    return false;
}

// What a trade list asks of its prepared rows: its scope (period and party),
// a status chip (`all` lets every status through) and a search over the
// row's folded words. A Row gives `status`, `words` and `letters`.
template <class Scope, class Status, class Row> struct ScopedSearchFilter {
    Scope scope;
    Status status = Status::all;
    QString query;       // folded, trimmed; empty passes all
    quint64 letters = 0; // searchLetters(query)
    QByteArray utf8;     // the query in UTF-8, for rows whose words are kept so

    static ScopedSearchFilter of(const Scope& scope, Status status, const QString& searchText) {
        QString query = foldForSearch(searchText.trimmed());
        const quint64 letters = searchLetters(query);
        QByteArray utf8 = query.toUtf8();
        return ScopedSearchFilter{scope, status, std::move(query), letters, std::move(utf8)};
    }

    // Reads the row's words: fill them before searching.
    bool matches(const Row& row) const {
        if constexpr (std::is_same_v<std::decay_t<decltype(row.words)>, QByteArray>)
            return matches(row, QByteArrayView(row.words));
        else
            return passesBeforeWords(row) && (decidedBeforeWords() || row.words.contains(query));
    }
    // The same rule, the row's words given apart from it (see PackedWords).
    bool matches(const Row& row, QByteArrayView words) const {
        return passesBeforeWords(row) && (decidedBeforeWords() || holdsBytes(words, utf8));
    }
    // The scope, the status, and every letter of the search among the row's.
    bool passesBeforeWords(const Row& row) const {
        if (!scope.contains(row))
            return false;
        if (status != Status::all && row.status != status)
            return false;
        return query.isEmpty() || (row.letters & letters) == letters; // most rows of a search end here
    }
    // No search, or one letter or digit: a row holding its letters passes.
    bool decidedBeforeWords() const { return query.isEmpty() || (query.size() == 1 && letters != (quint64(1) << 63)); }
    bool narrows(const ScopedSearchFilter& previous) const {
        return scope == previous.scope && status == previous.status && query.contains(previous.query);
    }
    bool operator==(const ScopedSearchFilter& other) const = default;
};

using SaleListFilter = ScopedSearchFilter<SaleScope, SaleStatus, SaleListRow>;

// The positions among `from` (positions in `rows`) of the rows passing
// `filter`, in order. A long list is shared among a few threads: the search
// reads each row's words, and a keystroke over 200 000 sales must stay within
// a frame.
QList<int> passingRows(const QList<SaleListRow>& rows, const QList<int>& from, const SaleListFilter& filter);

// The rows' search words side by side in one buffer, each row's found by where it ends. A
// search over 200 000 rows then reads the words in order, not one allocation per row, and
// they take less room than a QByteArray each.
class PackedWords {
public:
    // Moves the words of the rows filled since into the buffer, which keeps those of the rows
    // moved before; every row's own words are left empty.
    void pack(QList<SaleListRow>& rows);
    void clear();
    // The words of row `row` (empty for a row without words or past those packed).
    QByteArrayView of(int row) const {
        if (row < 0 || row >= m_ends.size())
            return {};
        const qsizetype begin = row == 0 ? 0 : m_ends.at(row - 1);
        return QByteArrayView(m_bytes.constData() + begin, m_ends.at(row) - begin);
    }
    qsizetype size() const { return m_ends.size(); }

private:
    QByteArray m_bytes;
    QList<qint32> m_ends; // one per row
};

// passingRows with the words of the rows in `words`, none in the rows themselves.
QList<int> passingRows(const QList<SaleListRow>& rows, const PackedWords& words, const QList<int>& from,
                       const SaleListFilter& filter);

// Tiles over the scoped sales that are not cancelled; chip counts over every
// scoped sale, in the order all, paid, due, pending, canceled.
struct SaleListFigures {
    int sales = 0;
    double turnover = 0;
    double due = 0;
    double profit = 0; // lossProfit of 0 or more on sales with nothing due
    double loss = 0;   // |lossProfit| of the sales below 0, due or not
    std::array<int, 5> chips{};
    QList<int> base; // the scoped, not cancelled sales: positions in the loaded list, in that order
};
SaleListFigures saleListFigures(const QList<SaleListRow>& rows, const SaleScope& scope);

// The sellers view: one group per seller name ("—" when absent or empty), in
// the order first met, then sorted by total, greatest first.
struct SellerGroup {
    QString seller;
    int count = 0;
    double paid = 0; // what was received: each sale's total less its due
    double total = 0;
};
QList<SellerGroup> sellersReport(const QList<SaleTransactionModel>& sales, const QList<int>& base);
double sellersPaidTotal(const QList<SellerGroup>& groups);
// The bar's share of each group: total over the first group's total (1 when that is 0).
double sellerShare(const QList<SellerGroup>& groups, int index);

// The products view: one group per product name (the code when the name is
// absent or empty), then sorted by quantity, greatest first.
struct ProductGroup {
    QString product;
    qint64 quantity = 0;
    double amount = 0;
};
QList<ProductGroup> productsReport(const QList<SaleTransactionModel>& sales, const QList<int>& base);
qint64 productsQuantity(const QList<ProductGroup>& groups);
double productsAmount(const QList<ProductGroup>& groups);

// The sale details: one row per line and the sale's result.
struct SaleDetailLine {
    QString product;
    qint64 quantity = 0;
    double purchase = 0; // unit purchase price
    double sale = 0;     // unit sale price
    double total = 0;
    double margin = 0;
};
struct SaleDetails {
    QList<SaleDetailLine> lines;
    // The sale's result as stored (lossProfit; without one, the lines' margins
    // less the discount): its profit when 0 or more, else its loss.
    double profit = 0;
    double loss = 0;
};
SaleDetails saleDetails(const SaleTransactionModel& sale);

// The seller filter's options: none ("Tous les vendeurs"), "Admin" ("Mes
// ventes (Admin)"), then each role's title once; a title already there takes
// that option's place and label.
struct SellerOption {
    std::optional<QString> value;
    QString label;
};
QList<SellerOption> sellerOptions(const QList<UserRoleModel>& roles, bool rolesLoaded);

// The second line of a party's cell in a trade list: the number of lines,
// " article", an "s" from 2 on, then " · " and the phone when there is one.
QString lineCountText(qsizetype lines, const QString& phone);

// The rows, the positions in the loaded list in displayed order.
QList<SaleTransactionModel> salesAt(const QList<SaleTransactionModel>& sales, const QList<int>& positions);

} // namespace tindrel
