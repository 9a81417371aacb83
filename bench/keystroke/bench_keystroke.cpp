// Typing into the search box of the catalogue (20 000 products) or of the sale list
// (200 000 sales, period "Tout") in a window on a real X server: each key is pressed
// through the server (XTest), and timed until the window's next frame after the change
// has reached the server. Accented letters are typed like the others.
// Run by hand under Xvfb (bench/keystroke/keystroke.sh):
//   bench_keystroke catalogue|sales [entries] [rounds]
// BENCH_EACH=1 prints every stroke; BENCH_SHOT=<folder> saves two pictures; BENCH_PERF_CTL=<fifo> tells a `perf record
// --control=fifo:<fifo> -D -1` when the typing starts and ends, so only it is profiled.
#include "big_shop.h"
#include "demo_support.h"
#include "screens/product/product_screen.h"
#include "screens/sale_list/sale_list.h"
#include "shell/app_wide.h"
#include "shell/overlay/app_overlay.h"
#include "x_keys.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QLineEdit>
#include <QPaintEvent>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <ctime>

using namespace tindrel;

namespace {

double threadMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

void summary(const char* what, QList<double> v) {
    if (v.isEmpty())
        return;
    std::sort(v.begin(), v.end());
    std::printf("%s (%lld): median %.2f ms, p95 %.2f ms, worst %.2f ms\n", what, static_cast<long long>(v.size()),
                v[v.size() / 2], v[std::min<qsizetype>(v.size() - 1, qsizetype(v.size() * 0.95))], v.last());
}

// Sees the window's update requests: the first one after the text changed paints the change.
class FrameWatch : public QObject {
public:
    bool armed = false;
    bool painted = false;
    bool eventFilter(QObject*, QEvent* event) override {
        if (armed && event->type() == QEvent::UpdateRequest)
            painted = true;
        return false;
    }
};

// With BENCH_PAINTS=1: which widgets paint during the typing, and how much area.
class PaintCount : public QObject {
public:
    QHash<QString, QPair<int, qint64>> seen;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            auto* w = static_cast<QWidget*>(watched);
            const QString name =
                QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') + w->objectName() +
                QLatin1String(" <- ") +
                (w->parentWidget() ? QString::fromLatin1(w->parentWidget()->metaObject()->className()) : QString());
            auto& entry = seen[name];
            entry.first += 1;
            const QRect r = static_cast<QPaintEvent*>(event)->region().boundingRect();
            entry.second += qint64(r.width()) * r.height();
        }
        return false;
    }
};

void perfControl(const char* command) {
    const QString path = qEnvironmentVariable("BENCH_PERF_CTL");
    if (path.isEmpty())
        return;
    QFile fifo(path);
    if (fifo.open(QIODevice::WriteOnly))
        fifo.write(command);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    shell::prepareApplication(); // as the application does
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        std::fprintf(stderr, "needs an X server (run under Xvfb)\n");
        return 2;
    }
    const bool sales = argc > 1 && QByteArray(argv[1]) == "sales";
    const int count = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : sales ? 200000 : 20000;
    const int rounds = argc > 3 ? qMax(1, QString::fromLocal8Bit(argv[3]).toInt()) : 2;
    char* noArgs[] = {argv[0]};
    bench::startDemo(app, 1, noArgs, TINDREL_CLOUD_PROGRAM);

    AppHarness harness;
    if (!harness.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(harness.errorString()));
        return 1;
    }
    const auto owner = bench::openDemoShop(harness);
    QElapsedTimer timer;
    timer.start();
    if (!bench::big_shop::seed(harness.cloud(), owner.uid, owner.idToken,
                               sales ? bench::big_shop::sales : bench::big_shop::products, 0, count)) {
        std::fprintf(stderr, "seeding failed\n");
        return 1;
    }
    std::printf("%s: %d seeded in %lld ms\n", sales ? "sales" : "products", count,
                static_cast<long long>(timer.elapsed()));

    QWidget window;
    window.resize(1366, 768);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    window.show();
    shell::AppOverlay::install(&window);
    if (!QTest::qWaitForWindowExposed(&window)) {
        std::fprintf(stderr, "the window was not shown\n");
        return 1;
    }

    QWidget* screen = nullptr;
    if (sales) {
        auto* list = new SaleList(&window);
        layout->addWidget(list);
        if (!QTest::qWaitFor([&] { return list->loaded(); }, 600000)) {
            std::fprintf(stderr, "the sales did not load\n");
            return 1;
        }
        list->setPeriod(shell::DatePeriod::of(shell::PeriodPreset::all));
        if (!QTest::qWaitFor([&] { return list->searchReady(); }, 120000))
            std::fprintf(stderr, "the search words were not ready\n");
        std::printf("rows shown with \"Tout\": %d\n", list->rowCount());
        screen = list;
    } else {
        auto* catalogue = new Product(&window);
        layout->addWidget(catalogue);
        if (!QTest::qWaitFor([&] { return catalogue->isLoaded(); }, 120000)) {
            std::fprintf(stderr, "the catalogue did not load\n");
            return 1;
        }
        std::printf("rows shown: %d\n", catalogue->shownCount());
        screen = catalogue;
    }
    QTest::qWait(1500); // entrance animations
    // BENCH_SHOT=<folder>: the window as loaded and after the first word, to compare by eye.
    const QString shots = qEnvironmentVariable("BENCH_SHOT");
    const QString mode = QString::fromLatin1(sales ? "sales" : "catalogue");
    if (!shots.isEmpty())
        window.grab().save(shots + QLatin1Char('/') + mode + QStringLiteral("_loaded.png"));

    auto* search = screen->findChild<QLineEdit*>(QStringLiteral("topBarSearch"));
    if (!search) {
        std::fprintf(stderr, "no search box\n");
        return 1;
    }
    // Words the shop's names hold, accents included, and one that matches nothing.
    const QStringList words =
        sales ? QStringList{QString::fromUtf8("café moulu"), QString::fromUtf8("client 1234"),
                            QString::fromUtf8("pâtes"), QString::fromUtf8("thé vert"), QString::fromUtf8("écrémé")}
              : QStringList{QString::fromUtf8("tomate concentrée"), QString::fromUtf8("café 12"),
                            QString::fromUtf8("pâtes"), QString::fromUtf8("eau minérale 3"),
                            QString::fromUtf8("crème brûlée")};
    bench::XKeys keys;
    if (!keys.isOpen() || !keys.prepare(words.join(QString()))) {
        std::fprintf(stderr, "cannot press keys through the X server (XTest)\n");
        return 1;
    }
    QTest::qWait(300); // the new keymap reaches the program
    window.activateWindow();
    search->setFocus();
    QTest::qWait(100);

    FrameWatch watch;
    window.installEventFilter(&watch);
    bool changed = false;
    QObject::connect(search, &QLineEdit::textChanged, &watch, [&] {
        changed = true;
        watch.armed = true;
    });
    QList<double> all;
    QList<double> accented;
    QList<double> erasing;
    QList<double> cpu;
    int lost = 0;
    const bool each = qEnvironmentVariableIsSet("BENCH_EACH");
    // One key: from the press sent to the server to the frame showing its effect on the server.
    const auto stroke = [&](QChar c) {
        changed = false;
        watch.armed = false;
        watch.painted = false;
        const double cpuStart = threadMs();
        timer.restart();
        if (c.isNull())
            keys.backspace();
        else
            keys.type(c);
        while (!(changed && watch.painted) && timer.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        QGuiApplication::sync(); // the frame has reached the server
        const double took = double(timer.nsecsElapsed()) / 1e6;
        cpu << threadMs() - cpuStart;
        if (!changed || !watch.painted) {
            ++lost;
            return;
        }
        all << took;
        if (c.isNull())
            erasing << took;
        else if (c.unicode() >= 0x80)
            accented << took;
        if (each)
            std::printf(" %s:%.1f", c.isNull() ? "⌫" : qPrintable(QString(c)), took);
        QTest::qWait(60); // a quick typist's pace; the figures' animations run meanwhile
    };
    PaintCount paints;
    if (qEnvironmentVariableIsSet("BENCH_PAINTS"))
        app.installEventFilter(&paints);
    perfControl("enable\n");
    for (int round = 0; round < rounds; ++round) {
        for (const QString& word : words) {
            for (QChar c : word)
                stroke(c);
            if (each)
                std::printf("  → %s\n", qPrintable(search->text()));
            if (!shots.isEmpty() && round == 0 && word == words.first()) {
                QTest::qWait(1500);
                window.grab().save(shots + QLatin1Char('/') + mode + QStringLiteral("_typed.png"));
            }
            for (qsizetype i = 0; i < word.size(); ++i)
                stroke(QChar());
            if (each)
                std::printf("\n");
        }
    }
    perfControl("disable\n");
    if (!paints.seen.isEmpty()) {
        std::printf("paint events during the typing (count, pixels):\n");
        QList<QPair<qint64, QString>> order;
        for (auto it = paints.seen.cbegin(); it != paints.seen.cend(); ++it)
            order << qMakePair(it.value().second, it.key());
        std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        for (const auto& [pixels, name] : order)
            std::printf("  %6d %10lld  %s\n", paints.seen.value(name).first, static_cast<long long>(pixels),
                        qPrintable(name));
    }
    if (lost)
        std::printf("strokes without a frame within 2 s: %d\n", lost);
    summary("keystroke to frame on the X server (goal p95 < 16 ms)", all);
    summary("  accented letters", accented);
    summary("  erasing", erasing);
    summary("  main thread's CPU time per keystroke", cpu);
    return 0;
}
