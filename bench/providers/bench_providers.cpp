// Loads "Sales Transition" (200 000 sales) and "Products" (20 000 products)
// from tindrel-cloud into records through the providers, next to the bare GET
// and the bare JSON parse of the same bytes. Prints time and peak memory; the
// ratio to the bare parse is what counts.
//
//   bench_providers [--sales N] [--products N] [--runs N]

#include "app_harness.h"
#include "bench_memory.h"
#include "big_shop.h"
#include "core/http/cloud_request.h"
#include "core/http/db_paths.h"
#include "core/session.h"
#include "core/util/json.h"
#include "provider/providers.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <malloc.h>
#include <vector>

using namespace tindrel;
using bench::resetPeak;
using bench::statusKb;
using namespace std::chrono_literals;

namespace {

struct Sample {
    double ms = 0;
    double peakMb = 0;
    qint64 count = 0;
};

Sample measureOnce(const std::function<qint64()>& work) {
    malloc_trim(0);
    resetPeak();
    const long base = statusKb("VmRSS:");
    QElapsedTimer timer;
    timer.start();
    Sample s;
    s.count = work();
    s.ms = timer.nsecsElapsed() / 1e6;
    s.peakMb = (statusKb("VmHWM:") - base) / 1024.0;
    return s;
}

// The median run by time.
Sample measure(int runs, const std::function<qint64()>& work) {
    std::vector<Sample> samples;
    for (int i = 0; i < runs; ++i)
        samples.push_back(measureOnce(work));
    std::sort(samples.begin(), samples.end(), [](const Sample& a, const Sample& b) { return a.ms < b.ms; });
    return samples[samples.size() / 2];
}

void print(const char* what, const Sample& s, const Sample& baseline) {
    std::printf("  %-34s %9.1f ms %9.1f MB  x%5.2f time  x%5.2f memory  (%lld)\n", what, s.ms, s.peakMb,
                baseline.ms > 0 ? s.ms / baseline.ms : 0.0, baseline.peakMb > 0 ? s.peakMb / baseline.peakMb : 0.0,
                static_cast<long long>(s.count));
}

template <typename P> void benchNode(const QString& node, P& provider, int runs) {
    const QUrl url = DbPath::shop(DbPath::node(node));
    awaitTask(CloudRequest::get(url)); // warm the server's caches

    const Sample get = measure(runs, [&] { return qint64(awaitTask(CloudRequest::get(url)).body.size()); });
    const Sample parse = measure(runs, [&] {
        const HttpResponse r = awaitTask(CloudRequest::get(url));
        const nlohmann::json value = nlohmann::json::parse(r.body.begin(), r.body.end());
        return qint64(value.size());
    });
    const Sample walk = measure(runs, [&] {
        const HttpResponse r = awaitTask(CloudRequest::get(url));
        qint64 n = 0;
        forEachMember(QByteArrayView(r.body), [&](const std::string&, Json&&) { ++n; });
        return n;
    });
    const Sample records = measure(runs, [&] { return qint64(awaitTask(provider.refresh()).size()); });

    std::printf("%s: %.1f MB of JSON\n", qPrintable(node), get.count / 1048576.0);
    print("GET only", get, parse);
    print("GET + parse (nlohmann::json)", parse, parse);
    print("GET + entry walk (ordered_json)", walk, parse);
    print("provider -> records", records, parse);
}

void seed(CloudFixture& cloud, const CloudFixture::Account& account, int total, bench::big_shop::Batch batch) {
    if (!bench::big_shop::seed(cloud, account.uid, account.idToken, batch, 0, total))
        qFatal("seeding %s failed", qPrintable(bench::big_shop::nodeOf(batch)));
}

int argValue(const QStringList& args, const QString& name, int fallback) {
    const qsizetype i = args.indexOf(name);
    return i >= 0 && i + 1 < args.size() ? args.at(i + 1).toInt() : fallback;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("TINDREL_CLOUD_BIN"))
        qputenv("TINDREL_CLOUD_BIN", TINDREL_CLOUD_BIN_DEFAULT);
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int sales = argValue(args, QStringLiteral("--sales"), 200000);
    const int products = argValue(args, QStringLiteral("--products"), 20000);
    const int runs = std::max(1, argValue(args, QStringLiteral("--runs"), 3));
    QLoggingCategory::setFilterRules(QStringLiteral("tindrel.repository.info=false"));

    AppHarness harness;
    if (!harness.start())
        qFatal("tindrel-cloud did not start: %s", qPrintable(harness.errorString()));
    const CloudFixture::Account account = harness.cloud().createAccount();
    if (harness.signIn(account.email, QStringLiteral("secret123")).isEmpty())
        qFatal("sign-in failed");
    session().userKey = account.uid;
    CloudRequest::config().timeout = 600s;

    QElapsedTimer seeding;
    seeding.start();
    seed(harness.cloud(), account, sales, bench::big_shop::sales);
    seed(harness.cloud(), account, products, bench::big_shop::products);
    std::printf("seeded %d sales and %d products in %.1f s; median of %d runs, ratios against GET + parse\n", sales,
                products, seeding.elapsed() / 1000.0, runs);

    benchNode(QStringLiteral("Sales Transition"), transitionProvider(), runs);
    benchNode(QStringLiteral("Products"), productProvider(), runs);
    return 0;
}
