// The article list at shop size: 20 000 articles in a private tindrel-cloud.
// Measures the time from the list's arrival to the table shown, and the time
// of one search keystroke (filter, table rows and one repaint).
// Run by hand: QT_QPA_PLATFORM=offscreen bench_articles [articles] [rounds of typing]
#include "app_harness.h"
#include "big_shop.h"
#include "core/session.h"
#include "provider/providers.h"
#include "screens/article/articles_screen.h"
#include "shell/kit/table_kit.h"
#include "shell/overlay/app_overlay.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>
#include <QTest>
#include <algorithm>
#include <cstdio>

using namespace tindrel;

namespace {

void paintNow(Articles* screen) {
    screen->table()->view()->viewport()->repaint();
    QCoreApplication::processEvents();
}

// The big shop's products, stored as articles (the same record shape).
bool seedArticles(CloudFixture& cloud, const QString& shopKey, const QString& idToken, int count) {
    const QUrl url = cloud.dbUrl(shopKey + QStringLiteral("/Articles"), idToken);
    for (int first = 0; first < count; first += 10000) {
        const auto reply =
            cloud.request("PATCH", url, bench::big_shop::products(first, std::min(10000, count - first)), {}, 600000);
        if (reply.status != 200)
            return false;
    }
    return true;
}

double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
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
    if (!seedArticles(harness.cloud(), owner.uid, owner.idToken, count)) {
        std::fprintf(stderr, "seeding failed\n");
        return 1;
    }

    QWidget window;
    window.resize(1366, 820);
    window.show();
    shell::AppOverlay::install(&window);

    // Cold: read the node over HTTP (in pages, with the progress notice), parse, prepare and show.
    QElapsedTimer timer;
    timer.start();
    auto* cold = new Articles(&window);
    cold->resize(window.size());
    cold->show();
    if (!QTest::qWaitFor([&] { return cold->isLoaded(); }, 120000)) {
        std::fprintf(stderr, "the article list did not load\n");
        return 1;
    }
    paintNow(cold);
    std::printf("articles: %d (shown %d)\n", count, cold->shownCount());
    std::printf("load over HTTP to table shown: %lld ms\n", static_cast<long long>(timer.elapsed()));

    // Warm: the list is already held; only the screen's own work is timed.
    QList<double> opens;
    for (int i = 0; i < 5; ++i) {
        timer.restart();
        auto* screen = new Articles(&window);
        screen->resize(window.size());
        screen->show();
        paintNow(screen);
        opens << double(timer.nsecsElapsed()) / 1e6;
        delete screen;
    }
    std::printf("list data to table shown (list held): median %.1f ms\n", median(opens));

    const QString word = QString::fromUtf8("huile d'arachide 12");
    QList<double> strokes;
    QList<double> own;
    for (int round = 0; round < rounds; ++round) {
        QStringList texts;
        for (int n = 1; n <= word.size(); ++n)
            texts << word.left(n);
        for (int n = word.size() - 1; n >= 0; --n)
            texts << word.left(n);
        for (const QString& text : texts) {
            timer.restart();
            cold->setSearchText(text);
            own << double(timer.nsecsElapsed()) / 1e6;
            paintNow(cold);
            strokes << double(timer.nsecsElapsed()) / 1e6;
        }
    }
    std::sort(strokes.begin(), strokes.end());
    std::printf("filter and table rows: median %.2f ms\n", median(own));
    std::printf(
        "search keystroke with repaint (%lld strokes): median %.2f ms, p95 %.2f ms, worst %.2f ms (goal 16 ms)\n",
        static_cast<long long>(strokes.size()), strokes[strokes.size() / 2], strokes[int(strokes.size() * 0.95)],
        strokes.last());
    delete cold;
    return 0;
}
