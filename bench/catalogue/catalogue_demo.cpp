// Shows the catalogue with data, the add form and the stock dialog against a
// private tindrel-cloud, and saves a picture of each (bench/catalogue/screenshots.sh).
// Arguments: the output folder, then the window size ("1366x768").
#include "catalogue_seed.h"
#include "core/session.h"
#include "demo_support.h"
#include "provider/providers.h"
#include "screens/product/add_product.h"
#include "screens/product/product_rules.h"
#include "screens/product/product_screen.h"
#include "screens/product/stock_adjust_dialog.h"
#include "shell/frame/nav_table.h"
#include "shell/kit/table_kit.h"
#include "shell/overlay/app_overlay.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QTest>
#include <QVBoxLayout>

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
    bench::seedCatalogue(harness.cloud(), owner.uid, owner.idToken, 60);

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
    if (!QTest::qWaitFor([&] { return catalogue->isLoaded(); }, 20000))
        qWarning("the catalogue did not load");
    QTest::qWait(300);
    catalogue->table()->tapCell(1, 0);
    catalogue->table()->tapCell(3, 0);
    shoot(&window, out + "/catalogue" + suffix + ".png");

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
