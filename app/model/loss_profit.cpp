#include "model/loss_profit.h"

#include "core/util/dates.h"
#include "core/util/format.h"
#include "core/util/numbers.h"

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
    for (const AddToCartModel& line : *sale.productList)
        cost += toNum(toNum(line.productPurchasePrice) * double(line.quantity));
    return toNum(cost);
}

bool isLossSale(const SaleTransactionModel& sale) {
    return toNum(sale.lossProfit) < 0;
}

qint64 LossProfitFigures::shownRate() const {
    return qint64(roundHalfAwayFromZero(toNum(rate)));
}

LossProfitFigures lossProfitFigures(const QList<SaleTransactionModel>& sales, const QList<ExpenseModel>& expenses,
                                    const QList<IncomeModel>& income, const PeriodSpan& period) {
    LossProfitFigures f;
    for (const SaleTransactionModel& sale : sales) {
        if (sale.isCanceled.value_or(false) || !sale.purchaseDate || !period.containsDateText(*sale.purchaseDate))
            continue;
        f.sales.append(sale);
    }
    std::stable_sort(f.sales.begin(), f.sales.end(), [](const SaleTransactionModel& a, const SaleTransactionModel& b) {
        return QStringView(*a.purchaseDate).compare(QStringView(*b.purchaseDate)) > 0;
    });
    for (const SaleTransactionModel& sale : f.sales) {
        f.revenue += toNum(sale.totalAmount);
        f.cost += costOf(sale);
        f.due += toNum(sale.dueAmount);
        const double result = toNum(sale.lossProfit);
        if (result >= 0) {
            f.profits += result;
        } else {
            f.losses += -result;
            ++f.lossCount;
        }
    }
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
    f.margin = moneyAmount(f.profits - f.losses);
    // A percentage of nothing is 0, never a division by zero.
    f.rate = f.revenue != 0 ? toNum(f.margin / f.revenue * 100.0) : 0.0;
    f.net = moneyAmount(f.margin - f.expenses + f.income);
    return f;
}

QList<SaleTransactionModel> lossProfitRows(const LossProfitFigures& figures, bool onlyLoss) {
    if (!onlyLoss)
        return figures.sales;
    QList<SaleTransactionModel> rows;
    for (const SaleTransactionModel& sale : figures.sales) {
        if (isLossSale(sale))
            rows.append(sale);
    }
    return rows;
}

QString marginText(const SaleTransactionModel& sale) {
    const double result = toNum(sale.lossProfit);
    return (result >= 0 ? QStringLiteral("+") : QString()) + formatMoney(result);
}

} // namespace tindrel
