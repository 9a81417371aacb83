/*
 * Turns a list of sales into a PDF report. salesReportPdf groups the sales in one pass, adds the
 * month sums into a grand total and puts that total into words, all before it opens a document, so
 * an amount with no words ends in an error and no half-built file. The cover comes next, then
 * buildMonthPage runs for each month of each year. The document is a flow, so the order of the
 * calls is the order on paper. Amounts pass through amountOf on the way in and tidySum on the way
 * out of a sum, so figures and words rest on the same rounded values.
 */
#include "documents/sales_report_pdf.h"

#include "core/util/amount_words.h"
#include "core/util/dates.h"
#include "core/util/format.h"
#include "core/util/helpers.h"
#include "core/util/numbers.h"
#include "documents/invoice_documents.h"

#include <QHash>
#include <cmath>

namespace tindrel {

namespace {

const QColor kBlue(0x00, 0x7A, 0xD0);
const QColor kRed(0xF4, 0x43, 0x36);
const QColor kBoxGrey(0xFA, 0xFA, 0xFA);
const QColor kRowGrey(0xBD, 0xBD, 0xBD);
const QColor kRuleGrey(0x9E, 0x9E, 0x9E);

// One NaN or infinite amount would spoil the month's sum and the grand total, so it reads as 0, as
// an absent one does. The due amount goes through here too: a sale whose due amount is not finite
// counts as having nothing due.
double amountOf(const std::optional<double>& value) {
    return value && std::isfinite(*value) ? *value : 0.0;
}

// Sums of decimal amounts drift in binary (0.1 + 0.2 gives 0.30000000000000004);
// amounts never carry more than four decimals, so the printed sums do not either.
double tidySum(double sum) {
    // 0.30000000000000004 times 1e4 rounds to 3000 and comes back as 0.3. Under 1e11 the scaled
    // value stays under 1e15, where a double still holds every whole number; larger sums are
    // returned untouched, and so is a NaN, since its comparison is false.
    return std::fabs(sum) < 1e11 ? std::round(sum * 1e4) / 1e4 : sum;
}

// The date may be absent, or hold the literal text "null"; both give no date, as does a text that
// parseDateTime cannot read.
std::optional<QDateTime> reportDate(const SaleTransactionModel& sale) {
    if (!sale.purchaseDate || *sale.purchaseDate == QStringLiteral("null"))
        return std::nullopt;
    return parseDateTime(*sale.purchaseDate);
}

PdfTextStyle coverText(qreal size, bool bold, const QColor& color = Qt::black) {
    PdfTextStyle s{size, bold, color};
    return s;
}

// The month sections have no theme of their own: Helvetica, 12 points.
PdfTextStyle sectionText(bool bold = false) {
    PdfTextStyle s{12, bold};
    s.family = PdfDocument::helveticaFamily();
    return s;
}

PdfItem figureBox(const QString& text) {
    PdfBoxStyle style;
    style.background = kBoxGrey;
    style.padding = QMarginsF(4, 4, 4, 4);
    return pdf::box(pdf::text(text, coverText(12, false)), style);
}

void separator(PdfDocument& doc) {
    doc.space(7.5);
    doc.rule(1, kRuleGrey);
    doc.space(7.5);
}

} // namespace

// groupSalesByYearAndMonth repeats these three tests instead of calling this, because it needs the
// parsed date as well. A change to the rule has to be made in both places.
bool keptInSalesReport(const SaleTransactionModel& sale) {
    if (sale.isCanceled.value_or(false))
        return false;
    if (amountOf(sale.dueAmount) > 0)
        return false;
    return reportDate(sale).has_value();
}

// The two indexes hold positions, not pointers, so the lists can grow while they are filled. Sales
// of March 2024, January 2023 and March 2024 give the years 2024 and 2023, with the first and
// third sale together in one March.
QList<ReportYear> groupSalesByYearAndMonth(const QList<SaleTransactionModel>& sales) {
    QList<ReportYear> years;
    QHash<int, int> yearIndex;
    // Per year, the index of each month in its list (-1: not met yet).
    QList<std::array<int, 13>> monthIndex;
    for (const SaleTransactionModel& sale : sales) {
        if (sale.isCanceled.value_or(false) || amountOf(sale.dueAmount) > 0)
            continue;
        const std::optional<QDateTime> date = reportDate(sale);
        if (!date)
            continue;
        const QDate day = date->date();
        const int year = day.year();
        const int month = day.month();
        auto y = yearIndex.constFind(year);
        int yi = 0;
        if (y == yearIndex.constEnd()) {
            yi = int(years.size());
            yearIndex.insert(year, yi);
            years.append(ReportYear{year, {}});
            // Thirteen slots let months 1 to 12 index the array directly; slot 0 stays unused.
            // This append must go with the one to `years`, since `yi` indexes both lists.
            std::array<int, 13> none;
            none.fill(-1);
            monthIndex.append(none);
        } else {
            yi = *y;
        }
        // A reference, so that assigning it below records where the new month sits for the sales
        // that follow.
        int& mi = monthIndex[yi][month];
        if (mi < 0) {
            mi = int(years[yi].months.size());
            years[yi].months.append(ReportMonth{month, 0, {}});
        }
        // Taken only after the append above, which may move the months in memory and leave an
        // earlier reference dangling.
        ReportMonth& m = years[yi].months[mi];
        const double amount = amountOf(sale.totalAmount);
        m.sum += amount;
        m.sales.append(ReportSale{day, amount});
    }
    // Rounded once, after the last sale has been added, so the additions run on full values and
    // not on rounded steps.
    for (ReportYear& y : years)
        for (ReportMonth& m : y.months)
            m.sum = tidySum(m.sum);
    return years;
}

// Adds the month sums already rounded, the same ones the month blocks print, so the cover agrees
// with the pages behind it.
double salesReportTotal(const QList<ReportYear>& years) {
    double total = 0;
    for (const ReportYear& y : years)
        for (const ReportMonth& m : y.months)
            total += m.sum;
    return tidySum(total);
}

QString salesReportAmount(double sum) {
    return formatMoney(sum);
}

void buildMonthPage(PdfDocument& doc, int year, const ReportMonth& month) {
    PdfTextStyle heading = sectionText(true);
    heading.pointSize = 16;
    doc.text(QStringLiteral("Rapport des ventes - ") + QString::number(year) + QStringLiteral(" "), heading);
    doc.space(10);
    doc.text(QStringLiteral("Mois de  ") + months().value(month.month) + QStringLiteral(" :  ") +
                 salesReportAmount(month.sum),
             sectionText(true));
    separator(doc);

    QList<QStringList> rows;
    rows.reserve(month.sales.size());
    for (const ReportSale& s : month.sales)
        rows.append(QStringList{s.date.toString(QStringLiteral("dd/MM/yyyy")), moneyText(s.amount)});
    // One style for header and cells: only the cell part gets a background, so the header row
    // carries none.
    PdfTableStyle style;
    style.header = sectionText();
    style.gapAfterHeader = 4;
    style.cell = sectionText();
    // The first row and every second one after it on grey, the others on white.
    style.cell.background = kRowGrey;
    style.stripe = Qt::white;
    style.cellPaddingX = 0;
    style.cellPaddingY = 0;
    style.rowRuleWidth = 0;
    style.repeatHeader = false;
    doc.table({{QStringLiteral("Date"), 1, Qt::AlignHCenter}, {QStringLiteral("Montant"), 1, Qt::AlignHCenter}}, rows,
              style);
    separator(doc);
}

// With no sale kept, `years` is empty, the total is 0 and the loop at the end adds nothing: the
// report is the cover alone.
PdfResult salesReportPdf(const QList<SaleTransactionModel>& sales, const PersonalInformationModel& profile,
                         const QImage& logo) {
    const QList<ReportYear> years = groupSalesByYearAndMonth(sales);
    const double total = salesReportTotal(years);
    // Asked for before the document exists: an empty optional means the total has no wording, and
    // the cover cannot do without it.
    const std::optional<QString> words = frenchAmountInWords(total);
    if (!words)
        return {
            {},
            QString::fromUtf8("Le montant %1 est trop grand pour être écrit en lettres.").arg(plainDecimalText(total))};

    PdfDocument doc(PdfPageFormat::usLegal());
    doc.setTitle(QStringLiteral("VENTES"));

    // The cover.
    PdfBoxStyle logoBox;
    logoBox.margin = QMarginsF(0, 0, 0, 8.5);
    const PdfItem identity =
        pdf::column({pdf::text(profile.companyName, coverText(25, true)),
                     pdf::text(QStringLiteral("Tel: ") + profile.phoneNumberText(), coverText(12, false, kRed))},
                    0, Qt::AlignLeft);
    doc.block(pdf::row({{pdf::box(pdf::circleImage(logo.isNull() ? defaultDocumentLogo() : logo, 50), logoBox)},
                        {pdf::space(10, 0)},
                        {identity, 1}}));
    doc.space(30);
    PdfTextStyle title = coverText(25, true);
    title.padding = QMarginsF(10, 0, 10, 0);
    doc.block(
        pdf::row({{pdf::bar(kBlue, 40), 1}, {pdf::text(QStringLiteral("RAPPORTS"), title)}, {pdf::bar(kBlue, 40, 100)}},
                 0, PdfJustify::Start, Qt::AlignVCenter));
    doc.space(15);
    doc.text(QStringLiteral("Montant total"), coverText(12, true));
    doc.space(10);
    doc.block(figureBox(salesReportAmount(total)));
    doc.space(30);
    doc.space(15);
    doc.text(QStringLiteral("Montant total en lettres"), coverText(12, true));
    doc.space(10);
    doc.block(figureBox(words->toUpper()));

    // A section of A4 pages per year.
    for (const ReportYear& year : years) {
        // One break per year, ahead of its months; it also switches from the cover's legal format
        // to A4. The months of a year then follow one another with no forced break.
        doc.pageBreak(PdfPageFormat::a4());
        for (const ReportMonth& month : year.months)
            buildMonthPage(doc, year.year, month);
    }
    return {doc.toPdf(), {}};
}

} // namespace tindrel
