// Shows the article list with data, the add-article form and the edit-article
// form against a private tindrel-cloud, and saves a picture of each
// (bench/catalogue/screenshots.sh). Arguments: the output folder, then the
// window size ("1366x768").
#include "core/session.h"
#include "demo_support.h"
#include "provider/providers.h"
#include "screens/article/article_forms.h"
#include "screens/article/articles_screen.h"
#include "screens/product/product_rules.h"
#include "shell/overlay/app_overlay.h"

#include <QApplication>
#include <QCheckBox>
#include <QTest>
#include <QVBoxLayout>

using namespace tindrel;

namespace {

// The wait runs the event loop, so timers, animations and network replies go on during it. Only
// then does grab() render the window with its visible children, and the file's extension picks the
// picture format.
void shoot(QWidget* window, const QString& file, int waitMs = 1500) {
    QTest::qWait(waitMs); // entrance animations and loads
    window->grab().save(file);
}

// Builds one member, "aN":{...}, with no outer braces or comma; the caller joins the members into
// an object. The first arg(i) fills each %1, so 3 gives the key a3, the code A-3, the serial SN-3
// and the time 3. The second call fills %2 to %7 in one pass, so a percent sign in a name is not
// taken for a placeholder. The texts go in unescaped and must hold no double quote or backslash.
QByteArray article(int i, const QString& name, const QString& category, const QString& stock, const QString& sale,
                   const QString& dealer, const QString& wholesale) {
    return QStringLiteral("\"a%1\":{\"productName\":\"%2\",\"productCategory\":\"%3\",\"productStock\":\"%4\","
                          "\"productSalePrice\":\"%5\",\"productDealerPrice\":\"%6\",\"productWholeSalePrice\":\"%7\","
                          "\"productPurchasePrice\":\"100\",\"productCode\":\"A-%1\",\"brandName\":\"Bic\","
                          "\"size\":\"\",\"color\":\"Bleu\",\"weight\":\"\",\"capacity\":\"\",\"type\":\"\","
                          "\"warranty\":\"12 Mois\",\"productUnit\":\"Pièces (PC)\",\"productDiscount\":\"\","
                          "\"productManufacturer\":\"Bic\",\"productPicture\":\"\",\"serialNumber\":[\"SN-%1\"],"
                          "\"time\":%1}")
        .arg(i)
        .arg(name, category, stock, sale, dealer, wholesale)
        .toUtf8();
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
    QByteArray articles = "{";
    articles += article(1, QString::fromUtf8("Stylo à bille bleu pointe fine, boîte de cinquante"), "Papeterie",
                        "1250000", "1500000", "1450000.75", "1400000");
    articles += "," + article(2, "Cahier 200 pages", "Papeterie", "48", "1200", "1100", "1000");
    articles += "," + article(3, QString::fromUtf8("Équerre 30 cm"), QString::fromUtf8("Géométrie"), "7.5", "750",
                              "700", "650");
    articles += "," + article(4, "Cartouche d'encre noire", "Bureau", "0", "12500", "12000", "11500");
    articles += "}";
    // Both nodes are written before a screen is built, so the list's first load can find them.
    harness.cloud().put(harness.cloud().dbUrl(owner.uid + "/Articles", owner.idToken), articles);
    harness.cloud().put(harness.cloud().dbUrl(owner.uid + "/Categories", owner.idToken),
                        "{\"c1\":{\"categoryName\":\"Papeterie\",\"variationColor\":true,\"variationWarranty\":true,"
                        "\"time\":1}}");

    QSize size(1366, 768);
    if (argc > 2) {
        // "1024x600" gives two parts and sets the size; "1024" gives one part and the default
        // stays.
        const QStringList parts = QString::fromLocal8Bit(argv[2]).split(QLatin1Char('x'));
        if (parts.size() == 2)
            size = QSize(parts[0].toInt(), parts[1].toInt());
    }
    // The size is part of each file name, so runs at several sizes can share one output folder.
    const QString suffix = QStringLiteral("_%1x%2").arg(size.width()).arg(size.height());

    // The window owns the screens made below as its children. It is declared after the harness, so
    // it is destroyed first, while the harness still exists.
    QWidget window;
    window.resize(size);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    window.show();
    shell::AppOverlay::install(&window);

    auto* list = new Articles(&window);
    layout->addWidget(list);
    // A timeout only warns: the pictures are still taken, of whatever the list shows by then.
    if (!QTest::qWaitFor([&] { return list->isLoaded(); }, 60000))
        qWarning("the article list did not load");
    shoot(&window, out + "/articles" + suffix + ".png");
    // No seeded article contains this text, so the table is pictured without a match.
    list->setSearchText("zzz");
    shoot(&window, out + "/articles_empty" + suffix + ".png", 300);
    list->setSearchText(QString());
    // Hidden, not deleted: the forms below still read its names, codes and articles, and a hidden
    // widget gives up its place in the layout.
    list->hide();

    auto* form = new AddArticle(list->takenNames(), list->takenCodes(), 5, &window);
    layout->addWidget(form);
    shoot(&window, out + "/add_article" + suffix + ".png");
    // Must match the categoryName stored above, whose record turns on the colour and warranty
    // variations.
    form->chooseCategory("Papeterie");
    form->fields().serials->switchBox()->setChecked(true);
    shoot(&window, out + "/add_article_variations" + suffix + ".png", 500);
    form->hide();

    // value(0) gives a default-made article when the list is empty, where at(0) would assert.
    auto* edit = new EditArticle(list->articles().value(0), list->takenNames(), &window);
    layout->addWidget(edit);
    shoot(&window, out + "/edit_article" + suffix + ".png");
    return 0;
}
