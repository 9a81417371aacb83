// The party list and the party ledger of a big shop: 5 000 parties and 200 000
// sales (with the big shop's 20 000 purchases) in a private tindrel-cloud.
// For each screen: the time from the lists held to the table shown, and one
// search keystroke (filter, controls and the repaint after it); goal 16 ms.
// Run by hand: QT_QPA_PLATFORM=offscreen bench_parties [parties] [sales]
#include "app_harness.h"
#include "big_shop.h"
#include "core/session.h"
#include "provider/providers.h"
#include "screens/party/party_list.h"
#include "screens/party_ledger/ledger_screen.h"
#include "shell/kit/table_kit.h"
#include "shell/overlay/app_overlay.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <functional>

using namespace tindrel;

namespace {

// repaint() paints at once instead of queueing an update, so the painting falls inside the
// caller's timing. The cells are drawn on the viewport, not on the view itself.
void paintNow(shell::ModernTable* table) {
    table->view()->viewport()->repaint();
    QCoreApplication::processEvents();
}

// Sorts its own copy, so the caller's order stays. With an even count it takes the upper of the
// two middle values: of 4 values, the third smallest.
double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

double worst(const QList<double>& values) {
    // On an empty list max_element returns end(), which must not be read.
    return values.isEmpty() ? 0 : *std::max_element(values.begin(), values.end());
}

// Opens the screen five times with its lists held, then types a word letter by
// letter and erases it, each stroke with its repaint.
template <class Screen>
void measure(const char* title, QWidget& window, const std::function<bool(Screen*)>& loaded,
             const std::function<void(Screen*, const QString&)>& search) {
    QElapsedTimer timer;
    QList<double> opens;
    Screen* screen = nullptr;
    for (int i = 0; i < 5; ++i) {
        // The previous screen is destroyed before the clock starts, so its teardown is not
        // counted. The fifth one stays alive for the typing below.
        delete screen;
        timer.start();
        screen = new Screen(&window);
        screen->resize(window.size());
        screen->show();
        // Runs the event loop while waiting, up to five minutes, so the screen's queued work can
        // finish.
        if (!QTest::qWaitFor([&] { return loaded(screen); }, 300000)) {
            std::fprintf(stderr, "%s: did not load\n", title);
            return;
        }
        paintNow(screen->table());
        opens << double(timer.nsecsElapsed()) / 1e6;
    }
    std::printf("%s: lists held to table shown: median %.1f ms, best %.1f ms\n", title, median(opens),
                *std::min_element(opens.begin(), opens.end()));
    const QString word = QStringLiteral("client 4321");
    QList<double> strokes;
    for (int round = 0; round < 3; ++round) {
        // The text is handed to the screen directly, so key delivery is not in these times. The
        // word has 11 characters, so n runs from 1 to 11.
        for (int n = 1; n <= word.size(); ++n) {
            timer.restart();
            search(screen, word.left(n));
            paintNow(screen->table());
            strokes << double(timer.nsecsElapsed()) / 1e6;
        }
        // Erasing goes from 10 characters down to the empty text, another 11 strokes: 22 a round,
        // 66 in all.
        for (int n = word.size() - 1; n >= 0; --n) {
            timer.restart();
            search(screen, word.left(n));
            paintNow(screen->table());
            strokes << double(timer.nsecsElapsed()) / 1e6;
        }
    }
    std::printf("%s: search keystroke (%lld strokes): median %.2f ms, worst %.2f ms (goal 16 ms)\n", title,
                static_cast<long long>(strokes.size()), median(strokes), worst(strokes));
    // Gone before the next measurement opens its own screen in the same window.
    delete screen;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // A path already set in the environment wins over the built-in one.
    if (qEnvironmentVariableIsEmpty("TINDREL_CLOUD_BIN"))
        qputenv("TINDREL_CLOUD_BIN", TINDREL_CLOUD_PROGRAM);
    bench::big_shop::Size size;
    // Text that is not a number gives 0. The purchases have no argument and keep the default of
    // Size.
    size.parties = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 5000;
    size.sales = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 200000;

    AppHarness harness;
    if (!harness.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(harness.errorString()));
        return 1;
    }
    const auto owner = harness.cloud().createAccount();
    harness.signIn(owner.email, QStringLiteral("secret123"));
    session().userKey = owner.uid;
    using namespace bench::big_shop;
    QElapsedTimer seeding;
    seeding.start();
    // Seeded in this order, and the first failure skips the rest.
    if (!seed(harness.cloud(), owner.uid, owner.idToken, parties, 0, size.parties) ||
        !seed(harness.cloud(), owner.uid, owner.idToken, sales, 0, size.sales) ||
        !seed(harness.cloud(), owner.uid, owner.idToken, purchases, 0, size.purchases)) {
        std::fprintf(stderr, "seeding failed\n");
        return 1;
    }
    std::printf("parties %d, sales %d, purchases %d (seeded in %lld s)\n", size.parties, size.sales, size.purchases,
                static_cast<long long>(seeding.elapsed() / 1000));

    QWidget window;
    window.resize(1366, 768);
    window.show();
    shell::AppOverlay::install(&window);

    // The three lists read once over HTTP, then held by a watcher for the runs.
    QObject holder;
    QElapsedTimer timer;
    timer.start();
    allCustomerProvider().watch(&holder, nullptr);
    transitionProvider().watch(&holder, nullptr);
    purchaseTransitionProvider().watch(&holder, nullptr);
    // The wait runs the event loop, which lets the replies arrive; all three lists must have data
    // within ten minutes.
    if (!QTest::qWaitFor(
            [] {
                return allCustomerProvider().read().hasData() && transitionProvider().read().hasData() &&
                       purchaseTransitionProvider().read().hasData();
            },
            600000)) {
        std::fprintf(stderr, "the lists did not load\n");
        return 1;
    }
    std::printf("parties, sales and purchases read over HTTP: %lld ms\n", static_cast<long long>(timer.elapsed()));

    // Ready means at least one party is listed, so a run with 0 parties would wait until the
    // timeout.
    measure<CustomerList>(
        "party list", window, [](CustomerList* s) { return !s->parties().isEmpty(); },
        [](CustomerList* s, const QString& text) { s->setSearch(text); });
    // Rows alone are not enough here: the ledger must also have finished loading before its table
    // is painted and timed.
    measure<LedgerScreen>(
        "ledger", window, [](LedgerScreen* s) { return !s->isLoading() && !s->rows().isEmpty(); },
        [](LedgerScreen* s, const QString& text) { s->setSearch(text); });
    return 0;
}
