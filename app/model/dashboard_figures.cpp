/*
 * Turns loaded products, sales, customers and sums into finished French texts, card sizes, chart
 * scales and short ordered rows, keeping no state between calls. Amounts held in the records are
 * read through toNum, while sums handed in pass through finite() before they are shown. For the
 * chart, salesChartScale must run first: its result feeds salesChartAxisValues, whose values
 * compactFrenchNumber can turn into labels. The lists of sales and debtors are cut to the asked
 * count by a partial sort, so entries past the cut are never put in order.
 */
#include "model/dashboard_figures.h"

#include "core/util/dates.h"
#include "core/util/format.h"
#include "core/util/numbers.h"

#include <algorithm>
#include <cmath>

namespace tindrel {

namespace {

// Monday first, because QDate::dayOfWeek() gives 1 for Monday and the index is that number minus
// one.
const char* const kDays[] = {"lundi", "mardi", "mercredi", "jeudi", "vendredi", "samedi", "dimanche"};
const char* const kMonths[] = {"janvier", "février", "mars",      "avril",   "mai",      "juin",
                               "juillet", "août",    "septembre", "octobre", "novembre", "décembre"};
const char* const kShortMonths[] = {"janv.", "févr.", "mars",  "avr.", "mai",  "juin",
                                    "juil.", "août",  "sept.", "oct.", "nov.", "déc."};

const QChar kNoBreakSpace(0x00A0);

// NaN and infinities become 0, so a bad sum shows as a plain zero instead of "nan" or "inf".
double finite(double value) {
    return std::isfinite(value) ? value : 0.0;
}

// One decimal with a comma below 10 (when not whole), else a whole number.
QString compactDigits(double value) {
    // Rounded before the test below, so that 9.96 becomes 10 and prints as "10", not "10,0";
    // likewise 1.04 prints as "1".
    const double tenths = std::round(value * 10.0) / 10.0;
    if (std::fabs(tenths) < 10 && tenths != std::trunc(tenths))
        return QString::number(tenths, 'f', 1).replace(QLatin1Char('.'), QLatin1Char(','));
    // Rounds the value itself, not the tenths: 12.46 gives 12, where rounding 12.5 again would
    // give 13.
    return QString::number(std::round(value), 'f', 0);
}

} // namespace

QString dashboardGreeting(const QDateTime& now, const std::optional<QString>& companyName) {
    QString text = now.time().hour() >= 18 ? QStringLiteral("Bonsoir") : QStringLiteral("Bonjour");
    if (companyName && !companyName->isEmpty())
        text += QStringLiteral(", ") + *companyName;
    return text + QString::fromUtf8(" 👋");
}

QString frenchLongDate(const QDate& date) {
    if (!date.isValid())
        return QString();
    QString text = QStringLiteral("%1 %2 %3 %4")
                       .arg(QString::fromUtf8(kDays[date.dayOfWeek() - 1]))
                       .arg(date.day())
                       .arg(QString::fromUtf8(kMonths[date.month() - 1]))
                       .arg(date.year());
    // Indexing the first letter needs a non-empty text, which the early return for an invalid date
    // ensures.
    text[0] = text[0].toUpper();
    return text;
}

QString dashboardDateLine(const QDate& date) {
    return frenchLongDate(date) + QString::fromUtf8(" · Voici l'essentiel de votre activité.");
}

QString frenchShortDate(const QDate& date) {
    if (!date.isValid())
        return QString();
    return QStringLiteral("%1 %2").arg(date.day()).arg(QString::fromUtf8(kShortMonths[date.month() - 1]));
}

QString monthSalesSubtitle(qint64 saleCount, double sales) {
    // Without sales the average is 0 rather than a division by zero; 4500 over 3 sales gives 1500.
    const double average = saleCount > 0 ? finite(sales) / double(saleCount) : 0.0;
    return QString::number(saleCount) + QStringLiteral(" vente") + (saleCount > 1 ? QStringLiteral("s") : QString()) +
           QString::fromUtf8(" · panier moyen ") + formatMoney(average);
}

QString stockCardSubtitle(const StockValuation& valuation) {
    return formatQty(finite(valuation.units)) + QString::fromUtf8(" unités · ") +
           QString::number(valuation.references) + QString::fromUtf8(" réf. · marge pot. ") +
           formatMoney(finite(valuation.saleValue - valuation.purchaseValue));
}

// Three cards at width 1200 take 3 columns, four cards at exactly 1100 take 2. Zero cards still
// give 1 column.
int kpiColumns(int cardCount, double width) {
    const int byWidth = width > 1100 ? 4 : 2;
    return std::max(1, std::min(cardCount, byWidth));
}

// At least one column is assumed, so the division is never by zero. A width of 1000 in 4 columns
// gives (1000 - 48) / 4 = 238; a width smaller than the gaps gives 0, not a negative size.
double kpiCardWidth(double width, int columns) {
    columns = std::max(1, columns);
    return std::max(0.0, (width - 16.0 * (columns - 1)) / columns);
}

SalesChartScale salesChartScale(const std::array<double, 30>& days) {
    SalesChartScale scale;
    // A day that is not finite counts as 0. A negative day lowers the total but not the maximum,
    // which starts at 0.
    for (double day : days) {
        day = finite(day);
        scale.total += day;
        scale.max = std::max(scale.max, day);
    }
    // Finite days can still add up to infinity, so the sum is checked once more.
    scale.total = finite(scale.total);
    // With a best day of 1000 the interval is 250 and the top 1150. An empty scale keeps both at
    // 0.
    if (!scale.empty()) {
        scale.top = scale.max * 1.15;
        scale.interval = scale.max / 4.0;
    }
    return scale;
}

QList<double> salesChartAxisValues(const SalesChartScale& scale) {
    QList<double> values;
    if (scale.empty())
        return values;
    for (int i = 0; i <= 4; ++i)
        values << scale.interval * i; // the last is the best day; 1.15 x max is below the next
    values << scale.top;
    return values;
}

QString compactFrenchNumber(double value) {
    value = finite(value);
    const double size = std::fabs(value);
    struct Unit {
        double scale;
        const char* name;
    };
    // Largest first, since the first unit that fits is taken. The choice uses the absolute value,
    // so -2500 becomes "-2,5 k".
    static const Unit kUnits[] = {{1e12, "Bn"}, {1e9, "Md"}, {1e6, "M"}, {1e3, "k"}};
    for (const Unit& unit : kUnits) {
        if (size >= unit.scale)
            return compactDigits(value / unit.scale) + kNoBreakSpace + QString::fromLatin1(unit.name);
    }
    const QString digits = compactDigits(value);
    // A small negative such as -0.04 rounds to negative zero, which prints as "-0".
    return digits == QLatin1String("-0") ? QStringLiteral("0") : digits;
}

QDate salesChartDay(const QDate& today, int index) {
    return today.addDays(index - 29);
}

StockAlerts stockAlerts(const QList<ProductModel>& products, qint64 threshold) {
    StockAlerts alerts;
    // Nothing is sorted here: within each group the rows keep the order these two calls return.
    const QList<ProductModel> out = outOfStock(products);
    const QList<ProductModel> low = lowStock(products, threshold);
    alerts.outCount = int(out.size());
    alerts.lowCount = int(low.size());
    for (const ProductModel& p : out)
        alerts.rows.append(StockAlertRow{p, true, QStringLiteral("Rupture")});
    for (const ProductModel& p : low) {
        // A unit stored as the word "null" counts as none; trimming then removes the space left
        // after the quantity.
        const QString unit = p.productUnit == QLatin1String("null") ? QString() : p.productUnit;
        alerts.rows.append(StockAlertRow{p, false, (formatQty(toNum(p.productStock)) + u' ' + unit).trimmed()});
    }
    return alerts;
}

QList<SaleTransactionModel> recentSales(const QList<SaleTransactionModel>& sales, int count) {
    // A partial sort of positions: a big shop's sales are not copied to find six.
    QList<qsizetype> order(sales.size());
    for (qsizetype i = 0; i < sales.size(); ++i)
        order[i] = i;
    // A negative count becomes 0 and a large one stops at the list's size, keeping the middle
    // iterator of the partial sort in range.
    const qsizetype keep = std::min<qsizetype>(std::max(count, 0), order.size());
    // The view points into the caller's sales, so comparing copies no text. A missing date gives
    // an empty view, which sorts after every dated sale.
    auto dateOf = [&sales](qsizetype i) -> QStringView {
        const auto& date = sales[i].purchaseDate;
        return date ? QStringView(*date) : QStringView();
    };
    // Dates compare as text, so newest first holds only for stored forms that sort by time, year
    // leading. Sales with equal dates come in no fixed order.
    std::partial_sort(order.begin(), order.begin() + keep, order.end(),
                      [&](qsizetype a, qsizetype b) { return dateOf(a).compare(dateOf(b)) > 0; });
    QList<SaleTransactionModel> result;
    result.reserve(keep);
    for (qsizetype i = 0; i < keep; ++i)
        result.append(sales[order[i]]);
    return result;
}

RecentSaleRow recentSaleRow(const SaleTransactionModel& sale) {
    RecentSaleRow row;
    const QString customer = sale.customerName.value_or(QString());
    row.name = customer.isEmpty() ? QStringLiteral("Client comptoir") : customer;
    const QString date = sale.purchaseDate.value_or(QString());
    row.second = parseDateTime(date) ? formatTxDate(date) : date;
    row.amount = formatMoney(toNum(sale.totalAmount));
    row.cancelled = sale.isCanceled.value_or(false);
    // Cancellation comes before the debt: a cancelled sale with an amount still due shows only
    // "Annulée".
    if (row.cancelled)
        row.chip = QString::fromUtf8("Annulée");
    else if (toNum(sale.dueAmount) > 0)
        row.chip = QString::fromUtf8("Dû");
    return row;
}

// With a first quantity of 12, 3 fills 0.25 of the bar; 0 over 0 gives an empty bar.
double topProductBarFill(qint64 quantity, qint64 firstQuantity) {
    const double ref = firstQuantity == 0 ? 1.0 : double(firstQuantity);
    return std::clamp(double(quantity) / ref, 0.0, 1.0);
}

QList<Debtor> topDebtors(const QList<CustomerModel>& buyers, int count) {
    QList<Debtor> debtors;
    for (const CustomerModel& buyer : buyers) {
        const double due = toNum(buyer.dueAmount);
        if (due > 0)
            debtors.append(Debtor{buyer.customerName, buyer.phoneNumber, due});
    }
    const qsizetype keep = std::min<qsizetype>(std::max(count, 0), debtors.size());
    std::partial_sort(debtors.begin(), debtors.begin() + keep, debtors.end(),
                      [](const Debtor& a, const Debtor& b) { return a.due > b.due; });
    // Must follow the sort, which leaves the largest debts in the first positions; as keep never
    // exceeds the size, this only shrinks the list.
    debtors.resize(keep);
    return debtors;
}

QString avatarLetter(const QString& name) {
    return name.isEmpty() ? QStringLiteral("?") : name.left(1).toUpper();
}

} // namespace tindrel
