// The dashboard on the big shop (20 000 products, 200 000 sales, 20 000
// purchases, 5 000 parties, 50 000 journal entries): from a fresh sign-in
// (every list dropped) to the dashboard drawn with every card and panel,
// next to the bare GETs of the same nodes parsed by simdjson; peak memory
// against the JSON bytes; then the loss-and-profit page's change of period.
//
//   bench_dashboard [--sales N] [--runs N]
//   BENCH_TIMELINE=1 also prints when each list has been read and when every panel is placed.

#include "app_harness.h"
#include "bench_memory.h"
#include "big_shop.h"
#include "core/http/cloud_request.h"
#include "core/http/db_paths.h"
#include "core/session.h"
#include "provider/providers.h"
#include "repository/load_progress.h"
#include "screens/dashboard/dashboard_panels.h"
#include "screens/dashboard/dashboard_screen.h"
#include "screens/loss_profit/loss_profit_screen.h"
#include "shell/kit/figure_kit.h"
#include "shell/kit/period_selector.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <simdjson.h>
#include <vector>

using namespace tindrel;
using bench::resetPeak;
using bench::statusKb;
using namespace std::chrono_literals;

namespace {

const QStringList kNodes{QStringLiteral("Sales Transition"),
                         QStringLiteral("Purchase Transition"),
                         QStringLiteral("Purchase Article Transition"),
                         QStringLiteral("Products"),
                         QStringLiteral("Customers"),
                         QStringLiteral("Personal Information")};

// One measurement. bareGets fills the time and the peak and leaves stallMs and keptMb at zero.
struct Run {
    double ms = 0;
    double peakMb = 0;
    double stallMs = 0; // the longest the window's thread went without handling its events
    double keptMb = 0;  // held once every panel is drawn
};

// The bare GETs, one after the other, each parsed by simdjson On-Demand (every
// entry's members visited).
Run bareGets(qint64& bytes) {
    // Freed heap goes back to the system before the base is read; pages left from the run before
    // would raise the base and shrink the growth reported.
    malloc_trim(0);
    resetPeak();
    const long base = statusKb("VmRSS:");
    QElapsedTimer timer;
    timer.start();
    // Restarted on each call, so the caller gets the size of one pass and not a sum over the runs.
    bytes = 0;
    for (const QString& node : kNodes) {
        HttpResponse r = awaitTask(CloudRequest::get(DbPath::shop(DbPath::node(node))));
        bytes += r.body.size();
        simdjson::ondemand::parser parser;
        const qsizetype size = r.body.size();
        // simdjson may read past the end of the text, so the buffer needs spare room. The length
        // given stays the JSON's own, the capacity covers the padding, and constData is taken
        // after this call because reserve can move the buffer.
        r.body.reserve(size + qsizetype(simdjson::SIMDJSON_PADDING));
        auto document = parser.iterate(r.body.constData(), size_t(size), size_t(r.body.capacity()));
        qint64 fields = 0;
        // On-Demand parses as it is walked, so the loops below are what makes it read the entries.
        // A node that is not an object adds its bytes and its download time but has no entries to
        // visit.
        if (document.type().value_unsafe() == simdjson::ondemand::json_type::object) {
            for (auto entry : document.get_object()) {
                auto value = entry.value().value_unsafe();
                // Plain values are passed over, such as the companyName text that main stores
                // under Personal Information.
                if (value.type().value_unsafe() != simdjson::ondemand::json_type::object)
                    continue;
                for (auto field : value.get_object()) {
                    (void)field.unescaped_key().value_unsafe();
                    (void)field.value().value_unsafe().raw_json_token();
                    ++fields;
                }
            }
        }
        (void)fields;
    }
    Run run;
    run.ms = timer.nsecsElapsed() / 1e6;
    // Both figures are in kB: a growth of 51200 kB is reported as 50.0 MB.
    run.peakMb = (statusKb("VmHWM:") - base) / 1024.0;
    return run;
}

// dashboard() asks this after each round of events. The cards and panels have to exist, and the
// two purchase lists must have stopped loading as well.
bool drawn(MtHomeScreen* home) {
    return home->kpiCards().size() == 4 && home->salesChart() && home->stockAlerts() && home->recentSales() &&
           home->topProducts() && home->topDebtors() && !purchaseTransitionProvider().read().isLoading() &&
           !purchaseArticleTransitionProvider().read().isLoading();
}

// From every list dropped, as after a sign-in, to the dashboard drawn.
Run dashboard(QWidget& window) {
    for (ProviderBase* provider : shopProviders())
        provider->reset();
    // Done after the reset, so that the memory of the lists just dropped is not part of the base.
    malloc_trim(0);
    resetPeak();
    const long base = statusKb("VmRSS:");
    QElapsedTimer timer;
    timer.start();
    // Being set is enough, whatever the value: BENCH_TIMELINE=0 turns the timeline on too.
    const bool timeline = qEnvironmentVariableIsSet("BENCH_TIMELINE");
    // Stays empty without the timeline; disconnecting an empty connection has no effect.
    QMetaObject::Connection finishedLog;
    if (timeline)
        finishedLog = QObject::connect(
            &repository::LoadProgress::instance(), &repository::LoadProgress::finished, [&timer](const QString& node) {
                std::printf("    %8.1f ms  %s read  (held %ld MB, peak %ld MB)\n", timer.nsecsElapsed() / 1e6,
                            qPrintable(node), statusKb("VmRSS:") / 1024, statusKb("VmHWM:") / 1024);
                std::fflush(stdout);
            });
    auto* home = new MtHomeScreen(&window);
    home->resize(window.size());
    home->show();
    double stall = 0;
    qint64 last = timer.nsecsElapsed();
    // Each round asks for about 5 ms of events, but one long handler can overrun that. The longest
    // gap between two rounds is kept: rounds of 5, 80 and 12 ms give a stall of 80.
    while (!drawn(home)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const qint64 now = timer.nsecsElapsed();
        stall = std::max(stall, (now - last) / 1e6);
        last = now;
    }
    if (timeline)
        std::printf("    %8.1f ms  every panel placed\n", timer.nsecsElapsed() / 1e6);
    // The handler holds a reference to the local timer, so it must be cut off before this function
    // returns.
    QObject::disconnect(finishedLog);
    (void)home->grab(); // drawn once, every panel painted
    Run run;
    // Read after the grab, so the painting counts in the time; stallMs covers only the rounds of
    // events before it.
    run.ms = timer.nsecsElapsed() / 1e6;
    run.stallMs = stall;
    run.peakMb = (statusKb("VmHWM:") - base) / 1024.0;
    // Read while home still exists, so the figure holds the widgets as well as the lists.
    run.keptMb = (statusKb("VmRSS:") - base) / 1024.0;
    delete home;
    return run;
}

// Ranks whole runs by time, so the memory figures printed are those of the run with the median
// time, not medians of their own. Needs at least one run; with an even number it takes the upper
// of the middle two, index 2 of 4.
Run median(std::vector<Run> runs) {
    std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.ms < b.ms; });
    return runs[runs.size() / 2];
}

// A missing name, or a name with nothing after it, gives the fallback. Text that is not a number
// gives 0, through toInt.
int argValue(const QStringList& args, const QString& name, int fallback) {
    const qsizetype i = args.indexOf(name);
    return i >= 0 && i + 1 < args.size() ? args.at(i + 1).toInt() : fallback;
}

} // namespace

int main(int argc, char** argv) {
    // Set before QApplication is built, since that is when Qt picks its platform. A value already
    // in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("TINDREL_CLOUD_BIN"))
        qputenv("TINDREL_CLOUD_BIN", TINDREL_CLOUD_BIN_DEFAULT);
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    // At least one run, because median() and the list of switches cannot be empty.
    const int runs = std::max(1, argValue(args, QStringLiteral("--runs"), 3));
    bench::big_shop::Size size;
    size.sales = argValue(args, QStringLiteral("--sales"), 200000);
    size.parties = 5000;
    size.journal = 50000;
    QLoggingCategory::setFilterRules(QStringLiteral("tindrel.repository.info=false"));

    AppHarness harness;
    if (!harness.start())
        qFatal("tindrel-cloud did not start: %s", qPrintable(harness.errorString()));
    const CloudFixture::Account account = harness.cloud().createAccount();
    if (harness.signIn(account.email, QStringLiteral("secret123")).isEmpty())
        qFatal("sign-in failed");
    session().userKey = account.uid;
    // Ten minutes, since one GET brings a whole node of the big shop.
    CloudRequest::config().timeout = 600s;
    std::printf("seeding %d products, %d sales, %d purchases, %d parties, %d journal entries...\n", size.products,
                size.sales, size.purchases, size.parties, size.journal);
    std::fflush(stdout);
    if (!bench::big_shop::seedShop(harness.cloud(), account.uid, account.idToken, size))
        qFatal("seeding failed");
    harness.cloud().put(harness.cloud().dbUrl(account.uid + "/Personal Information", account.idToken),
                        R"({"companyName":"Grande Boutique"})");

    QWidget window;
    window.resize(1366, 768);
    // The dashboard and the loss-and-profit page are children of this window and become visible
    // only if it is shown.
    window.show();

    std::printf("seeded; measuring (pid %lld)\n", static_cast<long long>(QCoreApplication::applicationPid()));
    std::fflush(stdout);
    qint64 bytes = 0;
    (void)bareGets(bytes); // warm the server's caches
    std::vector<Run> bare, home;
    // The two measurements take turns, so a slow spell of the machine weighs on both.
    for (int i = 0; i < runs; ++i) {
        bare.push_back(bareGets(bytes));
        home.push_back(dashboard(window));
    }
    const Run b = median(bare);
    const Run h = median(home);
    // bytes holds the last pass alone, which is the size the ratios below are taken against.
    const double jsonMb = bytes / 1048576.0;
    std::printf("median of %d runs; %.1f MB of JSON over %lld nodes\n", runs, jsonMb,
                static_cast<long long>(kNodes.size()));
    std::printf("  bare GETs + simdjson          %8.1f ms            | peak %7.1f MB = x%4.2f JSON\n", b.ms, b.peakMb,
                jsonMb > 0 ? b.peakMb / jsonMb : 0.0);
    std::printf("  sign-in to dashboard drawn    %8.1f ms = x%5.2f  | peak %7.1f MB = x%4.2f JSON\n", h.ms,
                b.ms > 0 ? h.ms / b.ms : 0.0, h.peakMb, jsonMb > 0 ? h.peakMb / jsonMb : 0.0);
    std::printf("  held once drawn                                     | %7.1f MB = x%4.2f JSON\n", h.keptMb,
                jsonMb > 0 ? h.keptMb / jsonMb : 0.0);
    std::printf("  window's thread held up at most %8.1f ms during the sign-in\n", h.stallMs);

    // The loss-and-profit page over the same sales: a change of period recomputes and redraws.
    auto* page = new LossProfitScreen(&window);
    page->resize(window.size());
    page->show();
    {
        QElapsedTimer timer;
        timer.start();
        double stall = 0;
        // The clock starts once the page has been built and shown, so neither figure includes its
        // constructor.
        qint64 last = 0;
        while (!page->loaded()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            const qint64 now = timer.nsecsElapsed();
            stall = std::max(stall, (now - last) / 1e6);
            last = now;
        }
        std::printf("  loss and profit, sales prepared %8.1f ms | window held up at most %8.1f ms\n",
                    timer.nsecsElapsed() / 1e6, stall);
    }
    std::vector<double> switches;
    const QList<shell::PeriodPreset> presets{shell::PeriodPreset::all, shell::PeriodPreset::today,
                                             shell::PeriodPreset::week, shell::PeriodPreset::month};
    // Each of the four presets gets as many turns as there are runs: 3 runs make 12 switches.
    for (int i = 0; i < runs * 4; ++i) {
        QElapsedTimer timer;
        timer.start();
        // Without the grab the repaint would wait for the event loop and fall outside the timing.
        page->setPeriod(shell::DatePeriod::of(presets[i % presets.size()]));
        (void)page->grab();
        switches.push_back(timer.nsecsElapsed() / 1e6);
    }
    // Sorted so that the middle is the median and the last the worst; of 12 switches the median
    // shown is the seventh.
    std::sort(switches.begin(), switches.end());
    std::printf("  loss and profit, change of period %8.1f ms median, %8.1f ms worst\n", switches[switches.size() / 2],
                switches.back());
    return 0;
}
