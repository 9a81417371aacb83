// The point of sale over 20 000 products from the big shop: one scanned code
// (typed then Enter) to its line in the cart and shown, and one search keystroke in the
// grid (filter, proxy, layout and a repaint). Prints median and worst of each.
// Run by hand: QT_QPA_PLATFORM=offscreen bench_pos [products] [rounds]
#include "app_harness.h"
#include "big_shop.h"
#include "core/session.h"
#include "provider/providers.h"
#include "screens/pos_sale/pos_sale_screen.h"
#include "shell/overlay/app_overlay.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <algorithm>
#include <cstdio>

using namespace tindrel;

namespace {

void paintNow(PosSale* screen) {
    screen->content()->repaint();
    QCoreApplication::processEvents();
}

void report(const char* what, QList<double> ms) {
    std::sort(ms.begin(), ms.end());
    std::printf("%s: median %.2f ms, worst %.2f ms over %d\n", what, ms.at(ms.size() / 2), ms.last(), int(ms.size()));
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("TINDREL_CLOUD_BIN"))
        qputenv("TINDREL_CLOUD_BIN", TINDREL_CLOUD_PROGRAM);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 20000;
    const int rounds = argc > 2 ? qMax(1, QString::fromLocal8Bit(argv[2]).toInt()) : 30;

    AppHarness harness;
    if (!harness.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(harness.errorString()));
        return 1;
    }
    const auto owner = harness.signInNewOwner();
    if (!bench::big_shop::seed(harness.cloud(), owner.uid, owner.idToken, bench::big_shop::products, 0, count)) {
        std::fprintf(stderr, "seeding failed\n");
        return 1;
    }
    invalidateShopLists();

    QWidget window;
    window.resize(1366, 768);
    window.show();
    shell::AppOverlay::install(&window);
    auto* pos = new PosSale(std::nullopt, &window);
    pos->resize(window.size());
    pos->show();
    if (!QTest::qWaitFor([&] { return pos->isLoaded(); }, 120000)) {
        std::fprintf(stderr, "the point of sale did not load\n");
        return 1;
    }
    paintNow(pos);
    {
        QElapsedTimer t;
        t.start();
        paintNow(pos);
        std::printf("one repaint of the whole screen, nothing changed: %.2f ms\n", double(t.nsecsElapsed()) / 1e6);
    }
    std::printf("products: %d (cards %d)\n", int(pos->products().size()), int(pos->shownProducts().size()));

    // Scans: the scanner types the code's characters then Enter; what is timed is
    // the Enter, from the key to the line painted in the cart. Codes spread over
    // the whole catalogue, the last ones found near its end.
    QList<double> scans;
    QList<double> handled;
    QList<double> withFullRepaint;
    QLineEdit* field = pos->searchField();
    for (int i = 0; i < rounds; ++i) {
        const int product = (count - 1) - (i * 613) % count;
        field->setText(QStringLiteral("61%1").arg(product, 8, 10, QLatin1Char('0')));
        QCoreApplication::processEvents();
        const int before = int(pos->cart().lines().size());
        QElapsedTimer t;
        t.start();
        QTest::keyClick(field, Qt::Key_Return);
        handled << double(t.nsecsElapsed()) / 1e6;
        if (qEnvironmentVariableIsSet("BENCH_PARTS")) {
            const double a = double(t.nsecsElapsed()) / 1e6;
            QCoreApplication::processEvents();
            const double b = double(t.nsecsElapsed()) / 1e6;
            pos->content()->repaint();
            const double c = double(t.nsecsElapsed()) / 1e6;
            std::printf("  handler %.2f, events %.2f, paint %.2f\n", a, b - a, c - b);
        }
        QCoreApplication::processEvents(); // layout and paint of what changed
        scans << double(t.nsecsElapsed()) / 1e6;
        pos->content()->repaint();
        withFullRepaint << double(t.nsecsElapsed()) / 1e6;
        if (pos->cart().lines().size() <= before && pos->cart().lines().size() < 2 * rounds) {
            // Stock reached is fine too; a code not found is not.
            if (!field->text().isEmpty()) {
                std::fprintf(stderr, "the scan did not empty the field\n");
                return 1;
            }
        }
    }
    if (qEnvironmentVariableIsSet("BENCH_PARTS")) {
        QElapsedTimer t;
        field->setText(QStringLiteral("6100000001"));
        paintNow(pos);
        t.start();
        field->clear();
        std::printf("  clear (filter back to all): %.2f ms\n", double(t.nsecsElapsed()) / 1e6);
        t.restart();
        pos->productGrid()->doItemsLayout();
        std::printf("  grid layout: %.2f ms\n", double(t.nsecsElapsed()) / 1e6);
        t.restart();
        pos->productGrid()->viewport()->repaint();
        std::printf("  grid paint: %.2f ms\n", double(t.nsecsElapsed()) / 1e6);
        t.restart();
        pos->content()->repaint();
        std::printf("  content paint: %.2f ms\n", double(t.nsecsElapsed()) / 1e6);
    }
    report("scanned code to its line in the cart (the screen's own work)", handled);
    report("scanned code to its line shown (events: layout and paint of what changed)", scans);
    report("the same plus a repaint of the whole screen", withFullRepaint);
    std::printf("cart lines: %d\n", int(pos->cart().lines().size()));

    // Keystrokes in the search: "riz 1" typed, then erased, several times.
    QList<double> strokes;
    const QString word = QStringLiteral("riz 12");
    for (int r = 0; r < qMax(1, rounds / 6); ++r) {
        field->clear();
        paintNow(pos);
        for (const QChar c : word) {
            QElapsedTimer t;
            t.start();
            QTest::keyClick(field, c.toLatin1());
            paintNow(pos);
            strokes << double(t.nsecsElapsed()) / 1e6;
        }
        for (int i = 0; i < word.size(); ++i) {
            QElapsedTimer t;
            t.start();
            QTest::keyClick(field, Qt::Key_Backspace);
            paintNow(pos);
            strokes << double(t.nsecsElapsed()) / 1e6;
        }
    }
    report("grid search keystroke (filter, layout, repaint)", strokes);
    return 0;
}
