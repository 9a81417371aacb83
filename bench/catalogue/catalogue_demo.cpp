// Shows the catalogue with data, the add form and the stock dialog against a
// private tindrel-cloud, and saves a picture of each (bench/catalogue/screenshots.sh).
// Arguments: the output folder, then the window size ("1366x768"), then the number of
// products (60; with thousands it also types a search in the box as a person would and
// prints how long each keystroke took to reach the screen).
#include "catalogue_seed.h"
#include "core/session.h"
#include "demo_support.h"
#include "provider/providers.h"
#include "screens/product/add_product.h"
#include "screens/product/product_rules.h"
#include "screens/product/product_screen.h"
#include "screens/product/stock_adjust_dialog.h"
#include "shell/frame/nav_table.h"
#include "shell/kit/load_progress_notice.h"
#include "shell/kit/table_kit.h"
#include "shell/overlay/app_overlay.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

using namespace tindrel;

namespace {

void shoot(QWidget* window, const QString& file, int waitMs = 1500) {
    QTest::qWait(waitMs); // entrance animations and loads
    window->grab().save(file);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString out = bench::startDemo(app, argc, argv, TINDREL_CLOUD_PROGRAM);

    AppHarness harness;
    if (!harness.start()) {
        qCritical("%s", qPrintable(harness.errorString()));
        return 1;
    }
    const auto owner = bench::openDemoShop(harness);
    harness.cloud().put(harness.cloud().dbUrl(owner.uid + "/Categories", owner.idToken),
                        "{\"c1\":{\"categoryName\":\"Boissons\",\"variationSize\":true,\"variationColor\":false,"
                        "\"variationCapacity\":true,\"variationType\":false,\"variationWeight\":false,"
                        "\"variationWarranty\":false,\"time\":1}}");
    const int products = argc > 3 ? qMax(1, QString::fromLocal8Bit(argv[3]).toInt()) : 60;
    bench::seedCatalogue(harness.cloud(), owner.uid, owner.idToken, products);

    QSize size(1366, 820);
    if (argc > 2) {
        const QStringList parts = QString::fromLocal8Bit(argv[2]).split(QLatin1Char('x'));
        if (parts.size() == 2)
            size = QSize(parts[0].toInt(), parts[1].toInt());
    }
    const QString suffix = QStringLiteral("_%1x%2").arg(size.width()).arg(size.height());

    QWidget window;
    window.resize(size);
    auto* body = &window;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    window.show();
    shell::AppOverlay::install(&window);

    auto* catalogue = new Product(body);
    layout->addWidget(catalogue);
    if (products >= 1000) {
        // A big list takes longer than a moment: the loading view shows its notice.
        const bool shown =
            QTest::qWaitFor([&] { return catalogue->loadProgress()->isVisible() || catalogue->isLoaded(); }, 5000);
        QTest::qWait(100);
        if (shown && !catalogue->isLoaded())
            window.grab().save(out + "/catalogue_loading" + suffix + ".png");
    }
    if (!QTest::qWaitFor([&] { return catalogue->isLoaded(); }, 120000))
        qWarning("the catalogue did not load");
    QTest::qWait(300);
    catalogue->table()->tapCell(1, 0);
    catalogue->table()->tapCell(3, 0);
    shoot(&window, out + "/catalogue" + suffix + ".png");

    if (products >= 1000) {
        // Typed key by key into the top bar's box; each key timed until its frame is on screen.
        QLineEdit* search = catalogue->findChild<QLineEdit*>(QStringLiteral("topBarSearch"));
        search->setFocus();
        QList<double> keys;
        QElapsedTimer timer;
        const QString typed = QString::fromUtf8("huile d'ara");
        const auto key = [&](QChar c, Qt::Key k) {
            timer.restart();
            if (k == Qt::Key_unknown)
                QTest::keyClick(search, c.toLatin1());
            else
                QTest::keyClick(search, k);
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            keys << double(timer.nsecsElapsed()) / 1e6;
            QTest::qWait(60); // a quick typist
        };
        for (QChar c : typed)
            key(c, Qt::Key_unknown);
        shoot(&window, out + "/catalogue_typed" + suffix + ".png", 400);
        for (int i = 0; i < 5; ++i)
            key(QChar(), Qt::Key_Backspace);
        shoot(&window, out + "/catalogue_erased" + suffix + ".png", 400);
        std::printf("each key, in order (ms):");
        for (double k : keys)
            std::printf(" %.1f", k);
        std::printf("\n");
        std::sort(keys.begin(), keys.end());
        std::printf("%d products, %s: keystroke to screen median %.1f ms, worst %.1f ms over %lld keys\n", products,
                    qPrintable(suffix.mid(1)), keys[keys.size() / 2], keys.last(), static_cast<long long>(keys.size()));
    }

    const ProductModel first = catalogue->shownProducts().value(2);
    auto dialog = showStockAdjustDialog(&window, first);
    shoot(&window, out + "/stock_dialog" + suffix + ".png", 800);
    catalogue->hide();

    auto* form = new AddProduct(product::takenNames(catalogue->products()), product::takenCodes(catalogue->products()),
                                shell::NavIndex::kProducts, body);
    layout->addWidget(form);
    shoot(&window, out + "/add_product" + suffix + ".png");
    return 0;
}
