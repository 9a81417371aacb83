// The sale list opened as people open it, on the big shop (20 000 products,
// 2 000 parties, 200 000 sales of three lines and a day's sales of today
// under the newest keys): the whole window with its route table, the point of
// sale opened, then the products page and a click on "Liste de vente" in its
// sidebar. Measured, median
// of the runs, every list dropped before each:
//   - click to first rows: from the click to the table painted with today's rows;
//   - click to whole list: to every sale read and listed;
//   - memory held after the point of sale and the sale list (the search words
//     folded, malloc_trim), against the JSON of the nodes still held;
// beside the baseline: one bare GET of the whole "Sales Transition" node,
// parsed by simdjson On-Demand touching every field.
//
//   bench_sale_list_open [--sales N] [--today N] [--runs N]

#include "app_harness.h"
#include "bench_memory.h"
#include "bench_simdjson.h"
#include "big_shop.h"
#include "core/http/cloud_request.h"
#include "core/http/db_paths.h"
#include "core/session.h"
#include "core/util/dates.h"
#include "core/util/json.h"
#include "provider/providers.h"
#include "screens/pos_sale/pos_sale_screen.h"
#include "screens/sale_list/sale_list.h"
#include "shell/frame/my_app.h"
#include "shell/frame/navigator.h"
#include "shell/frame/sidebar.h"
#include "shell/frame/sign_in_gate.h"
#include "shell/kit/table_kit.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <simdjson.h>
#include <vector>

using namespace tindrel;
using bench::statusKb;
using namespace tindrel::shell;
using namespace std::chrono_literals;

namespace {

long heldKb() {
    malloc_trim(0);
    return statusKb("VmRSS:");
}

template <class T> T* screenOf(QWidget* page) {
    if (!page)
        return nullptr;
    if (auto* screen = qobject_cast<T*>(page))
        return screen;
    if (auto* gate = qobject_cast<SignInGate*>(page))
        return qobject_cast<T*>(gate->screen());
    return nullptr;
}

bool waitFor(const std::function<bool()>& done, int ms = 600000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    return true;
}

double bareGet(const QString& node, qint64& bytes) {
    QElapsedTimer timer;
    timer.start();
    HttpResponse r = awaitTask(CloudRequest::get(DbPath::shop(DbPath::node(node))));
    bytes = r.body.size();
    simdjson::ondemand::parser parser;
    const qsizetype size = r.body.size();
    r.body.reserve(size + qsizetype(simdjson::SIMDJSON_PADDING));
    auto document = parser.iterate(r.body.constData(), size_t(size), size_t(r.body.capacity()));
    qint64 values = 0;
    for (auto field : document.get_object())
        values += bench::simdjsonVisit(field.value().value_unsafe());
    (void)values;
    return timer.nsecsElapsed() / 1e6;
}

// The node each provider reads, for the JSON of what is held.
QString nodeOf(const ProviderBase* provider) {
    static const QHash<QString, QString> nodes{{"productProvider", "Products"},
                                               {"categoryProvider", "Categories"},
                                               {"brandProvider", "Brands"},
                                               {"unitProvider", "Units"},
                                               {"allCustomerProvider", "Customers"},
                                               {"transitionProvider", "Sales Transition"},
                                               {"userRoleProvider", "Admin Panel/User Role"},
                                               {"profileDetailsProvider", "Personal Information"}};
    return nodes.value(provider->name());
}

struct Run {
    double firstRows = 0;
    double whole = 0;
    double heldMb = 0;
    double jsonMb = 0;
    QStringList nodes;
    int firstCount = 0;
};

Run openOnce(MyApp& app) {
    Navigator* nav = app.navigator();
    nav->replaceAll(QStringLiteral("/Income")); // a page that holds next to nothing
    nav->disposeRemovedPages();
    QCoreApplication::processEvents();
    for (ProviderBase* provider : shopProviders())
        provider->reset();
    QCoreApplication::processEvents();
    const long base = heldKb();
    Run run;

    nav->replaceAll(QStringLiteral("/posSale"));
    PosSale* pos = nullptr;
    if (!waitFor([&] { return (pos = screenOf<PosSale>(nav->currentPage())) && pos->isLoaded(); }))
        qFatal("the point of sale did not load");
    QCoreApplication::processEvents();
    // The point of sale fills the window: the list is reached from the
    // sidebar of another page (the products, which it holds too).
    nav->replaceAll(QStringLiteral("/product"));
    SideBarWidget* bar = nullptr;
    if (!waitFor([&] { return (bar = nav->currentPage()->findChild<SideBarWidget*>()) && bar->isVisible(); }))
        qFatal("no sidebar");
    QCoreApplication::processEvents();

    NavTile* tile = nullptr;
    for (NavTile* t : bar->tiles())
        if (t->entry().route == QLatin1String("/saleList"))
            tile = t;
    QElapsedTimer timer;
    timer.start();
    QTest::mouseClick(tile, Qt::LeftButton);
    SaleList* list = nullptr;
    double built = -1;
    if (!waitFor([&] {
            list = screenOf<SaleList>(nav->currentPage());
            if (list && built < 0)
                built = timer.nsecsElapsed() / 1e6;
            return list && list->rowCount() > 0 && list->table()->isVisible();
        }))
        qFatal("the sale list showed no rows");
    list->table()->view()->viewport()->repaint();
    run.firstRows = timer.nsecsElapsed() / 1e6;
    run.firstCount = list->rowCount();
    if (qEnvironmentVariableIsSet("BENCH_EACH"))
        std::printf("  screen built after %.0f ms, first rows (%s) after %.0f ms\n", built,
                    list->showsNewestOnly() ? "newest" : "whole", run.firstRows);
    if (!waitFor([&] { return list->loaded(); }))
        qFatal("the sale list did not load");
    list->table()->view()->viewport()->repaint();
    run.whole = timer.nsecsElapsed() / 1e6;
    nav->disposeRemovedPages();
    waitFor([&] { return list->searchReady() && productProvider().read().hasData(); });
    QTest::qWait(200);
    run.heldMb = (heldKb() - base) / 1024.0;
    qint64 json = 0;
    for (ProviderBase* provider : shopProviders()) {
        if (!provider->isActive() || nodeOf(provider).isEmpty())
            continue;
        const HttpResponse r = awaitTask(CloudRequest::get(DbPath::shop(DbPath::node(nodeOf(provider)))));
        json += r.body.size();
        run.nodes << nodeOf(provider);
    }
    run.jsonMb = json / 1048576.0;
    return run;
}

template <class T, class F> double medianOf(const std::vector<T>& runs, F field) {
    std::vector<double> v;
    for (const T& r : runs)
        v.push_back(field(r));
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

int argValue(const QStringList& args, const QString& name, int fallback) {
    const qsizetype i = args.indexOf(name);
    return i >= 0 && i + 1 < args.size() ? args.at(i + 1).toInt() : fallback;
}

// Today's sales, under keys after every other: the big shop's sales of the
// indexes from `first`, dated today from 08:00 every three minutes.
QByteArray todaysSales(int first, int count) {
    Json batch = parseJson(QByteArrayView(bench::big_shop::sales(first, count))).value();
    QDateTime at(QDate::currentDate(), QTime(8, 0));
    for (auto& [key, sale] : batch.items()) {
        sale["purchaseDate"] = toStdString(storedDateText(at));
        at = at.addSecs(180);
    }
    return dumpJson(batch);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("TINDREL_CLOUD_BIN"))
        qputenv("TINDREL_CLOUD_BIN", TINDREL_CLOUD_PROGRAM);
    QApplication application(argc, argv);
    const QStringList args = application.arguments();
    const int runs = std::max(1, argValue(args, QStringLiteral("--runs"), 3));
    const int sales = argValue(args, QStringLiteral("--sales"), 200000);
    const int today = argValue(args, QStringLiteral("--today"), 150);
    QLoggingCategory::setFilterRules(QStringLiteral("tindrel.repository.info=false"));

    AppHarness harness;
    if (!harness.start())
        qFatal("tindrel-cloud did not start: %s", qPrintable(harness.errorString()));
    const auto owner = harness.signInNewOwner();
    if (!owner.valid())
        qFatal("sign-in failed: %s", qPrintable(harness.errorString()));
    CloudRequest::config().timeout = 600s;
    std::printf("seeding 20000 products, 2000 parties, %d sales and %d of today...\n", sales, today);
    std::fflush(stdout);
    using namespace bench::big_shop;
    if (!seed(harness.cloud(), owner.uid, owner.idToken, products, 0, 20000) ||
        !seed(harness.cloud(), owner.uid, owner.idToken, parties, 0, 2000) ||
        !seed(harness.cloud(), owner.uid, owner.idToken, bench::big_shop::sales, 0, sales) ||
        harness.cloud()
                .patch(harness.cloud().dbUrl(owner.uid + "/Sales Transition", owner.idToken), todaysSales(sales, today))
                .status != 200)
        qFatal("seeding failed");
    harness.cloud().put(harness.cloud().dbUrl(owner.uid + "/Personal Information", owner.idToken),
                        R"({"companyName":"Grande Boutique"})");

    QWidget window;
    window.resize(1366, 768);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* app = new MyApp(&window);
    layout->addWidget(app);
    app->navigator()->setAnimated(false);
    window.show();

    qint64 salesBytes = 0;
    (void)bareGet(QStringLiteral("Sales Transition"), salesBytes); // warm the server's caches
    std::vector<double> bare;
    std::vector<Run> opened;
    for (int i = 0; i < runs; ++i) {
        bare.push_back(bareGet(QStringLiteral("Sales Transition"), salesBytes));
        opened.push_back(openOnce(*app));
        std::printf("  run %d: bare %.0f ms, first rows %.0f ms (%d rows), whole %.0f ms, held %.1f MB\n", i + 1,
                    bare.back(), opened.back().firstRows, opened.back().firstCount, opened.back().whole,
                    opened.back().heldMb);
        std::fflush(stdout);
    }
    const double b = medianOf(bare, [](double v) { return v; });
    const double first = medianOf(opened, [](const Run& r) { return r.firstRows; });
    const double whole = medianOf(opened, [](const Run& r) { return r.whole; });
    const double held = medianOf(opened, [](const Run& r) { return r.heldMb; });
    const double json = opened.front().jsonMb;
    std::printf("median of %d runs; \"Sales Transition\": %.1f MB of JSON\n", runs, salesBytes / 1048576.0);
    std::printf("  bare GET of the sales + simdjson (baseline) %8.1f ms\n", b);
    std::printf("  click to first rows                          %8.1f ms = x%.2f baseline\n", first,
                b > 0 ? first / b : 0.0);
    std::printf("  click to whole list                          %8.1f ms = x%.2f baseline\n", whole,
                b > 0 ? whole / b : 0.0);
    std::printf("  memory held after POS + sale list            %8.1f MB = x%.2f the JSON held (%.1f MB: %s)\n", held,
                json > 0 ? held / json : 0.0, json, qPrintable(opened.front().nodes.join(", ")));
    return 0;
}
