/*
 * Works out the shop's result over a period in two stages. lossProfitSales filters, dates, sorts
 * and costs the loaded sales; lossProfitFigures then picks those inside the period and adds up
 * their stored amounts, with the expenses and the income beside them. Prepared entries hold
 * positions, not records, so they must be used with the same list, in the same order, that they
 * were prepared from.
 */
#include "model/loss_profit.h"

#include "core/util/dates.h"
#include "core/util/format.h"
#include "core/util/moment_reader.h"
#include "core/util/numbers.h"
#include "model/sale_line_scan.h"

#include <QHash>
#include <algorithm>
#include <cmath>

namespace tindrel {

bool PeriodSpan::containsDateText(QStringView text) const {
    const auto moment = parseDateTime(text);
    return moment && contains(*moment);
}

double costOf(const SaleTransactionModel& sale) {
    if (!sale.productList)
        return 0;
    double cost = 0;
    // Two lines of 3 at 200 and 2 at 150 cost 600 + 300 = 900.
    for (const AddToCartModel& line : *sale.productList)
        cost += toNum(toNum(line.productPurchasePrice) * double(line.quantity));
    return toNum(cost);
}

bool isLossSale(const SaleTransactionModel& sale) {
    return toNum(sale.lossProfit) < 0;
}

qint64 LossProfitFigures::shownRate() const {
    // A rate of 12.5 shows as 13 and one of -12.5 as -13.
    return qint64(roundHalfAwayFromZero(toNum(rate)));
}

QList<LossProfitSale> lossProfitSales(const QList<SaleTransactionModel>& sales) {
    QList<LossProfitSale> prepared;
    prepared.reserve(sales.size());
    MomentReader moments;
    for (qsizetype i = 0; i < sales.size(); ++i) {
        const SaleTransactionModel& sale = sales.at(i);
        // A sale without a cancel flag counts as in force. The date test also lets the sort below
        // dereference purchaseDate.
        if (sale.isCanceled.value_or(false) || !sale.purchaseDate)
            continue;
        // A date that does not read drops the sale here, so it counts in no period. The cost stays
        // 0 until the scan below fills it in.
        if (const auto at = moments.read(*sale.purchaseDate))
            prepared.append(LossProfitSale{i, *at, 0.0});
    }
    // The order follows the date text as stored, not the moment read from it; equal texts keep
    // their loaded order.
    std::stable_sort(prepared.begin(), prepared.end(), [&sales](const LossProfitSale& a, const LossProfitSale& b) {
        return QStringView(*sales.at(a.sale).purchaseDate).compare(QStringView(*sales.at(b.sale).purchaseDate)) > 0;
    });
    // The costs from the lines' own texts, in one walk: the lines are neither
    // read in full nor kept.
    QHash<qsizetype, qsizetype> byPosition;
    // Maps a loaded position to its place in `prepared`, so it has to be built after the sort: if
    // the sale at position 4 sorts first, byPosition gives 0 for 4.
    byPosition.reserve(prepared.size());
    for (qsizetype i = 0; i < prepared.size(); ++i)
        byPosition.insert(prepared.at(i).sale, i);
    scanSaleLineBytes(
        sales, [&byPosition](qsizetype i) { return byPosition.contains(i); },
        [&](qsizetype sale, const std::vector<SaleLineBytes>& lines) {
            // The same sum as costOf, taken from scanned lines; a change to one has to be made in
            // the other.
            double cost = 0;
            for (const SaleLineBytes& line : lines)
                cost += toNum(line.purchasePrice * double(line.quantity));
            // value() gives 0 for an unknown position, which would overwrite the first entry's
            // cost, so this relies on the scan reporting only positions the filter accepted.
            prepared[byPosition.value(sale)].cost = toNum(cost);
        });
    return prepared;
}

LossProfitFigures lossProfitFigures(const QList<SaleTransactionModel>& sales, const QList<ExpenseModel>& expenses,
                                    const QList<IncomeModel>& income, const PeriodSpan& period) {
    return lossProfitFigures(sales, lossProfitSales(sales), expenses, income, period);
}

LossProfitFigures lossProfitFigures(const QList<SaleTransactionModel>& sales, const QList<LossProfitSale>& prepared,
                                    const QList<ExpenseModel>& expenses, const QList<IncomeModel>& income,
                                    const PeriodSpan& period, const QList<SaleTransactionModel>* inOrder) {
    LossProfitFigures f;
    // Both ends included; a bound that is no moment leaves the period empty.
    const bool bounded = period.start.isValid() && period.end.isValid();
    const qint64 start = period.start.toMSecsSinceEpoch();
    const qint64 end = period.end.toMSecsSinceEpoch();
    // Invalid bounds are ruled out before their milliseconds are compared, and a start later than
    // the end matches no sale.
    const auto within = [&](const LossProfitSale& p) { return bounded && p.at >= start && p.at <= end; };
    // Counted first: a record moved as the list grows is copied field by field.
    const qsizetype count = std::count_if(prepared.begin(), prepared.end(), within);
    // Only the sizes are compared, so the caller must pass the order list made from these same
    // sales and prepared entries.
    const bool all = inOrder && count == prepared.size() && inOrder->size() == prepared.size();
    if (all)
        f.sales = *inOrder;
    else
        f.sales.reserve(count);
    for (const LossProfitSale& p : prepared) {
        if (!within(p))
            continue;
        const SaleTransactionModel& sale = sales.at(p.sale);
        if (!all)
            f.sales.append(sale);
        f.revenue += toNum(sale.totalAmount);
        f.cost += p.cost;
        f.due += toNum(sale.dueAmount);
        const double result = toNum(sale.lossProfit);
        // A result of exactly 0 goes to the profits. Stored results of 500, 0 and -300 give
        // profits 500, losses 300 and a lossCount of 1.
        if (result >= 0) {
            f.profits += result;
        } else {
            f.losses += -result;
            ++f.lossCount;
        }
    }
    // Expenses and income are not prepared beforehand: their date texts are parsed again on each
    // call.
    for (const ExpenseModel& e : expenses) {
        if (period.containsDateText(e.expenseDate))
            f.expenses += toNum(e.amount);
    }
    for (const IncomeModel& i : income) {
        if (period.containsDateText(i.incomeDate))
            f.income += toNum(i.amount);
    }
    // Sums of many amounts: kept to the money's own decimals, and finite.
    f.revenue = moneyAmount(toNum(f.revenue));
    f.cost = moneyAmount(toNum(f.cost));
    f.due = moneyAmount(toNum(f.due));
    f.profits = moneyAmount(toNum(f.profits));
    f.losses = moneyAmount(toNum(f.losses));
    f.expenses = moneyAmount(toNum(f.expenses));
    f.income = moneyAmount(toNum(f.income));
    // Taken from the rounded sums, so the margin agrees with the profits and losses shown beside
    // it. Profits 500 and losses 300 give 200, which is a rate of 20 on a revenue of 1000.
    f.margin = moneyAmount(f.profits - f.losses);
    // A percentage of nothing is 0, never a division by zero.
    f.rate = f.revenue != 0 ? toNum(f.margin / f.revenue * 100.0) : 0.0;
    // A margin of 200 with expenses of 50 and an income of 30 nets 180.
    f.net = moneyAmount(f.margin - f.expenses + f.income);
    return f;
}

QList<SaleTransactionModel> lossProfitOrder(const QList<SaleTransactionModel>& sales,
                                            const QList<LossProfitSale>& prepared) {
    QList<SaleTransactionModel> ordered;
    ordered.reserve(prepared.size());
    for (const LossProfitSale& p : prepared)
        ordered.append(sales.at(p.sale));
    return ordered;
}

QList<SaleTransactionModel> lossProfitRows(const LossProfitFigures& figures, bool onlyLoss) {
    if (!onlyLoss)
        return figures.sales;
    QList<SaleTransactionModel> rows;
    // The loss rows keep the order of figures.sales.
    for (const SaleTransactionModel& sale : figures.sales) {
        if (isLossSale(sale))
            rows.append(sale);
    }
    return rows;
}

QString marginText(const SaleTransactionModel& sale) {
    const double result = toNum(sale.lossProfit);
    // Only the plus is added here; the minus of a loss comes with the formatted amount.
    return (result >= 0 ? QStringLiteral("+") : QString()) + formatMoney(result);
}

} // namespace tindrel
