#include "model/sale_list_filter.h"

#include "core/util/dates.h"
#include "core/util/json.h"
#include "core/util/numbers.h"
#include "core/util/text_fold.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <numeric>

namespace tindrel {

namespace {

const QChar kSep(0x1F); // cannot be typed, so a search never spans two fields

bool isSet(const std::optional<bool>& flag) {
    return flag.value_or(false);
}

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
    if (sale.dueAmount.value_or(0) > 0)
        return SaleStatus::due;
    return SaleStatus::paid;
}

QString saleLineWords(const SaleTransactionModel& sale) {
    QString words;
    if (const auto* lines = sale.productList.operator->()) {
        for (const AddToCartModel& line : *lines) {
            words += foldForSearch(line.productName.value_or(QString()));
            words += kSep;
        }
    }
    return words;
}

void addSearchWords(SaleListRow& row, const SaleTransactionModel& sale) {
    if (row.wordsRead)
        return;
    row.words = foldForSearch(sale.customerName.value_or(QString()) + kSep + sale.invoiceNumber.value_or(QString()) +
                              kSep + sale.customerPhone.value_or(QString()) + kSep + row.seller) +
                kSep + saleLineWords(sale);
    row.wordsRead = true;
}

QList<SaleListRow> saleListRows(const QList<SaleTransactionModel>& sales) {
    QList<int> order;
    order.reserve(sales.size());
    QList<qint64> moments(sales.size(), 0);
    for (int i = 0; i < sales.size(); ++i) {
        const auto moment = parseDateTime(sales.at(i).purchaseDate.value_or(QString()));
        if (!moment || !moment->isValid())
            continue; // never listed nor counted
        moments[i] = moment->toMSecsSinceEpoch();
        order.append(i);
    }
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
    return !seller || (row.hasSeller && row.seller == *seller);
}

std::optional<QString> scopedSeller(bool isSubUser, const QString& subUserTitle, const std::optional<QString>& chosen) {
    if (isSubUser)
        return subUserTitle;
    return chosen;
}

SaleListFilter SaleListFilter::of(const SaleScope& scope, SaleStatus status, const QString& searchText) {
    return SaleListFilter{scope, status, foldForSearch(searchText.trimmed())};
}

bool SaleListFilter::matches(const SaleListRow& row) const {
    if (!scope.contains(row))
        return false;
    if (status != SaleStatus::all && row.status != status)
        return false;
    if (query.isEmpty())
        return true;
    return row.words.contains(query);
}

bool SaleListFilter::narrows(const SaleListFilter& previous) const {
    return scope == previous.scope && status == previous.status && query.contains(previous.query);
}

SaleListFigures saleListFigures(const QList<SaleListRow>& rows, const SaleScope& scope) {
    SaleListFigures f;
    for (const SaleListRow& r : rows) {
        if (!scope.contains(r))
            continue;
        ++f.chips[0];
        ++f.chips[int(r.status)];
        if (r.status == SaleStatus::canceled)
            continue;
        ++f.sales;
        f.turnover += r.total;
        f.due += r.due;
        if (r.profit >= 0 && r.due <= 0)
            f.profit += r.profit;
        else if (r.profit < 0)
            f.loss += -r.profit;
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
            it = at.insert(key, int(groups.size()));
            groups.append(SellerGroup{key});
        }
        SellerGroup& g = groups[*it];
        const double total = s.totalAmount.value_or(0);
        ++g.count;
        g.total += total;
        if (s.dueAmount.value_or(0) <= 0)
            g.paid += total;
    }
    std::stable_sort(groups.begin(), groups.end(),
                     [](const SellerGroup& a, const SellerGroup& b) { return a.total > b.total; });
    return groups;
}

double sellersPaidTotal(const QList<SellerGroup>& groups) {
    return std::accumulate(groups.begin(), groups.end(), 0.0,
                           [](double sum, const SellerGroup& g) { return sum + g.paid; });
}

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
        l.margin = (l.sale - l.purchase) * double(l.quantity);
        if (l.margin >= 0)
            d.profit += l.margin;
        else
            d.loss += -l.margin;
        d.lines.append(l);
    }
    return d;
}

QList<SellerOption> sellerOptions(const QList<UserRoleModel>& roles, bool rolesLoaded) {
    QList<SellerOption> options{{std::nullopt, QStringLiteral("Tous les vendeurs")},
                                {QStringLiteral("Admin"), QStringLiteral("Mes ventes (Admin)")}};
    if (!rolesLoaded)
        return options;
    for (const UserRoleModel& role : roles) {
        auto same = std::find_if(options.begin() + 1, options.end(),
                                 [&role](const SellerOption& o) { return *o.value == role.userTitle; });
        if (same != options.end())
            same->label = role.userTitle;
        else
            options.append(SellerOption{role.userTitle, role.userTitle});
    }
    return options;
}

QList<SaleTransactionModel> salesAt(const QList<SaleTransactionModel>& sales, const QList<int>& positions) {
    QList<SaleTransactionModel> out;
    out.reserve(positions.size());
    for (int i : positions)
        out.append(sales.at(i));
    return out;
}

} // namespace tindrel
