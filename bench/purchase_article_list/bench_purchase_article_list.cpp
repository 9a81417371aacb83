// The article purchase list at shop size: 100 000 article purchases of two
// lines (bench/big_shop) in a private tindrel-cloud. Measures the time from
// the purchases' arrival to the table shown (read over HTTP, then with the
// purchases already held), and a scroll to the last row.
// Run by hand: QT_QPA_PLATFORM=offscreen bench_purchase_article_list [purchases]
#include "app_harness.h"
#include "bench_timing.h"
#include "big_shop.h"
#include "provider/providers.h"
#include "screens/purchase_article_list/purchase_article_list.h"
#include "shell/kit/table_kit.h"
#include "shell/overlay/app_overlay.h"

#include <QApplication>
#include <QTableView>
#include <QTest>
#include <cstdio>

using namespace tindrel;
using bench::ms;
using bench::summary;
using bench::threadMs;

namespace {

void paintNow(PurchaseArticleListView* list) {
    list->table()->view()->viewport()->repaint();
    QCoreApplication::processEvents();
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("TINDREL_CLOUD_BIN"))
        qputenv("TINDREL_CLOUD_BIN", TINDREL_CLOUD_PROGRAM);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;

    AppHarness harness;
    if (!harness.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(harness.errorString()));
        return 1;
    }
    const auto owner = harness.signInNewOwner();
    QElapsedTimer timer;
    timer.start();
    if (!bench::big_shop::seed(harness.cloud(), owner.uid, owner.idToken, bench::big_shop::articlePurchases, 0,
                               count)) {
        std::fprintf(stderr, "seeding failed\n");
        return 1;
    }
    std::printf("seeded %d article purchases in %lld ms\n", count, static_cast<long long>(timer.elapsed()));

    QWidget window;
    window.resize(1366, 768);
    window.show();
    shell::AppOverlay::install(&window);

    // Cold: read the node over HTTP, read the records, prepare the rows and show.
    timer.restart();
    auto* cold = new PurchaseArticleList(&window);
    cold->resize(window.size());
    cold->show();
    if (!QTest::qWaitFor([&] { return cold->view()->loaded(); }, 600000)) {
        std::fprintf(stderr, "the article purchases did not load\n");
        return 1;
    }
    paintNow(cold->view());
    std::printf("load over HTTP to table shown: %lld ms (%d purchases)\n", static_cast<long long>(timer.elapsed()),
                cold->view()->rowCount());

    // Warm: the purchases already held; the screen's own work only.
    QList<double> opens;
    QList<double> openCpu;
    QList<double> toEnd;
    for (int i = 0; i < 5; ++i) {
        const double cpu = threadMs();
        timer.restart();
        auto* screen = new PurchaseArticleList(&window);
        screen->resize(window.size());
        screen->show();
        paintNow(screen->view());
        opens << ms(timer);
        openCpu << threadMs() - cpu;
        timer.restart();
        screen->view()->table()->view()->scrollToBottom();
        paintNow(screen->view());
        toEnd << ms(timer);
        delete screen;
    }
    summary("data to table shown (purchases held)", opens);
    summary("data to table shown, main thread's CPU time", openCpu);
    summary("scroll to the last row", toEnd);

    // A reload as after a delete: the provider read again, the rows prepared again.
    QList<double> reloads;
    for (int i = 0; i < 3; ++i) {
        const int before = cold->view()->loads();
        timer.restart();
        purchaseArticleTransitionProvider().invalidate();
        if (!QTest::qWaitFor([&] { return cold->view()->loads() > before; }, 600000))
            break;
        paintNow(cold->view());
        reloads << ms(timer);
    }
    summary("reload over HTTP to table shown (after a delete)", reloads);
    delete cold;
    return 0;
}
