// Loads the big shop's "Products" (20 000) and "Sales Transition" from
// tindrel-cloud into records through the providers, side by side with a bare
// GET of the same bytes parsed by simdjson and by nlohmann. Prints time, peak
// memory and the memory still held afterwards, against the JSON bytes.
//
// The sales node is measured at each size in turn (25 000, 50 000, 100 000 and
// 200 000 by default), so the growth is printed in the same run.
//
//   bench_loading [--sales N[,N...]] [--products N] [--runs N] [--only records]
//
// --only records measures the load into records alone (for a profiler).

#include "app_harness.h"
#include "bench_memory.h"
#include "bench_simdjson.h"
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
#include <ctime>
#include <functional>
#include <malloc.h>
#include <simdjson.h>
#include <sys/resource.h>
#include <vector>

using namespace tindrel;
using bench::resetPeak;
using bench::simdjsonVisit;
using bench::statusKb;
using namespace std::chrono_literals;

namespace {

// CPU time of this process so far (all its threads), in milliseconds: the
// server's share of a load is not in it, and it minds other work on the
// machine less than the wall clock does.
double cpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

struct Sample {
    double ms = 0;
    double cpuMs = 0;
    double peakMb = 0;
    double retainedMb = 0; // still held once the work has returned (its result kept)
    qint64 count = 0;
};

Sample measureOnce(const std::function<qint64()>& work, const std::function<void()>& release) {
    malloc_trim(0);
    resetPeak();
    const long base = statusKb("VmRSS:");
    QElapsedTimer timer;
    timer.start();
    const double cpuBefore = cpuMs();
    Sample s;
    s.count = work();
    s.ms = timer.nsecsElapsed() / 1e6;
    s.cpuMs = cpuMs() - cpuBefore;
    s.peakMb = (statusKb("VmHWM:") - base) / 1024.0;
    malloc_trim(0);
    s.retainedMb = (statusKb("VmRSS:") - base) / 1024.0;
    if (release)
        release();
    return s;
}

// The median run by time.
Sample measure(int runs, const std::function<qint64()>& work, const std::function<void()>& release = {}) {
    std::vector<Sample> samples;
    for (int i = 0; i < runs; ++i)
        samples.push_back(measureOnce(work, release));
    std::sort(samples.begin(), samples.end(), [](const Sample& a, const Sample& b) { return a.ms < b.ms; });
    return samples[samples.size() / 2];
}

void print(const char* what, const Sample& s, const Sample& baseline, double jsonMb) {
    std::printf("  %-34s %8.1f ms x%5.2f time (cpu %7.1f ms x%5.2f) | peak %7.1f MB = x%4.2f JSON | held %7.1f MB = "
                "x%4.2f JSON (%lld)\n",
                what, s.ms, baseline.ms > 0 ? s.ms / baseline.ms : 0.0, s.cpuMs,
                baseline.cpuMs > 0 ? s.cpuMs / baseline.cpuMs : 0.0, s.peakMb, jsonMb > 0 ? s.peakMb / jsonMb : 0.0,
                s.retainedMb, jsonMb > 0 ? s.retainedMb / jsonMb : 0.0, static_cast<long long>(s.count));
}

struct NodeResult {
    Sample get, simd, parse, records;
};

template <typename P> NodeResult benchNode(const QString& node, P& provider, int runs, bool recordsOnly) {
    const QUrl url = DbPath::shop(DbPath::node(node));
    awaitTask(CloudRequest::get(url)); // warm the server's caches

    const Sample get =
        measure(recordsOnly ? 1 : runs, [&] { return qint64(awaitTask(CloudRequest::get(url)).body.size()); });
    const Sample parse = recordsOnly ? Sample() : measure(runs, [&] {
        const HttpResponse r = awaitTask(CloudRequest::get(url));
        const nlohmann::json value = nlohmann::json::parse(r.body.begin(), r.body.end());
        return qint64(value.size());
    });
    const Sample simd = recordsOnly ? Sample() : measure(runs, [&] {
        HttpResponse r = awaitTask(CloudRequest::get(url));
        simdjson::ondemand::parser parser;
        const qsizetype size = r.body.size();
        r.body.reserve(size + qsizetype(simdjson::SIMDJSON_PADDING)); // the padding the reader adds too
        auto document = parser.iterate(r.body.constData(), size_t(size), size_t(r.body.capacity()));
        qint64 n = 0;
        for (auto field : document.get_object())
            n += simdjsonVisit(field.value().value_unsafe()) > 0 ? 1 : 0;
        return n;
    });
    using Records = std::decay_t<decltype(awaitTask(provider.refresh()))>;
    Records held;
    timespec from{};
    clock_gettime(CLOCK_MONOTONIC, &from);
    const Sample records = measure(
        runs,
        [&] {
            held = awaitTask(provider.refresh());
            return qint64(held.size());
        },
        [&] {
            held = Records();
            provider.reset(); // nothing else keeps the records
        });

    timespec to{};
    clock_gettime(CLOCK_MONOTONIC, &to);
    if (recordsOnly) // the window to give a profiler recording with the monotonic clock
        std::printf("records window: %ld.%09ld,%ld.%09ld\n", long(from.tv_sec), from.tv_nsec, long(to.tv_sec),
                    to.tv_nsec);
    const double jsonMb = get.count / 1048576.0;
    std::printf("%s: %.1f MB of JSON; ratios of time against GET + simdjson\n", qPrintable(node), jsonMb);
    print("GET only", get, simd, jsonMb);
    print("GET + parse (simdjson On-Demand)", simd, simd, jsonMb);
    print("GET + parse (nlohmann::json)", parse, simd, jsonMb);
    print("provider -> records", records, simd, jsonMb);
    std::printf("  records against GET + nlohmann: %.2fx faster\n", records.ms > 0 ? parse.ms / records.ms : 0.0);
    return {get, simd, parse, records};
}

// Sales and products loaded one after the other, as at sign-in: the sums of
// their medians; the peak is the sales' peak on top of the products held.
void printBoth(const NodeResult& products, const NodeResult& sales) {
    const double json = (products.get.count + sales.get.count) / 1048576.0;
    const double records = products.records.ms + sales.records.ms;
    const double simd = products.simd.ms + sales.simd.ms;
    const double parse = products.parse.ms + sales.parse.ms;
    const double peak = products.records.retainedMb + sales.records.peakMb;
    const double held = products.records.retainedMb + sales.records.retainedMb;
    std::printf("  sales + products -> records: %.1f ms = x%.2f GET + simdjson, %.2fx faster than GET + nlohmann "
                "| peak x%.2f JSON | held x%.2f JSON\n",
                records, simd > 0 ? records / simd : 0.0, records > 0 ? parse / records : 0.0,
                json > 0 ? peak / json : 0.0, json > 0 ? held / json : 0.0);
}

void seed(CloudFixture& cloud, const CloudFixture::Account& account, int from, int total,
          bench::big_shop::Batch batch) {
    if (!bench::big_shop::seed(cloud, account.uid, account.idToken, batch, from, total))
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
    QList<int> sizes;
    const qsizetype salesArg = args.indexOf(QStringLiteral("--sales"));
    for (const QString& size :
         (salesArg >= 0 && salesArg + 1 < args.size() ? args.at(salesArg + 1)
                                                      : QStringLiteral("25000,50000,100000,200000"))
             .split(QLatin1Char(',')))
        sizes.append(size.toInt());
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

    seed(harness.cloud(), account, 0, products, bench::big_shop::products);
    std::printf("median of %d runs\n", runs);
    const bool recordsOnly = args.contains(QStringLiteral("--only")) &&
                             args.value(args.indexOf(QStringLiteral("--only")) + 1) == QStringLiteral("records");
    const NodeResult catalogue = benchNode(QStringLiteral("Products"), productProvider(), runs, recordsOnly);
    int seeded = 0;
    for (const int sales : sizes) {
        seed(harness.cloud(), account, seeded, sales, bench::big_shop::sales);
        seeded = std::max(seeded, sales);
        std::printf("\n%d sales\n", sales);
        printBoth(catalogue, benchNode(QStringLiteral("Sales Transition"), transitionProvider(), runs, recordsOnly));
    }
    return 0;
}
