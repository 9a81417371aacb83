// Shows the catalogue with data, the add form and the stock dialog against a
// private tindrel-cloud, and saves a picture of each (bench/catalogue/screenshots.sh).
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

    QWidget window;
    window.resize(1366, 820);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    window.show();
    shell::AppOverlay::install(&window);

    auto* catalogue = new Product(&window);
    layout->addWidget(catalogue);
    if (!QTest::qWaitFor([&] { return catalogue->isLoaded(); }, 20000))
        qWarning("the catalogue did not load");
    QTest::qWait(300);
    catalogue->table()->tapCell(1, 0);
    catalogue->table()->tapCell(3, 0);
    shoot(&window, out + "/catalogue.png");

    const ProductModel first = catalogue->shownProducts().value(2);
    auto dialog = showStockAdjustDialog(&window, first);
    shoot(&window, out + "/stock_dialog.png", 800);
    catalogue->hide();

    auto* form = new AddProduct(product::takenNames(catalogue->products()), product::takenCodes(catalogue->products()),
                                shell::NavIndex::kProducts, &window);
    layout->addWidget(form);
    shoot(&window, out + "/add_product.png");
    return 0;
}
