#pragma once

// The shop's result over a period: revenue, the profit and the loss the sales
// stored when they were made, the margin and its rate, the expenses and other
// income, and the net result. The margin is never worked out again from
// prices: it is the sum of what each sale stored; the purchase cost of the
// sold lines is shown for information only.

#include "model/finance_models.h"
#include "model/trade_models.h"

#include <QDateTime>
#include <QList>

namespace tindrel {

// A period, both ends included; a date that does not read lies outside.
struct PeriodSpan {
    QDateTime start;
    QDateTime end;
    bool contains(const QDateTime& moment) const { return moment.isValid() && start <= moment && moment <= end; }
    bool containsDateText(QStringView text) const;
};

// The purchase cost of a sale's lines: purchase price x quantity, added up.
double costOf(const SaleTransactionModel& sale);

struct LossProfitFigures {
    // The period's sales in force (cancelled ones left out, pending ones in),
    // newest date text first.
    QList<SaleTransactionModel> sales;
    double revenue = 0;
    double cost = 0;
    double due = 0;
    double profits = 0; // the stored profits of 0 or more, added up
    double losses = 0;  // the stored losses, as a positive amount
    double margin = 0;  // profits - losses
    double rate = 0;    // margin over revenue in %, 0 when revenue is 0
    double expenses = 0;
    double income = 0;
    double net = 0; // margin - expenses + income
    int lossCount = 0;

    // The rate as shown: the nearest whole number, halves away from zero.
    qint64 shownRate() const;
};

LossProfitFigures lossProfitFigures(const QList<SaleTransactionModel>& sales, const QList<ExpenseModel>& expenses,
                                    const QList<IncomeModel>& income, const PeriodSpan& period);

// The sales that can count in a period, worked out once per loaded list: in
// force and dated, newest date text first, each with its moment and the
// purchase cost of its lines. A change of period then only picks from them.
struct LossProfitSale {
    qsizetype sale = 0; // position in the loaded list
    qint64 at = 0;      // ms since the epoch
    double cost = 0;    // costOf the sale
};
QList<LossProfitSale> lossProfitSales(const QList<SaleTransactionModel>& sales);
// The prepared sales' records in the prepared order (lossProfitSales).
QList<SaleTransactionModel> lossProfitOrder(const QList<SaleTransactionModel>& sales,
                                            const QList<LossProfitSale>& prepared);
// lossProfitFigures over sales prepared by lossProfitSales from `sales`.
// `inOrder`, when given, is lossProfitOrder of them: a period that holds every
// prepared sale then shares that list instead of copying each record.
LossProfitFigures lossProfitFigures(const QList<SaleTransactionModel>& sales, const QList<LossProfitSale>& prepared,
                                    const QList<ExpenseModel>& expenses, const QList<IncomeModel>& income,
                                    const PeriodSpan& period, const QList<SaleTransactionModel>* inOrder = nullptr);

// Whether a sale made a loss (a stored lossProfit below 0; none is a profit of 0).
bool isLossSale(const SaleTransactionModel& sale);

// The sales shown in the per-sale table: all, or only the loss ones.
QList<SaleTransactionModel> lossProfitRows(const LossProfitFigures& figures, bool onlyLoss);

// "+1 500 XOF" for a profit or 0, "-300 XOF" for a loss.
QString marginText(const SaleTransactionModel& sale);

} // namespace tindrel
