// The sales report of the big shop's sales (200 000 by default): the sales
// read into records by the sale list's own reader, then the time to group them
// by year and month and the time to build the whole PDF, with its pages, its
// size and the process's peak memory; then the same report built as the
// preview builds it, beside the event loop, with the longest time the loop
// was kept waiting (the window's frozen time). Run by hand:
//   QT_QPA_PLATFORM=offscreen bench_sales_report [sales] [output.pdf]
#include "big_shop.h"
#include "core/util/json.h"
#include "documents/sales_report_pdf.h"
#include "repository/node_reader.h"
#include "screens/sales_report/view_sales_pdf.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <cstdio>
#include <sys/resource.h>

using namespace tindrel;

namespace {

double peakMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

double ms(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 200000;
    const QString output = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();

    // The big shop's node, made first: only its reading is timed.
    QElapsedTimer timer;
    timer.start();
    QList<QByteArray> batches;
    for (int first = 0; first < count; first += 10000)
        batches.append(bench::big_shop::sales(first, std::min(10000, count - first)));
    std::printf("sales made: %lld in %.0f ms\n", qlonglong(count), ms(timer));

    // Read as the sale list reads them: the same reader, a page at a time.
    QList<SaleTransactionModel> sales;
    sales.reserve(count);
    repository::NodeSpec spec;
    spec.node = QStringLiteral("Sales Transition");
    spec.keepKey = true;
    FastNodeWalker walker;
    timer.restart();
    for (QByteArray& batch : batches) {
        std::exception_ptr failure;
        repository::PageCursor cursor;
        repository::readPage<SaleTransactionModel>(spec, std::move(batch), false, false, {}, sales, failure, cursor,
                                                   &walker);
        if (failure)
            return 1;
    }
    batches.clear();
    std::printf("sales read: %lld in %.0f ms, peak %.0f MiB\n", qlonglong(sales.size()), ms(timer), peakMiB());

    timer.restart();
    const QList<ReportYear> years = groupSalesByYearAndMonth(sales);
    const double groupMs = ms(timer);
    qsizetype kept = 0;
    int monthCount = 0;
    for (const ReportYear& y : years) {
        monthCount += int(y.months.size());
        for (const ReportMonth& m : y.months)
            kept += m.sales.size();
    }
    std::printf("grouping: %.1f ms (%lld kept, %lld years, %d months, total %s)\n", groupMs, qlonglong(kept),
                qlonglong(years.size()), monthCount, qPrintable(salesReportAmount(salesReportTotal(years))));

    const double before = peakMiB();
    timer.restart();
    const PdfResult report = salesReportPdf(sales, PersonalInformationModel(), QImage());
    const double buildMs = ms(timer);
    if (!report.ok()) {
        std::printf("report failed: %s\n", qPrintable(report.error));
        return 1;
    }
    std::printf("report: %.0f ms, %.1f MiB of PDF, peak %.0f MiB (%.0f MiB before)\n", buildMs,
                double(report.bytes.size()) / (1024.0 * 1024.0), peakMiB(), before);

    // As the preview builds it: the event loop's longest wait while it runs.
    QElapsedTimer tick;
    tick.start();
    qint64 last = 0;
    qint64 longest = 0;
    QTimer beat;
    beat.setInterval(5);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const qint64 now = tick.elapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    beat.start();
    timer.restart();
    const QByteArray previewed = QCoro::waitFor(salesReportDocument(sales, PersonalInformationModel()));
    beat.stop();
    std::printf("preview's build: %.0f ms, %lld bytes; longest wait of the event loop %lld ms\n", ms(timer),
                qlonglong(previewed.size()), qlonglong(longest));

    if (!output.isEmpty()) {
        QFile file(output);
        if (!file.open(QIODevice::WriteOnly) || file.write(report.bytes) != report.bytes.size())
            return 1;
    }
    return 0;
}
