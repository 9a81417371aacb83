// The sale list at shop size: 200 000 sales of three lines (bench/big_shop) in a
// private tindrel-cloud. Measures the time from the sales' arrival to the table
// shown, the change to the whole period, a status chip, and one search
// keystroke (filter, count, table rows and one repaint; goal: one frame, 16 ms).
// Run by hand: QT_QPA_PLATFORM=offscreen bench_sale_list [sales] [rounds of typing]
#include "app_harness.h"
#include "bench_timing.h"
#include "big_shop.h"
#include "core/session.h"
#include "provider/providers.h"
#include "screens/sale_list/sale_list.h"
#include "shell/kit/table_kit.h"
#include "shell/overlay/app_overlay.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <ctime>

using namespace tindrel;
using bench::ms;
using bench::summary;
using bench::threadMs;

namespace {

void paintNow(SaleList* screen) {
    screen->table()->view()->viewport()->repaint();
    QCoreApplication::processEvents();
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("TINDREL_CLOUD_BIN"))
        qputenv("TINDREL_CLOUD_BIN", TINDREL_CLOUD_PROGRAM);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 200000;
    const int rounds = argc > 2 ? qMax(1, QString::fromLocal8Bit(argv[2]).toInt()) : 3;

    AppHarness harness;
    if (!harness.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(harness.errorString()));
        return 1;
    }
    const auto owner = harness.signInNewOwner();
    QElapsedTimer timer;
    timer.start();
    if (!bench::big_shop::seed(harness.cloud(), owner.uid, owner.idToken, bench::big_shop::sales, 0, count)) {
        std::fprintf(stderr, "seeding failed\n");
        return 1;
    }
    std::printf("seeded %d sales in %lld ms\n", count, static_cast<long long>(timer.elapsed()));

    QWidget window;
    window.resize(1366, 768);
    window.show();
    shell::AppOverlay::install(&window);

    // Cold: read the node over HTTP, read the records, prepare the rows and show.
    timer.restart();
    auto* cold = new SaleList(&window);
    cold->resize(window.size());
    cold->show();
    if (!QTest::qWaitFor([&] { return cold->loaded(); }, 600000)) {
        std::fprintf(stderr, "the sales did not load\n");
        return 1;
    }
    paintNow(cold);
    std::printf("load over HTTP to table shown: %lld ms (%d sales)\n", static_cast<long long>(timer.elapsed()),
                int(cold->sales().size()));

    // Warm: the sales already held; the screen's own work only (rows prepared, today shown).
    QList<double> opens;
    QList<double> openCpu;
    for (int i = 0; i < 5; ++i) {
        const double cpu = threadMs();
        timer.restart();
        auto* screen = new SaleList(&window);
        screen->resize(window.size());
        screen->show();
        paintNow(screen);
        opens << ms(timer);
        openCpu << threadMs() - cpu;
        delete screen;
    }
    summary("data to table shown (sales held)", opens);
    summary("data to table shown, main thread's CPU time", openCpu);

    // The whole period: every sale in the scope, tiles and chips counted again.
    QList<double> periods;
    for (int i = 0; i < 5; ++i) {
        timer.restart();
        cold->setPeriod(shell::DatePeriod::of(shell::PeriodPreset::all));
        paintNow(cold);
        periods << ms(timer);
        cold->setPeriod(shell::DatePeriod::of(shell::PeriodPreset::today));
    }
    summary("period chip \"Tout\" over every sale", periods);
    cold->setPeriod(shell::DatePeriod::of(shell::PeriodPreset::all));
    std::printf("rows shown: %d\n", cold->rowCount());

    // A search before the words are folded: the first key folds the scope's rows.
    {
        auto* fresh = new SaleList(&window);
        fresh->resize(window.size());
        fresh->show();
        fresh->setPeriod(shell::DatePeriod::of(shell::PeriodPreset::all));
        timer.restart();
        fresh->setSearch(QStringLiteral("c"));
        paintNow(fresh);
        std::printf("first keystroke right after opening (words not folded yet): %.1f ms\n", ms(timer));
        delete fresh;
    }
    timer.restart();
    if (!QTest::qWaitFor([&] { return cold->searchReady(); }, 120000))
        std::fprintf(stderr, "the search words were not ready\n");
    std::printf("search words folded in the background within %lld ms of waiting\n",
                static_cast<long long>(timer.elapsed()));

    // Status chips over the whole period.
    QList<double> chips;
    for (int round = 0; round < rounds; ++round) {
        for (SaleStatus s : {SaleStatus::paid, SaleStatus::due, SaleStatus::all}) {
            timer.restart();
            cold->setStatus(s);
            paintNow(cold);
            chips << ms(timer);
        }
    }
    summary("status chip", chips);

    // Keystrokes: typed letter by letter, then erased.
    QList<double> strokes;
    QList<double> own;
    QList<double> strokeCpu;
    for (const QString& word : {QStringLiteral("client 1234"), QString::fromUtf8("huile d'arachide 12")}) {
        for (int round = 0; round < rounds; ++round) {
            const auto stroke = [&](const QString& text) {
                const double cpu = threadMs();
                timer.restart();
                cold->setSearch(text);
                own << ms(timer);
                paintNow(cold);
                strokes << ms(timer);
                strokeCpu << threadMs() - cpu;
                if (qEnvironmentVariableIsSet("BENCH_EACH") && round == 0)
                    std::printf("  \"%s\": %d rows, own %.1f ms, with paint %.1f ms\n", qPrintable(text),
                                cold->rowCount(), own.last(), strokes.last());
            };
            for (int n = 1; n <= word.size(); ++n)
                stroke(word.left(n));
            if (round == 0)
                std::printf("\"%s\": %d rows\n", qPrintable(word), cold->rowCount());
            for (int n = word.size() - 1; n >= 0; --n)
                stroke(word.left(n));
        }
    }
    summary("search keystroke, filter and count only", own);
    summary("search keystroke with its repaint (goal 16 ms)", strokes);
    summary("search keystroke with its repaint, main thread's CPU time", strokeCpu);
    delete cold;
    return 0;
}
