// The catalogue at shop size: 20 000 products in a private tindrel-cloud.
// Measures the time from the list's arrival to the table shown, and the time
// of one search keystroke (filter, figures, table rows and one repaint).
// Each keystroke is split into the screen's own work (filter, figures, controls) and the
// painting after it; the main thread's CPU time is printed too, as the wall time on a
// busy machine also counts waiting for a core. BENCH_EACH=1 prints every stroke of a round.
// Run by hand: QT_QPA_PLATFORM=offscreen bench_catalogue [products] [rounds of typing]
#include "app_harness.h"
#include "catalogue_seed.h"
#include "core/session.h"
#include "provider/providers.h"
#include "screens/product/product_screen.h"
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

namespace {

// The main thread's own time: on a busy machine the wall time also counts waiting for a core.
double threadMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

void paintNow(Product* screen) {
    screen->table()->view()->viewport()->repaint();
    QCoreApplication::processEvents();
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("TINDREL_CLOUD_BIN"))
        qputenv("TINDREL_CLOUD_BIN", TINDREL_CLOUD_PROGRAM);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 20000;
    const int rounds = argc > 2 ? qMax(1, QString::fromLocal8Bit(argv[2]).toInt()) : 3;

    AppHarness harness;
    if (!harness.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(harness.errorString()));
        return 1;
    }
    const auto owner = harness.cloud().createAccount();
    harness.signIn(owner.email, QStringLiteral("secret123"));
    session().userKey = owner.uid;
    if (!bench::seedCatalogue(harness.cloud(), owner.uid, owner.idToken, count)) {
        std::fprintf(stderr, "seeding failed\n");
        return 1;
    }

    QWidget window;
    window.resize(1366, 820);
    window.show();
    shell::AppOverlay::install(&window);

    // Cold: read the node over HTTP, parse, prepare and show.
    QElapsedTimer timer;
    timer.start();
    auto* cold = new Product(&window);
    cold->resize(window.size());
    cold->show();
    if (!QTest::qWaitFor([&] { return cold->isLoaded(); }, 120000)) {
        std::fprintf(stderr, "the catalogue did not load\n");
        return 1;
    }
    paintNow(cold);
    const qint64 coldMs = timer.elapsed();
    std::printf("products: %d (shown %d)\n", count, cold->shownCount());
    std::printf("load over HTTP to table shown: %lld ms\n", static_cast<long long>(coldMs));

    // Warm: the list is already held; only the screen's own work is timed.
    QList<double> opens;
    for (int i = 0; i < 5; ++i) {
        timer.restart();
        auto* screen = new Product(&window);
        screen->resize(window.size());
        screen->show();
        paintNow(screen);
        opens << double(timer.nsecsElapsed()) / 1e6;
        delete screen;
    }
    std::sort(opens.begin(), opens.end());
    std::printf("data to table shown (list held): median %.1f ms, best %.1f ms\n", opens[2], opens[0]);

    // Keystrokes: a name typed letter by letter, then erased; each split into the
    // screen's own work (filter, figures, controls) and the painting that follows.
    const QString word = QString::fromUtf8("huile d'arachide 12");
    QList<double> strokes;
    QList<double> filterOnly;
    QList<double> paintOnly;
    QList<double> cpu;
    QList<int> shownCounts;
    const auto stroke = [&](const QString& text) {
        const double cpuStart = threadMs();
        timer.restart();
        cold->setSearchText(text);
        const qint64 filtered = timer.nsecsElapsed();
        paintNow(cold);
        const qint64 all = timer.nsecsElapsed();
        cpu << threadMs() - cpuStart;
        strokes << double(all) / 1e6;
        filterOnly << double(filtered) / 1e6;
        paintOnly << double(all - filtered) / 1e6;
        shownCounts << cold->shownCount();
    };
    for (int round = 0; round < rounds; ++round) {
        for (int n = 1; n <= word.size(); ++n)
            stroke(word.left(n));
        for (int n = word.size() - 1; n >= 0; --n)
            stroke(word.left(n));
    }
    if (qEnvironmentVariableIsSet("BENCH_EACH")) {
        for (int i = 0; i < 2 * word.size(); ++i)
            std::printf("%s%d:%.1f/%.1f", i ? " " : "each stroke, rows:own/paint ms: ", shownCounts[i], filterOnly[i],
                        paintOnly[i]);
        std::printf("\n");
    }
    std::sort(filterOnly.begin(), filterOnly.end());
    std::sort(paintOnly.begin(), paintOnly.end());
    std::printf("filter, figures and controls: median %.2f ms, p95 %.2f ms, worst %.2f ms\n",
                filterOnly[filterOnly.size() / 2], filterOnly[int(filterOnly.size() * 0.95)], filterOnly.last());
    std::printf("painting after a keystroke: median %.2f ms, p95 %.2f ms, worst %.2f ms\n",
                paintOnly[paintOnly.size() / 2], paintOnly[int(paintOnly.size() * 0.95)], paintOnly.last());
    QList<double> paints;
    for (int i = 0; i < 30; ++i) {
        timer.restart();
        paintNow(cold);
        paints << double(timer.nsecsElapsed()) / 1e6;
    }
    std::sort(paints.begin(), paints.end());
    std::printf("one repaint of the rows, nothing changed: median %.2f ms\n", paints[paints.size() / 2]);
    std::sort(strokes.begin(), strokes.end());
    std::sort(cpu.begin(), cpu.end());
    std::printf("search keystroke, main thread's CPU time: median %.2f ms, p95 %.2f ms\n", cpu[cpu.size() / 2],
                cpu[int(cpu.size() * 0.95)]);
    double sum = 0;
    for (double s : strokes)
        sum += s;
    std::printf(
        "search keystroke (%lld strokes): mean %.2f ms, median %.2f ms, p95 %.2f ms, worst %.2f ms (goal 16 ms)\n",
        static_cast<long long>(strokes.size()), sum / strokes.size(), strokes[strokes.size() / 2],
        strokes[int(strokes.size() * 0.95)], strokes.last());
    delete cold;
    return 0;
}
