#pragma once

// The sales report: a cover page (US legal) with the shop, the grand total of
// the fully paid sales in figures and in French words, then one section per
// year on A4 pages, month by month, each sale a row with its date and amount.

#include "documents/pdf_layout.h"
#include "model/shop_models.h"
#include "model/trade_models.h"

#include <QDate>
#include <QImage>
#include <QList>
#include <QString>

namespace tindrel {

// One sale as the report shows it.
struct ReportSale {
    QDate date;
    double amount = 0; // totalAmount, 0 when absent or not finite
};

struct ReportMonth {
    int month = 0; // 1 to 12
    double sum = 0;
    QList<ReportSale> sales; // in the order given
};

struct ReportYear {
    int year = 0;
    QList<ReportMonth> months; // in the order first met
};

// Whether a sale counts in the report: nothing due (0 or less, absent reads
// as 0), not cancelled, and a purchase date that reads as a date-time. A sale
// whose date does not read is passed over, as the sale list does, rather than
// failing the whole report.
bool keptInSalesReport(const SaleTransactionModel& sale);

// The kept sales by year, then by month; years, months and sales in the order
// they are first met in `sales`.
QList<ReportYear> groupSalesByYearAndMonth(const QList<SaleTransactionModel>& sales);

// The sum of the kept sales' amounts.
double salesReportTotal(const QList<ReportYear>& years);

// A sum as the report writes it: the plain decimal form and " XOF" ("125000.0 XOF").
QString salesReportAmount(double sum);

// Adds the block of one month of `year` to the flow: the heading, the month's
// name and sum, and its sales, one row each.
void buildMonthPage(PdfDocument& doc, int year, const ReportMonth& month);

// The whole report; `logo` null for the bundled default logo.
PdfResult salesReportPdf(const QList<SaleTransactionModel>& sales, const PersonalInformationModel& profile,
                         const QImage& logo);

} // namespace tindrel
