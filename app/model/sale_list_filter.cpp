/*
 * Turns loaded sales into light rows that a list can filter and search, and into the sums behind
 * its tiles, its grouped views and the details of one sale. saleListRows builds the rows in date
 * order, each pointing back at its sale by position. The search words come later, through
 * addSearchWords or its threaded form, and can then move into one PackedWords buffer; they must be
 * in place before passingRows runs with a query. saleListFigures yields in `base` the positions
 * that sellersReport and productsReport take. Since positions link everything, rows, packed words
 * and sales must all come from the same load.
 */
#include "model/sale_list_filter.h"

#include "core/util/dates.h"
#include "core/util/json.h"
#include "core/util/list_filter.h"
#include "core/util/moment_reader.h"
#include "core/util/numbers.h"
#include "core/util/text_fold.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <thread>
#include <vector>

namespace tindrel {

namespace {

const QChar kSep(0x1F); // cannot be typed, so a search never spans two fields

bool isSet(const std::optional<bool>& flag) {
    return flag.value_or(false);
}

// The key that groups lines into products: the name wins over the code, so two codes sold under
// one name fall in the same group. Lines with neither share the empty key.
QString productKey(const AddToCartModel& line) {
    if (line.productName && !line.productName->isEmpty())
        return *line.productName;
    return line.productId ? textualForm(*line.productId) : QString();
}

} // namespace

SaleStatus saleStatus(const SaleTransactionModel& sale) {
    if (isSet(sale.isCanceled))
        return SaleStatus::canceled;
    if (isSet(sale.pending))
        return SaleStatus::pending;
    // Reached only when the sale is neither cancelled nor pending, so a cancelled sale that still
    // owes money stays cancelled. A missing due amount counts as 0, hence paid.
    if (sale.dueAmount.value_or(0) > 0)
        return SaleStatus::due;
    return SaleStatus::paid;
}

// The product names of stored lines not read yet, found in their text: each
// line is a JSON text inside the array, so its keys and texts show there as
// \"product_name\":\"Riz\". A name with any escape in it (a quote, a \u
// sequence) is left to the real reader: none when the text holds one.
QString SearchFolder::fold(const QString& text) {
    bool ascii = true;
    for (const QChar c : text) {
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii)
        return text.toLower(); // what folding gives for plain ASCII
    // Only texts with a character beyond ASCII reach the cache, keyed by the text as given.
    // Results are returned by value, so emptying the cache later leaves them intact.
    auto it = m_folded.constFind(text);
    if (it != m_folded.constEnd())
        return *it;
    if (m_folded.size() > 100000)
        m_folded.clear(); // texts that do not repeat: keep the memory bounded
    return *m_folded.insert(text, foldForSearch(text));
}

static QString folded(const QString& text, SearchFolder* folder) {
    return folder ? folder->fold(text) : foldForSearch(text);
}

// Works on the whole stored array at once, where the quotes around each inner key and text are
// themselves escaped. From \"product_name\":\"Riz\" it takes the folded "Riz" and a separator.
// Text that doesn't follow this shape gives none, and the caller then reads the lines properly.
static std::optional<QString> scanProductNames(QByteArrayView text, SearchFolder* folder) {
    static const QByteArrayView key("\\\"product_name\\\"");
    QString words;
    qsizetype at = 0;
    while ((at = text.indexOf(key, at)) >= 0) {
        qsizetype p = at + key.size();
        while (p < text.size() && text[p] == ' ')
            ++p;
        if (p >= text.size() || text[p] != ':')
            return std::nullopt;
        ++p;
        while (p < text.size() && text[p] == ' ')
            ++p;
        // A null name still adds its separator, as an absent name does when the lines are read in
        // full.
        if (text.sliced(p).startsWith("null")) {
            words += kSep;
            at = p;
            continue;
        }
        if (!text.sliced(p).startsWith("\\\""))
            return std::nullopt;
        p += 2;
        // The name must end at the first backslash, the one before its closing quote. If another
        // character follows that backslash, the name holds an escape and the raw bytes are not its
        // real text.
        const qsizetype end = text.indexOf('\\', p);
        if (end < 0 || end + 1 >= text.size() || text[end + 1] != '"')
            return std::nullopt;
        words += folded(QString::fromUtf8(text.sliced(p, end - p)), folder);
        words += kSep;
        at = end + 2;
    }
    return words;
}

// The name in one line's JSON text (as the sale keeps it unread); none when
// the name holds an escape, so the caller reads the lines instead.
static std::optional<QString> scanLineName(std::string_view line, SearchFolder* folder) {
    static constexpr std::string_view key = "\"product_name\"";
    // A line without the key adds nothing, not even a separator; that differs from none, which
    // sends the whole sale to the full reading.
    const size_t at = line.find(key);
    if (at == std::string_view::npos)
        return QString();
    size_t p = at + key.size();
    const auto skipBlanks = [&] {
        while (p < line.size() && (line[p] == ' ' || line[p] == '\n' || line[p] == '\t' || line[p] == '\r'))
            ++p;
    };
    skipBlanks();
    if (p >= line.size() || line[p] != ':')
        return std::nullopt;
    ++p;
    skipBlanks();
    if (line.substr(p).starts_with("null"))
        return QString(kSep);
    if (p >= line.size() || line[p] != '"')
        return std::nullopt;
    ++p;
    // Stops at whichever comes first, a quote or a backslash: a quote closes the name, while a
    // backslash means an escape this scan doesn't decode.
    const size_t end = line.find_first_of("\"\\", p);
    if (end == std::string_view::npos || line[end] != '"')
        return std::nullopt;
    return folded(QString::fromUtf8(line.data() + p, qsizetype(end - p)), folder) + kSep;
}

// Tries the cheapest way first: line by line over the stored text, then a scan of that text as a
// whole, and last the lines read in full. Each way ends a name with the separator, so a search
// can't match across two products.
QString saleLineWords(const SaleTransactionModel& sale, SearchFolder* folder) {
    if (const QByteArrayView stored = sale.productList.storedText(); !stored.isEmpty()) {
        std::optional<QString> words = QString();
        const bool packed = forEachStoredLine(stored, [&](std::string_view line) {
            // One name that can't be scanned drops the words of the whole sale; the lines after it
            // are then passed over, as the full reading will cover them all.
            if (!words)
                return;
            if (const std::optional<QString> name = scanLineName(line, folder))
                *words += *name;
            else
                words.reset();
        });
        // Replaces whatever the visit gathered before it failed, so no name is added twice.
        if (!packed)
            words = scanProductNames(stored, folder);
        if (words)
            return *words;
    }
    QString words;
    if (const auto* lines = sale.productList.operator->()) {
        for (const AddToCartModel& line : *lines) {
            words += folded(line.productName.value_or(QString()), folder);
            words += kSep;
        }
    }
    return words;
}

// Joins customer, invoice, phone, seller and product names with the separator. A row already
// marked as read returns at once, so its words are not rebuilt even if the sale has changed since.
void addSearchWords(SaleListRow& row, const SaleTransactionModel& sale, SearchFolder* folder) {
    if (row.wordsRead)
        return;
    // Folded field by field (folding works letter by letter), so repeated texts fold once.
    const QString words = folded(sale.customerName.value_or(QString()), folder) + kSep +
                          folded(sale.invoiceNumber.value_or(QString()), folder) + kSep +
                          folded(sale.customerPhone.value_or(QString()), folder) + kSep + folded(row.seller, folder) +
                          kSep + saleLineWords(sale, folder);
    row.words = words.toUtf8();
    row.words.squeeze(); // kept for every row: no room left over
    // Computed from the same folded text as the words, because the filter rejects a row on these
    // bits before looking at its words.
    row.letters = searchLetters(words);
    row.wordsRead = true;
}

// The positions in `which` must be distinct: the threads write to the rows without a lock, and a
// row listed twice could be written by two of them. `sales` must be the list the rows were made
// from, since r.sale indexes it.
void addSearchWordsOf(QList<SaleListRow>& rows, const QList<int>& which, const QList<SaleTransactionModel>& sales) {
    SaleListRow* data = rows.data(); // detached here, before any thread writes
    shareAmongThreads(which.size(), 5000, [data, &which, &sales](int, qsizetype begin, qsizetype end) {
        SearchFolder folder; // each thread its own
        for (qsizetype i = begin; i < end; ++i) {
            SaleListRow& r = data[which.at(i)];
            if (!r.wordsRead)
                addSearchWords(r, sales.at(r.sale), &folder);
        }
    });
}

QList<SaleListRow> saleListRows(const QList<SaleTransactionModel>& sales) {
    QList<int> order;
    order.reserve(sales.size());
    // Indexed by position in the loaded list, not by row. Undated sales keep a 0 here that is
    // never read, as they don't enter `order`.
    QList<qint64> moments(sales.size(), 0);
    MomentReader reader;
    for (int i = 0; i < sales.size(); ++i) {
        const auto& date = sales.at(i).purchaseDate;
        const auto moment = date ? reader.read(*date) : std::nullopt;
        if (!moment)
            continue; // never listed nor counted
        moments[i] = *moment;
        order.append(i);
    }
    // Compares the stored texts, not the moments read from them. Dereferencing the dates is fine
    // because only sales with a date were put in `order`.
    std::stable_sort(order.begin(), order.end(),
                     [&sales](int a, int b) { return *sales.at(a).purchaseDate > *sales.at(b).purchaseDate; });
    QList<SaleListRow> rows;
    rows.reserve(order.size());
    for (int i : std::as_const(order)) {
        const SaleTransactionModel& s = sales.at(i);
        SaleListRow r;
        r.sale = i;
        r.at = moments.at(i);
        r.hasSeller = s.sellerName.has_value();
        r.seller = s.sellerName.value_or(QString());
        r.status = saleStatus(s);
        r.total = s.totalAmount.value_or(0);
        r.due = s.dueAmount.value_or(0);
        r.profit = s.lossProfit.value_or(0);
        rows.append(std::move(r));
    }
    return rows;
}

SaleScope SaleScope::of(const QDateTime& start, const QDateTime& end, const std::optional<QString>& seller) {
    return SaleScope{start.toMSecsSinceEpoch(), end.toMSecsSinceEpoch(), seller};
}

bool SaleScope::contains(const SaleListRow& row) const {
    if (row.at < start || row.at > end)
        return false;
    // An empty string as seller is still a choice: it matches rows whose stored name is empty, but
    // not those without a name, which hasSeller tells apart.
    return !seller || (row.hasSeller && row.seller == *seller);
}

std::optional<QString> scopedSeller(bool isSubUser, const QString& subUserTitle, const std::optional<QString>& chosen) {
    if (isSubUser)
        return subUserTitle;
    return chosen;
}

// Letters take bits 0 to 25, digits bits 26 to 35, and the rest bit 63. "riz 2" sets 17, 8, 25 and
// 28, plus 63 for the space. The text must be folded first, since a capital letter would count as
// "other".
quint64 searchLetters(QStringView text) {
    constexpr quint64 other = quint64(1) << 63;
    quint64 bits = 0;
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (u >= 'a' && u <= 'z')
            bits |= quint64(1) << (u - 'a');
        else if (u >= '0' && u <= '9')
            bits |= quint64(1) << (26 + u - '0');
        else if (u != 0x1F) // the separator of the fields is never searched
            bits |= other;
    }
    return bits;
}

QList<int> passingRows(const QList<SaleListRow>& rows, const QList<int>& from, const SaleListFilter& filter) {
    // Without a search a row costs a few comparisons: threads would cost more than they save.
    return passingRowsOf(rows, from, filter, !filter.query.isEmpty());
}

// A row's own words replace those packed for it before; a row without any keeps the packed ones at
// its position. With words of 5, 0 and 3 bytes the ends are 5, 5 and 8, so row 2 spans bytes 5 to
// 8. Before packing a different list of rows, call clear, or rows without words would take over
// the old words at their position.
void PackedWords::pack(QList<SaleListRow>& rows) {
    const auto wordsOf = [this, &rows](int row) -> QByteArrayView {
        const QByteArray& own = rows.at(row).words;
        return own.isEmpty() ? of(row) : QByteArrayView(own);
    };
    qsizetype total = 0;
    for (int i = 0; i < rows.size(); ++i)
        total += wordsOf(i).size();
    // Built aside, because wordsOf still reads the old buffer and its ends while the new ones are
    // filled.
    QByteArray bytes;
    bytes.reserve(total);
    QList<qint32> ends;
    ends.reserve(rows.size());
    for (int i = 0; i < rows.size(); ++i) {
        bytes.append(wordsOf(i));
        ends.append(qint32(bytes.size()));
    }
    // Only after the copy: until then the views point into these arrays.
    for (SaleListRow& r : rows)
        r.words = QByteArray();
    m_bytes = std::move(bytes);
    m_ends = std::move(ends);
}

void PackedWords::clear() {
    m_bytes = QByteArray();
    m_ends = QList<qint32>();
}

namespace {

// The sale list's filter over packed words: the words of the row tried are found by its place.
struct PackedFilter {
    const SaleListFilter& filter;
    const SaleListRow* first;
    const PackedWords& words;
    // The row's place comes from its address, so `row` must be an element of the list `first`
    // points into; a copy of a row would give a meaningless position.
    bool matches(const SaleListRow& row) const { return filter.matches(row, words.of(int(&row - first))); }
};

} // namespace

QList<int> passingRows(const QList<SaleListRow>& rows, const PackedWords& words, const QList<int>& from,
                       const SaleListFilter& filter) {
    return passingRowsOf(rows, from, PackedFilter{filter, rows.constData(), words}, !filter.query.isEmpty());
}

SaleListFigures saleListFigures(const QList<SaleListRow>& rows, const SaleScope& scope) {
    SaleListFigures f;
    for (const SaleListRow& r : rows) {
        if (!scope.contains(r))
            continue;
        ++f.chips[0];
        // The status value is the index of its chip. saleStatus never gives `all`, whose index is
        // 0, so no sale is counted twice in the first chip.
        ++f.chips[int(r.status)];
        if (r.status == SaleStatus::canceled)
            continue;
        ++f.sales;
        f.turnover += r.total;
        f.due += r.due;
        // A gain on a sale not fully paid enters neither sum: a result of 500 with 200 due adds
        // nothing, while a result of -300 adds 300 to the loss whatever is due.
        if (r.profit >= 0 && r.due <= 0)
            f.profit += r.profit;
        else if (r.profit < 0)
            f.loss += -r.profit;
        // Holds the position in the loaded sales, not the row's, since the reports index the sales
        // directly.
        f.base.append(r.sale);
    }
    std::sort(f.base.begin(), f.base.end()); // the views meet the sales in their loaded order
    return f;
}

QList<SellerGroup> sellersReport(const QList<SaleTransactionModel>& sales, const QList<int>& base) {
    QList<SellerGroup> groups;
    QHash<QString, int> at;
    for (int i : base) {
        const SaleTransactionModel& s = sales.at(i);
        QString key = s.sellerName.value_or(QString());
        if (key.isEmpty())
            key = QString::fromUtf8("—");
        auto it = at.constFind(key);
        if (it == at.constEnd()) {
            // The map keeps an index and not a pointer, because appending a group can move the
            // others in memory.
            it = at.insert(key, int(groups.size()));
            groups.append(SellerGroup{key});
        }
        SellerGroup& g = groups[*it];
        const double total = s.totalAmount.value_or(0);
        ++g.count;
        g.total += total;
        // What was received for the sale, as the cash journal counts it: the
        // total less what is still due (an edit's new total and due included).
        g.paid += std::max(0.0, total - std::max(0.0, s.dueAmount.value_or(0)));
    }
    // Stable, so sellers with equal totals stay in the order first met, which follows the order of
    // `base`.
    std::stable_sort(groups.begin(), groups.end(),
                     [](const SellerGroup& a, const SellerGroup& b) { return a.total > b.total; });
    return groups;
}

double sellersPaidTotal(const QList<SellerGroup>& groups) {
    return std::accumulate(groups.begin(), groups.end(), 0.0,
                           [](double sum, const SellerGroup& g) { return sum + g.paid; });
}

// Expects the groups as sellersReport sorts them, the first having the greatest total. Totals of
// 800 and 200 give 1 and 0.25; a negative total is held at 0. An empty list returns 0 before
// first() is reached.
double sellerShare(const QList<SellerGroup>& groups, int index) {
    if (index < 0 || index >= groups.size())
        return 0;
    const double reference = groups.first().total == 0 ? 1 : groups.first().total;
    return std::clamp(groups.at(index).total / reference, 0.0, 1.0);
}

QList<ProductGroup> productsReport(const QList<SaleTransactionModel>& sales, const QList<int>& base) {
    QList<ProductGroup> groups;
    QHash<QString, int> at;
    for (int i : base) {
        const auto* lines = sales.at(i).productList.operator->();
        if (!lines)
            continue;
        for (const AddToCartModel& line : *lines) {
            const QString key = productKey(line);
            auto it = at.constFind(key);
            if (it == at.constEnd()) {
                it = at.insert(key, int(groups.size()));
                groups.append(ProductGroup{key});
            }
            ProductGroup& g = groups[*it];
            g.quantity += line.quantity;
            // The line's subTotal is taken as the price of one unit, as saleDetails does: 500 with
            // a quantity of 3 adds 1500.
            g.amount += toNum(line.subTotal) * double(line.quantity);
        }
    }
    std::stable_sort(groups.begin(), groups.end(),
                     [](const ProductGroup& a, const ProductGroup& b) { return a.quantity > b.quantity; });
    return groups;
}

qint64 productsQuantity(const QList<ProductGroup>& groups) {
    qint64 sum = 0;
    for (const ProductGroup& g : groups)
        sum += g.quantity;
    return sum;
}

double productsAmount(const QList<ProductGroup>& groups) {
    double sum = 0;
    for (const ProductGroup& g : groups)
        sum += g.amount;
    return sum;
}

SaleDetails saleDetails(const SaleTransactionModel& sale) {
    SaleDetails d;
    const auto* lines = sale.productList.operator->();
    if (!lines)
        return d;
    for (const AddToCartModel& line : *lines) {
        SaleDetailLine l;
        l.product = line.productName.value_or(QString());
        l.quantity = line.quantity;
        l.sale = toNum(line.subTotal);
        l.purchase = toNum(line.productPurchasePrice);
        l.total = l.sale * double(l.quantity);
        // A unit sold at 500 and bought at 350, three times, gives a margin of 450.
        l.margin = (l.sale - l.purchase) * double(l.quantity);
        d.lines.append(l);
    }
    // The figure the tiles add up: the sale's stored result (goods less their
    // cost less the discount, edits included). A record stored without one
    // gets the same from its lines.
    double net = 0;
    if (sale.lossProfit) {
        net = *sale.lossProfit;
    } else {
        for (const SaleDetailLine& l : d.lines)
            net += l.margin;
        // The discount belongs to the whole sale, so it is taken off once here and the line
        // margins don't show it. Margins of 450 and 50 with a discount of 100 give 400.
        net -= sale.discountAmount.value_or(0);
    }
    if (net >= 0)
        d.profit = net;
    else
        d.loss = -net;
    return d;
}

QList<SellerOption> sellerOptions(const QList<UserRoleModel>& roles, bool rolesLoaded) {
    QList<SellerOption> options{{std::nullopt, QStringLiteral("Tous les vendeurs")},
                                {QStringLiteral("Admin"), QStringLiteral("Mes ventes (Admin)")}};
    if (!rolesLoaded)
        return options;
    for (const UserRoleModel& role : roles) {
        // Starts past the first option, whose value is none and must not be dereferenced. A role
        // titled "Admin" thus relabels the second option instead of adding another.
        auto same = std::find_if(options.begin() + 1, options.end(),
                                 [&role](const SellerOption& o) { return *o.value == role.userTitle; });
        if (same != options.end())
            same->label = role.userTitle;
        else
            options.append(SellerOption{role.userTitle, role.userTitle});
    }
    return options;
}

QString lineCountText(qsizetype lines, const QString& phone) {
    // The plural starts at 2, so 0 and 1 give "0 article" and "1 article".
    QString text = QString::number(lines) + QStringLiteral(" article") + (lines >= 2 ? QStringLiteral("s") : QString());
    if (!phone.isEmpty())
        text += QString::fromUtf8(" · ") + phone;
    return text;
}

// Keeps the order of `positions`, each of which must be a valid index into `sales`.
QList<SaleTransactionModel> salesAt(const QList<SaleTransactionModel>& sales, const QList<int>& positions) {
    QList<SaleTransactionModel> out;
    out.reserve(positions.size());
    for (int i : positions)
        out.append(sales.at(i));
    return out;
}

} // namespace tindrel
