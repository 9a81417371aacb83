// The report hub and the cash journal at shop size: 200 000 sales, 20 000
// purchases and 50 000 journal entries (bench/big_shop) in a private
// tindrel-cloud. Measures, once the lists are held, a change of period on the
// sales tab, a switch between report tabs, and a change of period and of type
// on the journal, each with its repaint (goal: under 100 ms).
// Run by hand: QT_QPA_PLATFORM=offscreen bench_reports [sales] [rounds]
#include "app_harness.h"
#include "big_shop.h"
#include "screens/cash_journal/cash_journal.h"
#include "screens/reports/report_hub.h"
#include "screens/reports/report_tabs.h"
#include "shell/overlay/app_overlay.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <algorithm>
#include <cstdio>

using namespace tindrel;
using namespace tindrel::shell;

namespace {

// Nanoseconds keep the fraction that elapsed() would drop: 12345678 ns reads as 12.35 ms once
// printed.
double ms(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e6;
}

// repaint() paints at once, where update() would only queue it. Handling the pending events
// afterwards puts follow-up work, such as a delayed layout, inside the measured time too.
void paintNow(QWidget* widget) {
    widget->repaint();
    QCoreApplication::processEvents();
}

// Takes its own copy to sort and needs at least one value. The figures are picked by index: of 15
// values the median is v[7] and the p95 is v[14], so up to 20 values the p95 is the worst one.
void summary(const char* what, QList<double> v) {
    std::sort(v.begin(), v.end());
    std::printf("%s (%lld): median %.2f ms, p95 %.2f ms, worst %.2f ms\n", what, static_cast<long long>(v.size()),
                v[v.size() / 2], v[int(v.size() * 0.95)], v.last());
}

// Keeps the event loop running for up to ten minutes, so loads can finish while it waits. The
// message goes to stderr, apart from the figures on stdout.
bool waitFor(const std::function<bool()>& done, const char* what) {
    if (QTest::qWaitFor(done, 600000))
        return true;
    std::fprintf(stderr, "%s did not load\n", what);
    return false;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("TINDREL_CLOUD_BIN"))
        qputenv("TINDREL_CLOUD_BIN", TINDREL_CLOUD_PROGRAM);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 200000;
    // At least one round, even for 0 or a text that is no number, because summary() cannot take an
    // empty list.
    const int rounds = argc > 2 ? qMax(1, QString::fromLocal8Bit(argv[2]).toInt()) : 5;

    AppHarness harness;
    if (!harness.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(harness.errorString()));
        return 1;
    }
    const auto owner = harness.signInNewOwner();
    namespace shop = bench::big_shop;
    // The other lists scale with the sales: an argument of 1000 gives 100 purchases and 250
    // journal entries. The first seed that fails skips the rest.
    if (!shop::seed(harness.cloud(), owner.uid, owner.idToken, shop::sales, 0, count) ||
        !shop::seed(harness.cloud(), owner.uid, owner.idToken, shop::purchases, 0, count / 10) ||
        !shop::seed(harness.cloud(), owner.uid, owner.idToken, shop::journal, 0, count / 4)) {
        std::fprintf(stderr, "seeding failed\n");
        return 1;
    }

    QWidget window;
    window.resize(1366, 768);
    window.show();
    AppOverlay::install(&window);

    auto* hub = new SaleReports(QStringLiteral("Ventes"), &window);
    hub->resize(window.size());
    hub->show();
    ReportTab* sales = hub->tab(QStringLiteral("Ventes"));
    if (!waitFor([&] { return sales->loaded(); }, "the sales"))
        return 1;
    // Each tab is opened and waited for before any timing starts; otherwise the first samples
    // would include its load over HTTP.
    hub->select(QStringLiteral("Achats"));
    ReportTab* purchases = hub->tab(QStringLiteral("Achats"));
    if (!waitFor([&] { return purchases->loaded(); }, "the purchases"))
        return 1;
    hub->select(QStringLiteral("Transactions quotidiennes"));
    // The journal is reached as the content of its tab, and the cast relies on that being a
    // DailyTransaction.
    auto* journal = qobject_cast<DailyTransaction*>(hub->content(QStringLiteral("Transactions quotidiennes")));
    if (!waitFor([&] { return journal->loaded(); }, "the journal"))
        return 1;
    // Back to the sales, so the first loop repaints the sales tab and not the journal.
    hub->select(QStringLiteral("Ventes"));

    QElapsedTimer timer;
    QList<double> periods;
    for (int i = 0; i < rounds; ++i) {
        // Neighbouring presets differ, also from the end of one round to the start of the next, so
        // no step repeats the period just set. Five rounds give 15 samples.
        for (PeriodPreset p : {PeriodPreset::all, PeriodPreset::month, PeriodPreset::today}) {
            timer.restart();
            hub->setPeriod(DatePeriod::of(p));
            paintNow(hub);
            periods << ms(timer);
        }
    }
    summary("sales tab, change of period with its repaint", periods);

    QList<double> switches;
    for (int i = 0; i < rounds; ++i) {
        // Starting from the sales and ending on them, each entry leaves a different tab, so no
        // sample measures a switch to the tab already open.
        for (const char* id : {"Achats", "Ventes", "Transactions quotidiennes", "Ventes"}) {
            timer.restart();
            hub->select(QString::fromLatin1(id));
            paintNow(hub);
            switches << ms(timer);
        }
    }
    summary("switch of report tab (period kept) with its repaint", switches);

    // The switches ended on the sales; without this the repaints below would paint that tab
    // instead of the journal.
    hub->select(QStringLiteral("Transactions quotidiennes"));
    QList<double> journalSteps;
    for (int i = 0; i < rounds; ++i) {
        for (PeriodPreset p : {PeriodPreset::all, PeriodPreset::month, PeriodPreset::today}) {
            timer.restart();
            journal->setPeriod(DatePeriod::of(p));
            paintNow(hub);
            journalSteps << ms(timer);
        }
        // The type is changed while the period is still today, the last preset of the loop above.
        timer.restart();
        journal->setType(QStringLiteral("Vente"));
        paintNow(hub);
        journalSteps << ms(timer);
        // Cleared outside the timing. Left in place, it would narrow the journal for the next
        // round's periods, and setting it again would change nothing.
        journal->setType(std::nullopt);
    }
    summary("cash journal, change of period or type with its repaint", journalSteps);
    std::printf("sales rows held: %d shown\n", sales->shownRowCount());
    // Deleted while the window, the application and the harness still exist; a deleted child
    // leaves its parent, so the window does not delete it again.
    delete hub;
    return 0;
}
